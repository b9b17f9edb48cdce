/*
 * Tests `AnsweredHistory` by itself, with a fake persistence that hands out a chosen document,
 * stores every save and leaves its completion for the test to call. This lets a test deliver save
 * reports late, out of order or twice. The history changes in memory first, hands a document to
 * the persistence, and publishes its state and the current error through `snapshot`.
 */
#include "GlimCore/History/AnsweredHistory.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "GlimCore/History/LocalOutcomePersistence.hpp"
#include "GlimCore/tests/HistoryFixtures.hpp"

namespace glim {
namespace {

using testing::approvalRequest;
using testing::completedRecord;
using testing::historyID;

const Date t0{700'000'000};

// Keeps what it is handed; its completions run only when the test says.
class FakePersistence final : public OutcomePersistence {
public:
    std::optional<OutcomeDocument> file = OutcomeDocument{};  // none: unreadable
    std::vector<std::pair<OutcomeDocument, SaveCompletion>> saves;
    std::optional<std::string> flushResult;

    OutcomeDocument load() override {
        if (!file) throw std::runtime_error("unreadable");
        return *file;
    }
    void save(OutcomeDocument document, SaveCompletion completion) override {
        // The completion is kept with its document, so a test can report on any save by its index.
        saves.emplace_back(std::move(document), std::move(completion));
    }
    std::optional<std::string> flush() override { return flushResult; }
};

struct Fixture {
    // Declared before `history`, whose initialiser copies this pointer and whose callback counts
    // into `changes`.
    std::shared_ptr<FakePersistence> persistence = std::make_shared<FakePersistence>();
    int changes = 0;
    AnsweredHistory history{persistence, [this] { ++changes; }};

    bool record(const std::string& name) {
        return history.recordPending(approvalRequest(name, t0), nullptr, nullptr, std::nullopt, t0,
                                     Delivery::live);
    }
};

TEST(AnsweredHistory, AnUnreadableFileStopsSavingUntilAClear) {
    Fixture f;
    f.persistence->file.reset();
    // Returns true even though loading threw; the failure is published as the persistence error.
    EXPECT_TRUE(f.history.restore(t0));
    EXPECT_EQ(f.history.snapshot()->persistenceError, AnsweredHistory::readFailure);
    EXPECT_TRUE(f.record("a"));
    EXPECT_EQ(f.history.snapshot()->pending.size(), 1u);
    // The record exists in memory only. Saving stays off after the failed read, so the file that
    // could not be read is not overwritten.
    EXPECT_TRUE(f.persistence->saves.empty());
    // Restoring happens once, whatever the first outcome.
    f.persistence->file = OutcomeDocument{};
    EXPECT_FALSE(f.history.restore(t0));

    // Clearing turns saving on again and removes the read error. The waiting request survives the
    // clear and is part of the saved document.
    EXPECT_TRUE(f.history.clear(t0.advanced(1)));
    ASSERT_EQ(f.persistence->saves.size(), 1u);
    EXPECT_EQ(f.persistence->saves[0].first.pending.size(), 1u);
    EXPECT_EQ(f.persistence->saves[0].first.clearedAt, t0.advanced(1));
    EXPECT_EQ(f.history.snapshot()->persistenceError, std::nullopt);

    f.persistence->flushResult = std::string(LocalOutcomePersistence::saveFailure);
    // The result of `clear` follows the flush: a failure there makes it return false and becomes
    // the published error.
    EXPECT_FALSE(f.history.clear(t0.advanced(2)));
    EXPECT_EQ(f.history.snapshot()->persistenceError, LocalOutcomePersistence::saveFailure);
}

TEST(AnsweredHistory, OnlyTheNewestSavesReportIsShown) {
    Fixture f;
    ASSERT_TRUE(f.record("a"));
    ASSERT_TRUE(f.history.complete(
        historyID("a"),
        {.at = t0.advanced(1), .outcome = RequestOutcome::approved, .route = ResolutionRoute::owner}));
    // The request is already completed, so recording it again is refused and adds no third save.
    EXPECT_FALSE(f.record("a"));
    ASSERT_EQ(f.persistence->saves.size(), 2u);

    // The first save has been superseded by the second, so its late failure neither shows nor
    // triggers the callback.
    f.persistence->saves[0].second("failed");
    EXPECT_EQ(f.history.snapshot()->persistenceError, std::nullopt);
    EXPECT_EQ(f.changes, 0);
    f.persistence->saves[1].second("failed");
    EXPECT_EQ(f.history.snapshot()->persistenceError, "failed");
    EXPECT_EQ(f.changes, 1);
    // Repeating the same report changes nothing, so the callback count stays at 1.
    f.persistence->saves[1].second("failed");
    EXPECT_EQ(f.changes, 1);

    // The fake's flush returns no error, and that result replaces the failure shown before.
    f.history.flush();
    EXPECT_EQ(f.history.snapshot()->persistenceError, std::nullopt);
}

TEST(AnsweredHistory, RestoreMergesTheFileAndWritesBackWhatChanged) {
    Fixture f;
    ASSERT_TRUE(f.record("live"));
    // Drops the save made by recording `live`, so index 0 below is the one made by `restore`.
    f.persistence->saves.clear();
    f.persistence->file =
        OutcomeDocument::make({completedRecord(historyID("old"), t0)}, {}, std::nullopt, {});
    EXPECT_TRUE(f.history.restore(t0.advanced(10)));
    const auto snapshot = f.history.snapshot();
    EXPECT_EQ(snapshot->records.size(), 1u);
    EXPECT_EQ(snapshot->pending.size(), 1u);
    // The file held only `old`, so the merged document differs from it and is written back once,
    // with the waiting request included.
    ASSERT_EQ(f.persistence->saves.size(), 1u);
    EXPECT_EQ(f.persistence->saves[0].first.pending.size(), 1u);
    // The published value is shared until the history changes.
    EXPECT_EQ(f.history.snapshot(), snapshot);
    EXPECT_TRUE(f.record("next"));
    EXPECT_NE(f.history.snapshot(), snapshot);

    // Without a persistence or a callback, a restore has nothing to do and a clear still succeeds.
    AnsweredHistory memoryOnly(nullptr, nullptr);
    EXPECT_FALSE(memoryOnly.restore(t0));
    EXPECT_TRUE(memoryOnly.clear(t0));
}

}  // namespace
}  // namespace glim
