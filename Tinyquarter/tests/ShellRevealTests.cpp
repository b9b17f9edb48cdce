/*
 * Checks how the shell carries out requests to show something: a waiting request in the HUD, a
 * session in the window, hand-offs in the popover, or the owner's status picker. The tests call
 * the callbacks that the shell installed on recording surfaces, or call the shell directly, and
 * then read the calls noted in `journal`. Many effects arrive through the event loop, so
 * `pumpUntil` waits for them first. The journal is cleared after start-up and between steps, so
 * that exact comparisons and counts cover one action only.
 */
#include "GlimTesting/FileInspection.hpp"
#include "ShellFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QMenu>

namespace glim::app {
namespace {

using testing::pumpUntil;
using testing::ShellTest;

const HarnessIdentity pi{.id = HarnessID{"pi"}, .displayName = "pi"};
// Both sessions belong to the same harness. Only the first ever gets requests, so the second
// stands for a session with nothing waiting.
const SessionID first{HarnessID{"pi"}, "s1"};
const SessionID second{HarnessID{"pi"}, "s2"};

// An approval and a question that share the identifier text "r-1", both in the first session.
class ShellRevealTest : public ShellTest {
protected:
    // Set before any shell exists, because the shell makes its surfaces when it starts.
    ShellRevealTest() { surfaces.withHud = true; }

    // Starts a shell with two open sessions and two waiting requests in the first. It returns once
    // the shell has seen both, and with an empty journal. The reference is good until
    // `delegate.reset()`.
    AppDelegate& withRequests() {
        AppDelegate& shell = started({});
        const auto store = shell.runtime()->store();
        // The harness declares that it both reports and resolves approvals and input requests, in
        // keeping with the two answerable requests applied below.
        store->registerHarness(pi, AdapterCapabilities{.resolvesApprovals = true,
                                                       .reportsApprovalRequests = true,
                                                       .reportsInputRequests = true,
                                                       .resolvesInputRequests = true});
        const Date at = clock->now();
        startSessions(*store, {first, second}, at);
        const ApprovalRequest approval{
            .id = {"r-1"}, .session = first, .operation = "ls", .requestedAt = at, .answerable = true};
        const InputRequest question{
            .id = {"r-1"}, .session = first, .requestedAt = at, .answerable = true, .blocking = true};
        // The approval goes in before the question, which makes it the session's first waiting
        // request; a reveal of the session alone later relies on this order.
        store->apply({.session = first,
                      .kind = {AgentEventKind::Blocked{approval}},
                      .timestamp = at,
                      .observedAt = at});
        store->apply({.session = first,
                      .kind = {AgentEventKind::InputRequested{question}},
                      .timestamp = at,
                      .observedAt = at});
        // The store is ahead of the shell until a snapshot arrives, so this waits for one that
        // counts both requests. It is an EXPECT because an ASSERT returns without a value and
        // cannot be used in a function that returns one.
        EXPECT_TRUE(
            pumpUntil([&] { return shell.latestSnapshot() && shell.latestSnapshot()->pendingCount() == 2; }));
        // Drops what start-up and the new requests noted, so that later entries come from the
        // reveal.
        journal.clear();
        return shell;
    }

