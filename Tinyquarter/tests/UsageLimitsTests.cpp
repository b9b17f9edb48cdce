/*
 * Checks the usage limit texts first as plain functions and then as the view shows them. A harness
 * status, with or without a reading, becomes a block with a name, an age and one row per limit; a
 * summary takes the first limit, and the HUD entry joins the summaries. One fixed now serves all
 * tests, and ages and resets are offsets from it. In the view, setHarnesses builds the blocks, and
 * refreshTimes then moves only the times forward.
 */
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/Usage/UsageBarView.hpp"
#include "Tinyquarter/QueuePopover/Usage/UsageLimitsText.hpp"
#include "Tinyquarter/QueuePopover/Usage/UsageLimitsView.hpp"
#include "Tinyquarter/Widgets/PixelBarView.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/QueuePictures.hpp"

#include <QLabel>

#include <gtest/gtest.h>

#include <limits>

namespace glim::app {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
const Date now{800'000'000};

// The share left is what gets rounded, with halves going up: 27.5 used leaves 72.5, shown as 73.
// Finite values are clamped to 0 to 100, but anything that is not finite counts as nothing left,
// even negative infinity.
TEST(UsageLimitsText, PercentLeftClampsAndRounds) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "100% left"},  {27, "73% left"},      {27.5, "73% left"},     {27.4, "73% left"},
        {99.6, "0% left"}, {100, "0% left"},      {140, "0% left"},       {-20, "100% left"},
        {nan, "0% left"},  {infinity, "0% left"}, {-infinity, "0% left"},
    };
    for (const auto& [used, text] : cases) EXPECT_EQ(usage::percentLeftText(used), text) << used;
}

