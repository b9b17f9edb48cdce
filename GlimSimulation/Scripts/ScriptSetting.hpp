#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/Model/SessionInfo.hpp"
#include "GlimCore/Model/SessionLocation.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim::sim {

// Where a script's sessions work: the given directory, else the process's current directory, else
// "/" when that cannot be read, so no script fails for want of a directory.
struct ScriptSetting {
    sys::Url directory{};
    std::string path{};

    static ScriptSetting resolve(const std::optional<sys::Url>& given);

    // The path of `relative` inside the directory.
    std::string file(std::string_view relative) const;
    // Where the user would answer a request: the directory and the harness's terminal.
    SessionLocation requestLocation(const HarnessIdentity& harness) const;
    // A session start of the harness in this directory, started at `startedAt`, not observed.
    SessionInfo session(const SessionID& id, Date startedAt) const;
};

}  // namespace glim::sim
