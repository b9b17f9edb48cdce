#pragma once

#include "GlimSystem/Url/Url.hpp"

#include <optional>
#include <string>

namespace glim::app {

// A shell command as a session's row shows it: read from the session's folder.
struct ShortenedCommand {
    std::string text;
    // Where inside the session folder the command ran, when it began by changing there.
    std::optional<std::string> place;

    bool operator==(const ShortenedCommand&) const = default;
};

// Drops a leading `cd <dir> &&` (or `;`) into the session folder (the repository root, else the
// working directory) or the working directory, reporting a subfolder as the place, and writes
// absolute paths inside the session folder relative to it. A path is shortened only where one
// begins: at the start, after whitespace, a quote, "=", ":", "(" or a shell operator, so
// "/mnt/app/x" keeps its folder "/app" when the session folder is "/app".
ShortenedCommand shortenedCommand(const std::string& command, const sys::Url& workingDirectory,
                                  const std::optional<sys::Url>& repositoryRoot);

}  // namespace glim::app
