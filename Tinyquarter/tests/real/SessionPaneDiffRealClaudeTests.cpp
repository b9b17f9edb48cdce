// A real `claude -p` run of the pinned Claude Code CLI asking to write a file: the request's
// proposed contents reach the session pane's diff area, d switches it between compact and full,
// and a file past the transport's limit shows the limit note in place of a preview; asking to read
// a file outside the project, its row says the file is only read.
#include "GlimAdapters/tests/RealRuntime.hpp"
#include "GlimCore/Queue/QueueItemFiles.hpp"
#include "GlimHookTransport/FileChanges/HookFileChanges.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/ClaudeCodeHome.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/ApprovalDiffView/ApprovalDiffView.hpp"
#include "Tinyquarter/ApprovalDiffView/DiffSourceView.hpp"
#include "Tinyquarter/ApprovalFileViews/ApprovalFileRowView.hpp"
#include "Tinyquarter/Keys/KeyForEvent.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace glim::app {
namespace {

using namespace std::chrono_literals;

constexpr auto patience = glim::testing::realPatience;

std::string numberedLines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

class SessionPaneDiffRealClaude : public glim::testing::RealClaudeCodeTest {
protected:
    std::string target = work + "/notes.txt";

    void SetUp() override { glim::testing::qtApplication(); }

    void writing(int lines) {
        prepare({"Write", {{"file_path", target}, {"content", numberedLines(lines)}}});
    }

    // Runs claude until its Write waits, hands the waiting item to `inspect`, then approves it.
    void whileWaiting(const std::function<void(const QueueItem&)>& inspect) {
        adapters::testing::RealRuntime running(configuration());
        ASSERT_TRUE(running.claudeCode());
        sys::ProcessOptions options;
        options.arguments = {GLIM_CLAUDE_CLI_PATH, "-p", "Write the notes file."};
        options.environment = claudeEnvironment();
        options.workingDirectory = work;
        options.timeLimit = 120s;
        sys::Process claude = sys::Process::start(options);
        const auto blocked = running.snapshotWhere(
            [](const Snapshot& snapshot) { return !snapshot.approvals.empty(); }, patience);
        if (!blocked) claude.kill();
        ASSERT_TRUE(blocked) << "no approval reached the store";
        const std::vector<QueueItem> items = running.queue->refresh();
        ASSERT_EQ(items.size(), 1U);
        inspect(items.front());
        running.queue->decide(items.front(), ApprovalDecision{ApprovalDecision::Approve{}},
                              ResolutionRoute::owner);
        const sys::ProcessResult result = claude.wait();
        EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
        EXPECT_TRUE(std::filesystem::exists(target)) << "the approved write ran";
    }
};

void press(SessionPaneView& pane, const std::string& letter) {
    pane.handleKey(keyForEvent({.characters = letter}));
}

TEST_F(SessionPaneDiffRealClaude, AFortyLineWriteShowsItsContentsAndDSwitchesTheirHeight) {
    writing(40);
    if (unprepared()) return;
    whileWaiting([&](const QueueItem& item) {
        SessionPaneView pane;
        pane.resize(380, 700);
        pane.update(std::nullopt, item, {}, {}, {}, {});
        std::vector<QWidget*> views = pane.diffArea().views(item, pane.card());
        // A write has no counts, so its note says why.
        ASSERT_EQ(views.size(), 3u);
        EXPECT_EQ(views[2]->objectName(), "paneDiffNote");
        EXPECT_TRUE(
            static_cast<TextLabel*>(views[2])->text().contains("previous contents were not supplied"));
        EXPECT_EQ(qobject_cast<ApprovalFileRowView*>(views[0])->nameLabel().text(), "notes.txt");
        ApprovalDiffView* box = pane.diffArea().view();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->change().preview);
        EXPECT_EQ(box->source().lines().size(), 40u) << *box->change().preview;
        EXPECT_EQ(box->source().lines().back().text, "line 40");
        EXPECT_EQ(box->height(), 200);
        const std::string compact = box->footer().text().toStdString();
        EXPECT_TRUE(compact.ends_with(" · d full diff")) << compact;

        press(pane, "d");
        EXPECT_TRUE(pane.diffArea().isExpanded());
        views = pane.diffArea().views(item, pane.card());
        EXPECT_EQ(pane.diffArea().view(), box) << "the same change keeps its box";
        EXPECT_TRUE(box->footer().text().endsWith(" · d compact diff"));
        // One file: f has no other file to move to.
        press(pane, "f");
        EXPECT_EQ(pane.diffArea().activeFileIndex(), 0);
        EXPECT_TRUE(pane.diffArea().isExpanded());
        press(pane, "d");
        EXPECT_FALSE(pane.diffArea().isExpanded());
    });
}

TEST_F(SessionPaneDiffRealClaude, AThreeThousandLineWriteShowsTheTransportsLimitNote) {
    writing(3000);
    if (unprepared()) return;
    whileWaiting([&](const QueueItem& item) {
        SessionPaneView pane;
        pane.update(std::nullopt, item, {}, {}, {}, {});
        const std::vector<QWidget*> views = pane.diffArea().views(item, pane.card());
        EXPECT_EQ(pane.diffArea().view(), nullptr) << "no preview past the limit";
        ASSERT_EQ(views.size(), 2u);
        EXPECT_EQ(views[1]->objectName(), "paneDiffNote");
        EXPECT_EQ(static_cast<TextLabel*>(views[1])->text().toStdString(), hooks::HookFileChanges::limitNote);
        press(pane, "d");
        EXPECT_FALSE(pane.diffArea().isExpanded()) << "d needs a preview";
    });
}

// A read outside the project asks first; its file row names the file from the home and says it is
// only read, since a read proposes no change that could be missing.
TEST_F(SessionPaneDiffRealClaude, AReadOutsideTheProjectSaysTheFileIsOnlyRead) {
    target = home.path("elsewhere/notes.txt");
    std::filesystem::create_directories(home.path("elsewhere"));
    std::ofstream(target) << numberedLines(3);
    prepare({"Read", {{"file_path", target}}});
    if (unprepared()) return;
    whileWaiting([&](const QueueItem& item) {
        EXPECT_TRUE(item.files.onlyReads);
        SessionPaneView pane;
        pane.update(std::nullopt, item, {}, {}, {}, {});
        const std::vector<QWidget*> views = pane.diffArea().views(item, pane.card());
        EXPECT_EQ(pane.diffArea().view(), nullptr) << "a read has nothing to preview";
        ASSERT_EQ(views.size(), 2u);
        EXPECT_EQ(qobject_cast<ApprovalFileRowView*>(views[0])->nameLabel().text(), "~/elsewhere/notes.txt");
        EXPECT_EQ(views[1]->objectName(), "paneDiffNote");
        EXPECT_EQ(static_cast<TextLabel*>(views[1])->text().toStdString(), onlyReadNote);
    });
}

}  // namespace
}  // namespace glim::app
