/*
 * Checks how a snapshot of the approval queue becomes a plan of notifications. The fixture feeds a
 * snapshot, a table of harnesses, a risk assessment and a dwell time to Plan::make, and the tests
 * compare the entries that come back without posting anything. Snapshots come from the fixture's
 * store or are altered by hand where a test needs a special state. The last test covers a separate
 * filter that takes out of a snapshot what the island already shows.
 */
#include "GlimCore/tests/QueueTestFixture.hpp"
#include "Tinyquarter/Notifications/ApprovalNotificationPlan.hpp"
#include "Tinyquarter/Notifications/NotificationDigest.hpp"
#include "Tinyquarter/Notifications/VisibleSnapshot.hpp"

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using Plan = ApprovalNotificationPlan;

// The expected digests are written out, so a change of algorithm or of letter case shows here. The
// tests below call notificationDigest for their own expectations and would not notice one.
TEST(NotificationDigest, IsFnv1aInLowercaseHexWithoutLeadingZeros) {
    const struct {
        std::string text;
        std::string digest;
    } cases[] = {
        {"", "cbf29ce484222325"},
        {"abc", "e71fa2190541574b"},
        {"a", "af63dc4c8601ec8c"},
    };
    for (const auto& test : cases) EXPECT_EQ(notificationDigest(test.text), test.digest) << test.text;
}

class NotificationPlanTest : public testing::QueueTest {
public:
    // One known harness that can resolve approvals, with full capabilities, is the starting point;
    // tests that need a weaker one change a copy of the table.
    NotificationPlanTest() { harnesses[HarnessID{"codex"}] = {"Codex", true, testing::fullCapabilities()}; }

    // The dwell is added to the time of the request: an approval from 1000 with the default 30 is
    // due at 1030.
    Plan plan(const Snapshot& snapshot, double dwell = 30) const {
        return Plan::make(snapshot, harnesses, assess, dwell);
    }
    Plan plan(double dwell = 30) const { return plan(store->snapshot(), dwell); }

    std::vector<std::string> titles(const Plan& plan) const {
        std::vector<std::string> found;
        for (const auto& entry : plan.entries) found.push_back(entry.title);
        return found;
    }

    NotificationHarnesses harnesses;
    RiskClassifier classifier;
    // Agent and harness may be null when the snapshot or the table does not know them; the
    // classifier then gets no capabilities and no folders instead of a guess. The function reads
    // the fixture's classifier through this, so it must not outlive the fixture.
    NotificationAssessment assess = [this](const ApprovalRequest& request, const Agent* agent,
                                           const NotificationHarness* harness) {
        return classifier.assess(request, harness ? harness->capabilities : std::nullopt,
                                 agent ? std::optional(agent->info.workingDirectory) : std::nullopt,
                                 agent ? agent->info.repositoryRoot : std::nullopt);
    };
};

TEST_F(NotificationPlanTest, OneEntryPerApprovalUpToTwoThenOneSummary) {
    block(approval("a1", "ls", 1000));
    block(approval("a2", "make", 1001));
    const Plan two = plan();
    ASSERT_EQ(two.entries.size(), 2u);
    EXPECT_EQ(two.entries[0], (Plan::Entry{
                                  .identifier = "glim.notification.approval." + notificationDigest("a1"),
                                  .title = "Codex \u00b7 repo",
                                  .body = "ls",
                                  .threadIdentifier = dir.path("repo"),
                                  .category = Plan::Category::actionable,
                                  .approvalID = ApprovalID{"a1"},
                                  .deliverAt = Date{1030},
                              }));
    EXPECT_EQ(two.entries[1].approvalID, ApprovalID{"a2"});

    block(approval("a3", "pwd", 1002));
    // The question is older than the approvals but must change nothing: the summary still counts
    // three, not four.
    ask(input("q1", {testing::question("which", {"x"})}, 999));
    const Plan three = plan();
    ASSERT_EQ(three.entries.size(), 1u);
    // The identifier hashes the ids joined by the unit separator. The literals are split because a
    // hex escape takes in all hex digits that follow, so the a and the 2 of the next id would
    // become part of it. Delivery follows the oldest approval, 1000 + 30 = 1030; the question
    // would have given 1029 and the newest approval 1032.
    EXPECT_EQ(three.entries[0],
              (Plan::Entry{
                  .identifier = "glim.notification.summary." + notificationDigest(std::string("a1\x1f"
                                                                                              "a2\x1f"
                                                                                              "a3")),
                  .title = "3 approvals need you",
                  .body = "repo \u00b7 open the queue to review them.",
                  .threadIdentifier = dir.path("repo"),
                  .category = Plan::Category::summary,
                  .approvalID = std::nullopt,
                  .deliverAt = Date{1030},
              }));
}

TEST_F(NotificationPlanTest, QuestionsAloneGiveNothing) {
    ask(input("q1", {testing::question("which", {"x"})}));
    EXPECT_TRUE(plan().entries.empty());
}

