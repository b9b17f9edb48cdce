#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "GlimSystem/Url/Url.hpp"

// Finding a harness's command-line tool: at the path the owner configured, or on the search path,
// in the adapter's own directories and in the places such tools are usually installed. Nothing is
// cached; each lookup is a handful of file-system tests.
namespace glim::ExecutableLocator {

// The configured override exists and is executable.
struct Overridden {
    sys::Url url;
    bool operator==(const Overridden&) const = default;
};

// Found by the search.
struct Discovered {
    sys::Url url;
    bool operator==(const Discovered&) const = default;
};

// An override was configured but nothing executable is there; no search was made.
struct OverrideMissing {
    sys::Url url;
    bool operator==(const OverrideMissing&) const = default;
};

// No override, and the search found nothing.
struct NotFound {
    bool operator==(const NotFound&) const = default;
};

using Resolution = std::variant<Overridden, Discovered, OverrideMissing, NotFound>;

// The executable's location for Overridden and Discovered; absent otherwise.
std::optional<sys::Url> url(const Resolution& resolution);

// The fallback directories, searched last and in this order: /opt/homebrew/bin, /usr/local/bin,
// ~/.local/bin, ~/bin, ~/Library/pnpm, ~/.npm-global/bin, then the Linux places /usr/bin, /bin,
// ~/.npm/bin, ~/.bun/bin and ~/.cargo/bin. The home directory is read each time.
std::vector<sys::Url> wellKnownDirectories();

// A present, non-empty `override` decides alone (tilde expanded; a relative path is taken from the
// current directory). Otherwise the directories searched are, in order and duplicates kept: the
// absolute entries of the environment's "PATH", `extraDirectories`, the environment's "PNPM_HOME"
// (tilde expanded), then wellKnownDirectories(). Relative "PATH" entries are skipped: a program
// started inside an untrusted repository must not run that repository's files by mistake. Only
// "PATH" and "PNPM_HOME" are read from `environment`. An executable is a regular file (after
// following links) that the user may execute; a directory of that name does not count.
Resolution resolve(std::string_view name, const std::optional<std::string>& override,
                   const std::vector<sys::Url>& extraDirectories,
                   const std::map<std::string, std::string>& environment);

}  // namespace glim::ExecutableLocator
