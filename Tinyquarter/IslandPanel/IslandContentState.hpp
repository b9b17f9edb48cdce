#pragma once

#include "GlimSystem/Time/Date.hpp"
#include "Tinyquarter/AgentIcon/IslandEvent.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace glim::app {

// The kind of a live activity, as its symbol name.
enum class IslandSymbol { question, approval, error, started, completed };

inline constexpr std::array allIslandSymbols{IslandSymbol::question, IslandSymbol::approval,
                                             IslandSymbol::error, IslandSymbol::started,
                                             IslandSymbol::completed};

// "questionmark.bubble.fill", "hand.raised.fill", …
std::string_view rawValue(IslandSymbol symbol);
IslandSymbol islandSymbol(IslandEvent event);

// What the live activity shows of one island activity. Image fields hold PNG bytes.
struct IslandContentState {
    static constexpr std::size_t sizeLimit = 3800;

    std::string title;
    // Always an IslandSymbol raw value when we make it.
    std::string symbol;
    std::int64_t count = 0;
    std::optional<Date> since{};
    std::optional<std::string> avatar{};
    // The route back into the application.
    std::string url;
    std::optional<std::int64_t> agentCount{};
    std::optional<std::vector<std::string>> companions{};
    std::optional<std::string> bubble{};
    std::optional<Date> updatedAt{};

    // None for any text that is not one of the five raw values.
    std::optional<IslandSymbol> readSymbol() const;

    bool operator==(const IslandContentState&) const = default;
};

// The four required keys always, an optional one only when present; bytes in Base64, dates as
// seconds since 2001. Nothing on this system reads it back.
nlohmann::ordered_json toJson(const IslandContentState& state);
// The size of that form as written, which must stay within sizeLimit.
std::size_t encodedSize(const IslandContentState& state);

}  // namespace glim::app
