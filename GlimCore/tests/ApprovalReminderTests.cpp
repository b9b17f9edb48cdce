/*
 * Checks how waiting approvals turn into reminder texts and how the age of a wait is labelled.
 * Tests keep their state in a small snapshot struct, hand the schedule a view of it, and move time
 * by changing the view's instant, so no real clock is involved. An update gives pending approvals
 * their deadlines. Asking for a due reminder also brings the schedule in line with the view, then
 * consumes the deadlines that have passed. The schedule carries this state between calls, so the
 * order of calls in a test matters.
 */
#include "GlimCore/Reminders/ApprovalReminderSchedule.hpp"
#include "GlimCore/Reminders/ApprovalWaitAge.hpp"
#include "GlimTesting/Urls.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace glim {
namespace {

using glim::testing::url;

// Requests made at offset 0 carry this instant, so for them a number passed to at() is also the
// wait in seconds.
const Date T{10000};

Date at(double seconds) {
    return T.advanced(seconds);
}
// The result is in seconds, the unit at() takes: minutes(2) + 2 is 122, two seconds past the
// two-minute mark.
constexpr double minutes(double count) {
    return count * 60;
}

// The harness is the same for all requests, so two of them share a session when their session
// strings match. requestedAfter counts seconds from T and may be negative, for a request older
// than T.
ApprovalRequest approval(std::string id, std::string session, double requestedAfter) {
    return {.id = {std::move(id)},
            .session = {{"codex"}, std::move(session)},
            .operation = "rm build",
            .requestedAt = at(requestedAfter)};
}

// A snapshot's pending approvals and agents, and the view the schedule reads of them.
struct Published {
    // Must stay the first member: tests fill it by position, as in Published{{approval(...)}}, and
    // leave the other members at their defaults.
    std::vector<ApprovalRequest> approvals{};
    std::map<SessionID, SessionInfo> agents{};
    OwnerStatus ownerStatus = OwnerStatus::available;

