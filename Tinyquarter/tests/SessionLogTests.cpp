#include "Tinyquarter/SessionCard/SessionLog.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace glim::app {
namespace {

using Activity = SessionLog::Activity;
using Kind = Activity::Kind;
using Row = SessionLog::Row;
using Key = SessionLog::Key;

constexpr double noon = 800'000'000;  // a fixed moment; only differences matter

Activity call(std::int64_t id, std::string tool = "Bash",
              std::optional<glim::Activity> category = glim::Activity::instrumenting) {
    return {.kind = Kind::ran, .text = tool + " x", .id = id, .category = category, .toolName = tool};
}
Activity said(std::int64_t id, std::string text = "reply") {
    return {.kind = Kind::said, .text = std::move(text), .id = id};
}
Activity at(Activity activity, double seconds) {
    activity.at = Date{noon + seconds};
    return activity;
}
Activity withOutcome(Activity activity, ToolOutcome outcome) {
    activity.outcome = std::move(outcome);
    return activity;
}
const ToolOutcome fails{ToolOutcome::Failed{"boom"}};
const ToolOutcome succeeds{ToolOutcome::Succeeded{}};
const ToolOutcome cancels{ToolOutcome::Cancelled{}};
TurnStart turn(std::int64_t after, double seconds = 0) {
    return {after, Date{noon + seconds}};
}

// The order of ids and turns in a list of items: turns as "T<after>", activities by id.
std::vector<std::string> shape(const std::vector<SessionLog::Item>& items) {
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(item.turn() ? "T" + std::to_string(item.turn()->afterSequence)
                                  : std::to_string(item.activity()->id));
    return out;
}

// Rows as short words: "D3" divider, "F3+"/"F3-" folded open/closed, "C7" call, "R7x2" run, "P9" prose.
std::vector<std::string> shape(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const Row& row : rows) {
        if (const auto* d = row.as<SessionLog::Divider>())
            out.push_back("D" + std::to_string(d->start.afterSequence));
        else if (const auto* f = row.as<SessionLog::Folded>())
            out.push_back("F" + std::to_string(f->summary.start.afterSequence) + (f->open ? "+" : "-"));
        else if (const auto* c = row.as<SessionLog::Call>())
            out.push_back("C" + std::to_string(c->activity.id));
        else if (const auto* r = row.as<SessionLog::Run>())
            out.push_back("R" + std::to_string(r->members.front().id) + "x" +
                          std::to_string(r->members.size()));
        else
            out.push_back("P" + std::to_string(row.as<SessionLog::Prose>()->activity.id));
    }
    return out;
}

SessionLog logOf(const std::vector<Activity>& activities, const std::vector<TurnStart>& starts,
                 const std::optional<Activity>& live = std::nullopt) {
    return {.items = SessionLog::itemsOf(activities, live, starts)};
}

