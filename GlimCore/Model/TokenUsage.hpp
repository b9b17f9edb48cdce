#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace glim {

// Whether a harness's input count already contains the cached prompt tokens.
enum class InputCounting { includesCache, excludesCache };

inline constexpr std::array<InputCounting, 2> allInputCountings = {InputCounting::includesCache,
                                                                   InputCounting::excludesCache};

std::string_view toString(InputCounting counting);
std::optional<InputCounting> parseInputCounting(std::string_view rawValue);

// Token counts rearranged into disjoint parts that add up to the tokens of the call.
struct TokenSplit {
    std::optional<std::int64_t> cacheRead{};
    std::optional<std::int64_t> cacheWrite{};
    std::int64_t uncachedInput = 0;
    std::optional<std::int64_t> output{};

    // Sum of the parts; saturates at the integer limits instead of overflowing.
    std::int64_t total() const;
    // Share of the prompt read from the cache; output is not part of the prompt.
    std::optional<double> cacheReadShare() const;

    bool operator==(const TokenSplit&) const = default;
};

// Token counters of one model call or a whole session; an absent counter was not reported,
// which is different from zero.
struct TokenUsage {
    std::optional<std::int64_t> input{};
    std::optional<std::int64_t> output{};
    std::optional<std::int64_t> cacheRead{};
    std::optional<std::int64_t> cacheWrite{};
    std::optional<std::int64_t> reasoning{};
    std::optional<std::int64_t> total{};

    // Absent when the counting rule or the input is unknown, or when the cached part cannot be
    // separated from the input because the figures do not add up.
    std::optional<TokenSplit> split(std::optional<InputCounting> counting) const;

    bool operator==(const TokenUsage&) const = default;
};

nlohmann::ordered_json toJson(InputCounting counting);
void fromJson(const nlohmann::json& json, InputCounting& counting);
// Every counter is written only when present.
nlohmann::ordered_json toJson(const TokenUsage& usage);
void fromJson(const nlohmann::json& json, TokenUsage& usage);

}  // namespace glim