TEST_F(NotificationPlanTest, SummaryIdentifierFollowsTheSetNotTheOrder) {
    // A second session puts a2 between two approvals of the first, so the set is spread over
    // sessions as well as over time.
    const SessionID other{{"codex"}, "s2"};
    startSession(other);
    auto elsewhere = [&](std::string id, double at) {
        ApprovalRequest request = approval(std::move(id), "ls", at);
        request.session = other;
        return request;
    };
    block(approval("a1", "ls", 1000));
    block(elsewhere("a2", 1001));
    block(approval("a3", "ls", 1002));
    const Plan first = plan();

    Snapshot reordered = store->snapshot();
    // Only this copy is turned round; the store keeps its order. The same three ids must give the
    // same identifier, or a mere change of order would look like a different summary.
    std::reverse(reordered.approvals.begin(), reordered.approvals.end());
    EXPECT_EQ(plan(reordered).entries[0].identifier, first.entries[0].identifier);

    block(elsewhere("a4", 1003));
    const Plan four = plan();
    // A fourth id makes another set, so the identifier has to change along with the count in the
    // title.
    EXPECT_NE(four.entries[0].identifier, first.entries[0].identifier);
    EXPECT_EQ(four.entries[0].title, "4 approvals need you");
}

TEST_F(NotificationPlanTest, SummaryBodyCountsRepositoriesAndThreadsAcrossThem) {
    Snapshot snapshot = store->snapshot();
    // Builds an approval whose session the snapshot does not know, so that its folder can come
    // only from whereToGo. Any location set by the helper is cleared first, which leaves the third
    // request with none at all.
    auto unknown = [&](std::string id, std::string harness, std::optional<std::string> folder) {
        ApprovalRequest request = approval(std::move(id), "ls");
        request.session = SessionID{{std::move(harness)}, "gone"};
        request.whereToGo.reset();
        if (folder) request.whereToGo = SessionLocation{.workingDirectory = location(*folder)};
        return request;
    };
    snapshot.approvals = {unknown("a1", "codex", "repo"), unknown("a2", "codex", "other"),
                          unknown("a3", "pi", std::nullopt)};
    const Plan::Entry summary = plan(snapshot).entries.at(0);
    // The first two requests share a session but not a folder, and the third has no folder, yet
    // the total is three: folders are counted, not sessions, and an unknown place counts as one of
    // its own. With more than one repository the thread is a common one instead of a path.
    EXPECT_EQ(summary.body, "Across 3 repositories \u00b7 open the queue to review them.");
    EXPECT_EQ(summary.threadIdentifier, "glimagents.all-repositories");
}

TEST_F(NotificationPlanTest, CategoryNameAndThreadOfOneApproval) {
    // Each row departs in one respect from the first, which is actionable. A missing table entry,
    // a harness that cannot resolve, a destructive command and an unanswerable request each
    // suffice to make it view only; an unknown session does not.
    const struct {
        const char* name;
        std::function<void(ApprovalRequest&, NotificationHarnesses&)> arrange;
        std::string title;
        std::string thread;  // empty: the repository
        Plan::Category category;
    } cases[] = {
        {"answerable and safe", [](ApprovalRequest&, NotificationHarnesses&) {}, "Codex \u00b7 repo", "",
         Plan::Category::actionable},
        {"no table entry", [](ApprovalRequest&, NotificationHarnesses& table) { table.clear(); },
         "codex \u00b7 repo", "", Plan::Category::viewOnly},
        {"harness cannot resolve",
         [](ApprovalRequest&, NotificationHarnesses& table) {
             // The table holds a single harness, so its first entry is the one the request belongs
             // to.
             table.begin()->second.resolvesApprovals = false;
         },
         "Codex \u00b7 repo", "", Plan::Category::viewOnly},
        {"destructive",
         [](ApprovalRequest& request, NotificationHarnesses&) {
             request.operation = "rm -rf /";
             request.shellCommand = "rm -rf /";
         },
         "Codex \u00b7 repo", "", Plan::Category::viewOnly},
        {"not answerable",
         [](ApprovalRequest& request, NotificationHarnesses&) { request.answerable = false; },
         "Codex \u00b7 repo", "", Plan::Category::viewOnly},
        {"unknown session without a location",
         [](ApprovalRequest& request, NotificationHarnesses&) {
             // With neither a known session nor a location there is no folder to name. The title
             // says unknown repo and the thread falls back to harness and session, codex:gone.
             request.session = SessionID{{"codex"}, "gone"};
             request.whereToGo.reset();
         },
         "Codex \u00b7 unknown repo", "codex:gone", Plan::Category::actionable},
        {"unknown session with a location",
         [this](ApprovalRequest& request, NotificationHarnesses&) {
             // The location stands in for the missing session: the title takes the last part of
             // the path, src, and the thread takes the whole path.
             request.session = SessionID{{"codex"}, "gone"};
             request.whereToGo = SessionLocation{.workingDirectory = location("repo/src")};
         },
         "Codex \u00b7 src", "", Plan::Category::actionable},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Request and table are made afresh for each row, because arrange changes them in place
        // and would otherwise affect the rows after it.
        ApprovalRequest request = approval("a1", "ls");
        NotificationHarnesses table = harnesses;
        test.arrange(request, table);
        Snapshot snapshot = store->snapshot();
        snapshot.approvals = {request};
        const Plan result = Plan::make(snapshot, table, assess, 0);
        ASSERT_EQ(result.entries.size(), 1u);
        EXPECT_EQ(result.entries[0].title, test.title);
        // An empty thread in the table means the folder's path. Only the row with a location of
        // its own, whose title ends in src, expects the subfolder.
        const std::string where = test.title.ends_with("src") ? dir.path("repo/src") : dir.path("repo");
        EXPECT_EQ(result.entries[0].threadIdentifier, test.thread.empty() ? where : test.thread);
        EXPECT_EQ(result.entries[0].category, test.category);
    }
}

