#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace glim {

// The owner's Watch settings, held in the configuration file under "watch". Budgets are taken as
// stored: a budget of zero or below allows no attempt.
struct WatchPreferences {
    bool enabled = false;
    std::int64_t callsPerSession = 4;  // letter attempts over a watched session's whole life
    std::int64_t callsPerDay = 40;     // letter attempts per watcher harness and local day
    bool allowsSameHarness = false;
    std::set<std::string> disabledWatchers{};           // harness identifier texts
    std::map<std::string, std::string> letterModels{};  // harness identifier text → letter model

    // The letter model the owner chose for this watcher harness, if any.
    std::optional<std::string> letterModel(const std::string& watcher) const {
        const auto found = letterModels.find(watcher);
        if (found == letterModels.end()) return std::nullopt;
        return found->second;
    }

    bool operator==(const WatchPreferences&) const = default;
};

// Every key is written. Reading gives an absent or null key its default; a value of the wrong
// type fails, which fails the whole configuration file.
nlohmann::ordered_json toJson(const WatchPreferences& preferences);
void fromJson(const nlohmann::json& json, WatchPreferences& preferences);

}  // namespace glim
