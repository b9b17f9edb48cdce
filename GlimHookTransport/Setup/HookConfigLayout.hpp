#pragma once

#include <optional>
#include <string>
#include <vector>

namespace glim::hooks {

// Where a harness's settings JSON keeps its hook events, and the key path of a boolean that must
// be true before the harness runs any hook.
struct HookConfigLayout {
    std::vector<std::string> eventsPath{};
    std::optional<std::vector<std::string>> masterSwitch{};

    // Events under the top-level "hooks" key, no master switch.
    static HookConfigLayout standard() { return {{"hooks"}, std::nullopt}; }

    bool operator==(const HookConfigLayout&) const = default;
};

}  // namespace glim::hooks
