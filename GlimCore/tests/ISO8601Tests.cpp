/*
 * Pins down how ISO-8601 text becomes a Date and how a Date becomes text again. Most tests are
 * tables that feed parse, format or formatSeconds and compare against literal results, while one
 * sweeps every millisecond of chosen seconds to catch floating-point slips. The last two cover
 * timestamps inside JSON. Running through the formatting tests is one rule: output is cut towards
 * the past and never rounded up.
 */
#include "GlimCore/Time/ISO8601.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {
namespace {

// An instant given as whole Unix seconds and milliseconds, built the way the parser builds it.
Date unixMilliseconds(std::int64_t seconds, int milliseconds) {
    // Date counts from the start of 2001, which is 978307200 seconds after the Unix epoch. The
    // whole seconds are subtracted as integers and the fraction is added last, so 1772357400 and
    // 250 give 794050200 + 0.25. Another order of operations could round to a neighbouring double
    // and break the exact comparisons below.
    return Date{static_cast<double>(seconds - 978307200) + milliseconds / 1000.0};
}

TEST(ISO8601, ParsesAndFormatsTheTable) {
    struct Case {
        const char* text;
        Date date;
        const char* formatted;  // what format gives for the parsed date
    };
    // The rows cover both ends of the four-digit years, leap days and instants on either side of
    // 1970 and 2001. An offset is subtracted to reach UTC: 04:00 at -05:30 becomes 09:30, and
    // 00:30 at +01:00 on 1 January falls back to 23:30 in the previous year.
    const Case cases[] = {
        {"2026-03-01T09:30:00.250Z", unixMilliseconds(1772357400, 250), "2026-03-01T09:30:00.250Z"},
        {"2026-03-01T09:30:00Z", unixMilliseconds(1772357400, 0), "2026-03-01T09:30:00.000Z"},
        {"2001-01-01T00:00:00.000Z", Date{0}, "2001-01-01T00:00:00.000Z"},
        {"1970-01-01T00:00:00.001Z", unixMilliseconds(0, 1), "1970-01-01T00:00:00.001Z"},
        {"1969-12-31T23:59:59.999Z", unixMilliseconds(-1, 999), "1969-12-31T23:59:59.999Z"},
        {"1900-01-01T00:00:00.000Z", unixMilliseconds(-2208988800, 0), "1900-01-01T00:00:00.000Z"},
        {"0000-01-01T00:00:00.000Z", unixMilliseconds(-62167219200, 0), "0000-01-01T00:00:00.000Z"},
        {"9999-12-31T23:59:59.999Z", unixMilliseconds(253402300799, 999), "9999-12-31T23:59:59.999Z"},
        {"2024-02-29T23:59:59.123Z", unixMilliseconds(1709251199, 123), "2024-02-29T23:59:59.123Z"},
        {"2000-02-29T00:00:00Z", unixMilliseconds(951782400, 0), "2000-02-29T00:00:00.000Z"},
        // Fractions of other lengths; format cuts to the millisecond and never rounds up.
        {"2026-03-01T09:30:00.1Z", unixMilliseconds(1772357400, 100), "2026-03-01T09:30:00.100Z"},
        {"2026-03-01T09:30:00.9995Z", Date{794050200.9995}, "2026-03-01T09:30:00.999Z"},
        {"2026-03-01T09:30:59.999999Z", Date{794050259.999999}, "2026-03-01T09:30:59.999Z"},
        {"1969-12-31T23:59:59.9999Z", Date{-978307200.0 - 0.0001}, "1969-12-31T23:59:59.999Z"},
        {"2026-03-01T09:30:00.123456789123Z", Date{794050200.123456789}, "2026-03-01T09:30:00.123Z"},
        // Offsets are read and the result written in UTC.
        {"2026-03-01T10:30:00.250+01:00", unixMilliseconds(1772357400, 250), "2026-03-01T09:30:00.250Z"},
        {"2026-03-01T10:30:00.250+0100", unixMilliseconds(1772357400, 250), "2026-03-01T09:30:00.250Z"},
        {"2026-03-01T10:30:00+01", unixMilliseconds(1772357400, 0), "2026-03-01T09:30:00.000Z"},
        {"2026-03-01T04:00:00-05:30", unixMilliseconds(1772357400, 0), "2026-03-01T09:30:00.000Z"},
        {"2026-03-01T00:30:00-09:00", unixMilliseconds(1772357400, 0), "2026-03-01T09:30:00.000Z"},
        {"2026-01-01T00:30:00+01:00", unixMilliseconds(1767223800, 0), "2025-12-31T23:30:00.000Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Date> parsed = ISO8601::parse(c.text);
        // A fatal check, because the lines below dereference the optional.
        ASSERT_TRUE(parsed);
        // Allows a few units in the last place, since a long fraction may reach its double by
        // another route than the literal does.
        EXPECT_DOUBLE_EQ(parsed->secondsSinceReferenceDate, c.date.secondsSinceReferenceDate);
        EXPECT_EQ(ISO8601::format(*parsed), c.formatted);
        // Formats the expected date as well as the parsed one, so a tiny parsing difference can't
        // hide a formatting error.
        EXPECT_EQ(ISO8601::format(c.date), c.formatted);
    }
}

TEST(ISO8601, RefusesEverythingElse) {
    // Each entry departs from the accepted form in a small way: a missing part, stray space,
    // lower-case letter, wrong digit count, out-of-range field or unfinished offset. 1900-02-29 is
    // refused because a century year is a leap year only when divisible by 400, whereas 2000-02-29
    // is accepted above. The last entry uses full-width digits, so only ASCII digits count.
    for (const char* text : {
             "",
             "2026-03-01",
             "2026-03-01T09:30:00",
             "2026-03-01T09:30Z",
             " 2026-03-01T09:30:00Z",
             "2026-03-01T09:30:00Z ",
             "2026-03-01 09:30:00Z",
             "2026-03-01t09:30:00Z",
             "2026-03-01T09:30:00z",
             "2026-3-01T09:30:00Z",
             "+2026-03-01T09:30:00Z",
             "20260301T093000Z",
             "2026-13-01T09:30:00Z",
             "2026-00-01T09:30:00Z",
             "2026-02-30T09:30:00Z",
             "2023-02-29T09:30:00Z",
             "1900-02-29T09:30:00Z",
             "2026-03-01T24:00:00Z",
             "2026-03-01T09:60:00Z",
             "2026-03-01T09:30:60Z",
             "2026-03-01T09:30:00.Z",
             "2026-03-01T09:30:00,250Z",
             "2026-03-01T09:30:00.25aZ",
             "2026-03-01T09:30:00+1:00",
             "2026-03-01T09:30:00+24:00",
             "2026-03-01T09:30:00+01:60",
             "2026-03-01T09:30:00+01:",
             "2026-03-01T09:30:00+01:00Z",
             "2026-03-01T09:30:00ZZ",
             "２０２６-03-01T09:30:00Z",
         }) {
        EXPECT_FALSE(ISO8601::parse(text)) << text;
    }
}

TEST(ISO8601, EveryMillisecondRoundTripsAndTheInstantJustBeforeItIsTheMillisecondBefore) {
    // The seconds lie before 1970, between 1970 and 2001, at the reference date itself and after
    // it, so both signs of the stored value and several magnitudes are swept.
    for (const std::int64_t seconds :
         {std::int64_t{-2208988800}, std::int64_t{-1}, std::int64_t{0}, std::int64_t{978307200},
          std::int64_t{1772357400}, std::int64_t{4102444800}}) {
        for (int milliseconds = 0; milliseconds < 1000; ++milliseconds) {
            const Date date = unixMilliseconds(seconds, milliseconds);
            const std::string text = ISO8601::format(date);
            // The fraction starts at index 20, after 19 characters of date and time and the dot.
            ASSERT_EQ(text.substr(20, 3), fmt::format("{:03}", milliseconds)) << text;
            // Exact equality, unlike the table test: text with milliseconds must return the very
            // same double.
            ASSERT_EQ(ISO8601::parse(text), date) << text;

            // The closest double below the date. A formatter that adds a tolerance before cutting
            // would push this value back up to the millisecond it has not reached.
            const Date justBefore{std::nextafter(date.secondsSinceReferenceDate, -INFINITY)};
            const std::string before = ISO8601::format(justBefore);
            // Adding 999 modulo 1000 steps back by one with wrap-around: 250 gives 249, and 0
            // gives 999 of the second before.
            ASSERT_EQ(before.substr(20, 3), fmt::format("{:03}", (milliseconds + 999) % 1000)) << before;
            // Reading the cut text back may give an earlier instant but never a later one.
            ASSERT_LE(*ISO8601::parse(before), justBefore) << before;
        }
    }
}

TEST(ISO8601, DatesOutsideTheWritableYearsAreWrittenAtTheNearestEnd) {
    struct Case {
        double seconds;
        const char* formatted;
    };
    // NaN has no nearest end, so it is written as the reference date. Infinities and huge finite
    // values clamp to the first or last writable millisecond, which requires a range check before
    // any conversion to an integer, as converting an out-of-range double is undefined in C++.
    const Case cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), "2001-01-01T00:00:00.000Z"},
        {std::numeric_limits<double>::infinity(), "9999-12-31T23:59:59.999Z"},
        {-std::numeric_limits<double>::infinity(), "0000-01-01T00:00:00.000Z"},
        {1e300, "9999-12-31T23:59:59.999Z"},
        {-1e300, "0000-01-01T00:00:00.000Z"},
    };
    for (const Case& c : cases) EXPECT_EQ(ISO8601::format(Date{c.seconds}), c.formatted) << c.seconds;
}