TEST(SessionLogItems, PlacesSaidActivitiesBeforeTheCallTheyWereSpokenAheadOf) {
    struct Case {
        const char* name;
        std::vector<Activity> activities;
        std::vector<TurnStart> starts;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"a reply moves before the later-started call of its turn; a call before the turn is never "
         "considered",
         {at(call(2), 9), at(call(7), 6), at(said(10), 5)},
         {turn(3)},
         {"2", "T3", "10", "7"}},
        {"without a time the reply keeps its place",
         {at(call(7), 6), said(10)},
         {turn(3)},
         {"T3", "7", "10"}},
        {"a returned text keeps its place",
         {at(call(7), 6), at(Activity{.kind = Kind::returned, .text = "r", .id = 10}, 5)},
         {turn(3)},
         {"T3", "7", "10"}},
        {"the first later call in list order wins",
         {at(call(4), 1), at(call(5), 8), at(call(6), 9), at(said(10), 5)},
         {turn(3)},
         {"T3", "4", "10", "5", "6"}},
        {"a call started at the same moment is not later",
         {at(call(7), 5), at(said(10), 5)},
         {turn(3)},
         {"T3", "7", "10"}},
        {"a call without a time never counts", {call(7), at(said(10), 5)}, {turn(3)}, {"T3", "7", "10"}},
        {"without a turn every earlier call counts", {at(call(1), 6), at(said(10), 5)}, {}, {"10", "1"}},
        {"the bound is the last turn start below the reply, scanning from the end",
         {at(call(2), 9), at(call(6), 9), at(said(10), 5)},
         {turn(1), turn(5)},
         {"T1", "2", "T5", "10", "6"}},
        {"equal turn starts keep their order", {call(4)}, {turn(3), turn(3)}, {"T3", "T3", "4"}},
        {"ids out of order are placed as the scan says",
         {at(call(8), 9), at(call(5), 9), at(said(10), 5)},
         {turn(3)},
         {"T3", "5", "10", "8"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shape(SessionLog::itemsOf(c.activities, std::nullopt, c.starts)), c.expected) << c.name;
}

// The placement's words read directly, one scan per said activity.
std::vector<std::string> placedByScan(const std::vector<Activity>& activities,
                                      const std::vector<TurnStart>& starts) {
    std::vector<std::pair<double, std::string>> keyed;
    for (const Activity& a : activities) {
        double key = static_cast<double>(a.id);
        if (a.kind == Kind::said && a.at) {
            std::optional<std::int64_t> bound;
            for (auto it = starts.rbegin(); it != starts.rend() && !bound; ++it)
                if (it->afterSequence < a.id) bound = it->afterSequence;
            for (const Activity& c : activities) {
                if (c.kind == Kind::ran && (!bound || *bound < c.id) && c.id < a.id && c.at &&
                    *c.at > *a.at) {
                    key = static_cast<double>(c.id) - 0.25;
                    break;
                }
            }
        }
        keyed.push_back({key, std::to_string(a.id)});
    }
    for (const TurnStart& t : starts)
        keyed.push_back({static_cast<double>(t.afterSequence) + 0.5, "T" + std::to_string(t.afterSequence)});
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<std::string> out;
    for (const auto& k : keyed) out.push_back(k.second);
    return out;
}

TEST(SessionLogItems, PlacementAgreesWithAScanOnMixedTurns) {
    std::uint32_t state = 12345;
    const auto next = [&](std::uint32_t below) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % below;
    };
    for (int round = 0; round < 40; ++round) {
        std::vector<Activity> activities;
        std::vector<TurnStart> starts;
        for (std::int64_t id = 1; id <= 60; ++id) {
            if (next(8) == 0) starts.push_back(turn(id - 1));
            Activity a = next(2) ? call(id) : said(id);
            if (next(4) != 0) a.at = Date{noon + static_cast<double>(next(50))};
            activities.push_back(a);
        }
        EXPECT_EQ(shape(SessionLog::itemsOf(activities, std::nullopt, starts)),
                  placedByScan(activities, starts))
            << "round " << round;
    }
}

TEST(SessionLogItems, TheLiveCallFollowsItsEntryOrComesLast) {
    Activity live = call(-1);
    live.isLive = true;
    EXPECT_EQ(shape(SessionLog::itemsOf({call(4), call(6)}, live, {turn(5)})),
              (std::vector<std::string>{"4", "T5", "6", "-1"}));
    live.id = 5;
    EXPECT_EQ(shape(SessionLog::itemsOf({call(4), call(6)}, live, {turn(5)})),
              (std::vector<std::string>{"4", "5", "T5", "6"}));
    const auto log =
        logOf({}, {turn(0)}, Activity{.kind = Kind::ran, .text = "sleep", .isLive = true, .id = -1});
    const auto rows = log.rows({}, true);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].key(), Key::live());
    EXPECT_FALSE(rows[1].isOpen({-1}, {}));
    SessionLog::Reading reading;
    reading.toggle(rows[1]);
    EXPECT_EQ(reading, SessionLog::Reading{});
}

TEST(SessionLogSegments, OneSegmentPerTurnAndOneBeforeTheFirstOnlyWhenItHasActivity) {
    const auto withLead = logOf({call(1), call(4)}, {turn(3), turn(3)}).segments();
    ASSERT_EQ(withLead.size(), 3u);
    EXPECT_FALSE(withLead[0].start);
    EXPECT_EQ(withLead[1].start, turn(3));
    EXPECT_TRUE(withLead[1].activities.empty());
    EXPECT_EQ(withLead[2].activities.size(), 1u);
    EXPECT_EQ(logOf({call(4)}, {turn(3)}).segments().size(), 1u);
    EXPECT_TRUE(logOf({}, {}).segments().empty());

    const auto empty = SessionLog::TurnSummary::summarize({}, turn(3));
    EXPECT_EQ(empty,
              (SessionLog::TurnSummary{.start = turn(3), .calls = 0, .failed = 0, .allSucceeded = false}));
}

