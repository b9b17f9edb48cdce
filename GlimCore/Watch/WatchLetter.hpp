#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim {

// What a watcher model reported about a session. Stored in the Watch ledger's end notes and in
// away hand-off records, so its JSON form is a file format.
struct WatchLetter {
    struct Location {
        std::string path{};                 // as the harness recorded it
        std::vector<std::int64_t> lines{};  // 1-based; empty points at the whole file

        bool operator==(const Location&) const = default;
    };

    struct Finding {
        std::string title{};
        std::string why{};
        std::optional<Location> location{};
        std::optional<std::string> teammate{};  // the subagent the finding rests on

        bool operator==(const Finding&) const = default;
    };

    // Shown with every letter, beside the letter's own evidence limits.
    static constexpr std::string_view caveat =
        "A model read this session. It can miss things, so fewer findings don't mean all is well.";

    HarnessIdentity watcher{};
    SessionID session{};
    Date completedAt{};  // the letter covers the session up to here
    std::vector<Finding> findings{};
    std::optional<std::string> model{};
    std::optional<std::vector<std::string>> evidenceLimits{};
    std::optional<std::string> workingDirectory{};  // canonical file-URL text
    // Filled in when the letter is delivered, not when it is written.
    std::optional<Date> watchedSince{};
    std::optional<std::string> sessionTitle{};
    std::optional<std::string> sourceHarnessName{};

    bool operator==(const WatchLetter&) const = default;
};

nlohmann::ordered_json toJson(const WatchLetter::Location& location);
void fromJson(const nlohmann::json& json, WatchLetter::Location& location);
nlohmann::ordered_json toJson(const WatchLetter::Finding& finding);
void fromJson(const nlohmann::json& json, WatchLetter::Finding& finding);
nlohmann::ordered_json toJson(const WatchLetter& letter);
void fromJson(const nlohmann::json& json, WatchLetter& letter);

}  // namespace glim
