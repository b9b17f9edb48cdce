/*
 * Checks the arithmetic on token counts and the comparisons between telemetry reports. A usage is
 * split into cached, uncached and output parts under a counting rule, and the split then gives a
 * total and a cache share. Absent counts are kept apart from zero: a figure that cannot be worked
 * out is an empty optional, not a guess. The remaining tests cover context percentages, equality
 * with and without report details, model identities and the text form of the enumerations.
 */
#include "GlimCore/Model/SessionTelemetry.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

namespace glim {
namespace {

using Count = std::optional<std::int64_t>;

// Under includesCache the uncached part is input less both cache counts: 1000 - 600 - 100 = 300.
// That needs both counts present, neither negative, and a result of at least zero. Under
// excludesCache the input is taken as it stands, so negative or absent values pass through.
// Without an input or a counting rule there is no split.
TEST(TokenUsage, SplitTable) {
    struct Case {
        const char* name;
        TokenUsage usage;
        std::optional<InputCounting> counting;
        std::optional<TokenSplit> expected;
    };
    // An untyped nullopt converts to both optional types in Case, so it can stand for a missing
    // rule or a missing result.
    const auto none = std::nullopt;
    const Case cases[] = {
        {"includes cache",
         {.input = 1000, .output = 50, .cacheRead = 600, .cacheWrite = 100},
         InputCounting::includesCache,
         TokenSplit{.cacheRead = 600, .cacheWrite = 100, .uncachedInput = 300, .output = 50}},
        {"excludes cache",
         {.input = 1000, .cacheRead = 600, .cacheWrite = 100},
         InputCounting::excludesCache,
         TokenSplit{.cacheRead = 600, .cacheWrite = 100, .uncachedInput = 1000}},
        {"cache larger than input",
         {.input = 500, .cacheRead = 600, .cacheWrite = 0},
         InputCounting::includesCache,
         none},
        {"cache larger than input, excluded",
         {.input = 500, .cacheRead = 600, .cacheWrite = 0},
         InputCounting::excludesCache,
         TokenSplit{.cacheRead = 600, .cacheWrite = 0, .uncachedInput = 500}},
        {"cache write unknown", {.input = 500, .cacheRead = 100}, InputCounting::includesCache, none},
        {"cache read unknown", {.input = 500, .cacheWrite = 100}, InputCounting::includesCache, none},
        {"negative cache read",
         {.input = 500, .cacheRead = -1, .cacheWrite = 0},
         InputCounting::includesCache,
         none},
        {"negative cache write",
         {.input = 500, .cacheRead = 0, .cacheWrite = -5},
         InputCounting::includesCache,
         none},
        {"excluded keeps signs and absences",
         {.input = -3, .output = 7},
         InputCounting::excludesCache,
         TokenSplit{.uncachedInput = -3, .output = 7}},
        {"no input", {.output = 5, .cacheRead = 1, .cacheWrite = 1}, InputCounting::excludesCache, none},
        {"no counting rule", {.input = 10, .cacheRead = 1, .cacheWrite = 1}, none, none},
        {"exact fit",
         {.input = 700, .cacheRead = 600, .cacheWrite = 100},
         InputCounting::includesCache,
         TokenSplit{.cacheRead = 600, .cacheWrite = 100, .uncachedInput = 0}},
        {"difference overflows",
         {.input = std::numeric_limits<std::int64_t>::min(), .cacheRead = 1, .cacheWrite = 0},
         InputCounting::includesCache,
         none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.usage.split(c.counting), c.expected);
    }
}

TEST(TokenSplit, TotalAndCacheReadShare) {
    // Parts that are absent add nothing to the total.
    EXPECT_EQ((TokenSplit{.uncachedInput = 42}.total()), 42);
    EXPECT_EQ((TokenSplit{.cacheRead = 600, .cacheWrite = 100, .uncachedInput = 300, .output = 50}.total()),
              1050);
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // The sum stops at the largest 64-bit value; plain signed addition would overflow here, which
    // is undefined behaviour in C++.
    EXPECT_EQ((TokenSplit{.cacheRead = max, .uncachedInput = max}.total()), max);

    struct Case {
        TokenSplit split;
        std::optional<double> share;
    };
    // The share is cache reads over all input parts, without output: 600 / (600 + 100 + 300) =
    // 0.6. An absent write counts as nothing, giving 3 / 4 = 0.75. An absent read gives no share,
    // which differs from a known read of 0, and a sum of zero gives none because there is nothing
    // to divide by.
    const Case cases[] = {
        {{.cacheRead = 0, .uncachedInput = 0}, std::nullopt},
        {{.cacheRead = 0, .uncachedInput = 10}, 0.0},
        {{.uncachedInput = 10}, std::nullopt},
        {{.cacheRead = 600, .cacheWrite = 100, .uncachedInput = 300, .output = 5000}, 0.6},
        {{.cacheRead = 3, .uncachedInput = 1}, 0.75},
    };
    for (const Case& c : cases) EXPECT_EQ(c.split.cacheReadShare(), c.share);
}

TEST(SessionTelemetry, ContextPercentFiguresAndModelIdentity) {
    const SessionTelemetry base{.contextUsed = 150'000, .contextLimit = 100'000, .reportedAt = Date{10}};
    // The percentage is not capped: 150,000 of 100,000 is reported as 150.
    EXPECT_EQ(base.contextUsedPercent(), 150.0);
    SessionTelemetry zeroLimit = base;
    // A limit of zero yields no percentage instead of a division by zero.
    zeroLimit.contextLimit = 0;
    EXPECT_EQ(zeroLimit.contextUsedPercent(), std::nullopt);
    SessionTelemetry noUsed = base;
    noUsed.contextUsed.reset();
    EXPECT_EQ(noUsed.contextUsedPercent(), std::nullopt);

    SessionTelemetry later = base;
    later.reportedAt = Date{20};
    later.provenance = TelemetryProvenance::derived;
    // Report time and provenance are not figures, so they leave this comparison true, while full
    // equality still tells the two apart.
    EXPECT_TRUE(base.hasSameFigures(later));
    EXPECT_NE(base, later);
    SessionTelemetry counted = base;
    counted.inputCounting = InputCounting::excludesCache;
    // The counting rule does belong to the figures, since the same counts mean different amounts
    // under another rule.
    EXPECT_FALSE(base.hasSameFigures(counted));
    SessionTelemetry withUsage = base;
    // A usage with a known input of 0 is not the same as no usage.
    withUsage.latest = TokenUsage{.input = 0};
    EXPECT_FALSE(base.hasSameFigures(withUsage));

    EXPECT_EQ(base.modelIdentity(), std::nullopt);
    SessionTelemetry modelOnly = base;
    modelOnly.model = "m";
    EXPECT_EQ(modelOnly.modelIdentity(), (ModelIdentity{.model = "m"}));
    // Equal identities collapse in the set, but "p" as provider and "p" as model stay distinct,
    // which leaves two.
    std::unordered_set<ModelIdentity> identities{{.provider = "p"}, {.model = "p"}, {.provider = "p"}};
    EXPECT_EQ(identities.size(), 2u);
}

TEST(SessionTelemetry, EnumerationRawValues) {
    EXPECT_EQ(toString(InputCounting::includesCache), "includesCache");
    EXPECT_EQ(parseInputCounting("excludesCache"), InputCounting::excludesCache);
    // Parsing is case-sensitive, and a name that does not match gives an empty optional.
    EXPECT_FALSE(parseInputCounting("ExcludesCache"));
    EXPECT_EQ(toString(TelemetryProvenance::derived), "derived");
    EXPECT_EQ(parseTelemetryProvenance("reported"), TelemetryProvenance::reported);
    EXPECT_FALSE(parseTelemetryProvenance(""));
}

}  // namespace
}  // namespace glim