TEST(SessionLogRows, RunsGroupLikeCallsOnly) {
    Activity live = call(15, "Read", glim::Activity::reading);
    live.isLive = true;
    Activity nameless = call(16);
    nameless.toolName.reset();
    struct Case {
        const char* name;
        std::vector<Activity> activities;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"same tool and category run; another category breaks",
         {call(1, "Read", glim::Activity::reading), call(2, "Read", glim::Activity::reading),
          call(3, "Read", glim::Activity::typing)},
         {"R1x2", "C3"}},
        {"a live call keeps like calls apart",
         {call(1, "Read", glim::Activity::reading), live, call(2, "Read", glim::Activity::reading)},
         {"C1", "C15", "C2"}},
        {"prose splits", {call(1), said(2), call(3)}, {"C1", "P2", "C3"}},
        {"a call without a tool name stands alone", {call(1), nameless, call(3)}, {"C1", "C16", "C3"}},
        {"empty names are names", {call(1, ""), call(2, "")}, {"R1x2"}},
        {"no category on both counts as equal",
         {call(1, "X", std::nullopt), call(2, "X", std::nullopt)},
         {"R1x2"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shape(SessionLog::activityRows(c.activities)), c.expected) << c.name;
}

TEST(SessionLogRows, FoldsFinishedTurnsOneWayInTheRailAndTheOtherInThePane) {
    Activity live = call(8);
    live.isLive = true;
    const auto log = logOf({call(1), call(2, "Read", glim::Activity::reading), said(3), call(5), call(7)},
                           {turn(0), turn(4), turn(6)}, live);
    struct Case {
        bool folds;
        std::set<std::int64_t> opened;
        std::vector<std::string> expected;
    };
    // The live call (8) sits in the current turn 6; turns 0 and 4 are finished.
    const std::vector<Case> cases = {
        {true, {}, {"F0-", "F4-", "D6", "C7", "C8"}},
        {true, {0}, {"F0+", "C1", "C2", "P3", "F4-", "D6", "C7", "C8"}},
        {false, {}, {"F0+", "C1", "C2", "P3", "F4+", "C5", "D6", "C7", "C8"}},
        {false, {4}, {"F0+", "C1", "C2", "P3", "F4-", "D6", "C7", "C8"}},
    };
    for (const Case& c : cases) {
        SessionLog::Reading reading{.openedTurns = c.opened};
        EXPECT_EQ(shape(log.rows(reading, c.folds)), c.expected) << c.folds;
    }

    Activity earlierLive = call(2);
    earlierLive.isLive = true;
    EXPECT_EQ(shape(logOf({call(1), earlierLive, call(5)}, {turn(0), turn(4)}).rows({}, true)),
              (std::vector<std::string>{"D0", "C1", "C2", "D4", "C5"}))
        << "a turn with a live call never folds";

    SessionLog::Reading folded;
    const auto rows = log.rows(folded, true);
    folded.toggle(rows[0]);
    EXPECT_EQ(folded.openedTurns, (std::set<std::int64_t>{0}));
    folded.toggle(rows[0]);
    EXPECT_TRUE(folded.openedTurns.empty());
}

TEST(SessionLogRows, HiddenTypesLeaveProseAndTurnsButStillCount) {
    const Activity readA = call(1, "Read", glim::Activity::reading);
    const Activity readB = call(2, "Read", glim::Activity::reading);
    const auto log =
        logOf({readA, readB, said(3), call(5, "Read", glim::Activity::reading),
               call(6, "Edit", glim::Activity::typing), call(7, "Read", glim::Activity::reading)},
              {turn(0), turn(4)});
    const SessionLog::Reading reading{.hidden = {CallType::read}};
    EXPECT_EQ(shape(log.rows(reading, false)), (std::vector<std::string>{"F0+", "P3", "D4", "C6"}));
    EXPECT_EQ(shape(log.rows(reading, true)), (std::vector<std::string>{"F0-", "D4", "C6"}));
    EXPECT_EQ(log.latestStrip()->calls, 3u);
    EXPECT_EQ(log.callTypeCounts(),
              (std::map<CallType, std::size_t>{{CallType::read, 4}, {CallType::write, 1}}));
}

TEST(SessionLogRows, RecentRowsPutADividerBeforeTheCurrentTurnWhenThereIsRoom) {
    std::vector<Activity> activities;
    for (int i = 1; i <= 10; ++i) activities.push_back(said(i));
    for (int i = 12; i <= 16; ++i) activities.push_back(said(i));
    const auto five = logOf(activities, {turn(0), turn(11)});
    EXPECT_EQ(shape(five.recentRows(8)),
              (std::vector<std::string>{"P9", "P10", "D11", "P12", "P13", "P14", "P15", "P16"}));
    activities.push_back(said(17));
    activities.push_back(said(18));
    const auto seven = logOf(activities, {turn(0), turn(11)});
    EXPECT_EQ(shape(seven.recentRows(8)),
              (std::vector<std::string>{"P12", "P13", "P14", "P15", "P16", "P17", "P18"}));
    EXPECT_EQ(shape(logOf({said(1), said(2), said(3)}, {}).recentRows(2)),
              (std::vector<std::string>{"P2", "P3"}));
    EXPECT_TRUE(five.recentRows(0).empty());
}

TEST(SessionLogRows, CompactRowsDropALeadingRunOfALongListAndTheShownReply) {
    std::vector<Activity> eleven = {call(1), call(2)};
    for (int i = 3; i <= 11; ++i) eleven.push_back(said(i));
    EXPECT_EQ(shape(SessionLog::compactRows(eleven, std::nullopt, std::nullopt, 8)).front(), "P4");
    EXPECT_EQ(shape(SessionLog::compactRows(eleven, std::nullopt, std::nullopt, 100)).front(), "R1x2");
    auto twelve = eleven;
    twelve.push_back(said(12));
    EXPECT_EQ(shape(SessionLog::compactRows(twelve, std::nullopt, std::nullopt, 100)).front(), "P3");

    const std::vector<Activity> replies = {said(1, "done"), call(2), said(3, "  done\n")};
    EXPECT_EQ(shape(SessionLog::compactRows(replies, std::nullopt, std::string("done"), 8)),
              (std::vector<std::string>{"P1", "C2"}));

    const auto log = logOf({said(1), said(2), said(4)}, {turn(0), turn(3)});
    EXPECT_EQ(shape(SessionLog::compactRows({}, log, std::nullopt, 2)), (std::vector<std::string>{"P4"}))
        << "a divider left on top goes";
    EXPECT_EQ(shape(SessionLog::compactRows({}, log, std::nullopt, 3)),
              (std::vector<std::string>{"P2", "D3", "P4"}));
    EXPECT_EQ(shape(SessionLog::compactRows({}, log, std::nullopt, std::numeric_limits<std::size_t>::max())),
              (std::vector<std::string>{"P1", "P2", "D3", "P4"}));
    EXPECT_EQ(shape(SessionLog::compactRows({}, log, std::nullopt, 0)), (std::vector<std::string>{}));
}

TEST(SessionLogStrip, KeepsTheLastSixtyBlocksAndCountsAllOfThem) {
    std::vector<Activity> activities = {withOutcome(call(1), fails)};
    for (int i = 0; i < 75; ++i) {
        Activity a =
            call(10 + i, i % 2 ? "Read" : "Edit", i % 2 ? glim::Activity::reading : glim::Activity::typing);
        if (i % 10 == 0) a = withOutcome(a, fails);
        activities.push_back(a);
    }
    const auto strip = logOf(activities, {turn(5)}).latestStrip();
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->blocks.size(), 60u);
    EXPECT_EQ(strip->overflow, 15u);
    EXPECT_EQ(strip->calls, 75u);
    EXPECT_EQ(strip->failed, 8u);
    EXPECT_FALSE(strip->isLive);
    EXPECT_EQ(strip->blocks.front().id, 25);
    EXPECT_EQ(strip->blocks.front().label, "READ: Read");

    Activity live = call(3, "Read", glim::Activity::reading);
    live.isLive = true;
    const auto runStrip = logOf({withOutcome(call(1, "Read", glim::Activity::reading), fails),
                                 call(2, "Read", glim::Activity::reading), live},
                                {turn(0)})
                              .latestStrip();
    ASSERT_EQ(runStrip->blocks.size(), 3u);
    EXPECT_EQ(runStrip->blocks[0].label, "READ: Read, failed");
    EXPECT_EQ(runStrip->blocks[1].row, Key::entry(1)) << "a run's members all point at its row";
    EXPECT_EQ(runStrip->blocks[2].label, "READ: Read, running");
    EXPECT_TRUE(runStrip->isLive);
    EXPECT_FALSE(logOf({call(1)}, {}).latestStrip());
}

