#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace glim {

// The command that resumes a session in its harness, offered as a line to paste into a shell.
struct ResumeInvocation {
    std::string executable{};  // a name or a path
    std::vector<std::string> arguments{};
    // The directory to start in, as canonical file-URL text ("file:///home/me/app"), as
    // sys::canonicalFileURLText gives it for a path.
    std::optional<std::string> workingDirectory{};

    // The executable and arguments, each shell-quoted, joined by single spaces.
    std::string commandText() const;
    // commandText preceded by "cd <directory> && " when there is a working directory.
    std::string shellCommand() const;

    bool operator==(const ResumeInvocation&) const = default;
};

// Reading normalises a file URL to its canonical text and fails on text that is no URL.
nlohmann::ordered_json toJson(const ResumeInvocation& invocation);
void fromJson(const nlohmann::json& json, ResumeInvocation& invocation);

}  // namespace glim
