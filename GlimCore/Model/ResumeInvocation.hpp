#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "GlimSystem/Url/Url.hpp"

namespace glim {

// The command that resumes a session in its harness, offered as a line to paste into a shell.
struct ResumeInvocation {
    std::string executable{};  // a name or a path
    std::vector<std::string> arguments{};
    std::optional<sys::Url> workingDirectory{};  // a file URL: the directory to start in

    // The executable and arguments, each shell-quoted, joined by single spaces.
    std::string commandText() const;
    // commandText preceded by "cd <directory> && " when there is a working directory.
    std::string shellCommand() const;

    bool operator==(const ResumeInvocation&) const = default;
};

// Reading fails on a working directory that is no URL.
nlohmann::ordered_json toJson(const ResumeInvocation& invocation);
void fromJson(const nlohmann::json& json, ResumeInvocation& invocation);

}  // namespace glim