TEST_F(NotificationPlanTest, SecretsFileHidesTheOperationWhateverTheCategory) {
    for (const bool answerable : {true, false}) {
        ApprovalRequest request = approval("a1", "write .env");
        // Without a shell command this is a plain file write, so the secret has to be recognised
        // by the path and not by a command line.
        request.shellCommand.reset();
        request.toolName = "Write";
        request.filePaths = {"repo/.env"};
        request.filePathsVerified = true;
        request.answerable = answerable;
        Snapshot snapshot = store->snapshot();
        snapshot.approvals = {request};
        // The operation text names the file, so the body must be the fixed text instead.
        // Answerable and unanswerable requests both have to hide it.
        EXPECT_EQ(plan(snapshot).entries.at(0).body, Plan::secretsBody) << answerable;
    }
}

TEST_F(NotificationPlanTest, NegativeDwellCountsAsZero) {
    block(approval("a1", "ls", 1000));
    // Taken as it stands, a dwell of -5 would give 995, before the request was made; it gives 1000
    // instead.
    EXPECT_EQ(plan(-5).entries.at(0).deliverAt, Date{1000});
}

TEST_F(NotificationPlanTest, CategoriesReadBackOnlyFromTheirIdentifiers) {
    for (const auto category :
         {Plan::Category::actionable, Plan::Category::viewOnly, Plan::Category::summary}) {
        EXPECT_EQ(notificationCategory(categoryIdentifier(category)), category);
    }
    // A similar prefix is not enough: an identifier that belongs to none of the three categories
    // gives no category rather than a default one.
    EXPECT_EQ(notificationCategory("glim.approval.other"), std::nullopt);
}

TEST_F(NotificationPlanTest, VisibleSnapshotLeavesOutWhatTheIslandShows) {
    block(approval("A", "ls", 1000));
    block(approval("B", "ls", 1002));
    ask(input("Q", {testing::question("which", {"x"})}, 999));
    const Snapshot snapshot = store->snapshot();
    const PendingRequestID a{ApprovalID{"A"}}, b{ApprovalID{"B"}}, q{InputRequestID{"Q"}};
    // Each row gives the covered requests, oldest first, then the approvals already reviewed.
    // Keeping the first saves only the very first covered request, and only if it is an approval
    // not yet reviewed: {a, b} leaves A, but {q, a, b} leaves nothing, as the question holds the
    // first place.
    const struct {
        const char* name;
        bool keepFirst;
        LiveApprovalAlerts alerts;
        std::vector<std::string> visible;
    } cases[] = {
        {"A and B covered, keep first", true, {{a, b}, {}}, {"A"}},
        {"A and B covered, keep none", false, {{a, b}, {}}, {}},
        {"a question is the oldest covered", true, {{q, a, b}, {}}, {}},
        {"the first covered was reviewed", true, {{a, b}, {ApprovalID{"A"}}}, {}},
        {"reviewed only", false, {{}, {ApprovalID{"B"}}}, {"A"}},
        {"B covered", false, {{b}, {}}, {"A"}},
    };
    for (const auto& test : cases) {
        // Approvals that are neither covered nor reviewed stay, as A does when only B is covered.
        // The question is gone in each row, even where it was not covered, and the agents are
        // untouched.
        const Snapshot visible = visibleSnapshot(snapshot, test.keepFirst, test.alerts);
        std::vector<std::string> ids;
        for (const auto& approval : visible.approvals) ids.push_back(approval.id.rawValue);
        EXPECT_EQ(ids, test.visible) << test.name;
        EXPECT_TRUE(visible.inputRequests.empty()) << test.name;
        EXPECT_EQ(visible.agents, snapshot.agents) << test.name;
    }
    // With nothing covered and nothing reviewed the snapshot comes back whole, question included.
    EXPECT_EQ(visibleSnapshot(snapshot, true, {}), snapshot);
}

}  // namespace
}  // namespace glim::app
