#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "GlimSystem/Url/Url.hpp"

// The /bin/sh script a plugin-loading harness runs in place of the relay. It passes the relay's
// reply on only when it has exactly the shape the harness expects; a missing relay, a failed run,
// an oversized or malformed reply all print the adapter's fallback, so any problem leaves the
// harness behaving as if this program were absent. The script keeps to POSIX sh (Debian's dash)
// and always exits 0.
namespace glim::hooks::PluginShim {

// The reply is a JSON object whose only key "decision" holds one of `values`, or one with the keys
// "decision", holding one of `reasonFor`, and "reason", a JSON string, in that order.
struct Decision {
    std::vector<std::string> values{};
    std::vector<std::string> reasonFor{};

    bool operator==(const Decision&) const = default;
};

// Any single JSON object.
struct Object {
    bool operator==(const Object&) const = default;
};

using Expectation = std::variant<Decision, Object>;

// Longer replies are replaced by the fallback, in bytes.
inline constexpr std::size_t maximumOutputLength = 6144;

// The script that runs `relay hook-relay --dialect <dialect> --spool <spool> [--socket <socket>]`
// with the harness's standard input and prints its checked reply or `fallback`. Every value is
// single-quoted. Throws AdapterError::io when a URL names no local file or a text holds a NUL byte,
// which no script can carry.
std::string script(const sys::Url& relay, std::string_view dialect, const sys::Url& spool,
                   const std::optional<sys::Url>& socket, const Expectation& expectation,
                   std::string_view fallback);

}  // namespace glim::hooks::PluginShim
