/*
 * Turns token counters into disjoint parts and carries the counters and their counting rule to and
 * from JSON. TokenUsage::split applies the rule once and yields a TokenSplit, so total and
 * cacheReadShare can work on the parts without knowing how the input was counted. Absent counters
 * stay absent through split and count as zero only inside a sum.
 */
#include "GlimCore/Model/TokenUsage.hpp"

#include <limits>

#include <nlohmann/json.hpp>

#include "GlimCore/Model/EnumerationJson.hpp"
#include "GlimSystem/Json/JsonEncode.hpp"

namespace glim {

namespace {

// Addition overflows only when both operands have the same sign, so the sign of right alone tells
// which limit was passed.
std::int64_t saturatingAdd(std::int64_t left, std::int64_t right) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(left, right, &sum)) return sum;
    return right > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

std::string_view toString(InputCounting counting) {
    switch (counting) {
        case InputCounting::includesCache:
            return "includesCache";
        case InputCounting::excludesCache:
            return "excludesCache";
    }
    return "includesCache";
}

std::optional<InputCounting> parseInputCounting(std::string_view rawValue) {
    for (InputCounting counting : allInputCountings) {
        if (toString(counting) == rawValue) return counting;
    }
    return std::nullopt;
}

std::int64_t TokenSplit::total() const {
    std::int64_t sum = cacheRead.value_or(0);
    sum = saturatingAdd(sum, uncachedInput);
    sum = saturatingAdd(sum, cacheWrite.value_or(0));
    return saturatingAdd(sum, output.value_or(0));
}

// With 300 tokens read from the cache, 100 uncached and no cacheWrite, the share is 300 / 400 =
// 0.75.
std::optional<double> TokenSplit::cacheReadShare() const {
    if (!cacheRead) return std::nullopt;
    // In doubles, so counts near the integer limit cannot overflow the denominator.
    const double prompt = static_cast<double>(*cacheRead) + static_cast<double>(uncachedInput) +
                          static_cast<double>(cacheWrite.value_or(0));
    // Rejects an empty prompt, which would divide by zero, and a negative sum.
    if (prompt < 1) return std::nullopt;
    return static_cast<double>(*cacheRead) / prompt;
}

std::optional<TokenSplit> TokenUsage::split(std::optional<InputCounting> counting) const {
    if (!counting || !input) return std::nullopt;
    // Here the input is already the uncached part, so missing cache counters do not prevent a
    // split.
    if (*counting == InputCounting::excludesCache) {
        return TokenSplit{
            .cacheRead = cacheRead, .cacheWrite = cacheWrite, .uncachedInput = *input, .output = output};
    }
    // The input contains both cache parts, so both must be known: input 1000 with 700 read and 200
    // written leaves 100 uncached. Taking a missing counter as zero would count its tokens as
    // uncached.
    if (!cacheRead || !cacheWrite) return std::nullopt;
    // Subtracting a negative count would push the uncached part above the input.
    if (*cacheRead < 0 || *cacheWrite < 0) return std::nullopt;
    std::int64_t uncached = 0;
    if (__builtin_sub_overflow(*input, *cacheRead, &uncached) ||
        __builtin_sub_overflow(uncached, *cacheWrite, &uncached)) {
        return std::nullopt;
    }
    // The cache parts exceed the input, as with input 500 and 700 read.
    if (uncached < 0) return std::nullopt;
    return TokenSplit{
        .cacheRead = cacheRead, .cacheWrite = cacheWrite, .uncachedInput = uncached, .output = output};
}

}  // namespace glim

namespace glim {

nlohmann::ordered_json toJson(InputCounting counting) {
    return toString(counting);
}

void fromJson(const nlohmann::json& json, InputCounting& counting) {
    counting = decodeRawValue(json, &parseInputCounting, "InputCounting");
}

nlohmann::ordered_json toJson(const TokenUsage& usage) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    json::setOptional(object, "input", usage.input);
    json::setOptional(object, "output", usage.output);
    json::setOptional(object, "cacheRead", usage.cacheRead);
    json::setOptional(object, "cacheWrite", usage.cacheWrite);
    json::setOptional(object, "reasoning", usage.reasoning);
    json::setOptional(object, "total", usage.total);
    return object;
}

void fromJson(const nlohmann::json& json, TokenUsage& usage) {
    usage.input = json::optional<std::int64_t>(json, "input");
    usage.output = json::optional<std::int64_t>(json, "output");
    usage.cacheRead = json::optional<std::int64_t>(json, "cacheRead");
    usage.cacheWrite = json::optional<std::int64_t>(json, "cacheWrite");
    usage.reasoning = json::optional<std::int64_t>(json, "reasoning");
    usage.total = json::optional<std::int64_t>(json, "total");
}

}  // namespace glim
