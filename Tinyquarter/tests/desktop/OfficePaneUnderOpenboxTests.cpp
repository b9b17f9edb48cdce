// The whole program in this process, composed as `glimagents --simulate` composes it, on an X
// server of its own with openbox: a click on a simulated character in the office opens its
// session pane, y approves the waiting command, and, with `--interrupt`, z then ⏎ interrupt the
// demonstration's working turn through the shell and the simulated harness; the hover card over a
// character and over the owner never takes the pointer from the room; after a reason is sent with
// ⏎ the pane keeps the keyboard for the next request; in the team demonstration a click on the lead
// shows its team in the pane, and a click on a finished member's line shows that member's recorded
// card. Screenshots for a person to judge.
// First, before any Qt header defines the keyword emit, which the simulated adapter names a member.
#include "GlimSimulation/Adapter/SimulatedAdapter.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "GlimTesting/DesktopPatience.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "GlimTesting/X11Windows.hpp"
#include "Tinyquarter/Activity/LogStackView.hpp"
#include "Tinyquarter/tests/desktop/ComposedSimulation.hpp"

#include <QEventLoop>
#include <QTimer>

#include <QLineEdit>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Qt's keyword would hide the simulated adapter's emit().
#undef emit

namespace glim::app {
namespace {

using namespace std::chrono_literals;
using glim::testing::XvfbSession;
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

bool isWorking(const Agent& agent) {
    return std::holds_alternative<AgentState::Working>(agent.state.value);
}

// The processor time `pid` has used so far, in seconds.
double cpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Past the name, which may hold spaces: the state is field 3, utime and stime 14 and 15.
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string skipped;
    for (int field = 3; field <= 13; ++field) fields >> skipped;
    long user = 0;
    long system = 0;
    fields >> user >> system;
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The requests this process has sent on its X connection so far: the sequence number of one more.
std::uint32_t xRequestsSoFar() {
    xcb_connection_t* connection = glim::testing::x11::connection();
    const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(connection);
    xcb_discard_reply(connection, cookie.sequence);
    return cookie.sequence;
}

// Runs the event loop for `duration` without polling it, as the program runs on its own.
void rest(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// Counts the shows of the window that carries the office's hover card.
class HoverPanelShows final : public QObject {
public:
    HoverPanelShows() { qApp->installEventFilter(this); }
    HoverPanelShows(const HoverPanelShows&) = delete;
    HoverPanelShows& operator=(const HoverPanelShows&) = delete;
    ~HoverPanelShows() override { qApp->removeEventFilter(this); }
    int count() const { return count_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("officeHoverPanel"))
            ++count_;
        return false;
    }

private:
    int count_ = 0;
};

QWidget* hoverPanel() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("officeHoverPanel")) return window;
    return nullptr;
}

bool hoverPanelShown() {
    const QWidget* panel = hoverPanel();
    return panel && panel->isVisible();
}

class OfficePaneUnderOpenbox : public testing::ComposedSimulation {
protected:
    const Agent* agent(const SessionID& session) {
        if (!shell().latestSnapshot()) return nullptr;
        for (const auto& each : shell().latestSnapshot()->agents)
            if (each->id == session) return &*each;
        return nullptr;
    }
    SessionPaneView& pane() { return *driver.pane(); }

    // The program with one session waiting on a shell command of low risk, standing before the
    // owner once its walk there is over, where a click finds it. The scripted batch brings two
    // dozen sessions for six desks, and which of them the room shows depends on how their
    // harnesses' events meet in the store's snapshots; the interrupt demonstration brings one.
    std::optional<SessionID> launchWithAWaitingCommand() {
        launch({"--interrupt"});
        if (::testing::Test::HasFatalFailure()) return std::nullopt;
        const std::optional<SessionID> worker = session("interrupt-worker");
        if (!worker) return std::nullopt;
        const std::string command = "npm install stripe@14";
        simulated(*worker)->emit(AgentEventKind{AgentEventKind::Blocked{ApprovalRequest::make({
                                     .id = ApprovalID{worker->native + "-approval"},
                                     .session = *worker,
                                     .operation = command,
                                     .toolName = "Bash",
                                     .shellCommand = command,
                                     .requestedAt = Clock::system()->now(),
                                     .answerable = true,
                                 })}},
                                 *worker);
        const bool arrived = within(glim::testing::desktopPatience, [&] {
            const std::shared_ptr<scene::OfficeScene> room = office()->scene();
            if (!room || !room->lastPresentation() || room->activeWalks().contains(*worker)) return false;
            const auto& placements = room->lastPresentation()->placements;
            return std::any_of(
                placements.begin(), placements.end(), [&](const scene::SpritePlacement& placement) {
                    return placement.session == *worker && placement.posture == scene::Posture::audience;
                });
        });
        EXPECT_TRUE(arrived) << "the waiting session did not come to stand before the owner";
        return arrived ? worker : std::nullopt;
    }