    // The schedule takes generatedAt as the current time, so one snapshot can be viewed at several
    // instants. The lookup captures this and returns pointers into agents, so the snapshot must
    // stay in place, and the entry must not be erased, while they are in use.
    ApprovalReminderView view(Date generatedAt) const {
        return {.ownerStatus = ownerStatus,
                .generatedAt = generatedAt,
                .approvals = approvals,
                .sessionInfo = [this](const SessionID& id) -> const SessionInfo* {
                    const auto found = agents.find(id);
                    return found == agents.end() ? nullptr : &found->second;
                }};
    }
};

std::vector<Date> dates(std::initializer_list<double> seconds) {
    std::vector<Date> result;
    for (double s : seconds) result.push_back(at(s));
    return result;
}

// Partial units are cut, not rounded: 59.9 s reads 59s, and 299 s, which is 4.98 minutes, reads
// 4m. Escalation begins at exactly 300 s. Negative and NaN waits count as zero. 6e20 s is 1e19
// minutes, above the 64-bit signed limit of about 9.22e18, so the label must not pass through such
// an integer.
TEST(ApprovalWaitAge, LabelsAndEscalation) {
    struct Case {
        double seconds;
        std::string label;
        bool escalated;
    };
    const Case cases[] = {
        {0, "0s", false},     {45, "45s", false},
        {59.9, "59s", false}, {60, "1m", false},
        {299, "4m", false},   {300, "5m", true},
        {420, "7m", true},    {-30, "0s", false},
        {NAN, "0s", false},   {6e20, "10000000000000000000m", true},
    };
    for (const Case& c : cases) {
        const ApprovalWaitAge age = ApprovalWaitAge::since(T, T.advanced(c.seconds));
        EXPECT_EQ(age, (ApprovalWaitAge{c.label, c.escalated})) << c.seconds;
    }
}

// NaN < 0 is false, so a plain test for negative values would let NaN through. Both end up as a
// dwell of 0.
TEST(ApprovalReminderSchedule, DwellIsNeverNegative) {
    EXPECT_EQ(ApprovalReminderSchedule(30).initialDwellSeconds(), 30);
    EXPECT_EQ(ApprovalReminderSchedule(-5).initialDwellSeconds(), 0);
    EXPECT_EQ(ApprovalReminderSchedule(NAN).initialDwellSeconds(), 0);
}

TEST(ApprovalReminderSchedule, DeadlinesAreLaterThanTheQuietTimeAndTheFirstSighting) {
    struct Case {
        std::string name;
        double dwell;
        double firstSeen;  // seconds after the request
        std::vector<Date> deadlines;
    };
    // The comparison is strict on both sides. Seen at 300 s, the 300 s deadline is dropped and
    // only 900 is left; seen at 299 s, it is kept. In the same way a dwell of 120 s removes the
    // deadline at 120.
    const Case cases[] = {
        {"seen early", 30, 10, dates({minutes(2), minutes(5), minutes(15)})},
        {"seen after six minutes", 30, minutes(6), dates({minutes(15)})},
        {"seen exactly at a deadline", 0, minutes(5), dates({minutes(15)})},
        {"seen one second before", 0, minutes(5) - 1, dates({minutes(5), minutes(15)})},
        {"dwell reaching a deadline", minutes(2), 0, dates({minutes(5), minutes(15)})},
        {"seen after the last", 0, minutes(20), {}},
    };
    for (const Case& c : cases) {
        Published snapshot{{approval("a1", "s1", 0)}};
        ApprovalReminderSchedule schedule(c.dwell);
        schedule.update(snapshot.view(at(c.firstSeen)), {});
        // When no deadline is left, the approval still has an entry with an empty list. That entry
        // marks it as already seen.
        EXPECT_EQ(schedule.deadlines(), (std::map<ApprovalID, std::vector<Date>>{{{"a1"}, c.deadlines}}))
            << c.name;
        EXPECT_EQ(schedule.currentMinutes(), (std::vector<std::int64_t>{2, 5, 15}));
        // A reminder falls due two seconds after its deadline, so a first deadline of 120 s gives
        // 122 s. Without deadlines there is no date.
        const std::optional<Date> next =
            c.deadlines.empty() ? std::nullopt : std::optional(c.deadlines.front().advanced(2));
        EXPECT_EQ(schedule.nextReminderDate(), next) << c.name;

        // Never recomputed while the approval waits under the same minutes.
        schedule.update(snapshot.view(at(minutes(30))), {});
        EXPECT_EQ(schedule.deadlines().at({"a1"}), c.deadlines) << c.name;
    }
}

TEST(ApprovalReminderSchedule, FiresFromTheDeadlinePlusSlackAndConsumesIt) {
    Published snapshot{{approval("a1", "s1", 0)}};
    snapshot.agents[snapshot.approvals[0].session] = {.workingDirectory = url("file:///work/api/")};
    ApprovalReminderSchedule schedule(30);
    schedule.update(snapshot.view(at(10)), {});

    // 121.999 s is past the deadline of 120 but short of 122. Asking too early consumes nothing,
    // so all three deadlines remain.
    EXPECT_EQ(schedule.dueReminder(snapshot.view(at(minutes(2) + 1.999)), {}), std::nullopt);
    EXPECT_EQ(schedule.deadlines().at({"a1"}).size(), 3u);

    const auto reminder = schedule.dueReminder(snapshot.view(at(minutes(2) + 2)), {});
    ASSERT_TRUE(reminder);
    EXPECT_EQ(reminder->title, "1 agent is waiting on you");
    // The next deadline, 300 s, falls due at 302, which is 180 s after this reminder at 122, hence
    // 3 min.
    EXPECT_EQ(reminder->body, "Longest: api, 2 min.\nNext reminder in 3 min");
    EXPECT_EQ(schedule.nextReminderDate(), at(minutes(5) + 2));
    EXPECT_EQ(schedule.dueReminder(snapshot.view(at(minutes(2) + 3)), {}), std::nullopt);

    // Woken late, past two deadlines: both are consumed by one reminder.
    const auto late = schedule.dueReminder(snapshot.view(at(minutes(16))), {});
    ASSERT_TRUE(late);
    // At 960 s the deadlines of 300 and 900 have both gone by. None is left to announce, so the
    // body has no second line.
    EXPECT_EQ(late->body, "Longest: api, 16 min. One has waited over 5 min.");
    EXPECT_EQ(schedule.nextReminderDate(), std::nullopt);
    EXPECT_EQ(schedule.dueReminder(snapshot.view(at(minutes(30))), {}), std::nullopt);
}

TEST(ApprovalReminderSchedule, NextReminderLineRoundsUpSecondsAndToTheNearestMinute) {
    struct Case {
        std::vector<std::int64_t> minutes;
        double now;  // seconds after the request
        std::optional<std::string> line;
    };
    // The line counts to the next deadline plus two seconds: for {1, 2} at 62 s that is 122 - 62 =
    // 60. Rounding up to whole seconds comes before the choice of unit, so 59.5 reads as 1 min and
    // not 60 sec. At 120 s the second deadline counts as passed, although alone it would fall due
    // only at 122.
    const Case cases[] = {
        {{1, 2}, 62, "Next reminder in 1 min"},     // 60 s
        {{1, 2}, 62.5, "Next reminder in 1 min"},   // 59.5 s, rounded up to 60
        {{1, 2}, 63, "Next reminder in 59 sec"},    //
        {{1, 2}, 119.5, "Next reminder in 3 sec"},  // 2.5 s, rounded up
        {{1, 2}, 120, std::nullopt},                // both deadlines passed
        {{1, 4}, 92, "Next reminder in 3 min"},     // 150 s: the half rounds away from zero
        {{1, 4}, 93, "Next reminder in 2 min"},     // 149 s
        {{1, 3}, 93, "Next reminder in 1 min"},     // 89 s
    };
    for (const Case& c : cases) {
        const Published snapshot{{approval("a1", "s1", 0)}};
        const ApprovalReminderPreferences preferences{true, c.minutes};
        ApprovalReminderSchedule schedule;
        schedule.update(snapshot.view(at(0)), preferences);
        const auto reminder = schedule.dueReminder(snapshot.view(at(c.now)), preferences);
        ASSERT_TRUE(reminder) << c.now;
        // The next-reminder line is the part after the newline. No newline means there is no such
        // line.
        const std::size_t newline = reminder->body.find('\n');
        const std::optional<std::string> line =
            newline == std::string::npos ? std::nullopt : std::optional(reminder->body.substr(newline + 1));
        EXPECT_EQ(line, c.line) << c.now;
        EXPECT_TRUE(reminder->body.starts_with("Longest: ")) << c.now;
    }
}

TEST(ApprovalReminderSchedule, RemindersOffClearTheSchedule) {
    struct Case {
        std::string name;
        OwnerStatus status;
        ApprovalReminderPreferences preferences;
    };
    // Minutes are judged as a whole list: an empty or falling one, one that starts at zero or
    // below, or one above maximumMinute turns reminders off instead of being repaired.
    const Case cases[] = {
        {"busy", OwnerStatus::busy, {}},
        {"away", OwnerStatus::away, {}},
        {"off", OwnerStatus::off, {}},
        {"disabled", OwnerStatus::available, {false, {2, 5, 15}}},
        {"falling minutes", OwnerStatus::available, {true, {5, 2}}},
        {"starting at zero", OwnerStatus::available, {true, {0, 5}}},
        {"no minutes", OwnerStatus::available, {true, {}}},
        {"negative first", OwnerStatus::available, {true, {-1, 5}}},
        {"too large", OwnerStatus::available, {true, {ApprovalReminderPreferences::maximumMinute + 1}}},
    };
    for (const Case& c : cases) {
        Published snapshot{{approval("a1", "s1", 0)}};
        ApprovalReminderSchedule schedule;
        // Starts with reminders on, so that there are deadlines whose removal can be seen.
        schedule.update(snapshot.view(at(0)), {});
        ASSERT_FALSE(schedule.deadlines().empty());

        snapshot.ownerStatus = c.status;
        // At 180 s the two-minute deadline would be due, since 122 has passed, so an empty result
        // shows that being off wins. No update comes in between: dueReminder clears the schedule
        // itself.
        EXPECT_EQ(schedule.dueReminder(snapshot.view(at(minutes(3))), c.preferences), std::nullopt) << c.name;
        EXPECT_TRUE(schedule.deadlines().empty()) << c.name;
        EXPECT_TRUE(schedule.currentMinutes().empty()) << c.name;
        EXPECT_EQ(schedule.nextReminderDate(), std::nullopt) << c.name;

        // Back on: fresh deadlines for what is pending, skipping instants already past.
        snapshot.ownerStatus = OwnerStatus::available;
        // Clearing also forgot the first sighting, so 180 s becomes the new one. The deadline at
        // 120 is dropped, and 300 and 900 are set.
        schedule.update(snapshot.view(at(minutes(3))), {});
        EXPECT_EQ(schedule.deadlines().at({"a1"}), dates({minutes(5), minutes(15)})) << c.name;
    }

    Published snapshot{{approval("a1", "s1", 0)}};
    ApprovalReminderSchedule schedule;
    // The deadline at 60 s survives here, so the default dwell has to be below a minute. Other
    // tests that use {1} depend on this too.
    schedule.update(snapshot.view(at(0)), {true, {1}});
    EXPECT_EQ(schedule.deadlines().at({"a1"}), dates({minutes(1)}));
}

TEST(ApprovalReminderSchedule, ChangedMinutesRecomputeAndAnsweredApprovalsLeave) {
    Published snapshot{{approval("a1", "s1", 0), approval("a2", "s2", minutes(1))}};
    ApprovalReminderSchedule schedule;
    schedule.update(snapshot.view(at(0)), {});
    // New minutes count as a fresh sighting at 180 s. For a1, 120 is past and 300 stays. For a2,
    // requested at 60, the candidates are 180 and 360, and 180 is dropped because it is not later
    // than now.
    schedule.update(snapshot.view(at(minutes(3))), {true, {2, 5}});
    EXPECT_EQ(schedule.currentMinutes(), (std::vector<std::int64_t>{2, 5}));
    EXPECT_EQ(schedule.deadlines(), (std::map<ApprovalID, std::vector<Date>>{
                                        {{"a1"}, dates({minutes(5)})},
                                        {{"a2"}, dates({minutes(6)})},
                                    }));

    snapshot.approvals.erase(snapshot.approvals.begin());
    schedule.update(snapshot.view(at(minutes(4))), {true, {2, 5}});
    EXPECT_EQ(schedule.deadlines(), (std::map<ApprovalID, std::vector<Date>>{{{"a2"}, dates({minutes(6)})}}));

    // Stale deadlines and nothing pending: removed, and nothing is due.
    snapshot.approvals.clear();
    // The deadline of a2 at 360 s would be due by 600 s. dueReminder removes answered approvals
    // before it looks for due ones, so no reminder goes out for them.
    EXPECT_EQ(schedule.dueReminder(snapshot.view(at(minutes(10))), {true, {2, 5}}), std::nullopt);
    EXPECT_TRUE(schedule.deadlines().empty());
}

TEST(ApprovalReminderSchedule, CountsWaitingSessionsAndThoseOverFiveMinutes) {
    struct Case {
        std::vector<ApprovalRequest> approvals;
        std::string title;
        std::string body;
    };
    std::vector<ApprovalRequest> many;
    for (int i = 0; i < 21; ++i) {
        many.push_back(approval("m" + std::to_string(i), "s" + std::to_string(i), -i));
    }
    // Sessions are counted, not approvals, and a session is as old as its oldest request, wherever
    // that stands in the list. In the fourth case s1 has requests at 0 and 480 s, so at 600 s it
    // has waited 10 min. Over five minutes is strict: 359 s counts and 300 s does not, unlike
    // escalation in ApprovalWaitAge, which includes 300.
    const Case cases[] = {
        {{approval("a1", "s1", minutes(6)), approval("a2", "s1", minutes(5) + 30)},
         "1 agent is waiting on you",
         "Longest: s1, 4 min."},
        {{approval("a1", "s1", minutes(4) + 1), approval("a2", "s2", minutes(6))},
         "2 agents are waiting on you",
         "Longest: s1, 5 min. One has waited over 5 min."},
        {{approval("a1", "s1", minutes(5)), approval("a2", "s2", minutes(6))},
         "2 agents are waiting on you",
         "Longest: s1, 5 min."},  // exactly five minutes is not over
        {{approval("a2", "s2", minutes(1)), approval("a1", "s1", 0), approval("a3", "s1", minutes(8))},
         "2 agents are waiting on you",
         "Longest: s1, 10 min. Two have waited over 5 min."},
        {many, "21 agents are waiting on you", "Longest: s20, 10 min. Twenty-One have waited over 5 min."},
    };
    for (const Case& c : cases) {
        Published snapshot{c.approvals};
        for (const ApprovalRequest& request : c.approvals) {
            snapshot.agents[request.session] = {.workingDirectory =
                                                    url("file:///work/" + request.session.native)};
        }
        ApprovalReminderSchedule schedule;
        const ApprovalReminderPreferences preferences{true, {1}};
        // The view lies before the oldest request, at -20 s, so no one-minute deadline is skipped.
        // The latest of them, 540 s, is well past at 600.
        schedule.update(snapshot.view(at(-minutes(1))), preferences);
        const auto reminder = schedule.dueReminder(snapshot.view(at(minutes(10))), preferences);
        ASSERT_TRUE(reminder) << c.title;
        EXPECT_EQ(*reminder, (ApprovalReminderSchedule::Reminder{c.title, c.body}));
    }
}

TEST(ApprovalReminderSchedule, NamesTheLongestWaitingSession) {
    const SessionInfo directory{.workingDirectory = url("file:///work/my%20api/sub/")};
    SessionInfo repository = directory;
    repository.repositoryRoot = url("file:///work/my%20api");
    SessionInfo titled = repository;
    titled.title = "Fix the login";
    SessionInfo root{.workingDirectory = url("file:///")};
    struct Case {
        std::optional<SessionInfo> agent;
        std::optional<SessionLocation> whereToGo;
        std::string name;
    };
    // The name falls back from the title to the last part of the repository root, then of the
    // working directory. Percent escapes are decoded and a closing slash is ignored, while the
    // root directory stays "/". Without a known agent the request's own location is used, and a
    // fixed phrase comes last.
    const Case cases[] = {
        {titled, std::nullopt, "Fix the login"},
        {repository, std::nullopt, "my api"},
        {directory, std::nullopt, "sub"},
        {root, std::nullopt, "/"},
        {std::nullopt, SessionLocation{.workingDirectory = url("file:///srv/web")}, "web"},
        {std::nullopt, std::nullopt, "Waiting session"},
    };
    for (const Case& c : cases) {
        Published snapshot{{approval("a1", "s1", 0)}};
        snapshot.approvals[0].whereToGo = c.whereToGo;
        if (c.agent) snapshot.agents[snapshot.approvals[0].session] = *c.agent;
        ApprovalReminderSchedule schedule;
        schedule.update(snapshot.view(at(0)), {true, {1}});
        const auto due = schedule.dueReminder(snapshot.view(at(62)), {true, {1}});
        ASSERT_TRUE(due) << c.name;
        EXPECT_EQ(due->body, "Longest: " + c.name + ", 1 min.");
    }

    // Without a lookup and a location the session has no name. A request reported again with a later
    // time keeps its deadlines, so its wait can read in seconds.
    const std::vector<ApprovalRequest> approvals{approval("a1", "s1", 0)};
    ApprovalReminderSchedule schedule;
    // sessionInfo is left unset, so the schedule has to cope with an empty lookup as well as one
    // that finds nothing.
    ApprovalReminderView view{.generatedAt = at(-1), .approvals = approvals};
    schedule.update(view, {true, {1}});
    ApprovalRequest later = approvals[0];
    later.requestedAt = at(20);
    const std::vector<ApprovalRequest> moved{later};
    view.generatedAt = at(62);
    view.approvals = moved;
    // The kept deadline of 60 s is due at 62. Recomputed from the later request it would be 80 and
    // nothing would fire. The wait itself uses the new time: 62 - 20 = 42 s.
    const auto reminder = schedule.dueReminder(view, {true, {1}});
    ASSERT_TRUE(reminder);
    EXPECT_EQ(reminder->body, "Longest: Waiting session, 42 sec.");
}

// The largest minute must survive conversion to seconds and back. Doubles near 1.5e17 lie 32
// apart, so the number of minutes in the text need not equal top to the last digit.
TEST(ApprovalReminderSchedule, LargestMinutesDoNotOverflow) {
    constexpr std::int64_t top = ApprovalReminderPreferences::maximumMinute;
    const Published snapshot{{approval("a1", "s1", 0)}};
    const ApprovalReminderPreferences preferences{true, {1, top}};
    ApprovalReminderSchedule schedule;
    schedule.update(snapshot.view(at(0)), preferences);
    EXPECT_EQ(schedule.deadlines().at({"a1"}).back(), at(static_cast<double>(top) * 60));
    const auto reminder = schedule.dueReminder(snapshot.view(at(62)), preferences);
    ASSERT_TRUE(reminder);
    // top minutes away, to the precision of a double.
    EXPECT_EQ(reminder->body, "Longest: Waiting session, 1 min.\nNext reminder in 153722867280912928 min");
}

}  // namespace
}  // namespace glim
