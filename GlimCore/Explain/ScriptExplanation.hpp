#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace glim {

// A harness model's plain reading of a script, tied to the numbered lines of its source.
struct ScriptExplanation {
    struct Finding {
        enum class Kind { deletes, network, writes, runs, reads };

        Kind kind = Kind::reads;
        std::vector<std::int64_t> lines{};  // segment numbers counted from 1, as the model gave them
        std::string text{};

        bool operator==(const Finding&) const = default;
    };

    std::string summary{};
    std::vector<Finding> findings{};
    std::vector<std::string> couldntTell{};

    bool operator==(const ScriptExplanation&) const = default;
};

inline constexpr std::array<ScriptExplanation::Finding::Kind, 5> allScriptFindingKinds = {
    ScriptExplanation::Finding::Kind::deletes, ScriptExplanation::Finding::Kind::network,
    ScriptExplanation::Finding::Kind::writes, ScriptExplanation::Finding::Kind::runs,
    ScriptExplanation::Finding::Kind::reads};

std::string_view toString(ScriptExplanation::Finding::Kind kind);
std::optional<ScriptExplanation::Finding::Kind> parseScriptFindingKind(std::string_view rawValue);

}  // namespace glim