    // Hovers what `pointOver` finds, then rests the pointer on the part of it that the card's
    // window covers; whether the card still stands there half a second later. A character at
    // work moves a little between the look and the move, so this tries a few times.
    bool restOnTheCard(const std::function<std::optional<QPoint>(std::optional<QRect>)>& pointOver,
                       const std::function<bool()>& hovered) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            std::optional<QPoint> point;
            if (!within(glim::testing::desktopPatience,
                        [&] { return (point = pointOver(std::nullopt)).has_value(); }))
                return false;
            moveTo(*point);
            if (!within(10s, [&] { return hovered() && hoverPanelShown(); })) continue;
            const std::optional<QPoint> underTheCard = pointOver(hoverPanel()->geometry());
            if (!underTheCard) continue;
            moveTo(*underTheCard);
            rest(500ms);
            if (hovered() && hoverPanelShown() && hoverPanel()->geometry().contains(QCursor::pos()))
                return true;
        }
        return false;
    }
    void moveTo(QPoint point) {
        ASSERT_EQ(
            XvfbSession::run({"xdotool", "mousemove", std::to_string(point.x()), std::to_string(point.y())}),
            0);
        within(glim::testing::desktopPatience, [&] { return QCursor::pos() == point; });
    }
    // A character the room shows, once there is one.
    std::optional<SessionID> characterInTheRoom() {
        std::optional<SessionID> found;
        within(glim::testing::desktopPatience, [&] {
            if (!shell().latestSnapshot()) return false;
            for (const auto& agent : shell().latestSnapshot()->agents)
                if (!found && driver.pointOver(agent->id)) found = agent->id;
            return found.has_value();
        });
        return found;
    }
};

TEST_F(OfficePaneUnderOpenbox, AClickOnABlockedCharacterOpensItsPaneAndYApprovesIt) {
    if (!sessionReady()) return;
    const std::optional<SessionID> blocked = launchWithAWaitingCommand();
    ASSERT_TRUE(blocked) << "the demonstration brought no session to wait on a shell command";
    ASSERT_NO_FATAL_FAILURE(driver.clickOn(*blocked));
    EXPECT_TRUE(office()->hasSelection());
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] {
        return pane().request() && !pane().request()->isQuestion();
    })) << "the pane shows no waiting approval";
    ASSERT_TRUE(driver.hasKeyboard()) << "the pane has not the keyboard";
    driver.screenshot("office-pane-simulated-approval");
    // The request's texts, its command and its risk in their hues among them, read in both appearances.
    for (const bool dark : {false, true}) {
        const std::string appearance = dark ? "dark" : "light";
        const auto texts = textsInAppearance(pane(), "office-pane-readable-" + appearance, dark);
        EXPECT_GE(texts.size(), 3u);
        for (const auto& sample : texts)
            EXPECT_GE(sample.ratio, 4.5) << appearance << " " << testing::describe(sample);
    }
    desktop::Appearance::shared().clearReport();

    const ApprovalID waiting = std::get<ApprovalRequest>(pane().request()->request.value).id;
    driver.key("y");
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] {
        for (const auto& [decision, id] : simulated(*blocked)->resolved())
            if (id == waiting) return std::holds_alternative<ApprovalDecision::Approve>(decision.value);
        return false;
    })) << "y did not approve the request at the harness";
    EXPECT_TRUE(within(glim::testing::desktopPatience, [&] { return !pane().request(); }))
        << "the answered request stays in the pane";
}

