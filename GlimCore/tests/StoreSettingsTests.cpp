/*
 * Pins the JSON form and the validity rules of two stored settings types. Golden checks fix the
 * exact text, failure tables fix the decoder's messages, and case tables fix the accepted ranges.
 * The two types treat gaps differently: the reminder preferences fill an absent key with its
 * default, while the thresholds demand every key. Range checks are separate from the JSON form, so
 * values that would be refused as invalid still have one.
 */
#include "GlimCore/Circles/CirclesThresholds.hpp"
#include "GlimCore/Reminders/ApprovalReminderPreferences.hpp"
#include "GlimCore/tests/DecodingFailureTable.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace glim {
namespace {

using testing::decoded;
using testing::expectDecodingFailures;
using testing::expectGolden;
using testing::reader;

TEST(ApprovalReminderPreferences, JsonFormWithDefaults) {
    expectGolden(ApprovalReminderPreferences{}, R"({"enabled":true,"minutes":[2,5,15]})");
    expectGolden(ApprovalReminderPreferences{false, {}}, R"({"enabled":false,"minutes":[]})");
    EXPECT_EQ(decoded<ApprovalReminderPreferences>("{}"), ApprovalReminderPreferences{});
    // An explicit null counts as an absent key, so each field falls back to its own default.
    EXPECT_EQ(decoded<ApprovalReminderPreferences>(R"({"enabled":null,"minutes":null})"),
              ApprovalReminderPreferences{});
    EXPECT_EQ(decoded<ApprovalReminderPreferences>(R"({"enabled":false})"),
              (ApprovalReminderPreferences{false, {2, 5, 15}}));
    // A value of the wrong type is an error and does not fall back to the default. Array positions
    // in the message start at zero, so the text "2" in second place is reported as minutes[1].
    expectDecodingFailures({
        {reader<ApprovalReminderPreferences>(), R"({"enabled":"yes"})",
         "The value at enabled is not a Boolean value."},
        {reader<ApprovalReminderPreferences>(), R"({"minutes":[1,"2"]})",
         "The value at minutes[1] is not a 64-bit integer."},
        {reader<ApprovalReminderPreferences>(), R"({"minutes":5})", "The value at minutes is not an array."},
    });
}

TEST(ApprovalReminderPreferences, HasValidMinutes) {
    constexpr std::int64_t top = ApprovalReminderPreferences::maximumMinute;
    // The largest allowed minute times 60 must still fit in 64 bits; this is settled at compile
    // time.
    static_assert(top <= std::numeric_limits<std::int64_t>::max() / 60);
    // A valid list is not empty, starts at 1 or later, rises strictly and ends at top or earlier.
    // {5, 5} fails as a duplicate, and {1, 10, 3} fails only at its last step.
    const std::pair<std::vector<std::int64_t>, bool> cases[] = {
        {{2, 5, 15}, true}, {{1}, true},         {{top}, true},         {{1, top}, true},
        {{}, false},        {{0, 5}, false},     {{-1}, false},         {{5, 5}, false},
        {{5, 2}, false},    {{1, 10, 3}, false}, {{1, top + 1}, false},
    };
    for (const auto& [minutes, valid] : cases) {
        EXPECT_EQ((ApprovalReminderPreferences{true, minutes}.hasValidMinutes()), valid)
            << ::testing::PrintToString(minutes);
    }
}

TEST(CirclesThresholds, JsonFormRequiresAllThreeKeys) {
    expectGolden(CirclesThresholds{}, R"({"failedRuns":6,"repeatedCalls":8,"minutesWithoutFiles":30})");
    expectGolden(CirclesThresholds{-1, 0, 9999},
                 R"({"failedRuns":-1,"repeatedCalls":0,"minutesWithoutFiles":9999})");
    expectDecodingFailures({
        {reader<CirclesThresholds>(), R"({"failedRuns":6,"repeatedCalls":8})",
         "No value for the key \"minutesWithoutFiles\"."},
        {reader<CirclesThresholds>(), R"({"failedRuns":6,"repeatedCalls":null,"minutesWithoutFiles":30})",
         "Expected a value at repeatedCalls but found null."},
        {reader<CirclesThresholds>(), R"({"failedRuns":"6","repeatedCalls":8,"minutesWithoutFiles":30})",
         "The value at failedRuns is not a 64-bit integer."},
    });
}

TEST(CirclesThresholds, ValidityBoundsAndResetTogether) {
    // Bounds are inclusive: 2 to 300 for the first two fields and 1 to 1440 for the minutes. Each
    // refused row breaks one bound only.
    const std::pair<CirclesThresholds, bool> cases[] = {
        {{6, 8, 30}, true},    {{2, 2, 1}, true},     {{300, 300, 1440}, true},
        {{1, 8, 30}, false},   {{301, 8, 30}, false}, {{6, 1, 30}, false},
        {{6, 301, 30}, false}, {{6, 8, 0}, false},    {{6, 8, 1441}, false},
    };
    for (const auto& [thresholds, valid] : cases) {
        EXPECT_EQ(thresholds.isValid(), valid) << thresholds.failedRuns << " " << thresholds.repeatedCalls
                                               << " " << thresholds.minutesWithoutFiles;
        // An invalid value is replaced by the complete default, so {301, 8, 30} becomes {6, 8,
        // 30}.
        EXPECT_EQ(thresholds.validated(), valid ? thresholds : CirclesThresholds{});
    }
}

}  // namespace
}  // namespace glim