// The seconds form never rounds up into the next second, and before 2001 cuts towards the past.
TEST(ISO8601, TheSecondsFormCutsDownToTheSecond) {
    struct Case {
        double seconds;
        const char* formatted;
    };
    const double march = ISO8601::parse("2026-03-01T14:05:00Z").value().secondsSinceReferenceDate;
    // -0.5 shows the direction of the cut: truncating towards zero would give
    // 2001-01-01T00:00:00Z, but flooring gives the last second of 2000. Likewise 59.9999999
    // seconds past 14:05 stays at 14:05:59 instead of becoming 14:06:00.
    const Case cases[] = {
        {march, "2026-03-01T14:05:00Z"},
        {march + 0.999, "2026-03-01T14:05:00Z"},
        {march + 59.9999999, "2026-03-01T14:05:59Z"},
        {-0.5, "2000-12-31T23:59:59Z"},
        {std::numeric_limits<double>::quiet_NaN(), "2001-01-01T00:00:00Z"},
        {1e300, "9999-12-31T23:59:59Z"},
        {-1e300, "0000-01-01T00:00:00Z"},
    };
    for (const Case& c : cases) EXPECT_EQ(ISO8601::formatSeconds(Date{c.seconds}), c.formatted) << c.seconds;
}

TEST(ISO8601, DecodingReadsAStringAndNamesTheTextItCouldNotRead) {
    const nlohmann::json document =
        json::parseJson(R"({"received_at":"2026-03-01T09:30:00.250Z","bad":"yesterday","number":3})");
    EXPECT_EQ(json::required<ISO8601::Timestamp>(document, "received_at").date,
              unixMilliseconds(1772357400, 250));

    try {
        json::required<ISO8601::Timestamp>(document, "bad");
        // Reached when nothing was thrown. FAIL records the failure and returns from the test, so
        // a decoder that silently accepts the value can't pass.
        FAIL() << "expected a decoding error";
    } catch (const DecodingError& error) {
        // A string that can't be read is corrupted data, while the number further down is a type
        // mismatch. Callers can tell the two apart by kind, and the path names the offending key
        // in both.
        EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
        EXPECT_EQ(error.message(), "not an ISO-8601 timestamp: yesterday");
        EXPECT_EQ(error.path(), "bad");
    }
    try {
        json::required<ISO8601::Timestamp>(document, "number");
        FAIL() << "expected a decoding error";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
        EXPECT_EQ(error.path(), "number");
    }
}

TEST(ISO8601, EncodesATimestampAsItsText) {
    // The result is compared as a JSON string, so a Timestamp is written as text rather than as a
    // number of seconds.
    EXPECT_EQ(toJson(ISO8601::Timestamp{unixMilliseconds(1772357400, 250)}), "2026-03-01T09:30:00.250Z");
}

}  // namespace
}  // namespace glim
