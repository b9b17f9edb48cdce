// A real `claude -p` run of the pinned Claude Code CLI, observed by the runtime as the application
// runs it: once its Bash call is approved and it answers, the session's card, hover card and pane
// show the model its transcript names, the call and the reply.
#include "GlimAdapters/tests/RealRuntime.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/ClaudeCodeHome.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"
#include "Tinyquarter/SessionCardView/SessionCardWidget.hpp"
#include "Tinyquarter/SessionHoverCard/SessionHoverCardView.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace glim::app {
namespace {

using namespace std::chrono_literals;

constexpr auto patience = glim::testing::realPatience;

// The scripted session has a single Bash call, and the test plays the owner who approves it. Card,
// hover card and pane are then all filled from one snapshot, so they can be compared with the same
// expected text.
class SessionCardRealClaude : public glim::testing::RealClaudeCodeTest {
protected:
    std::string marker = work + "/marker";

    // Widgets need a QApplication before they are constructed, so it is made first. The "touch "
    // at the head of the command is what the test later looks for in the card's activity.
    void SetUp() override {
        glim::testing::qtApplication();
        prepare({"Bash", {{"command", "touch " + marker}, {"description", "Create the marker file"}}});
    }
};

// Null while no session has appeared yet, which lets a polling predicate call this from the first
// snapshot on. The pointer owns nothing, so keep the snapshot alive while using it.
const Agent* agentIn(const Snapshot& snapshot) {
    return snapshot.agents.empty() ? nullptr : &*snapshot.agents.front();
}

TEST_F(SessionCardRealClaude, TheCardOfARunShowsItsModelItsCallAndItsReply) {
    if (unprepared()) return;
    adapters::testing::RealRuntime running(configuration());
    ASSERT_TRUE(running.claudeCode());

    sys::ProcessOptions options;
    options.arguments = {GLIM_CLAUDE_CLI_PATH, "-p", "Create the marker file."};
    options.environment = claudeEnvironment();
    options.workingDirectory = work;
    options.timeLimit = 120s;
    // Started but not waited for: the run pauses at its Bash call until the approval below is
    // given, so waiting here would only use up the time limit.
    sys::Process claude = sys::Process::start(options);
    const auto blocked =
        running.snapshotWhere([](const Snapshot& snapshot) { return !snapshot.approvals.empty(); }, patience);
    // A failed ASSERT returns from the test at once, so the process has to be killed before it.
    if (!blocked) claude.kill();
    ASSERT_TRUE(blocked) << "no approval reached the store";
    const std::vector<QueueItem> items = running.queue->refresh();
    ASSERT_EQ(items.size(), 1U);
    running.queue->decide(items.front(), ApprovalDecision{ApprovalDecision::Approve{}},
                          ResolutionRoute::owner);

    // Reply and model can arrive in either order, so both must be present in the same snapshot
    // before polling stops.
    const auto replied = running.snapshotWhere(
        [](const Snapshot& snapshot) {
            const Agent* agent = agentIn(snapshot);
            if (!agent) return false;
            // The model comes from the transcript, which the runtime may read after the hooks.
            const SessionCard card = SessionCard::build(*agent, snapshot, snapshot.generatedAt);
            return card.lastSaid == "Done." && card.model.has_value();
        },
        patience);
    // Waiting comes before the check on the snapshot, so a run that failed also reports its exit
    // status and standard error.
    const sys::ProcessResult result = claude.wait();
    EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
    ASSERT_TRUE(replied) << "the reply and the model never reached the session";

    // The predicate accepted only a snapshot with an agent, so the dereference holds, and the same
    // generatedAt rebuilds the card it accepted.
    const SessionCard card = SessionCard::build(*agentIn(*replied), *replied, replied->generatedAt);
    const auto model = std::find_if(card.rows.begin(), card.rows.end(),
                                    [](const auto& row) { return row.label == "model"; });
    // Only for the failure message, for example "model=claude-opus-5-6 · medium; ".
    std::string labels;
    for (const SessionCard::Row& row : card.rows) labels += row.label + "=" + row.value + "; ";
    ASSERT_NE(model, card.rows.end())
        << labels << " model " << (card.model && card.model->model ? *card.model->model : "none");
    // The model the pinned CLI asks the server for, which its transcript records, and the effort
    // its hooks name.
    EXPECT_EQ(model->value, "claude-opus-5-6 \u00b7 medium");
    const auto call =
        std::find_if(card.activity.begin(), card.activity.end(), [&](const SessionCard::Activity& entry) {
            return entry.kind == SessionCard::Activity::Kind::ran &&
                   entry.text.find("touch ") != std::string::npos;
        });
    std::string entries;
    for (const SessionCard::Activity& entry : card.activity) entries += entry.text + "; ";
    EXPECT_NE(call, card.activity.end()) << "the Bash call is among the card's activity: " << entries;

    SessionCardWidget hud(std::nullopt, SessionCardView::Style::hud);
    hud.update(card, std::nullopt);
    std::vector<std::string> values;
    for (TextLabel* label : hud.valueLabels()) values.push_back(label->text().toStdString());
    // The HUD must show the row's value as one whole label, while the hover card and pane need
    // only contain the model name.
    EXPECT_NE(std::find(values.begin(), values.end(), "claude-opus-5-6 \u00b7 medium"), values.end());

    SessionHoverCardView hover;
    hover.showCard(card, std::nullopt);
    EXPECT_NE(hover.findChild<TextLabel*>("hoverHarness")->text().toStdString().find("claude-opus-5-6"),
              std::string::npos);

    SessionPaneView pane;
    pane.update(card, std::nullopt, {}, {}, {}, {});
    // No event loop runs here, so objects handed to deleteLater stay children until this flush,
    // and findChild could return an outdated one.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(pane.spokenText(), "Done.");
    auto* facts = pane.findChild<TextLabel*>("session-facts-text");
    ASSERT_NE(facts, nullptr);
    EXPECT_NE(facts->text().toStdString().find("claude-opus-5-6"), std::string::npos);
}

}  // namespace
}  // namespace glim::app
