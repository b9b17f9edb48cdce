/*
 * Generates the extension's source text by copying the embedded template and swapping known
 * placeholders for values. render() turns all values into finished literals first, then walks the
 * template once, so a bad value throws before any output exists. Paths and patterns go through
 * checkedLiteral, the gate timeout through usableGateTimeout.
 */
#include "GlimAdapterPi/Extension/PiExtensionSource.hpp"

#include <array>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "GlimCore/Secrets/SecretsNames.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim::pi {

std::string_view embeddedExtensionTemplate();

namespace PiExtensionSource {
namespace {

// The start shared by all placeholder names, so a single search finds the next candidate whichever
// name it is.
constexpr std::string_view placeholderStart = "__GLIM_";

// jsonLiteral makes no check of its own; testing here lets the error say which value is at fault.
std::string checkedLiteral(std::string_view text, std::string_view what) {
    if (!sys::isValidUtf8(text))
        throw Error("The pi extension cannot be generated: the " + std::string(what) + " is not UTF-8 text.");
    return jsonLiteral(text);
}

// An empty list gives "[]", and a and b give ["a", "b"].
std::string patternArray(const std::vector<std::string>& patterns, std::string_view what) {
    std::string array = "[";
    for (std::size_t index = 0; index < patterns.size(); ++index) {
        if (index > 0) array += ", ";
        array += checkedLiteral(patterns[index], what);
    }
    return array + "]";
}

}  // namespace

std::string_view templateText() {
    return embeddedExtensionTemplate();
}

double usableGateTimeout(double seconds) {
    // Finiteness is tested first because NaN fails both comparisons and would come back unchanged.
    // Infinity gives the default, not the ceiling; zero is kept.
    if (!std::isfinite(seconds) || seconds < 0) return defaultGateTimeoutSeconds;
    return seconds > longestGateTimeoutSeconds ? longestGateTimeoutSeconds : seconds;
}

std::string jsonLiteral(std::string_view text) {
    return json::writeJson(nlohmann::json(std::string(text)), {.slashes = json::Slashes::plain});
}

std::string render(std::string_view spoolPath, std::string_view socketPath,
                   const std::vector<std::string>& destructivePatterns, double gateTimeoutSeconds) {
    // The timeout goes in as whole milliseconds, so 600 seconds become 600000. Names are tried in
    // this order by prefix, so no name may be the beginning of a later one.
    const std::array<std::pair<std::string_view, std::string>, 5> values{{
        {"__GLIM_SPOOL__", checkedLiteral(spoolPath, "spool path")},
        {"__GLIM_SOCKET__", checkedLiteral(socketPath, "socket path")},
        {"__GLIM_GATE_TIMEOUT_MS__",
         std::to_string(std::llround(usableGateTimeout(gateTimeoutSeconds) * 1000))},
        {"__GLIM_DESTRUCTIVE_PATTERNS__", patternArray(destructivePatterns, "destructive pattern")},
        {"__GLIM_SECRETS_PATTERNS__", patternArray(SecretsNames::patterns(), "secrets pattern")},
    }};
    const std::string_view text = templateText();
    std::string rendered;
    rendered.reserve(text.size() + 4096);
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t found = text.find(placeholderStart, position);
        if (found == std::string_view::npos) break;
        rendered.append(text.substr(position, found - position));
        position = found;
        bool replaced = false;
        for (const auto& [name, value] : values) {
            if (text.substr(found).starts_with(name)) {
                rendered += value;
                position += name.size();
                replaced = true;
                break;
            }
        }
        // An unknown name is copied as it stands. Stepping past its start is what moves the loop
        // on; without it the same spot would be found forever.
        if (!replaced) {
            rendered.append(placeholderStart);
            position += placeholderStart.size();
        }
    }
    // Copies what follows the last placeholder, or the whole template if it has none.
    rendered.append(text.substr(position));
    return rendered;
}

}  // namespace PiExtensionSource
}  // namespace glim::pi