// A negative age means a reading stamped later than now, and it shows as "updated now". Units are
// cut down, so 86,399 seconds is still 23 hours.
TEST(UsageLimitsText, AgeCountsWholeMinutesHoursAndDays) {
    const std::vector<std::pair<double, std::string>> cases = {
        {-30, "updated now"},        {0, "updated now"},         {59.9, "updated now"},
        {60, "updated 1m ago"},      {3599, "updated 59m ago"},  {3600, "updated 1h ago"},
        {86'399, "updated 23h ago"}, {86'400, "updated 1d ago"}, {90'000, "updated 1d ago"},
        {nan, "updated now"},
    };
    for (const auto& [age, text] : cases) EXPECT_EQ(usage::ageText(now.advanced(-age), now), text) << age;
}

// Anything from one second to under two minutes reads "in 1m", so the countdown never shows zero
// minutes. Two units are kept from an hour up: 15,120 seconds is 4 hours and 12 minutes, and
// 183,600 is 2 days and 3 hours.
TEST(UsageLimitsText, ResetCountsDownToDue) {
    const std::vector<std::pair<double, std::string>> cases = {
        {-100, "reset due"},   {0.5, "reset due"},     {1, "in 1m"},         {45, "in 1m"},
        {59, "in 1m"},         {120, "in 2m"},         {3599, "in 59m"},     {3600, "in 1h 0m"},
        {15'120, "in 4h 12m"}, {86'399, "in 23h 59m"}, {86'400, "in 1d 0h"}, {183'600, "in 2d 3h"},
    };
    for (const auto& [away, text] : cases) EXPECT_EQ(usage::resetText(now.advanced(away), now), text) << away;
}

// A bound of 30 still belongs to the lower colour, while 80 and 100 already belong to the higher
// one. A value that is no number gets the exhausted colour, in line with its "0% left" text.
// Addresses are compared, so the palette's own object must come back.
TEST(UsageLimitsText, BarColourByHowMuchIsUsed) {
    const std::vector<std::pair<double, const Colour*>> cases = {
        {0, &palette::meterLow()},         {30, &palette::meterLow()},
        {30.1, &palette::accent()},        {50, &palette::accent()},
        {79.9, &palette::meterHigh()},     {80, &palette::meterCritical()},
        {99.9, &palette::meterCritical()}, {100, &palette::meterExhausted()},
        {nan, &palette::meterExhausted()},
    };
    for (const auto& [used, colour] : cases) EXPECT_EQ(&usage::barColour(used), colour) << used;
    EXPECT_EQ(palette::meterLow().dark(), fromRgb(0x63C77C));
    EXPECT_EQ(palette::meterExhausted().light(), fromRgb(0x991F24));
}

// The name doubles as the id. An empty usage means no reading has arrived, which differs from a
// harness that does not report limits at all.
HarnessStatus status(std::string name, std::optional<UsageSnapshot> usage, bool reports = true) {
    HarnessStatus status{.identity = {.id = {name}, .displayName = name, .accentHex = "#3aa89a"},
                         .usage = usage};
    status.capabilities.reportsUsageLimits = reports;
    return status;
}

// The age is given in seconds before now, so a larger value makes an older reading.
UsageSnapshot reading(std::vector<UsageLimit> limits, double age) {
    return {.harness = {"h"}, .limits = std::move(limits), .updatedAt = now.advanced(-age)};
}

// The first limit counts even when a later one is tighter: 27 used gives 73% left although the
// weekly limit is at 90. If the first is no number, the week does not stand in for it. From
// exactly 86,400 seconds the figure gives way to "cached".
TEST(UsageLimitsText, SummaryOfTheFirstLimit) {
    const UsageLimit session{.id = "5h", .label = "5-hour", .usedPercent = 27};
    const UsageLimit week{.id = "7d", .label = "Weekly", .usedPercent = 90};
    struct Case {
        const char* name;
        HarnessStatus status;
        std::string summary;
    };
    const std::vector<Case> cases = {
        {"no reading yet", status("Codex", std::nullopt), "Codex unavailable"},
        {"a reading without limits", status("Codex", reading({}, 10)), "Codex unavailable"},
        {"the first limit counts", status("Codex", reading({session, week}, 10)), "Codex 73% left"},
        {"a first limit that is no number", status("Codex", reading({{.usedPercent = nan}, week}, 10)),
         "Codex unavailable"},
        {"a day old", status("Codex", reading({session}, 86'400)), "Codex cached"},
        {"25 hours old", status("Codex", reading({session}, 90'000)), "Codex cached"},
        {"just under a day", status("Codex", reading({session}, 86'399)), "Codex 73% left"},
    };
    for (const auto& c : cases) EXPECT_EQ(usage::summary(c.status, now), c.summary) << c.name;
}

// Filtering keeps the snapshot's order, so B stays ahead of A; sorting by name would fail.
TEST(UsageLimitsText, OnlyHarnessesThatReportLimitsInSnapshotOrder) {
    Snapshot snapshot;
    snapshot.harnesses = {status("B", std::nullopt), status("Quiet", std::nullopt, false),
                          status("A", std::nullopt)};
    std::vector<std::string> names;
    for (const auto& each : usage::harnessesWithLimits(snapshot)) names.push_back(each.identity.displayName);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "A"}));
}

// The line names at most two summaries and counts the others, so four give "+2", while the second
// text lists all of them on separate lines. The flag is true only when there are no summaries.
TEST(UsageLimitsText, HudEntryNamesTwoAndCountsTheRest) {
    struct Case {
        std::vector<std::string> summaries;
        usage::HudEntry entry;
    };
    const std::vector<Case> cases = {
        {{}, {"", "", true}},
        {{"Codex 73% left"}, {"Usage · Codex 73% left ›", "Codex 73% left", false}},
        {{"A 1% left", "B cached"}, {"Usage · A 1% left · B cached ›", "A 1% left\nB cached", false}},
        {{"A 1% left", "B cached", "C unavailable", "D 9% left"},
         {"Usage · A 1% left · B cached +2 ›", "A 1% left\nB cached\nC unavailable\nD 9% left", false}},
    };
    for (const auto& c : cases) EXPECT_EQ(usage::hudEntry(c.summaries), c.entry) << c.summaries.size();
}

// Collects the labels with one object name from the whole tree, in the order Qt finds them. A
// label with empty text still adds an entry, so rows can be compared by position.
std::vector<std::string> texts(const QWidget& view, const char* objectName) {
    std::vector<std::string> found;
    for (const auto* label : view.findChildren<TextLabel*>(objectName))
        found.push_back(label->text().toStdString());
    return found;
}

TEST(UsageLimitsView, ABlockPerHarnessWithARowPerLimit) {
    glim::testing::qtApplication();
    UsageLimitsView view(UsageLimitsView::Presentation::popover);
    const UsageLimit session{.id = "5h", .label = "5-hour", .usedPercent = 27, .resetsAt = now.advanced(45)};
    const UsageLimit week{.id = "7d", .label = "Weekly", .usedPercent = 100};
    // Both bars must come from the second harness, since the first has no reading. Its age of
    // 90,000 seconds makes the summary "cached", but its rows are still shown.
    view.setHarnesses({status("Codex", std::nullopt), status("Claude", reading({session, week}, 90'000))},
                      now);
    EXPECT_EQ(view.summaries(), (std::vector<std::string>{"Codex unavailable", "Claude cached"}));
    EXPECT_EQ(texts(view, "usageAge"), (std::vector<std::string>{"no cached limit data", "updated 1d ago"}));
    // The weekly limit has no reset time, so its label stays empty instead of claiming that a
    // reset is due.
    EXPECT_EQ(texts(view, "usageReset"), (std::vector<std::string>{"in 1m", ""}));
    const auto bars = view.findChildren<UsageBarView*>();
    ASSERT_EQ(bars.size(), 2) << "no rows without a reading, every row of a cached one";
    // The bar holds the share left, not the share used: 100 - 27 = 73.
    EXPECT_DOUBLE_EQ(bars[0]->left(), 73);
    EXPECT_DOUBLE_EQ(bars[1]->left(), 0) << "spent: an empty bar";
    EXPECT_EQ(bars[1]->bar().parts().front().colour, palette::meterExhausted().light());
    // Every text goes through TextLabel, which shows markup literally; a plain QLabel could read a
    // harness name as rich text.
    EXPECT_TRUE(view.findChildren<QLabel*>().isEmpty());

    // An hour later the age is 93,600 seconds, still one whole day, but the reset that was 45
    // seconds away has passed.
    view.refreshTimes(now.advanced(3600));
    EXPECT_EQ(texts(view, "usageAge"), (std::vector<std::string>{"no cached limit data", "updated 1d ago"}));
    EXPECT_EQ(texts(view, "usageReset"), (std::vector<std::string>{"reset due", ""}));
    view.setHarnesses({}, now);
    EXPECT_TRUE(view.isEmpty());
    // The clock may tick after the last harness is gone, so refreshing an empty view must do
    // nothing harmful.
    view.refreshTimes(now);
}

TEST(UsageLimitsView, TheTickMovesAgesAndCountdowns) {
    glim::testing::qtApplication();
    UsageLimitsView view(UsageLimitsView::Presentation::hud);
    const UsageLimit session{
        .id = "5h", .label = "5-hour", .usedPercent = 40, .resetsAt = now.advanced(7200)};
    view.setHarnesses({status("Codex", reading({session}, 30))}, now);
    EXPECT_EQ(texts(view, "usageAge"), std::vector<std::string>{"updated now"});
    EXPECT_EQ(texts(view, "usageReset"), std::vector<std::string>{"in 2h 0m"});
    // The ages add up from the reading itself: 30 + 600 = 630 seconds is 10 minutes. The reset has
    // 7,200 - 600 = 6,600 seconds left, or 1 hour 50 minutes.
    view.refreshTimes(now.advanced(600));
    EXPECT_EQ(texts(view, "usageAge"), std::vector<std::string>{"updated 10m ago"});
    EXPECT_EQ(texts(view, "usageReset"), std::vector<std::string>{"in 1h 50m"});
}

// Names come from the harness, so markup stays as typed, and the direction override and the bell
// character appear as visible escapes.
TEST(UsageLimitsView, HarnessNamesStayPlainText) {
    glim::testing::qtApplication();
    UsageLimitsView view(UsageLimitsView::Presentation::popover);
    view.setHarnesses({status("<b>x</b>\u202E\a", std::nullopt)}, now);
    EXPECT_EQ(texts(view, "usageName"), std::vector<std::string>{"<b>x</b>\\u{202e}\\u{7}"});
}

// Nothing is compared here; the pictures are for looking at. The data mixes a fresh reading, a
// spent limit without a reset time, an old reading whose reset is five seconds past, and a harness
// with no reading.
TEST(UsageLimitsView, Pictures) {
    glim::testing::qtApplication();
    for (const bool dark : {false, true}) {
        UsageLimitsView view(UsageLimitsView::Presentation::popover);
        view.setFixedWidth(340);
        const UsageLimit session{
            .id = "5h", .label = "5-hour", .usedPercent = 27, .resetsAt = now.advanced(15'120)};
        const UsageLimit week{
            .id = "7d", .label = "Weekly", .usedPercent = 64, .resetsAt = now.advanced(183'600)};
        const UsageLimit opus{.id = "opus", .label = "Opus weekly", .usedPercent = 100};
        const UsageLimit sonnet{
            .id = "s", .label = "Sonnet", .usedPercent = 85, .resetsAt = now.advanced(-5)};
        view.setHarnesses({status("Claude Code", reading({session, week, opus}, 300)),
                           status("Codex", reading({sonnet}, 90'000)), status("pi", std::nullopt)},
                          now);
        testing::writeQueuePicture(view, "usage-limits", dark);
    }
}

}  // namespace
}  // namespace glim::app