TEST(SessionLogReading, AFailedCallOpensByDefaultAndTogglesBetweenTheSets) {
    const Row failedRow{SessionLog::Call{withOutcome(call(4), fails)}};
    const Row plainRow{SessionLog::Call{call(5)}};
    const Row divider{SessionLog::Divider{turn(3)}};
    SessionLog::Reading reading;
    EXPECT_TRUE(failedRow.isOpen(reading.expanded, reading.closed));
    reading.toggle(failedRow);
    EXPECT_EQ(reading.closed, (std::set<std::int64_t>{4}));
    EXPECT_FALSE(failedRow.isOpen(reading.expanded, reading.closed));
    reading.toggle(failedRow);
    EXPECT_EQ(reading.expanded, (std::set<std::int64_t>{4}));
    EXPECT_TRUE(reading.closed.empty());
    reading.toggle(plainRow);
    EXPECT_TRUE(plainRow.isOpen(reading.expanded, reading.closed));
    reading.toggle(plainRow);
    EXPECT_EQ(reading.expanded, (std::set<std::int64_t>{4}));
    EXPECT_TRUE(reading.closed.empty()) << "a row closed by default never joins closed";
    const auto before = reading;
    reading.toggle(divider);
    EXPECT_EQ(reading, before);
    EXPECT_FALSE(divider.isOpen({3}, {}));
    EXPECT_TRUE((Row{SessionLog::Run{{call(6), withOutcome(call(7), fails)}}}).opensByDefault());
}