    // Keeps the journal's order. The HUD and notification entries carry a request's identifier and
    // are matched by prefix, while "window.show" must match in full.
    std::vector<std::string> revealed() const {
        std::vector<std::string> found;
        std::copy_if(journal.begin(), journal.end(), std::back_inserter(found), [](const std::string& entry) {
            return entry.starts_with("hud.showFocused") || entry.starts_with("notifications.forgetAlert") ||
                   entry == "window.show";
        });
        return found;
    }
};

// With both requests named "r-1", the kind in the identifier must decide which is shown. Revealing
// the approval also withdraws its alert; the question has no such entry. A request is shown only
// under the session that holds it, so the pair of `second` and the approval shows nothing.
TEST_F(ShellRevealTest, AnIslandEntryRevealsWhatItPointsTo) {
    const PendingRequestID approval{ApprovalID{"r-1"}};
    const PendingRequestID question{InputRequestID{"r-1"}};
    const struct {
        const char* name;
        RevealTarget target;
        std::vector<std::string> shown;
    } cases[] = {
        {"an approval", {first, approval}, {"hud.showFocused approval r-1", "notifications.forgetAlert r-1"}},
        {"a question of the same text", {first, question}, {"hud.showFocused question r-1"}},
        {"a request now in another session", {second, approval}, {}},
        {"a request no longer waiting", {first, PendingRequestID{ApprovalID{"r-2"}}}, {}},
        {"a session", {first, std::nullopt}, {"window.show"}},
        {"an unknown session", {SessionID{HarnessID{"pi"}, "gone"}, std::nullopt}, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        AppDelegate& shell = withRequests();
        shell.revealRequest(row.target);
        // A later reveal that does show marks when the first has had its turn; it can only hide a
        // fault, never report one that is not there.
        shell.revealRequest({first, question});
        // For rows that show nothing, the expected list is just the marker's entry, so there is
        // still something to wait for. The question's row expects the same entry twice.
        std::vector<std::string> expected = row.shown;
        expected.push_back("hud.showFocused question r-1");
        // Waits for at least the expected number, leaving it to the comparison below to catch a
        // surplus entry.
        ASSERT_TRUE(pumpUntil([&] { return revealed().size() >= expected.size(); }));
        // The two tasks' turns on the workers come in either order.
        std::vector<std::string> shown = revealed();
        std::sort(shown.begin(), shown.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected);
        delegate->shutdown();
        delegate.reset();
    }
}

// Tries both forms of target, one with a request and one with a session alone. Either would show
// something in a running shell, as the table above proves.
TEST_F(ShellRevealTest, NothingIsRevealedWhilePaused) {
    AppDelegate& shell = withRequests();
    shell.togglePause();
    shell.revealRequest({first, PendingRequestID{ApprovalID{"r-1"}}});
    shell.revealRequest({first, std::nullopt});
    EXPECT_EQ(revealed(), std::vector<std::string>{});
}

// Each row triggers one callback and then polls its own condition, since the effects reach the
// journal, the snapshot or the file at different times.
TEST_F(ShellRevealTest, WhatTheQueueSurfacesLeaveToTheShellReachesIt) {
    const struct {
        const char* name;
        std::function<void(testing::RecordingSurfaces&)> act;
        std::function<bool(AppDelegate&)> done;
    } cases[] = {
        // No office pane here: the HUD's pane takes the session's first waiting request.
        {"the popover reveals a session", [](auto& made) { made.popover->callbacks.onReveal(first); },
         [this](AppDelegate&) {
             // Compares the whole list, so the entries must come in this order and the question
             // must not be shown as well.
             return revealed() ==
                    std::vector<std::string>{"hud.showFocused approval r-1", "notifications.forgetAlert r-1"};
         }},
        {"the popover reveals a session with nothing waiting",
         [](auto& made) { made.popover->callbacks.onReveal(second); },
         [this](AppDelegate&) { return std::count(journal.begin(), journal.end(), "window.show") == 1; }},
        {"the HUD sets the owner's status",
         [](auto& made) { made.hud->queue().callbacks.onSetOwnerStatus(OwnerStatus::busy); },
         [](AppDelegate& shell) { return shell.latestSnapshot()->ownerStatus == OwnerStatus::busy; }},
        {"the popover sets a harness up on the settings' integrations",
         [](auto& made) { made.popover->callbacks.onSetUpHarness(HarnessID{"pi"}, "Set up pi"); },
         [this](AppDelegate&) {
             // Searches for the set-up entry only from "settings.show" onward, so the window must
             // be shown first. If it never was, the search starts at the end and finds nothing.
             const auto shown = std::find(journal.begin(), journal.end(), "settings.show");
             return std::find(shown, journal.end(), "settings.setUpIntegration pi Set up pi") !=
                    journal.end();
         }},
        {"the popover turns a harness off",
         [](auto& made) { made.popover->callbacks.onTurnOffHarness(HarnessID{"pi"}); },
         [this](AppDelegate&) {
             return glim::testing::contents(directory.path("config/config.json")).find("\"pi\"") !=
                    std::string::npos;
         }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Puts back an empty configuration, so that a "pi" found in the file by the last row can
        // only come from turning the harness off.
        writeConfiguration("{}");
        AppDelegate& shell = withRequests();
        ASSERT_TRUE(surfaces.popover && surfaces.hud);
        // The two queue surfaces share a set of callbacks, but the shell leaves some empty on
        // each. An empty `std::function` tests as false.
        EXPECT_FALSE(surfaces.hud->queue().callbacks.onTurnOffHarness) << "the popover's only";
        EXPECT_FALSE(surfaces.popover->callbacks.onDismissCircles) << "the HUD's only";
        EXPECT_FALSE(surfaces.popover->callbacks.onPrepareInterrupt ||
                     surfaces.popover->callbacks.onInterrupt)
            << "the HUD's only";
        row.act(surfaces);
        EXPECT_TRUE(pumpUntil([&] { return row.done(shell); }));
        delegate->shutdown();
        delegate.reset();
    }
}

// On the floating office the office shows its own picker; in the window "Your Status" pops up.
TEST_F(ShellRevealTest, AClickOnTheOwnerOffersTheOwnerStatusAndBusySticks) {
    for (const bool floating : {true, false}) {
        SCOPED_TRACE(floating ? "floating" : "windowed");
        AppDelegate& shell = started({.withStrip = floating, .withTray = floating});
        ASSERT_TRUE(surfaces.office && surfaces.office->onOwnerClick);
        // The closing checks dereference the latest snapshot, so one must exist before the click.
        ASSERT_TRUE(pumpUntil([&] { return shell.latestSnapshot().has_value(); }));
        journal.clear();
        // Clears any earlier picker request, so that a value here afterwards was set by this
        // click.
        surfaces.office->ownerMenu.reset();
        surfaces.office->onOwnerClick(QPointF(40, 30), QPoint(240, 230));
        if (floating) {
            ASSERT_TRUE(surfaces.office->ownerMenu);
            // The pair holds the closure that takes the choice and the position of the picker. The
            // position is the first point of the click, passed on unchanged.
            EXPECT_EQ(surfaces.office->ownerMenu->second, QPointF(40, 30));
            EXPECT_EQ(shell.openMenu(), nullptr);
            surfaces.office->ownerMenu->first(OwnerStatus::busy);
        } else {
            EXPECT_FALSE(surfaces.office->ownerMenu) << "the window shows the shell's menu instead";
            QMenu* menu = shell.openMenu();
            ASSERT_NE(menu, nullptr);
            QAction* busy = nullptr;
            QStringList titles;
            // The menu's heading is an action too, so five titles are expected for four statuses.
            // "Busy" is found by its text and triggered as a user's choice would be.
            for (QAction* action : menu->actions()) {
                titles << action->text();
                if (action->text() == "Busy") busy = action;
            }
            EXPECT_EQ(titles, (QStringList{"Your Status", "Available", "Busy", "Away", "Off"}));
            ASSERT_NE(busy, nullptr);
            busy->trigger();
        }
        EXPECT_TRUE(pumpUntil([&] { return shell.latestSnapshot()->ownerStatus == OwnerStatus::busy; }));
        // The snapshot shows that the shell has heard of the change; the store shows that the
        // runtime itself holds it.
        EXPECT_EQ(shell.runtime()->store()->snapshot().ownerStatus, OwnerStatus::busy);
        if (floating) {
            EXPECT_TRUE(pumpUntil([&] {
                return std::count(journal.begin(), journal.end(), "strip.update") > 0;
            })) << "the bar hears of the new status";
        }
        delegate->shutdown();
        delegate.reset();
    }
}

// The bar's and the window's hand-off entry: the HUD goes, the popover opens on the hand-offs.
TEST_F(ShellRevealTest, TheBarsHandoffEntryOpensThePopoverOnTheHandoffs) {
    for (const bool floating : {true, false}) {
        SCOPED_TRACE(floating ? "floating" : "windowed");
        started({.withStrip = floating, .withTray = true});
        // Refers to the surface's own callback and does not copy it, so it must not be used once
        // that surface is gone.
        const std::function<void()>& press =
            floating ? surfaces.strip->onShowHandoffs : surfaces.window->onShowHandoffs;
        ASSERT_TRUE(press) << "the shell gave the bar no hand-off action";
        journal.clear();
        press();
        const auto at = [&](const std::string& entry) {
            return std::find(journal.begin(), journal.end(), entry);
        };
        // Both entries must be found before the order is compared: a missing one gives `end()`,
        // which lies after every real entry and would pass as the later side of the comparisons.
        ASSERT_NE(at("popover.showAwayHandoffs"), journal.end());
        ASSERT_NE(at("popover.show"), journal.end());
        EXPECT_LT(at("hud.hide"), at("popover.showAwayHandoffs"));
        EXPECT_LT(at("popover.showAwayHandoffs"), at("popover.show"));
        // The popover is open from the first press. The second press must hide the HUD and turn
        // the popover, but not show it again, hence no "popover.show".
        journal.clear();
        press();
        EXPECT_EQ(journal, std::vector<std::string>({"hud.hide", "popover.showAwayHandoffs"}))
            << "an open popover only turns to the hand-offs";
        delegate->shutdown();
        delegate.reset();
    }
}

// The same callback is run before and after the settings window exists: first it must do nothing,
// then refresh the page exactly once.
TEST_F(ShellRevealTest, ShowingOrHidingTheOfficeFromTheBarRefreshesTheGeneralPage) {
    AppDelegate& shell = started({.withStrip = true, .withTray = true});
    ASSERT_TRUE(surfaces.office->onLayoutChanged);
    surfaces.office->onLayoutChanged();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "settings.refreshGeneral"), 0)
        << "no settings window yet";
    shell.showSettings();
    journal.clear();
    surfaces.office->onLayoutChanged();
    EXPECT_EQ(journal, std::vector<std::string>{"settings.refreshGeneral"});
}

TEST_F(ShellRevealTest, ThePopoverHandsARuleOrAReasonToTheHudToComposeThere) {
    AppDelegate& shell = withRequests();
    ASSERT_TRUE(surfaces.popover && surfaces.hud);
    // Built by hand, but with the identifier and session of the approval that is already waiting,
    // so it names a request the shell knows.
    const ApprovalRequest approval{.id = {"r-1"}, .session = first, .operation = "ls", .answerable = true};
    const QueueItem item{.request = {approval}};
    // Waits for the reason to appear before asking for the rule, so the two requests to compose
    // cannot be confused.
    surfaces.popover->callbacks.onRevealDenyReason(item);
    ASSERT_TRUE(pumpUntil(
        [&] { return std::count(journal.begin(), journal.end(), "hud.showComposing reason r-1") == 1; }));
    surfaces.popover->callbacks.onRevealAlwaysAllow(item);
    ASSERT_TRUE(pumpUntil(
        [&] { return std::count(journal.begin(), journal.end(), "hud.showComposing rule r-1") == 1; }));
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "window.show"), 0)
        << "the office has no pane to compose in";
    shell.shutdown();
}

}  // namespace
}  // namespace glim::app
