/*
 * Exercises the controller that applies the owner's status: it saves the status to a file,
 * publishes it in the store, and answers or passes back waiting requests through the queue. Each
 * test puts requests into a World, sets or restores a status, and compares what the fake harness
 * was sent. Some tests rely on the watch that restore or startWatching begins, so they wait for
 * the harness before they compare. Others call setStatus and compare at once, as its answers are
 * out when it returns. Gates hold an answer or a follower midway to test overlapping calls.
 */
#include "GlimCore/OwnerStatus/OwnerStatusController.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/Gate.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/OwnerStatus/OwnerStatusFile.hpp"
#include "GlimCore/tests/OwnerStatusFixtures.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimTesting/PermissionsEnforced.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::ownerstatus_test {
namespace {

using glim::testing::contents;

// The texts are spelled out here and not read from the code under test, so any change of wording
// makes a test fail.
const std::string awayApproval =
    "I am away. Continue everything that needs no approval. Re-attempt gated commands only when nothing "
    "else remains; if denied again, end the turn listing what is owed.";
const std::string awayQuestion =
    "I am away and cannot choose. Do not choose on my behalf. Carry on with whatever needs no answer, then "
    "end the turn listing the decisions still owed.";
const std::string offApproval = "I am done for the day. Stop now and end the turn listing what is owed.";
const std::string offQuestion = "I am done for the day. Stop now and list the decisions you need from me.";
// Sent when an operation already denied in the same turn is asked for again. Only approvals have
// such a text.
const std::string awayRepeat =
    "Still away \u2014 stop retrying this. End the turn now, listing what is owed.";
const std::string offRepeat = "Still off \u2014 stop. End the turn now, listing what is owed.";

// Every status but away gets the Off text, so this is meaningful only for statuses that decline.
std::string builtIn(OwnerStatus status, RequestKind kind) {
    if (status == OwnerStatus::away) return kind == RequestKind::approval ? awayApproval : awayQuestion;
    return kind == RequestKind::approval ? offApproval : offQuestion;
}

// The mask drops the file type and keeps the permission bits, including the set-id and sticky
// ones. If stat fails the test is marked as failed and the result is 0, since st starts zeroed.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

bool anyApproval(const std::vector<Sent>& sent) {
    for (const Sent& each : sent) {
        // Not every Sent carries a decision, so the optional is tested before it is read.
        if (each.decision && std::holds_alternative<ApprovalDecision::Approve>(each.decision->value))
            return true;
    }
    return false;
}

// Records each followed status; `before` may throw or block.
class RecordingFollower final : public AwayHandoffFollower {
public:
    std::function<void(OwnerStatus)> before;

    void followOwnerStatus(OwnerStatus status, Date date) override {
        // Runs before the lock is taken, so a follower blocked here does not block followed(). If
        // it throws, the status is not recorded.
        if (before) before(status);
        std::lock_guard lock(mutex_);
        followed_.emplace_back(status, date);
    }

    std::vector<std::pair<OwnerStatus, Date>> followed() const {
        // Returns a copy under the lock, because statuses can be followed from another thread.
        std::lock_guard lock(mutex_);
        return followed_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<OwnerStatus, Date>> followed_;
};

using glim::testing::Gate;

// Gives each test one world with a session "s", and a state directory that does not exist yet.
// Controllers made by controller() share both, so two made in turn behave like two launches over
// the same saved file.
class OwnerStatusControllerTest : public ::testing::Test {
protected:
    glim::testing::TemporaryDirectory directory{"glim-owner"};
    // Built from directory, which must therefore stay declared above it. Neither state nor
    // state/glim is created here, so tests can check how the controller creates them.
    std::string stateDirectory = directory.path("state/glim");
    World world;

    void SetUp() override { world.startSession("s"); }

    // Nothing is restored or watched until the test asks for it, which lets a test place a file or
    // requests first.
    std::unique_ptr<OwnerStatusController> controller(
        Configuration configuration = {}, std::shared_ptr<AwayHandoffFollower> follower = nullptr) {
        return std::make_unique<OwnerStatusController>(world.store, world.queue, std::move(configuration),
                                                       stateDirectory, std::move(follower),
                                                       &OwnerStatusController::writeStatus, world.clock);
    }

    // Writes the bytes past the controller, as an earlier launch or a stray edit would have left
    // them. The stream is a temporary, so the file is closed when this returns.
    void save(const std::string& bytes) {
        std::filesystem::create_directories(stateDirectory);
        std::ofstream(OwnerStatusFile::path(stateDirectory), std::ios::binary) << bytes;
    }

