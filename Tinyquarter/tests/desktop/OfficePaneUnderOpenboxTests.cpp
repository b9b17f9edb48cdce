// The whole program in this process, composed as `glimagents --simulate` composes it, on an X
// server of its own with openbox: a click on a simulated character in the office opens its
// session pane, y approves the waiting command, and, with `--interrupt`, z then ⏎ interrupt the
// demonstration's working turn through the shell and the simulated harness. Screenshots for a
// person to judge.
#include "GlimSystem/Log/Log.hpp"
#include "Tinyquarter/tests/desktop/ComposedSimulation.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace glim::app {
namespace {

using namespace std::chrono_literals;
using testing::within;

// Every line logged in any category while it lives; lines come from the workers too.
class EveryLogLine {
public:
    EveryLogLine() {
        sys::Log::setSink([this](const sys::LogLine& line) {
            const std::lock_guard lock(mutex_);
            lines_.push_back(line.category + ": " + line.message);
        });
    }
    EveryLogLine(const EveryLogLine&) = delete;
    EveryLogLine& operator=(const EveryLogLine&) = delete;
    ~EveryLogLine() { sys::Log::setSink(nullptr); }

    std::vector<std::string> lines() const {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

bool isWorking(const Agent& agent) { return std::holds_alternative<AgentState::Working>(agent.state.value); }

class OfficePaneUnderOpenbox : public testing::ComposedSimulation {
protected:
    const Agent* agent(const SessionID& session) {
        if (!shell().latestSnapshot()) return nullptr;
        for (const auto& each : shell().latestSnapshot()->agents)
            if (each->id == session) return &*each;
        return nullptr;
    }
    SessionPaneView& pane() { return *driver.pane(); }
};

TEST_F(OfficePaneUnderOpenbox, AClickOnABlockedCharacterOpensItsPaneAndYApprovesIt) {
    if (!sessionReady()) return;
    ASSERT_NO_FATAL_FAILURE(launch({}));
    const std::optional<SessionID> blocked = session("sim-injectable-low-");
    ASSERT_TRUE(blocked) << "the scripted batch brought no waiting shell command";
    ASSERT_NO_FATAL_FAILURE(driver.clickOn(*blocked));
    EXPECT_TRUE(office()->hasSelection());
    ASSERT_TRUE(within(10s, [&] { return pane().request() && !pane().request()->isQuestion(); }))
        << "the pane shows no waiting approval";
    ASSERT_TRUE(driver.hasKeyboard()) << "the pane has not the keyboard";
    driver.screenshot("office-pane-simulated-approval");

    const ApprovalID waiting = std::get<ApprovalRequest>(pane().request()->request.value).id;
    driver.key("y");
    ASSERT_TRUE(within(10s, [&] {
        for (const auto& [decision, id] : simulated(*blocked)->resolved())
            if (id == waiting) return std::holds_alternative<ApprovalDecision::Approve>(decision.value);
        return false;
    })) << "y did not approve the request at the harness";
    EXPECT_TRUE(within(10s, [&] { return !pane().request(); })) << "the answered request stays in the pane";
}

TEST_F(OfficePaneUnderOpenbox, ZThenReturnInterruptAWorkingTurnAtTheHarness) {
    if (!sessionReady()) return;
    // The scripted batch's workers sit past the desks the office has, behind its "+N".
    ASSERT_NO_FATAL_FAILURE(launch({"--interrupt"}));
    const std::optional<SessionID> working = session("interrupt-worker");
    ASSERT_TRUE(working) << "the demonstration brought no working session";
    ASSERT_TRUE(agent(*working) && isWorking(*agent(*working)));
    ASSERT_NO_FATAL_FAILURE(driver.clickOn(*working));
    ASSERT_TRUE(within(10s, [&] { return pane().canInterrupt(); })) << "the working session offers no interrupt";
    ASSERT_TRUE(driver.hasKeyboard()) << "the pane has not the keyboard";

    const EveryLogLine log;
    driver.key("z");
    ASSERT_TRUE(within(10s, [&] { return pane().interruptTarget().has_value(); }))
        << "z found no turn to interrupt; the pane says \"" << driver.status() << "\"";
    const std::string token = pane().interruptTarget()->token;
    EXPECT_TRUE(within(5s, [&] { return pane().findChild<QWidget*>(QStringLiteral("confirm-interrupt")) != nullptr; }));
    driver.screenshot("office-pane-simulated-interrupt-confirmation");
    ASSERT_TRUE(agent(*working) && isWorking(*agent(*working))) << "the confirmation alone interrupts nothing";

    driver.key("Return");
    EXPECT_TRUE(within(10s, [&] {
        return driver.status() == "Interrupt requested. Waiting for the harness to report the result.";
    })) << "the pane says \"" << driver.status() << "\"";
    EXPECT_TRUE(within(10s, [&] { return agent(*working) && !isWorking(*agent(*working)); }))
        << "the harness did not end the turn";
    EXPECT_THROW(simulated(*working)->interruptTarget(*working, {}), std::exception) << "the turn's token is used up";
    driver.screenshot("office-pane-simulated-interrupted");
    for (const std::string& line : log.lines()) EXPECT_EQ(line.find(token), std::string::npos) << line;
    EXPECT_EQ(driver.status().find(token), std::string::npos);
}

}  // namespace
}  // namespace glim::app
