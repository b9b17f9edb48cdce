/*
 * Checks the wording that the recovery presentation gives a stopped session, for chosen job
 * phases, switches and due times. The helpers build an agent, a retry job and a snapshot around
 * one fixed instant, with the job stored under its session, so an agent and a job made from the
 * same native name belong together. Some tests go through forAgent, which first has to find the
 * job that applies to the agent, and others call forJob directly with the switch, the owner status
 * and the parent flag. The last tests follow the same presentation into the session card and the
 * strip's mark.
 */
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/SessionCard/RecoveryPresentation.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"
#include "Tinyquarter/Strip/StripContent.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glim::app {
namespace {

using Phase = RecoveryJobSnapshot::Phase;

// Dates in these tests are offsets from this instant, and it is passed in as the current time, so
// countdowns come out exact and no clock is read.
const Date now{500'000};
const HarnessID claude{"claude-code"};

SessionID session(const std::string& native) {
    return {claude, native};
}

Agent agentOf(const std::string& native, AgentState state) {
    SessionInfo info{
        .id = session(native), .workingDirectory = *sys::parseUrl("file:///work/app"), .startedAt = now};
    return Agent(info, claude, SpriteVariantID::neutral(), std::move(state), now);
}

const AgentState errored{AgentState::Errored{{.summary = "usage limit"}}};
const AgentState idle{AgentState::Idle{}};

// The wait spans 100 seconds whatever dueIn is: with dueIn 25 the job was scheduled 75 seconds
// before now and falls due 25 seconds after it. A dueIn above 100 puts even the scheduling time in
// the future.
RecoveryJobSnapshot waitingJob(const std::string& native, double dueIn, std::int64_t attempt = 2) {
    return {.session = session(native),
            .phase = Phase::waiting,
            .kind = RecoveryFailureKind::quota,
            .dueAt = now.advanced(dueIn),
            .scheduledAt = now.advanced(dueIn - 100),
            .requiresEnabled = true,
            .attempt = attempt};
}

// An enabled value of nullopt is not the same as false: it stands for a switch whose setting is
// not known, and the two give different results below.
Snapshot snapshotWith(const std::vector<Agent>& agents, std::vector<RecoveryJobSnapshot> jobs,
                      std::optional<bool> enabled = true) {
    Snapshot snapshot{.generatedAt = now, .stallThreshold = 60};
    for (const Agent& agent : agents) snapshot.agents.emplace_back(agent);
    snapshot.recovery.enabled = enabled;
    snapshot.recovery.supportedHarnesses = {claude};
    for (RecoveryJobSnapshot& job : jobs) snapshot.recovery.jobs.emplace(job.session, std::move(job));
    return snapshot;
}

// Keeps "nothing to show" as nullopt, so a test can tell it from a presentation with some text.
std::optional<std::string> textFor(const Agent& agent, const Snapshot& snapshot) {
    const auto presentation = RecoveryPresentation::forAgent(agent, snapshot, now);
    return presentation ? std::optional<std::string>(presentation->text) : std::nullopt;
}

class RecoveryPresentationTest : public ::testing::Test {
protected:
    void SetUp() override { glim::testing::qtApplication(); }
};

TEST_F(RecoveryPresentationTest, OnlyStoppedSessionsShowAnything) {
    const Agent working = agentOf("s", {AgentState::Working{}});
    // A waiting job exists here, yet the working state alone keeps it from being shown.
    EXPECT_EQ(textFor(working, snapshotWith({working}, {waitingJob("s", 65)})), std::nullopt);
    const Agent stopped = agentOf("s", errored);
    // The same errored session without a job, under the three values of the switch: unknown shows
    // nothing, false says recovery is off, and true says that no retry is scheduled.
    EXPECT_EQ(textFor(stopped, snapshotWith({stopped}, {}, std::nullopt)), std::nullopt);
    EXPECT_EQ(textFor(stopped, snapshotWith({stopped}, {}, false)), "Automatic recovery is off");
    EXPECT_EQ(textFor(stopped, snapshotWith({stopped}, {})), "No automatic retry scheduled");
    // An errored session gets a line even without a job, but an idle one gets a line only when a
    // job is waiting for it.
    const Agent resting = agentOf("s", idle);
    EXPECT_EQ(textFor(resting, snapshotWith({resting}, {})), std::nullopt);
    EXPECT_EQ(textFor(resting, snapshotWith({resting}, {waitingJob("s", 65)})),
              "Auto-retry in 1:05 \u00b7 attempt 2/3");

    // The waiting job is still in the snapshot, so this shows that an unsupported harness takes
    // precedence over its countdown.
    Snapshot unsupported = snapshotWith({stopped}, {waitingJob("s", 65)});
    unsupported.recovery.supportedHarnesses.clear();
    EXPECT_EQ(textFor(stopped, unsupported), "Automatic recovery unavailable");
    // The harness list is still empty, so both conditions hold at once and the read error has to
    // win. Its message goes to the tool tip, not to the line itself.
    unsupported.recovery.readError = "recovery/sessions.json is not readable";
    const auto failed = RecoveryPresentation::forAgent(stopped, unsupported, now);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->text, "Recovery status unavailable");
    EXPECT_EQ(failed->toolTip, "recovery/sessions.json is not readable");
}

TEST_F(RecoveryPresentationTest, AWaitingRetryCountsDownInWholeSecondsRoundedUp) {
    struct Case {
        double dueIn;
        std::string text;
        std::optional<std::string> countdown;
    };
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, and the hours appear only when there are
    // some. Rounding up turns 0.2 into 0:01, so a retry that is still ahead does not read 0:00. At
    // -3 the time has passed, and the countdown gives way to a text about dispatch.
    const std::vector<Case> cases = {
        {65, "Auto-retry in 1:05 \u00b7 attempt 2/3", "1:05"},
        {3725, "Auto-retry in 1:02:05 \u00b7 attempt 2/3", "1:02:05"},
        {0.2, "Auto-retry in 0:01 \u00b7 attempt 2/3", "0:01"},
        {-3, "Retry due \u00b7 awaiting dispatch \u00b7 attempt 2/3", std::nullopt},
    };
    for (const Case& c : cases) {
        const RecoveryPresentation shown =
            RecoveryPresentation::forJob(waitingJob("s", c.dueIn), true, OwnerStatus::available, now, false);
        EXPECT_EQ(shown.text, c.text) << c.dueIn;
        EXPECT_EQ(shown.countdown, c.countdown) << c.dueIn;
        // A countdown and the waiting flag go together: a retry that is overdue has neither,
        // although its phase is still waiting.
        EXPECT_EQ(shown.isWaiting, c.countdown.has_value()) << c.dueIn;
    }
    // Scheduled 75 seconds ago and due in 25, so 75 of 100 seconds have passed.
    EXPECT_DOUBLE_EQ(
        RecoveryPresentation::forJob(waitingJob("s", 25), true, OwnerStatus::available, now, false).progress,
        0.75);
    // The attempt number is kept within 1 to 3 for display: a stored 0 reads 1/3 here, and a
    // stored 5 reads 3/3 below. The last argument selects the wording for a retry that goes
    // through the parent.
    EXPECT_EQ(
        RecoveryPresentation::forJob(waitingJob("s", 65, 0), true, OwnerStatus::available, now, true).text,
        "Retry via parent in 1:05 \u00b7 attempt 1/3");
    EXPECT_EQ(
        RecoveryPresentation::forJob(waitingJob("s", 65, 5), true, OwnerStatus::available, now, false).text,
        "Auto-retry in 1:05 \u00b7 attempt 3/3");
    // 1e300 seconds is a finite double but lies far outside any calendar, so the tool tip must say
    // so instead of formatting a date.
    RecoveryJobSnapshot far = waitingJob("s", 1e300);
    EXPECT_EQ(RecoveryPresentation::forJob(far, true, OwnerStatus::available, now, false).toolTip,
              "The saved retry time cannot be displayed.");
}

TEST_F(RecoveryPresentationTest, TheSwitchTheStatusAndTheResetTimeComeFirst) {
    EXPECT_EQ(
        RecoveryPresentation::forJob(waitingJob("s", 65), false, OwnerStatus::available, now, false).text,
        "Automatic recovery is off");
    // The switch stops only jobs that require it. With requiresEnabled cleared, the countdown
    // shows although the switch is off.
    RecoveryJobSnapshot free = waitingJob("s", 65);
    free.requiresEnabled = false;
    EXPECT_EQ(RecoveryPresentation::forJob(free, false, OwnerStatus::available, now, false).text,
              "Auto-retry in 1:05 \u00b7 attempt 2/3");
    // The switch is on here, so the pause comes from the owner status alone.
    EXPECT_EQ(RecoveryPresentation::forJob(waitingJob("s", 65), true, OwnerStatus::off, now, false).text,
              "Recovery paused \u00b7 status Off");
    // The job keeps its due time 65 seconds ahead, so the missing countdown comes from the phase
    // and not from a missing date.
    RecoveryJobSnapshot reset = waitingJob("s", 65);
    reset.phase = Phase::needsReset;
    const RecoveryPresentation waiting =
        RecoveryPresentation::forJob(reset, true, OwnerStatus::available, now, false);
    EXPECT_EQ(waiting.text, "Waiting for reset time");
    EXPECT_FALSE(waiting.isWaiting);
    EXPECT_EQ(waiting.countdown, std::nullopt);

    RecoveryJobSnapshot sending = waitingJob("s", 65);
    sending.phase = Phase::sending;
    // A job in the sending phase marks the session itself as sending, but not a child that is only
    // reached through its parent.
    EXPECT_TRUE(RecoveryPresentation::forJob(sending, true, OwnerStatus::available, now, false).isSending);
    EXPECT_FALSE(RecoveryPresentation::forJob(sending, true, OwnerStatus::available, now, true).isSending);
    sending.phase = Phase::exhausted;
    EXPECT_EQ(RecoveryPresentation::forJob(sending, true, OwnerStatus::available, now, true).text,
              "Parent retry limit reached \u00b7 3 attempts used");
}

TEST_F(RecoveryPresentationTest, TheToolTipListsWhatIsKnown) {
    RecoveryJobSnapshot job = waitingJob("s", 65);
    job.dueIsUpperBound = true;
    job.detail = "resets 3pm";
    const std::string tip =
        RecoveryPresentation::forJob(job, true, OwnerStatus::available, now, false).toolTip;
    // Only the two ends are compared, which leaves the formatted date between them open. The upper
    // bound note comes after the date and the job's own detail comes last.
    EXPECT_TRUE(tip.starts_with("Usage limit.\nNext send attempt: ")) << tip;
    EXPECT_TRUE(tip.ends_with(".\nReset time unknown: this is the latest the limit can reset.\nresets 3pm"))
        << tip;
}

TEST_F(RecoveryPresentationTest, ASavedRetryOfAnEarlierTurnOrAnotherChildIsNotShown) {
    Agent stopped = agentOf("s", errored);
    // The job was scheduled at now + 65 - 100, which is 35 seconds before now, and this turn
    // starts 10 seconds after now. The job is therefore older than the turn and must not be
    // offered as its retry.
    stopped.turnStarts.pushBack(TurnStart{.at = now.advanced(10)});
    const RecoveryJobSnapshot job = waitingJob("s", 65);
    const auto earlier = RecoveryPresentation::forAgent(stopped, snapshotWith({stopped}, {job}), now);
    ASSERT_TRUE(earlier);
    EXPECT_EQ(earlier->toolTip,
              "The saved retry belongs to an earlier turn. Awaiting the recovery worker's next observation.");
    // With the same outdated job, an idle session shows nothing, where the errored one explains
    // itself.
    Agent resting = agentOf("s", idle);
    resting.turnStarts.pushBack(TurnStart{.at = now.advanced(10)});
    EXPECT_EQ(textFor(resting, snapshotWith({resting}, {job})), std::nullopt);

    Agent child = agentOf("child", errored);
    child.info.parentSessionID = session("parent");
    // The job is stored under the parent. Being its child is not enough: until failedChildren
    // lists the child's native name, the parent's retry says nothing about this child.
    RecoveryJobSnapshot parentJob = waitingJob("parent", 65);
    const auto unlisted = RecoveryPresentation::forAgent(child, snapshotWith({child}, {parentJob}), now);
    ASSERT_TRUE(unlisted);
    EXPECT_EQ(unlisted->toolTip, "This subagent has no scheduled recovery through its parent.");
    parentJob.failedChildren = {"child"};
    EXPECT_EQ(textFor(child, snapshotWith({child}, {parentJob})),
              "Retry via parent in 1:05 \u00b7 attempt 2/3");

    // The card takes up the same presentation and adds a row for it, placed directly before the
    // resume row.
    const SessionCard card = SessionCard::build(child, snapshotWith({child}, {parentJob}), now);
    ASSERT_TRUE(card.recovery);
    std::vector<std::string> labels;
    for (const SessionCard::Row& row : card.rows) labels.push_back(row.label);
    const auto recovery = std::ranges::find(labels, "recovery");
    ASSERT_NE(recovery, labels.end());
    EXPECT_EQ(*(recovery + 1), "resume");
}

TEST_F(RecoveryPresentationTest, TheBarsMarkNamesTheFailureAndWhenTheRetryIsDue) {
    // A fixed locale and time zone keep the expected strings the same on any machine.
    const DueTimeFormatter english("en_US.UTF-8", TimeZone::named("UTC").value());
    const Agent stopped = agentOf("s", errored);
    Agent child = agentOf("child", errored);
    child.info.parentSessionID = session("s");
    RecoveryJobSnapshot parentJob = waitingJob("s", 25);
    parentJob.failedChildren = {"child"};
    // Three differences from the plain job: the due time is only a latest time, so the text says
    // "by" instead of "at"; without a failure kind it names an API error; and the scheduling time,
    // 100 seconds before the due time, is still ahead of now, so the first field of the mark is 0.
    RecoveryJobSnapshot upperBound = waitingJob("s", 86400 * 2);
    upperBound.dueIsUpperBound = true;
    upperBound.kind = std::nullopt;
    RecoveryJobSnapshot undated = waitingJob("s", 25);
    undated.dueAt.reset();
    RecoveryJobSnapshot far = waitingJob("s", 1e300);
    const std::string today =
        DueTimeFormatter("en_US.UTF-8", TimeZone::named("UTC").value()).format(now.advanced(25), now);
    // The agent is held by reference, so the agents above must outlive the table. An empty mark
    // means that the presentation's own text is expected.
    struct Case {
        const char* name;
        const Agent& agent;
        Snapshot snapshot;
        std::optional<StripContent::RecoveryMark> mark;
    };
    // For a job due in 25 seconds, 75 of the 100 seconds have passed, which gives 7 in the first
    // field. The child's case has the same times and differs only in "via parent".
    const Case cases[] = {
        {"a usage limit later today", stopped, snapshotWith({stopped}, {waitingJob("s", 25)}),
         StripContent::RecoveryMark{7, "Usage limit · retry at " + today}},
        {"through the parent", child, snapshotWith({agentOf("s", errored), child}, {parentJob}),
         StripContent::RecoveryMark{7, "Usage limit · retry via parent at " + today}},
        {"an upper bound two days on, no failure kind", stopped, snapshotWith({stopped}, {upperBound}),
         StripContent::RecoveryMark{0,
                                    "API error · retry by " + english.format(now.advanced(86400 * 2), now)}},
        {"no due time: the presentation's text", stopped, snapshotWith({stopped}, {undated}), std::nullopt},
        {"a due time past the calendar: the presentation's text", stopped, snapshotWith({stopped}, {far}),
         std::nullopt},
        {"recovery off: the presentation's text", stopped, snapshotWith({stopped}, {}, false), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto mark = StripContent::recoveryMark(c.agent, c.snapshot, now, english);
        ASSERT_TRUE(mark) << c.name;
        // The fallback carries no number, only the text. Taking it without a check needs forAgent
        // to return a presentation for each case in the table, including those with a mark of
        // their own.
        const StripContent::RecoveryMark plain{
            std::nullopt, RecoveryPresentation::forAgent(c.agent, c.snapshot, now)->text};
        EXPECT_EQ(*mark, c.mark.value_or(plain)) << c.name;
    }
    // The expectations above are built with the formatter itself and would agree with whatever it
    // returned, so its output is checked separately: a time with AM or PM on the same day, and a
    // comma once a date is added.
    EXPECT_TRUE(today.find("PM") != std::string::npos || today.find("AM") != std::string::npos) << today;
    EXPECT_EQ(today.find(','), std::string::npos) << "no date on the same day: " << today;
    EXPECT_NE(english.format(now.advanced(86400 * 2), now).find(','), std::string::npos);
}

}  // namespace
}  // namespace glim::app
