// The whole program in this process with the pinned Claude Code CLI run interactively in a
// private terminal, offline against the local model server: its model asks two questions
// through AskUserQuestion, one of several choices; a click on the session's character opens its
// pane in the office, whose keys answer both, one with a typed "Other", and the tool hands the
// answers to the model as the tool's result.
#include "GlimTesting/ClaudeQuestions.hpp"
#include "Tinyquarter/tests/desktop/ComposedRealClaude.hpp"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace glim::app {
namespace {

using namespace std::chrono_literals;
using testing::within;

constexpr auto patience = glim::testing::realPatience;

using glim::testing::cacheQuestion;
using glim::testing::checksQuestion;
using glim::testing::questionsInput;

class OfficePaneRealClaude : public testing::ComposedRealClaude {
protected:
    void prepareModel() override { prepare({"AskUserQuestion", questionsInput()}); }
    bool usesTerminal() const override { return true; }

    // Presses `key` and waits for what it does in the pane.
    void press(const std::string& key, const std::function<bool(const SessionPaneView&)>& done) {
        driver.key(key);
        EXPECT_TRUE(within(glim::testing::desktopPatience, [&] { return driver.pane() && done(*driver.pane()); })) << "after " << key;
    }
};

TEST_F(OfficePaneRealClaude, TwoQuestionsAnsweredWithThePanesKeysReachTheModelAsTheToolResult) {
    if (!sessionReady() || unprepared()) return;
    ASSERT_NO_FATAL_FAILURE(launchProgram());
    AppDelegate& shell = *program->delegate;

    const sys::ProcessResult started = terminal->start({GLIM_CLAUDE_CLI_PATH, "Ask me how to set up the cache."}, work);
    ASSERT_EQ(started.status, sys::ExitStatus::exited(0)) << started.standardError;
    std::optional<SessionID> asking;
    within(patience, [&] {
        if (shell.latestSnapshot() && !shell.latestSnapshot()->inputRequests.empty())
            asking = shell.latestSnapshot()->inputRequests.front().session;
        return asking.has_value();
    });
    ASSERT_TRUE(asking) << "no question reached the program; the terminal shows:\n" << terminal->screen();

    ASSERT_NO_FATAL_FAILURE(driver.clickOn(*asking));
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] { return driver.pane()->request() && driver.pane()->questionCount() == 2; }))
        << "the pane shows no questions";
    ASSERT_TRUE(driver.hasKeyboard()) << "the pane has not the keyboard";
    driver.screenshot("office-pane-claude-questions");

    // The several-choice question: Unit, and a typed "Other".
    press("Tab", [](const SessionPaneView& pane) { return pane.activeTab() == 1; });
    press("space", [](const SessionPaneView& pane) { return !pane.selections().empty(); });
    press("j", [](const SessionPaneView& pane) { return pane.cursor() == 1; });
    press("j", [](const SessionPaneView& pane) { return pane.cursor() == 2; });
    press("Return", [](const SessionPaneView& pane) { return pane.isTyping(); });
    driver.type("Integration tests");
    EXPECT_TRUE(within(glim::testing::desktopPatience, [&] {
        const auto* editor = driver.pane()->findChild<QPlainTextEdit*>(QStringLiteral("answerEditor"));
        return editor && editor->toPlainText() == QStringLiteral("Integration tests");
    })) << "the typing did not reach the answer editor";
    driver.screenshot("office-pane-claude-other");
    press("Return", [](const SessionPaneView& pane) { return !pane.isTyping(); });
    // The first question: Redis, which leaves nothing unanswered.
    press("Tab", [](const SessionPaneView& pane) { return pane.activeTab() == 0; });
    press("j", [](const SessionPaneView& pane) { return pane.cursor() == 1; });
    press("Return", [](const SessionPaneView& pane) { return pane.cursor() == pane.rowCount() - 1; });
    driver.screenshot("office-pane-claude-answered");
    driver.key("1");

    std::optional<std::string> result;
    within(patience, [&] { return (result = model->firstToolResultWithin(0ms)).has_value(); });
    ASSERT_TRUE(result) << "no tool result reached the model; the pane says \"" << driver.status()
                        << "\"; the terminal shows:\n"
                        << terminal->screen();
    EXPECT_NE(result->find('"' + cacheQuestion + "\"=\"Redis\""), std::string::npos) << *result;
    EXPECT_NE(result->find('"' + checksQuestion + "\"=\"Unit, Integration tests\""), std::string::npos) << *result;
    EXPECT_TRUE(within(patience, [&] { return terminal->screen().find("Done.") != std::string::npos; }))
        << terminal->screen();

    terminal->type({"/exit", "Enter"});
    EXPECT_EQ(terminal->exitStatus(), 0) << terminal->screen();
    shell.shutdown();
}

}  // namespace
}  // namespace glim::app