// The card stands over what the pointer rests on and never takes the pointer from it, or the
// office would hide it, find the pointer again and show it, hundreds of times a second. With the
// pointer on the card's edge over a character, and again after another window covered the office
// and went, the card shows once; the program and the X server spend what a shown office spends.
// The bounds sit far from that loop (a core, 12,500 X requests a second) and far above a still
// office with sanitizers on a loaded machine (a few per cent, about 110 requests a second).
TEST_F(OfficePaneUnderOpenbox, TheHoverCardNeverTakesThePointerFromWhatItDescribes) {
    if (!sessionReady()) return;
    ASSERT_NO_FATAL_FAILURE(launch({}));
    const std::optional<SessionID> character = characterInTheRoom();
    ASSERT_TRUE(character) << "the simulation brought no character into the room";
    const HoverPanelShows shows;
    const auto overCharacter = [&](std::optional<QRect> inside) {
        return driver.pointOver(*character, inside);
    };
    const auto hoversCharacter = [&] { return office()->hoveredSession() == character; };
    ASSERT_TRUE(restOnTheCard(overCharacter, hoversCharacter))
        << "the pointer on the character under the card's edge does not keep its card";
    const int shownOnArrival = shows.count();
    rest(3s);
    EXPECT_EQ(shows.count(), shownOnArrival) << "the card was shown again while the pointer rested on it";
    EXPECT_TRUE(hoversCharacter() && hoverPanelShown())
        << "the hover did not survive the pointer on the card";
    driver.screenshot("office-hover-card-under-the-pointer");

    QWidget cover;
    cover.setWindowTitle(QStringLiteral("Cover"));
    cover.setGeometry(office()->sceneView()->window()->frameGeometry().adjusted(-20, -20, 20, 20));
    cover.show();
    ASSERT_TRUE(within(60s, [&] { return !hoverPanelShown(); }))
        << "the window over the office left the card shown";
    rest(3s);
    cover.hide();
    const int shownBeforeUncovering = shows.count();
    const pid_t server = XvfbTestOver::session().serverPid();
    const double cpuBefore = cpuSeconds(::getpid()) + cpuSeconds(server);
    const std::uint32_t requestsBefore = xRequestsSoFar();
    rest(10s);
    const double cpu = cpuSeconds(::getpid()) + cpuSeconds(server) - cpuBefore;
    const std::uint32_t requests = xRequestsSoFar() - requestsBefore;
    std::cout << "over 10 s after uncovering: " << cpu * 10 << " % of a core (program and X server), "
              << requests << " X requests, the card shown " << shows.count() - shownBeforeUncovering
              << " time(s)\n";
    EXPECT_LE(shows.count() - shownBeforeUncovering, 1) << "the card came and went with the pointer resting";
    EXPECT_LT(requests, 10'000u) << "the program kept the X server busy";
    EXPECT_LT(cpu, 5.0) << "the program and the X server spent " << cpu << " s of processor time in 10 s";
    driver.screenshot("office-hover-card-after-uncovering");

    // The owner's card is the same window.
    const auto overOwner = [&](std::optional<QRect> inside) { return driver.pointOverOwner(inside); };
    const auto hoversOwner = [&] { return office()->hoveringOwner(); };
    ASSERT_TRUE(restOnTheCard(overOwner, hoversOwner))
        << "the pointer on the owner under the card's edge does not keep the card";
    const int shownOnOwner = shows.count();
    rest(3s);
    EXPECT_EQ(shows.count(), shownOnOwner)
        << "the owner's card was shown again while the pointer rested on it";
    EXPECT_TRUE(hoversOwner() && hoverPanelShown())
        << "the hover did not survive the pointer on the owner's card";
    driver.screenshot("office-hover-owner-card-under-the-pointer");
}

TEST_F(OfficePaneUnderOpenbox, AfterAReasonIsSentTheNextRequestsYWorksWithoutAClick) {
    if (!sessionReady()) return;
    const std::optional<SessionID> blocked = launchWithAWaitingCommand();
    ASSERT_TRUE(blocked) << "the demonstration brought no session to wait on a shell command";
    ASSERT_NO_FATAL_FAILURE(driver.clickOn(*blocked));
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] {
        return pane().request() && !pane().request()->isQuestion();
    })) << "the pane shows no waiting approval";
    ASSERT_TRUE(driver.hasKeyboard()) << "the pane has not the keyboard";
    const ApprovalRequest first = std::get<ApprovalRequest>(pane().request()->request.value);

    driver.key("r");
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] {
        return pane().findChild<QLineEdit*>(QStringLiteral("deny-reason")) != nullptr;
    })) << "r opened no reason field";
    driver.type("Use the staging folder");
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] {
        const auto* field = pane().findChild<QLineEdit*>(QStringLiteral("deny-reason"));
        return field && field->text() == QStringLiteral("Use the staging folder");
    })) << "the typing did not reach the reason field";
    driver.key("Return");
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] {
        for (const auto& [decision, id] : simulated(*blocked)->resolved())
            if (id == first.id) return std::holds_alternative<ApprovalDecision::Deny>(decision.value);
        return false;
    })) << "the reason did not deny the request at the harness";
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] { return !pane().request(); }))
        << "the denied request stays in the pane";

    ApprovalRequest next = first;
    next.id = ApprovalID{first.id.rawValue + "-next"};
    simulated(*blocked)->emit(AgentEventKind{AgentEventKind::Blocked{ApprovalRequest::make(std::move(next))}},
                              *blocked);
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] { return pane().request().has_value(); }))
        << "the next request never reached the pane";
    driver.screenshot("office-pane-simulated-after-reason");
    driver.key("y");
    EXPECT_TRUE(within(glim::testing::desktopPatience, [&] {
        for (const auto& [decision, id] : simulated(*blocked)->resolved())
            if (id.rawValue == first.id.rawValue + "-next")
                return std::holds_alternative<ApprovalDecision::Approve>(decision.value);
        return false;
    })) << "y did not approve the next request without a click";
}