TEST(SessionLogText, DurationTexts) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "0s"},
        {59.4, "59s"},
        {59.5, "1m"},
        {61, "1m 1s"},
        {3600, "1h 0m"},
        {7325, "2h 2m"},
        {-5, "0s"},
        {std::nan(""), "0s"},
        {std::numeric_limits<double>::infinity(), "0s"},
        {1e300, "277777777777h 46m"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(SessionLog::durationText(seconds), text) << seconds;
}

TEST(SessionLogText, FoldedTurnTexts) {
    const TimeOfDayFormatter clock("C", TimeZone::named("UTC"));
    const TurnStart start{4, Date{14 * 3600 + 5 * 60}};  // 14:05 on the reference day
    const auto one = SessionLog::TurnSummary::summarize({[&] {
                                                            Activity a = withOutcome(call(5), succeeds);
                                                            a.at = start.at.advanced(2);
                                                            a.finishedAt = start.at.advanced(12);
                                                            return a;
                                                        }()},
                                                        start);
    EXPECT_EQ(one.text(clock), "TURN DONE · 14:05 · 12s · 1 call · all ✓");
    const auto three = SessionLog::TurnSummary::summarize(
        {withOutcome(call(5), succeeds), withOutcome(call(6), cancels), withOutcome(call(7), succeeds)},
        start);
    EXPECT_EQ(three.text(clock), "TURN DONE · 14:05 · 3 calls");
    const auto failing = SessionLog::TurnSummary::summarize({withOutcome(call(5), fails)}, start);
    EXPECT_EQ(failing.text(clock), "TURN DONE · 14:05 · 1 call · 1 failed");

    const TurnStart nowhen{4, Date{std::nan("")}};
    const auto broken = SessionLog::TurnSummary::summarize({at(call(5), 3)}, nowhen);
    EXPECT_EQ(broken.duration, 0.0) << "a duration that is no number counts as none spent";
    EXPECT_EQ(broken.text(clock), "TURN DONE · 0s · 1 call");
    const auto earlier = SessionLog::TurnSummary::summarize({at(call(5), -100)}, turn(4, 0));
    EXPECT_EQ(earlier.duration, 0.0);
}