    std::string saved() const { return contents(OwnerStatusFile::path(stateDirectory)); }

    // The reference points into snapshot_, which the next call overwrites, so use it before
    // calling again. It throws if the world has no agent.
    const Agent& agent() {
        snapshot_ = world.store->snapshot();
        return snapshot_.agents.at(0);
    }

private:
    // Keeps the snapshot alive for the reference that agent() returns.
    Snapshot snapshot_;
};

TEST_F(OwnerStatusControllerTest, AwayAndOffAnswerEveryPendingRequestWithTheStandingInstruction) {
    Configuration own;
    // The spaces and the line feed around this text are there to show that it is trimmed before it
    // is sent.
    own.standingInstructions["away"] = {.approval = "  Queue the deploy for me.\n",
                                        .question = "Pick nothing."};
    own.standingInstructions["off"] = {.approval = "Stop for today.", .question = "   "};
    struct Case {
        OwnerStatus status;
        bool configured;
        std::string approval;
        std::string question;
    };
    const std::vector<Case> cases = {
        {OwnerStatus::away, false, awayApproval, awayQuestion},
        {OwnerStatus::off, false, offApproval, offQuestion},
        {OwnerStatus::away, true, "Queue the deploy for me.", "Pick nothing."},
        // A blank text of the owner's falls back to the built-in one.
        {OwnerStatus::off, true, "Stop for today.", offQuestion},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(fmt::format("{} configured={}", toString(test.status), test.configured));
        // Answering uses up the requests, so each row gets a world of its own with one approval
        // and one question waiting.
        World fresh;
        fresh.startSession("s");
        fresh.block("s", "a1", "make deploy");
        fresh.ask("s", "q1");
        OwnerStatusController owner(fresh.store, fresh.queue, test.configured ? own : Configuration{},
                                    stateDirectory, nullptr, &OwnerStatusController::writeStatus,
                                    fresh.clock);

        owner.setStatus(test.status);

        // Compared without waiting: setStatus has answered both by the time it returns, in the
        // order in which they were raised.
        EXPECT_EQ(fresh.harness->sent(),
                  (std::vector<Sent>{denied("a1", test.approval), declinedWith("q1", test.question)}));
        const Snapshot after = fresh.store->snapshot();
        EXPECT_EQ(after.pendingCount(), 0u);
        EXPECT_EQ(after.ownerStatus, test.status);
    }
}

TEST_F(OwnerStatusControllerTest, InstructionsChangedWhileRunningAnswerTheNextRequests) {
    Configuration own;
    own.standingInstructions["away"] = {.approval = "Queue the deploy for me."};
    // This test calls neither restore nor startWatching, so it asks for the later answers itself
    // with answerPending.
    const auto owner = controller(own);
    world.block("s", "a1", "make deploy");
    owner->setStatus(OwnerStatus::away);
    // Replaces all the texts at once. a1 was answered before this and keeps the old text, while a2
    // gets the new one.
    owner->setStandingInstructions({{"away", {.approval = "Back on Monday; leave it."}}});
    world.block("s", "a2", "make release");
    owner->answerPending(OwnerStatus::away);
    // With no text of the owner's left, a3 gets the built-in one.
    owner->setStandingInstructions({});
    world.block("s", "a3", "make publish");
    owner->answerPending(OwnerStatus::away);
    EXPECT_EQ(world.harness->sent(),
              (std::vector<Sent>{denied("a1", "Queue the deploy for me."),
                                 denied("a2", "Back on Monday; leave it."), denied("a3", awayApproval)}));
}

TEST_F(OwnerStatusControllerTest, NoStatusEverApproves) {
    // Goes through every pair of status and request kind, so a status added to the list is covered
    // without a change here.
    for (OwnerStatus status : allOwnerStatuses) {
        for (RequestKind kind : allRequestKinds) {
            SCOPED_TRACE(fmt::format("{} {}", toString(status), toString(kind)));
            World fresh;
            fresh.startSession("s");
            const bool approval = kind == RequestKind::approval;
            approval ? fresh.block("s", "r1", "git push --force") : fresh.ask("s", "r1");
            OwnerStatusController owner(fresh.store, fresh.queue, {}, stateDirectory, nullptr,
                                        &OwnerStatusController::writeStatus, fresh.clock);
            // Fetched before the status is set, because a declining status answers the request and
            // it would no longer be in the queue.
            const QueueItem item = fresh.queue->refresh().at(0);

            owner.setStatus(status);
            // Asking the queue directly does no better for a status that holds.
            const ResolutionOutcome direct = fresh.queue->answerByStatus(item, status, {});

            EXPECT_FALSE(anyApproval(fresh.harness->sent()));
            if (declines(status)) {
                const Sent expected = approval ? denied("r1", builtIn(status, kind))
                                               : declinedWith("r1", builtIn(status, kind));
                // Still a single answer, though both setStatus and the direct call tried: a
                // request already answered is not answered again.
                EXPECT_EQ(fresh.harness->sent(), std::vector<Sent>{expected});
                EXPECT_EQ(fresh.pendingCount(), 0u);
            } else {
                // A status that holds sends nothing and leaves the request waiting for the owner.
                EXPECT_TRUE(fresh.harness->sent().empty());
                EXPECT_EQ(fresh.pendingCount(), 1u);
                const std::string hold =
                    fmt::format("status {} holds \u2014 nothing to answer", toString(status));
                // The direct call reports why nothing was sent, as a failure that carries the
                // request's id.
                EXPECT_EQ(direct, (ResolutionOutcome{ResolutionOutcome::Failed{item.id(), hold}}));
            }
        }
    }
}

TEST_F(OwnerStatusControllerTest, ARequestThatComesBackGetsTheRepeatText) {
    // The owner's own approval texts are set to show that the repeat text takes their place on a
    // second try.
    Configuration own;
    own.standingInstructions["away"] = {.approval = "Leave it for tomorrow."};
    own.standingInstructions["off"] = {.approval = "Leave it for tomorrow."};
    for (const auto& [status, repeat] :
         {std::pair{OwnerStatus::away, awayRepeat}, std::pair{OwnerStatus::off, offRepeat}}) {
        SCOPED_TRACE(toString(status));
        World fresh;
        fresh.startSession("s");
        // The line feed is a marker. The controller saves the word without one, so if restoring
        // wrote the file, the last check would find it gone.
        save(std::string(toString(status)) + "\n");
        OwnerStatusController owner(fresh.store, fresh.queue, own, stateDirectory, nullptr,
                                    &OwnerStatusController::writeStatus, fresh.clock);
        // Restoring also starts the watch, so the requests below are answered without another
        // call.
        owner.restore();
        ASSERT_EQ(owner.status(), status);

        fresh.block("s", "a1", "make deploy");
        ASSERT_TRUE(fresh.harness->waitForSent(1));
        // The harness has an answer slightly before the queue lets the request go. Waiting for
        // both keeps the next request from overlapping this one.
        ASSERT_TRUE(fresh.settled());
        // The agent retries the same operation in the same turn.
        fresh.block("s", "a2", "make deploy");
        ASSERT_TRUE(fresh.harness->waitForSent(2));
        ASSERT_TRUE(fresh.settled());
        // Questions have no repeat text.
        fresh.ask("s", "q1");
        ASSERT_TRUE(fresh.harness->waitForSent(3));
        ASSERT_TRUE(fresh.settled());
        fresh.ask("s", "q2");
        ASSERT_TRUE(fresh.harness->waitForSent(4));
        ASSERT_TRUE(fresh.settled());
        // A new turn owes nothing yet.
        fresh.turnStarted("s");
        fresh.block("s", "a3", "make deploy");
        ASSERT_TRUE(fresh.harness->waitForSent(5));
        ASSERT_TRUE(fresh.settled());

        const std::string question = builtIn(status, RequestKind::question);
        EXPECT_EQ(fresh.harness->sent(),
                  (std::vector<Sent>{denied("a1", "Leave it for tomorrow."), denied("a2", repeat),
                                     declinedWith("q1", question), declinedWith("q2", question),
                                     denied("a3", "Leave it for tomorrow.")}));
        EXPECT_EQ(saved(), std::string(toString(status)) + "\n");  // restoring never writes
    }
}

TEST_F(OwnerStatusControllerTest, ARequestSeenInSeveralSnapshotsIsAnsweredOnce) {
    Gate gate;
    // Holds the answer to a1 inside the harness while the test goes on. Other answers pass
    // straight through.
    world.harness->before = [&](const Sent& sent) {
        if (sent.id == "a1") gate.enterAndWait();
    };
    save("away");
    auto owner = controller();
    owner->restore();

    world.block("s", "a1", "make deploy");
    // From here the first answer is certainly under way, so the steps below really do overlap it.
    ASSERT_TRUE(gate.waitUntilEntered());
    // While the first answer is on its way: more snapshots, and a second caller.
    world.startSession("t");
    // This must return while a1 is still held. If it waited for that answer, the release below
    // would never be reached.
    owner->answerPending(OwnerStatus::away);
    gate.release();
    // Snapshots are handled in order, so once a2 is answered every earlier one was.
    world.block("t", "a2", "make test");
    ASSERT_TRUE(world.harness->waitForSent(2));
    // One answer for each request, although a1 was still unanswered in several snapshots and a
    // second caller asked about it.
    EXPECT_EQ(world.harness->sent(),
              (std::vector<Sent>{denied("a1", awayApproval), denied("a2", awayApproval)}));
}

TEST_F(OwnerStatusControllerTest, BusyHoldsWithoutNotifying) {
    world.block("s", "a1", "make deploy");
    world.ask("s", "q1");
    auto owner = controller();
    // There is no saved file here, so the controller starts as Available, with its watch running.
    owner->restore();
    owner->setStatus(OwnerStatus::busy);
    // Pass-through asked for while Busy does not take hold, as the check on the agent shows.
    owner->setPassthrough(session("s"), true);
    owner->answerPending(OwnerStatus::busy);
    // Pass any snapshots still queued for the watch.
    owner->stopWatching();

    EXPECT_FALSE(notifies(OwnerStatus::busy));
    EXPECT_TRUE(world.harness->sent().empty());
    // Both requests still wait for the owner, since Busy answers neither approvals nor questions.
    EXPECT_EQ(world.pendingCount(), 2u);
    EXPECT_FALSE(agent().isPassthrough);
    // Busy holds requests for the owner but leaves the rules working, unlike the statuses that
    // decline.
    EXPECT_TRUE(world.rules->rulesAvailable());
}

TEST_F(OwnerStatusControllerTest, AvailablePassesBackTheRequestsOfPassThroughSessions) {
    world.block("s", "a1", "make deploy");
    auto owner = controller();
    // Turning pass-through on also hands back what already waits in the session, before the call
    // returns.
    owner->setPassthrough(session("s"), true);
    EXPECT_EQ(world.harness->sent(), std::vector<Sent>{passedBack("a1")});
    EXPECT_EQ(world.pendingCount(), 0u);
    EXPECT_TRUE(agent().isPassthrough);

    // While watching, a new request of the session goes straight back.
    owner->startWatching();
    world.ask("s", "q1");
    ASSERT_TRUE(world.harness->waitForSent(2));
    EXPECT_EQ(world.harness->sent().back(), passedBack("q1"));
    // With the watch off, only the explicit call below deals with a2, so the failed attempt
    // happens at a known point.
    owner->stopWatching();

    // A harness that cannot take one back ends pass-through for the session.
    world.harness->before = [](const Sent&) { throw AdapterError::io("The harness hung up."); };
    world.block("s", "a2", "make test");
    owner->passThroughSessions();
    EXPECT_FALSE(agent().isPassthrough);
    // The request that could not be handed back is not lost: it stays in the queue for the owner.
    EXPECT_EQ(world.pendingCount(), 1u);
}

TEST_F(OwnerStatusControllerTest, ARequestAskedInTheTerminalLeavesPassThroughOn) {
    auto owner = controller();
    owner->restore();
    // Set while the watch runs, so a1 below goes back as soon as it is raised.
    owner->setPassthrough(session("s"), true);
    world.block("s", "a1", "make deploy");
    ASSERT_TRUE(world.harness->waitForSent(1));
    EXPECT_EQ(world.harness->sent(), std::vector<Sent>{passedBack("a1")});
    // The queue lets the handed-back request go a moment after the harness has it.
    ASSERT_TRUE(world.settled());

    // The harness reports the call it now asks about in its own prompt, then its answer there.
    world.block("s", "a1-in-terminal", "make deploy", false);
    ASSERT_EQ(world.pendingCount(), 1u);
    // The call waiting in the terminal cannot be handed back from here, but that does not count as
    // a failure. In the test above a failed hand-back ended pass-through; here it must stay on.
    owner->passThroughSessions();
    EXPECT_TRUE(agent().isPassthrough);
    world.answeredInTerminal("s", "a1-in-terminal");

    world.block("s", "a2", "make test");
    ASSERT_TRUE(world.harness->waitForSent(2));
    // A later request still goes straight back, which shows that pass-through works and is not
    // merely still flagged.
    EXPECT_EQ(world.harness->sent().back(), passedBack("a2"));
    EXPECT_TRUE(agent().isPassthrough);
    EXPECT_TRUE(world.settled());
    owner->stopWatching();
}

TEST_F(OwnerStatusControllerTest, TheSavedStatusRoundTripsInPrivateFiles) {
    for (OwnerStatus status : allOwnerStatuses) {
        SCOPED_TRACE(toString(status));
        // The controller is a temporary and is gone after this statement, so only the file carries
        // the status on to the next one.
        controller()->setStatus(status);
        EXPECT_EQ(saved(), toString(status));
        // Only the owner's account may read the file or enter the directories. The parent
        // directory is checked too, because both levels were missing and had to be created.
        EXPECT_EQ(modeOf(OwnerStatusFile::path(stateDirectory)), 0600u);
        EXPECT_EQ(modeOf(stateDirectory), 0700u);
        EXPECT_EQ(modeOf(directory.path("state")), 0700u);

        // A new world knows nothing of the status, so whatever it shows after restoring came from
        // the file.
        World next;
        OwnerStatusController restored(next.store, next.queue, {}, stateDirectory, nullptr,
                                       &OwnerStatusController::writeStatus, next.clock);
        restored.restore();
        EXPECT_EQ(restored.status(), status);
        EXPECT_EQ(next.store->snapshot().ownerStatus, status);
        EXPECT_EQ(next.store->snapshot().ownerStatusPersistenceError, std::nullopt);
        // Rules are off exactly for the statuses that decline.
        EXPECT_EQ(next.rules->rulesAvailable(), !declines(status));
    }
}

TEST_F(OwnerStatusControllerTest, ReadingTheSavedStatus) {
    const std::string invalid = "Owner status not restored: the saved value is invalid.";
    struct Case {
        std::string name;
        // No value means that no file is written, which is not the same as an empty file.
        std::optional<std::string> bytes;
        OwnerStatusFile::Reading reading;
    };
    // A missing file is the normal first launch and gives no message, while an empty one is
    // invalid. White space around the word is trimmed, but letter case counts. The size is checked
    // on the raw bytes: 5,000 spaces and "busy" make 5,004, over the limit of 4,096, though the
    // trimmed word would be valid.
    const std::vector<Case> cases = {
        {"first launch", std::nullopt, {}},
        {"line end", "away\n", {OwnerStatus::away}},
        {"white space", " \t off \r\n\n", {OwnerStatus::off}},
        {"other word", "lunch", {OwnerStatus::available, invalid}},
        {"capitalised", "Away", {OwnerStatus::available, invalid}},
        {"empty", "", {OwnerStatus::available, invalid}},
        {"not UTF-8", "away\xff", {OwnerStatus::available, invalid}},
        {"too large",
         std::string(5000, ' ') + "busy",
         {OwnerStatus::available, "Owner status not restored: The file " +
                                      OwnerStatusFile::path(stateDirectory) +
                                      " is larger than the 4096 bytes allowed for it."}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Clears what the previous row left, so that a row without bytes really finds no file.
        std::filesystem::remove_all(directory.path("state"));
        if (test.bytes) save(*test.bytes);
        EXPECT_EQ(OwnerStatusFile::read(stateDirectory), test.reading);
    }

    // A state directory that is a plain file, and a status file that is a directory.
    std::filesystem::remove_all(directory.path("state"));
    // With a plain file where a directory belongs, opening the path beneath it fails. That must be
    // reported and not taken for a missing file.
    std::ofstream(directory.path("state")) << "x";
    const OwnerStatusFile::Reading underFile = OwnerStatusFile::read(stateDirectory);
    EXPECT_EQ(underFile.status, OwnerStatus::available);
    EXPECT_EQ(underFile.message, "Owner status not restored: open " + OwnerStatusFile::path(stateDirectory) +
                                     ": Not a directory");
    std::filesystem::remove_all(directory.path("state"));
    std::filesystem::create_directories(OwnerStatusFile::path(stateDirectory));
    const OwnerStatusFile::Reading folder = OwnerStatusFile::read(stateDirectory);
    EXPECT_EQ(folder.status, OwnerStatus::available);
    EXPECT_EQ(folder.message, "Owner status not restored: " + OwnerStatusFile::path(stateDirectory) +
                                  " is a folder, where a file is wanted, so it was not read: move it aside "
                                  "and put the file there");
}

// The recovery worker acts on each outcome: no file allows, no status stops, unreadable fails.
TEST_F(OwnerStatusControllerTest, TheSavedStatusKeepsMissingUnreadableAndNoStatusApart) {
    using Saved = OwnerStatusFile::Saved;
    // The outer optional is empty only when there is no file.
    EXPECT_EQ(OwnerStatusFile::readSaved(stateDirectory), std::nullopt);
    save(" busy\n");
    EXPECT_EQ(OwnerStatusFile::readSaved(stateDirectory), Saved{OwnerStatus::busy});
    save("lunch");
    // A file whose text names no status gives a Saved without one, which must not be mistaken for
    // a missing file.
    EXPECT_EQ(OwnerStatusFile::readSaved(stateDirectory), Saved{});
    save(std::string(5000, ' ') + "busy");
    // Here the failure is thrown. OwnerStatusFile::read turns the same file into Available with a
    // message.
    EXPECT_THROW(OwnerStatusFile::readSaved(stateDirectory), sys::FileTooLargeError);
    std::filesystem::remove_all(directory.path("state"));
    std::filesystem::create_directories(OwnerStatusFile::path(stateDirectory));
    EXPECT_THROW(OwnerStatusFile::readSaved(stateDirectory), sys::SystemError);
}

TEST_F(OwnerStatusControllerTest, AFileThatDoesNotReadIsReplacedByTheNextStatus) {
    world.block("s", "a1", "make deploy");
    save("lunch");
    auto owner = controller();
    owner->restore();
    // Ends the watch, so the answer to a1 further down can come only from setStatus.
    owner->stopWatching();
    // An unreadable status falls back to Available, yet a1 stays unanswered and the message tells
    // the owner why.
    EXPECT_EQ(owner->status(), OwnerStatus::available);
    EXPECT_EQ(world.store->snapshot().ownerStatusPersistenceError,
              "Owner status not restored: the saved value is invalid.");
    // Rules stay off until the owner picks a status.
    EXPECT_FALSE(world.rules->rulesAvailable());

    owner->setStatus(OwnerStatus::off);
    // Picking a status replaces the bad contents, clears the message, and answers the request that
    // waited all along.
    EXPECT_EQ(saved(), "off");
    EXPECT_EQ(modeOf(OwnerStatusFile::path(stateDirectory)), 0600u);
    EXPECT_EQ(world.store->snapshot().ownerStatusPersistenceError, std::nullopt);
    EXPECT_EQ(world.harness->sent(), std::vector<Sent>{denied("a1", offApproval)});

    // Too large to read, or not readable at all: still a regular file of ours.
    save(std::string(5000, ' ') + "busy");
    // Saving does not depend on being able to read the old contents, so an oversized file is
    // replaced as well.
    owner->setStatus(OwnerStatus::away);
    EXPECT_EQ(saved(), "away");
    ::chmod(OwnerStatusFile::path(stateDirectory).c_str(), 0);
    // Mode 0 keeps an ordinary user from opening the file at all, yet the new status must still be
    // saved and the rules come back on.
    owner->setStatus(OwnerStatus::available);
    EXPECT_EQ(saved(), "available");
    EXPECT_EQ(world.store->snapshot().ownerStatusPersistenceError, std::nullopt);
    EXPECT_TRUE(world.rules->rulesAvailable());
}

TEST_F(OwnerStatusControllerTest, AFileThatCannotBeOpenedIsReportedOnRestore) {
    // The test needs file permissions to apply to this process. Root may open a file of mode 0,
    // and the expected error would not appear.
    const glim::testing::PermissionsEnforced enforced;
    save("busy");
    ::chmod(OwnerStatusFile::path(stateDirectory).c_str(), 0);
    auto owner = controller();
    owner->restore();
    owner->stopWatching();
    EXPECT_EQ(
        world.store->snapshot().ownerStatusPersistenceError,
        "Owner status not restored: open " + OwnerStatusFile::path(stateDirectory) + ": Permission denied");
}

TEST_F(OwnerStatusControllerTest, WhatIsNotARegularFileIsLeftAsItIs) {
    const std::string file = OwnerStatusFile::path(stateDirectory);
    // Outside the state directory, so the link targets survive the clean-up between rows and can
    // be checked at the end.
    const std::string elsewhere = directory.path("elsewhere");
    struct Case {
        const char* name;
        std::function<void()> place;
    };
    // Each row puts something other than a regular file at the status path. A link counts by
    // itself, whether its target holds a valid status, garbage or nothing.
    const std::vector<Case> cases = {
        {"link to a status", [&] { std::filesystem::create_symlink(elsewhere + "/away", file); }},
        {"link to garbage", [&] { std::filesystem::create_symlink(elsewhere + "/garbage", file); }},
        {"dangling link", [&] { std::filesystem::create_symlink(elsewhere + "/missing", file); }},
        {"directory", [&] { std::filesystem::create_directory(file); }},
        {"named pipe", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
    };
    std::filesystem::create_directories(elsewhere);
    std::ofstream(elsewhere + "/away") << "away";
    std::ofstream(elsewhere + "/garbage") << "lunch";
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::filesystem::remove_all(directory.path("state"));
        std::filesystem::create_directories(stateDirectory);
        test.place();
        // symlink_status does not follow links, so a link replaced by a regular file would show up
        // as a change of type.
        const auto before = std::filesystem::symlink_status(file);
        World fresh;
        OwnerStatusController owner(fresh.store, fresh.queue, {}, stateDirectory, nullptr,
                                    &OwnerStatusController::writeStatus, fresh.clock);

        owner.setStatus(OwnerStatus::off);
        // The status takes effect although it could not be saved. Only the message in the store
        // tells the owner that it will not outlast this run.
        EXPECT_EQ(owner.status(), OwnerStatus::off);
        EXPECT_EQ(fresh.store->snapshot().ownerStatusPersistenceError,
                  "Off is active, but owner status was not saved: " + file +
                      " is not a regular file, so it was left as it is. Remove it, then reselect off.");
        EXPECT_EQ(std::filesystem::symlink_status(file).type(), before.type());
    }
    // Writing through a link would have put "off" into these files.
    EXPECT_EQ(contents(elsewhere + "/away"), "away");
    EXPECT_EQ(contents(elsewhere + "/garbage"), "lunch");
}

TEST_F(OwnerStatusControllerTest, AFolderThatCannotBeWrittenStillAnswers) {
    std::filesystem::create_directories(directory.path("state"));
    // A plain file takes the place of the state folder, so the folder can be neither created nor
    // written into.
    std::ofstream(stateDirectory) << "a file where the folder should be";
    world.block("s", "a1", "make deploy");
    auto owner = controller();

    owner->setStatus(OwnerStatus::off);

    const std::optional<std::string> message = world.store->snapshot().ownerStatusPersistenceError;
    // Stops the test when there is no message, because the lines below read the optional.
    ASSERT_TRUE(message);
    // Only the start and the end are compared, which leaves open what the message says in between
    // about the step that failed.
    EXPECT_TRUE(message->starts_with("Off is active, but owner status was not saved: ")) << *message;
    EXPECT_TRUE(message->ends_with(": Not a directory. Reselect off to retry.")) << *message;
    EXPECT_EQ(owner->status(), OwnerStatus::off);
    // The waiting request is answered all the same: a failed save must not leave the agent without
    // its instruction.
    EXPECT_EQ(world.harness->sent(), std::vector<Sent>{denied("a1", offApproval)});
}

TEST_F(OwnerStatusControllerTest, TheHandoffPromptIsOfferedOnlyWhileAway) {
    auto owner = controller();
    // Taken once, before any status is set, and used for all of them. The policy must therefore
    // look at the current status on each call and not keep the one it was made with.
    const CompletionHandoffPolicy policy = owner->completionHandoffPolicy();
    for (OwnerStatus status : allOwnerStatuses) {
        SCOPED_TRACE(toString(status));
        owner->setStatus(status);
        std::optional<std::string> elsewhere;
        // Asks from another thread, since the caller need not be the one that set the status. The
        // join makes it sound to read the result afterwards.
        std::thread([&] { elsewhere = policy.promptForSettlement(session("other")); }).join();
        const std::optional<std::string> expected =
            status == OwnerStatus::away ? std::optional(std::string(CompletionHandoff::prompt))
                                        : std::nullopt;
        EXPECT_EQ(elsewhere, expected);
        // The provider must agree with the policy, here for a different session.
        EXPECT_EQ(owner->handoffPromptProvider()(session("s")), expected);
    }
}

TEST_F(OwnerStatusControllerTest, TheHandoffStoreFollowsAndItsFailuresAreOnlyLogged) {
    auto follower = std::make_shared<RecordingFollower>();
    save("away");
    // Restoring tells the follower too, not just setting a status.
    controller({}, follower)->restore();
    // Moves the fake clock so that the two entries carry different dates, which shows that the
    // date comes from that clock at the time of each change.
    world.clock->advance(60s);
    controller({}, follower)->setStatus(OwnerStatus::off);
    EXPECT_EQ(follower->followed(), (std::vector<std::pair<OwnerStatus, Date>>{
                                        {OwnerStatus::away, start}, {OwnerStatus::off, start.advanced(60)}}));

    std::vector<sys::LogLine> lines;
    // The sink may be called from another thread, so the lines are kept under a lock.
    std::mutex linesMutex;
    sys::Log::setSink([&](const sys::LogLine& line) {
        std::lock_guard lock(linesMutex);
        lines.push_back(line);
    });
    // From now on the follower fails on each call. The controller has to log that and carry on.
    follower->before = [](OwnerStatus) { throw std::runtime_error("the disk is full"); };
    {
        // The inner scope destroys the controller before the sink is removed, so no line of its
        // own can come too late.
        auto owner = controller({}, follower);
        owner->restore();
        owner->setStatus(OwnerStatus::away);
        EXPECT_EQ(world.store->snapshot().ownerStatus, OwnerStatus::away);
    }
    // The sink holds references to local variables, so it has to go before they do. It is removed
    // ahead of the assertion below, which may leave the test early.
    sys::Log::setSink(nullptr);
    ASSERT_EQ(lines.size(), 2u);
    // The two calls give different messages, so the log tells a failed restore from a failed
    // change.
    EXPECT_EQ(lines[0].message, "Away handoff episode could not be restored: the disk is full");
    EXPECT_EQ(lines[1].message, "Away handoff episode could not follow owner status: the disk is full");
    EXPECT_EQ(lines[1].level, sys::LogLevel::error);
}

TEST_F(OwnerStatusControllerTest, QuickChangesApplyInTheOrderTheyCame) {
    Gate gate;
    auto follower = std::make_shared<RecordingFollower>();
    // Stops the first change inside the follower, partway through, so that the second one arrives
    // while it is unfinished.
    follower->before = [&](OwnerStatus status) {
        if (status == OwnerStatus::away) gate.enterAndWait();
    };
    auto owner = controller({}, follower);
    std::thread first([&] { owner->setStatus(OwnerStatus::away); });
    // The second thread starts only after this, which fixes the order of the two changes.
    ASSERT_TRUE(gate.waitUntilEntered());
    std::thread second([&] { owner->setStatus(OwnerStatus::available); });
    // The second change may or may not have reached the controller by now. The result has to be
    // the same either way, so the test does not wait for it.
    gate.release();
    first.join();
    second.join();

    EXPECT_EQ(owner->status(), OwnerStatus::available);
    // The kept status, the published one and the file must all agree on the later change. If the
    // held change finished last, any of them could still say away.
    EXPECT_EQ(world.store->snapshot().ownerStatus, OwnerStatus::available);
    EXPECT_EQ(saved(), "available");
    // Stops the test if an entry is missing, since the next line reads the second one.
    ASSERT_EQ(follower->followed().size(), 2u);
    EXPECT_EQ(follower->followed()[1].first, OwnerStatus::available);
}

// The owner comes back while Off's first denial is still on its way to the harness: Available is
// in force at once, and what the denials had not reached yet waits for the owner.
TEST_F(OwnerStatusControllerTest, ALaterStatusTakesEffectWithoutWaitingForTheAnswersOfTheEarlierOne) {
    Gate gate;
    // Holds only the denial of a1, the first of the three answers that Off sets out to give.
    world.harness->before = [&](const Sent& sent) {
        if (sent.id == "a1") gate.enterAndWait();
    };
    world.block("s", "a1", "make deploy");
    world.block("s", "a2", "make release");
    world.ask("s", "q1");
    auto owner = controller();
    std::thread off([&] { owner->setStatus(OwnerStatus::off); });
    ASSERT_TRUE(gate.waitUntilEntered());

    // Runs while the other thread is still held in the harness. If it waited for Off's answers the
    // test would hang here, as the gate opens only further down.
    owner->setStatus(OwnerStatus::available);
    // These values are copied while the denial is still held. Read after the release, they would
    // not show what was in force during the overlap.
    const bool held = world.harness->sent().empty();
    const OwnerStatus kept = owner->status();
    const OwnerStatus published = world.store->snapshot().ownerStatus;
    const std::string file = saved();
    const bool rules = world.rules->rulesAvailable();
    gate.release();
    // After the join Off has run to its end, so the checks below also cover what it did once it
    // was let go.
    off.join();

    EXPECT_TRUE(held) << "Available waited for the denial on its way";
    EXPECT_EQ(kept, OwnerStatus::available);
    EXPECT_EQ(published, OwnerStatus::available);
    EXPECT_EQ(file, "available");
    EXPECT_TRUE(rules);
    // The denial under way is delivered once; nothing after it is answered in the owner's name.
    EXPECT_EQ(world.harness->sent(), std::vector<Sent>{denied("a1", offApproval)});
    // a2 and q1 are left: before each further answer, Off has to notice that it is no longer the
    // current status.
    EXPECT_EQ(world.pendingCount(), 2u);
    // Checked again after Off has finished, to show that its late end does not bring the old
    // status back.
    EXPECT_EQ(owner->status(), OwnerStatus::available);
}

}  // namespace
}  // namespace glim::ownerstatus_test