TEST_F(OfficePaneUnderOpenbox, ZThenReturnInterruptAWorkingTurnAtTheHarness) {
    if (!sessionReady()) return;
    // The scripted batch's workers sit past the desks the office has, behind its "+N".
    ASSERT_NO_FATAL_FAILURE(launch({"--interrupt"}));
    const std::optional<SessionID> working = session("interrupt-worker");
    ASSERT_TRUE(working) << "the demonstration brought no working session";
    ASSERT_TRUE(agent(*working) && isWorking(*agent(*working)));
    ASSERT_NO_FATAL_FAILURE(driver.clickOn(*working));
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] { return pane().interruptFlow().canInterrupt(); }))
        << "the working session offers no interrupt";
    ASSERT_TRUE(driver.hasKeyboard()) << "the pane has not the keyboard";

    const EveryLogLine log;
    driver.key("z");
    ASSERT_TRUE(
        within(glim::testing::desktopPatience, [&] { return pane().interruptFlow().target().has_value(); }))
        << "z found no turn to interrupt; the pane says \"" << driver.status() << "\"";
    const std::string token = pane().interruptFlow().target()->token;
    EXPECT_TRUE(within(glim::testing::desktopPatience, [&] {
        return pane().findChild<QWidget*>(QStringLiteral("confirm-interrupt")) != nullptr;
    }));
    driver.screenshot("office-pane-simulated-interrupt-confirmation");
    ASSERT_TRUE(agent(*working) && isWorking(*agent(*working)))
        << "the confirmation alone interrupts nothing";

    driver.key("Return");
    EXPECT_TRUE(within(glim::testing::desktopPatience,
                       [&] {
                           return driver.status() ==
                                  "Interrupt requested. Waiting for the harness to report the result.";
                       }))
        << "the pane says \"" << driver.status() << "\"";
    EXPECT_TRUE(within(glim::testing::desktopPatience, [&] {
        return agent(*working) && !isWorking(*agent(*working));
    })) << "the harness did not end the turn";
    EXPECT_THROW(simulated(*working)->interruptTarget(*working, {}), std::exception)
        << "the turn's token is used up";
    driver.screenshot("office-pane-simulated-interrupted");
    for (const std::string& line : log.lines()) EXPECT_EQ(line.find(token), std::string::npos) << line;
    EXPECT_EQ(driver.status().find(token), std::string::npos);
}