TEST(SessionLogText, CallAndRunTexts) {
    struct Case {
        std::string text;
        std::optional<std::string> tool;
        std::optional<std::string> summary;
        std::optional<std::string> op;
        std::string detail;
        std::string line;
        std::optional<std::string> callDetail;
        std::string title;
    };
    const std::vector<Case> cases = {
        {"Bash", "Bash", std::nullopt, "Bash", "", "Bash", std::nullopt, "Bash"},
        {"Bash ls -la", "Bash", std::nullopt, "Bash", "ls -la", "Bash ls -la", "ls -la", "Bash"},
        {"ls -la", "Bash", std::nullopt, "Bash", "ls -la", "Bash ls -la", "ls -la", "Bash"},
        {"ls -la", std::nullopt, "List files", std::nullopt, "List files", "List files", "ls -la",
         "List files"},
        {"ls -la", std::nullopt, "", std::nullopt, "", "", "ls -la", "ls -la"},
        {"ls -la", "", std::nullopt, std::nullopt, "ls -la", "ls -la", std::nullopt, "ls -la"},
    };
    for (const Case& c : cases) {
        const Activity a{.kind = Kind::ran, .text = c.text, .summary = c.summary, .toolName = c.tool};
        EXPECT_EQ(SessionLog::splitCall(a), std::make_pair(c.op, c.detail)) << c.text;
        EXPECT_EQ(SessionLog::callLine(a), c.line) << c.text;
        EXPECT_EQ(SessionLog::callDetail(a), c.callDetail) << c.text;
        EXPECT_EQ(SessionLog::callTitle(a), c.title) << c.text;
    }

    const std::vector<std::pair<std::string, std::string>> shortCases = {
        {"/work/app/src/main.c", "main.c"},
        {"/work/app/src/", "src"},
        {"A sentence of thirty-seven characters", "A sentence of thirty-seven …"},
        {"exactly twenty-eight letters", "exactly twenty-eight letters"},
        {"\n\nfirst line\nsecond", "first line"},
        {"a/b c", "a/b c"},
    };
    for (const auto& [text, expected] : shortCases)
        EXPECT_EQ(SessionLog::shortDetail(text), expected) << text;

    SessionLog::Run bash{{withOutcome(call(1), fails), withOutcome(call(2), succeeds), call(3)}};
    EXPECT_EQ(bash.title(), "Bash × 3");
    EXPECT_EQ(bash.statusText(), "✗ 1 of 3");
    bash.members[0].outcome = succeeds;
    bash.members[2].outcome = cancels;
    EXPECT_EQ(bash.statusText(), "✓ 2 of 3");
    EXPECT_EQ(bash.detail(), "x · x · x");
    const SessionLog::Run team{
        {call(1, "Task", glim::Activity::conferring), call(2, "Task", glim::Activity::conferring)}};
    EXPECT_EQ(team.title(), "Sent 2 teammates");
    Activity nameless = call(1);
    nameless.toolName.reset();
    EXPECT_EQ((SessionLog::Run{{nameless, nameless}}).title(), "Call × 2");
}

TEST(SessionLogBadInput, HugeAndOddActivityRendersWithoutLosingTheRest) {
    Activity huge = call(2);
    huge.text = std::string(30'000, 'x');
    huge.at = Date{std::numeric_limits<double>::infinity()};
    Activity unknown = call(3, "Mystery", std::nullopt);
    const auto log = logOf({huge, unknown, at(said(4), 1)}, {turn(1)});
    EXPECT_EQ(shape(log.rows({}, true)), (std::vector<std::string>{"D1", "P4", "C2", "C3"}))
        << "a start at infinity is later than the reply";
    huge.at = Date{std::nan("")};
    EXPECT_EQ(shape(logOf({huge, unknown, at(said(4), 1)}, {turn(1)}).rows({}, true)),
              (std::vector<std::string>{"D1", "C2", "C3", "P4"}));
    EXPECT_EQ(log.latestStrip()->blocks[1].label, "???: Mystery");
    EXPECT_EQ(SessionLog::shortDetail(huge.text).size(), 27u + std::string("…").size());
}

}  // namespace
}  // namespace glim::app
