// The whole program in this process with the pinned Claude Code CLI run headless, offline
// against the local model server: its lead hands a command to a subagent through the Agent tool,
// and the HUD names the subagent's waiting request by the subagent's task, then the harness and
// the folder; y there lets the command run.
#include "Tinyquarter/Hud/HudQueueSurface.hpp"
#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/desktop/ComposedRealClaude.hpp"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace glim::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::within;

constexpr auto patience = glim::testing::realPatience;

// A lead that hands a command to a subagent through the Agent tool, `claude -p` in the work folder.
class HudSubagentRealClaude : public testing::ComposedRealClaude {
protected:
    static constexpr const char* task = "Mark the tree";

    void prepareModel() override {
        const std::string marker = work + "/tree-marked";
        prepare([marker](const glim::testing::Conversation& conversation) {
            const bool answered = conversation.hasToolResult();
            if (conversation.beginsWith("Say the tree is marked")) {
                if (!answered)
                    return glim::testing::Reply{
                        "Marking it.", {{"Bash", {{"command", "touch " + marker}, {"description", task}}}}};
                return glim::testing::Reply{"The tree is marked."};
            }
            if (!answered)
                return glim::testing::Reply{
                    "I'll hand this to a helper.",
                    {{"Agent",
                      {{"description", task},
                       {"prompt", "Say the tree is marked after touching the marker."},
                       {"subagent_type", "general-purpose"}}}}};
            return glim::testing::Reply{"Done."};
        });
    }
    bool usesTerminal() const override { return false; }
};

TEST_F(HudSubagentRealClaude, TheHudNamesASubagentsRequestByItsTaskThenItsHarness) {
    if (!sessionReady() || unprepared()) return;
    ASSERT_NO_FATAL_FAILURE(launchProgram());
    AppDelegate& shell = *program->delegate;
    sys::Process claude = startInWork(
        {GLIM_CLAUDE_CLI_PATH, "-p", "--permission-mode", "default", "Mark the tree with a helper."},
        environment, 180s);
    // The subagent's name comes from the lead's call, which the subagent's own hooks may overtake.
    const auto subagentWaits = [&] {
        const std::optional<Snapshot>& snapshot = shell.latestSnapshot();
        if (!snapshot || snapshot->approvals.empty()) return false;
        for (const auto& agent : snapshot->agents)
            if (agent->id == snapshot->approvals.front().session && agent->info.parentSessionID &&
                agent->info.title == task)
                return true;
        return false;
    };
    if (!within(patience, subagentWaits)) {
        claude.kill();
        FAIL() << "the subagent's request never reached the program named by its task";
    }

    ASSERT_TRUE(shell.hud());
    shell.hud()->toggle();
    QueueSurfaceController& surface = dynamic_cast<HudQueueSurface&>(shell.hud()->queue()).controller();
    TextLabel* identity = nullptr;
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] {
        identity = surface.isOpen()
                       ? surface.view()->findChild<TextLabel*>(QStringLiteral("queue-request-identity"))
                       : nullptr;
        return identity && identity->isVisible();
    })) << "the HUD did not show the request's row";
    const std::string name = identity->text().toStdString();
    EXPECT_TRUE(name.starts_with(std::string(task) + "\n")) << name;
    EXPECT_NE(name.find("Claude Code  ·  " + fs::path(work).filename().string()), std::string::npos) << name;
    driver.screenshot("hud-subagent-request");

    // y in the HUD lets the subagent's command run.
    QKeyEvent approve(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
    QApplication::sendEvent(surface.view(), &approve);
    const sys::ProcessResult result = claude.wait();
    EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
    EXPECT_TRUE(fs::exists(work + "/tree-marked"));
    shell.shutdown();
}

}  // namespace
}  // namespace glim::app