// A session that said and ran more than its pane has room for: the tail keeps to the room the
// body leaves below the tail's top, newest lines shown, and the body does not scroll for it; in
// the window's smallest size, too low for even that, the tail keeps 40 points and the body
// scrolls to them.
TEST_F(OfficePaneUnderOpenbox, ALongActivityTailKeepsToTheRoomThePaneLeaves) {
    if (!sessionReady()) return;
    ASSERT_NO_FATAL_FAILURE(launch({"--interrupt"}));
    const std::optional<SessionID> working = session("interrupt-worker");
    ASSERT_TRUE(working) << "the demonstration brought no working session";
    const auto output = [&](OutputEntry::Kind kind, const std::string& text) {
        simulated(*working)->emit(
            {AgentEventKind::Output{OutputEntry::make(
                {.kind = kind, .text = text, .timestamp = Clock::system()->now(), .isFinal = true})}},
            *working);
    };
    for (int step = 0; step < 15; ++step) {
        output(OutputEntry::Kind::assistant,
               "Step " + std::to_string(step) +
                   " passed; next I run the build again and read what it wrote, "
                   "so that the failing check is found before the release.");
        output(OutputEntry::Kind::tool, "npm run step-" + std::to_string(step));
    }
    ASSERT_NO_FATAL_FAILURE(driver.clickOn(*working));
    LogStackView* log = nullptr;
    const auto room = [&] {
        return pane().bodyScroll()->viewport()->height() -
               log->mapTo(pane().bodyScroll()->widget(), QPoint()).y();
    };
    const auto fitted = [&] {
        log = pane().findChild<LogStackView*>(QStringLiteral("tailLog"));
        return log && log->isVisible() && log->lines().size() >= 11 &&
               log->maximumHeight() == std::max(40, room());
    };
    ASSERT_TRUE(within(glim::testing::desktopPatience, fitted))
        << "the tail's limit is " << (log ? log->maximumHeight().value_or(-1) : -1);
    // The window keeps its size for a moment: what holds now holds at rest.
    ASSERT_TRUE(glim::testing::keepsHolding(fitted));
    driver.screenshot("office-pane-simulated-long-tail");
    ASSERT_GT(room(), 40);
    EXPECT_TRUE(log->lines().front()->isHidden()) << "the oldest lines make way in a room of " << room();
    EXPECT_FALSE(log->lines().back()->isHidden()) << "the newest line stays";
    EXPECT_LE(log->measuredHeight(), room());
    EXPECT_EQ(pane().bodyScroll()->verticalScrollBar()->maximum(), 0)
        << "the tail fits, so the body does not scroll";

    // The window snaps to the room's scales; once the pane shows, as opening it sizes the window.
    QWidget* window = office()->sceneView()->window();
    ASSERT_EQ(XvfbSession::run({"xdotool", "windowsize", std::to_string(window->winId()),
                                std::to_string(window->width()), "300"}),
              0);
    ASSERT_TRUE(within(glim::testing::desktopPatience, [&] { return fitted() && room() < 40; }))
        << "the tail's limit is " << log->maximumHeight().value_or(-1) << " for a room of " << room();
    EXPECT_FALSE(log->lines().back()->isHidden());
    EXPECT_GT(pane().bodyScroll()->verticalScrollBar()->maximum(), 0)
        << "the body scrolls to the tail's 40 points";
    pane().bodyScroll()->ensureWidgetVisible(log->lines().back());
    driver.screenshot("office-pane-simulated-long-tail-low-window");
}

TEST_F(OfficePaneUnderOpenbox, TheLeadsPaneListsItsTeamAndAFinishedMembersLineOpensItsRecord) {
    if (!sessionReady()) return;
    ASSERT_NO_FATAL_FAILURE(launch({}));
    const std::optional<SessionID> lead = session("team-parent");
    ASSERT_TRUE(lead) << "the simulation brought no team lead";
    ASSERT_NO_FATAL_FAILURE(driver.clickOn(*lead));
    const auto child = [&](const QString& name) { return pane().findChild<QWidget*>(name); };
    // The finished members are known only from the lead's fetched tree: their folded row says it came.
    ASSERT_TRUE(within(30s, [&] { return child(QStringLiteral("team-folded-row")) != nullptr; }))
        << "the lead's pane shows no finished members";
    EXPECT_NE(child(QStringLiteral("team-line-team-member-0")), nullptr) << "a live member has its line";
    EXPECT_TRUE(within(10s, [&] { return pane().stateDetail()->text() == "3 subagents working"; }))
        << "the lead's state says \"" << pane().stateDetail()->text().toStdString() << "\"";
    driver.screenshot("office-pane-simulated-team");

    ASSERT_NO_FATAL_FAILURE(driver.clickOnView(*child(QStringLiteral("team-folded-row"))));
    const QString finished = QStringLiteral("team-line-team-member-4");
    ASSERT_TRUE(within(10s, [&] { return child(finished) != nullptr; })) << "Show listed no finished member";
    ASSERT_NO_FATAL_FAILURE(driver.clickOnView(*child(finished)));
    ASSERT_TRUE(within(10s, [&] {
        return pane().card() && pane().card()->session.native == "team-member-4";
    })) << "a click on the finished member's line did not open its card";
    EXPECT_TRUE(pane().card()->isRecorded);
    EXPECT_EQ(office()->selectedSession()->native, "team-member-4");
    EXPECT_TRUE(within(10s, [&] {
        return pane().findChild<QWidget*>(QString::fromStdString("relationship-parent-" + lead->native)) !=
               nullptr;
    })) << "the member's card does not lead back to its lead";
    driver.screenshot("office-pane-simulated-finished-member");
}

}  // namespace
}  // namespace glim::app
