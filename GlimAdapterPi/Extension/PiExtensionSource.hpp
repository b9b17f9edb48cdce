#pragma once

#include <string>
#include <string_view>
#include <vector>

// The text of the pi extension glim.ts: the embedded template with its placeholders filled, among
// them the secrets rule (SecretsNames) its gate checks before it asks.
namespace glim::pi::PiExtensionSource {

// The gate waits this long when the setting is not a usable number, and at most the ceiling.
inline constexpr double defaultGateTimeoutSeconds = 600;
inline constexpr double longestGateTimeoutSeconds = 86400;

// The template as it is embedded, placeholders unfilled.
std::string_view templateText();

// The setting as the extension uses it: not finite or negative gives the default, more than the
// ceiling the ceiling.
double usableGateTimeout(double seconds);

// A JSON string literal of `text`, slashes left plain and other characters as UTF-8.
std::string jsonLiteral(std::string_view text);

// The extension for these values, byte for byte the same for the same values. One pass over the
// template replaces each placeholder; the inserted texts are never searched again, and every path
// and pattern enters as a JSON string literal, so no value becomes code. Throws glim::Error when the
// spool or socket path, or a pattern, is not UTF-8.
std::string render(std::string_view spoolPath, std::string_view socketPath,
                   const std::vector<std::string>& destructivePatterns, double gateTimeoutSeconds);

}  // namespace glim::pi::PiExtensionSource
