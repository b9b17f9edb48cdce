#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GlimAdapterClaudeCode/Recovery/QuotaRecoveryState.hpp"
#include "GlimAdapters/Recovery/RecoveryService.hpp"
#include "GlimCore/Recovery/RecoveryDocument.hpp"
#include "GlimSystem/Files/FileLock.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::adapters {
namespace {

using claude::QuotaRecovery;
using claude::QuotaRecoveryJob;
using claude::QuotaRecoveryState;

const char* const fixedLines =
    "Additional recovery: pi (updated Glim extension; reload existing sessions).\n"
    "Codex: unavailable; the owning client does not expose a verified read of queued input.\n"
    "ZCode: unavailable; no verified input connection to the existing app session.\n"
    "Antigravity: unavailable; no verified connection for automatic continuation.";

// A service over a recovery folder in which the test writes both halves' job files.
class RecoveryServiceTest : public ::testing::Test {
protected:
    RecoveryServiceTest() { std::filesystem::create_directories(directory); }

    RecoveryService service() const {
        return RecoveryService(RecoveryService::Parts{
            .original = QuotaRecovery(QuotaRecovery::Parts{
                directory, claude::RecoveryObserver(dir.path() + "/claude"), dir.path() + "/usage.json",
                std::make_shared<claude::RecoveryTrace>(std::nullopt, dir.path() + "/diagnostics"),
                [](const claude::RecoverySession&, std::string_view, std::string_view) {
                    ADD_FAILURE() << "nothing is delivered here";
                },
                clock}),
            .directory = directory,
            .clock = clock});
    }

    void saveQuotaJobs(const std::vector<std::string>& sessions) const {
        QuotaRecoveryState state;
        state.enabled = true;
        for (const std::string& session : sessions)
            state.jobs[session] = QuotaRecoveryJob{.sessionID = session,
                                                   .failureMarker = "m-" + session,
                                                   .baseline = "b-" + session,
                                                   .kind = "quota",
                                                   .createdAt = Date{900},
                                                   .seriesStartedAt = Date{900},
                                                   .phase = std::string(claude::RecoveryPhase::waiting),
                                                   .detail = "quota job"};
        QuotaRecovery original = service().original();
        original.saveState(state);
    }

    // Replaces the worker's job file: provider and native session of each job.
    void saveWorkerJobs(const std::vector<std::pair<std::string, std::string>>& jobs) const {
        RecoveryState state;
        for (const auto& [provider, session] : jobs) {
            RecoveryJob job{.provider = provider, .seriesStart = Date{900}, .due = Date{1100}, .detail = "worker job"};
            job.observation.sessionID = session;
            job.setPhase(RecoveryJobSnapshot::Phase::waiting);
            state.jobs[RecoveryState::key(provider, session)] = job;
        }
        RecoveryDocument::write(directory, state);
    }

    testing::TemporaryDirectory dir;
    const std::string directory = dir.path() + "/state/recovery";
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{1000});
};

TEST_F(RecoveryServiceTest, JobsOfBothHalvesMergeByTheSessionTheWorkersWinning) {
    saveQuotaJobs({"one", "two"});
    saveWorkerJobs({{"claude-code", "two"}, {"pi", "three"}});
    const RecoverySnapshot snapshot = service().snapshot();

    EXPECT_EQ(snapshot.enabled, true);
    EXPECT_EQ(snapshot.supportedHarnesses, (std::set<HarnessID>{HarnessID{"claude-code"}, HarnessID{"pi"}}));
    EXPECT_FALSE(snapshot.readError.has_value());
    ASSERT_EQ(snapshot.jobs.size(), 3u);
    EXPECT_EQ(snapshot.jobs.at(SessionID{HarnessID{"claude-code"}, "one"}).detail, "quota job");
    EXPECT_EQ(snapshot.jobs.at(SessionID{HarnessID{"claude-code"}, "two"}).detail, "worker job");
}

TEST_F(RecoveryServiceTest, AnUnreadableWorkerFileHidesEveryJobAndFailsTheStatusText) {
    saveQuotaJobs({"one"});
    std::ofstream(directory + "/" + std::string(RecoveryDocument::fileName)) << "{ not json";
    const RecoveryService recovery = service();
    const RecoverySnapshot snapshot = recovery.snapshot();

    EXPECT_FALSE(snapshot.enabled.has_value());
    EXPECT_TRUE(snapshot.jobs.empty());
    EXPECT_EQ(snapshot.readError, std::string(RecoveryService::readErrorText));
    EXPECT_EQ(snapshot.supportedHarnesses.size(), 2u);
    EXPECT_THROW(recovery.statusText(), std::exception);
}

TEST_F(RecoveryServiceTest, TheStatusTextKeepsTheFixedLinesBetweenTheTwoHalves) {
    const RecoveryService recovery = service();
    const std::string quota = recovery.original().statusText();
    EXPECT_EQ(recovery.statusText(), quota.empty() ? std::string(fixedLines) : quota + "\n" + fixedLines);

    saveWorkerJobs({{"pi", "three"}});
    const std::string text = recovery.statusText();
    const auto fixed = text.find(fixedLines);
    ASSERT_NE(fixed, std::string::npos);
    EXPECT_NE(text.find("pi three", fixed), std::string::npos) << text;
}

TEST_F(RecoveryServiceTest, CancelStopsAtTheWorkerWhenItsLockIsHeld) {
    saveQuotaJobs({"one"});
    saveWorkerJobs({{"pi", "one"}});
    RecoveryService recovery = service();
    {
        const auto held = sys::FileLock::tryOnce(directory + "/" + std::string(RecoveryDocument::lockName));
        EXPECT_THROW(recovery.cancel({"one"}), sys::FileLockBusyError);
        EXPECT_EQ(recovery.original().readState().jobs.at("one").phase, claude::RecoveryPhase::waiting);
    }
    recovery.cancel({"one"});
    EXPECT_EQ(recovery.original().readState().jobs.at("one").phase, claude::RecoveryPhase::cancelled);
    EXPECT_EQ(recovery.snapshot().jobs.at(SessionID{HarnessID{"pi"}, "one"}).phase,
              RecoveryJobSnapshot::Phase::cancelled);
}

}  // namespace
}  // namespace glim::adapters
