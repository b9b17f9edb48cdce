/*
 * Plays whole Watch requests through their dialogs. Starting goes through the picker and, for a
 * pair not yet allowed, a consent sheet; stopping goes through an alert whose answers are queued
 * beforehand. Each test fills the store, makes the controller, calls presentWatch and presses keys
 * on the sheets as they appear. The flow is over once isShowing turns false, and the reports and
 * the ledger are compared after that. What was chosen is checked again on confirmation, so a
 * change made behind an open dialog stops the start.
 */
#include "Tinyquarter/tests/watch/WatchTesting.hpp"

#include "Tinyquarter/Watch/WatchPicker.hpp"
#include "Tinyquarter/Watch/WatchPickerRow.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <fstream>

#include <QCheckBox>

namespace glim::app {
namespace {

using testing::epoch;
using testing::press;
using testing::pump;
using testing::shownSheet;
using testing::WatchWorld;

const SessionID lead{{"claude-code"}, "lead"};

// One Watch request: its reports, and whether its flow has ended.
struct Request {
    std::vector<std::string> reports;
    // The returned function keeps a pointer to this Request, so the Request has to stay in place
    // until the flow has ended.
    std::function<void(const std::string&)> report() {
        return [this](const std::string& text) { reports.push_back(text); };
    }
};

// Polls, because a sheet appears through the event loop. On a timeout the failure is recorded and
// the last sheet seen is returned, which may be null, so callers check it before use.
desktop::Sheet* waitForSheet(const std::string& title) {
    desktop::Sheet* sheet = nullptr;
    EXPECT_TRUE(pump([&] {
        sheet = shownSheet();
        return sheet && sheet->windowTitle().toStdString() == title;
    })) << title;
    return sheet;
}

// The picker shown, with its first available row chosen once it resolved.
desktop::Sheet* pickerWithChoice() {
    desktop::Sheet* sheet = waitForSheet("Who should watch Claude Code?");
    if (!sheet) return nullptr;
    auto* picker = sheet->findChild<WatchPicker*>();
    // Rows resolve after the picker has appeared, so a test that wants to confirm must first wait
    // for a choice.
    EXPECT_TRUE(pump([&] { return picker->selected().has_value(); })) << "a resolved row is chosen";
    return sheet;
}

TEST(WatchStart, ConsentThenSelectionThenOneAssignment) {
    WatchWorld world;
    world.start(lead);
    auto controller = world.make();
    world.settle();
    std::vector<SessionID> assigned;
    controller->onAssignment = [&](const SessionID& session) { assigned.push_back(session); };
    Request request;
    controller->presentWatch(lead, nullptr, request.report());
    // The second request meets a flow already showing and must add nothing: the exact list of
    // reports and the single assignment below would otherwise differ.
    controller->presentWatch(lead, nullptr, request.report());
    desktop::Sheet* picker = pickerWithChoice();
    ASSERT_TRUE(picker);
    auto* choices = picker->findChild<WatchPicker*>();
    // Row 0 is the session's own harness, which stays unavailable as long as the preferences do
    // not allow same-harness watching.
    EXPECT_EQ(choices->rows()[0]->detail()->text().toStdString(),
              "Same harness. Allow this in Settings › Watch.");
    EXPECT_EQ(*choices->selected(), 1u) << "Codex, the only harness that may watch";
    // Keys count from 1 and the selection from 0, so this key aims at row 0, the unavailable one,
    // and the choice must stay at index 1.
    press(picker, Qt::Key_1, "1");
    EXPECT_EQ(*choices->selected(), 1u) << "an unavailable row cannot be chosen";
    press(picker, Qt::Key_Return);
    desktop::Sheet* consent = waitForSheet("Codex will read this Claude Code session");
    ASSERT_TRUE(consent);
    EXPECT_FALSE(world.ledger().selection(lead, epoch)) << "nothing written before the consent";
    press(consent, Qt::Key_Return);
    ASSERT_TRUE(pump([&] { return !controller->isShowing(); }));
    EXPECT_EQ(request.reports,
              (std::vector<std::string>{"Checking Codex’s Watch model…", "Watched by Codex"}));
    EXPECT_EQ(assigned, std::vector<SessionID>{lead});
    const auto selection = world.ledger().selection(lead, epoch);
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->provider.harness, HarnessID{"codex"});
    // Consent is recorded for the pair of harness and provider, apart from the selection. The next
    // test shows that such a pair skips the consent sheet.
    EXPECT_TRUE(world.ledger().isPairAllowed(lead.harness, selection->provider));
}

// With the pair already in the ledger, Return in the picker is the last key pressed, so the flow
// could not end if a consent sheet still appeared. Without the pair, Escape on the consent sheet
// cancels and leaves no selection.
TEST(WatchStart, AnAllowedPairSkipsTheConsentAndNotNowCancels) {
    for (const bool allowed : {true, false}) {
        WatchWorld world;
        world.start(lead);
        if (allowed) {
            world.ledger().transaction(WatchLedger::LockWait::briefly, [&](WatchLedger::Document& document) {
                document.pairs.push_back(
                    {.source = lead.harness, .watcher = HarnessID{"codex"}, .recipient = "Codex provider"});
            });
        }
        auto controller = world.make();
        world.settle();
        Request request;
        controller->presentWatch(lead, nullptr, request.report());
        desktop::Sheet* picker = pickerWithChoice();
        ASSERT_TRUE(picker);
        press(picker, Qt::Key_Return);
        if (!allowed) {
            desktop::Sheet* consent = waitForSheet("Codex will read this Claude Code session");
            ASSERT_TRUE(consent);
            press(consent, Qt::Key_Escape);
        }
        ASSERT_TRUE(pump([&] { return !controller->isShowing(); }));
        EXPECT_EQ(request.reports.back(), allowed ? "Watched by Codex" : "Watch cancelled");
        EXPECT_EQ(world.ledger().selection(lead, epoch).has_value(), allowed);
    }
}

// Two refusals come before any dialog: a harness without an adapter and a subagent. The other
// three change something while the consent sheet is open, so they are caught after the consent and
// not at the start. In every case the ledger must end up without a selection for the session.
TEST(WatchStart, EveryRefusalSaysWhy) {
    const SessionID helper{{"claude-code"}, "helper"};
    const SessionID unknown{{"zcode"}, "z"};
    const struct {
        std::string name;
        SessionID session;
        // Runs while the consent dialog shows.
        std::function<void(WatchWorld&)> meanwhile;
        std::string report;
    } cases[] = {
        {"no adapter for the session's harness",
         unknown,
         {},
         "This session’s harness cannot supply evidence for Watch."},
        {"a subagent", helper, {}, "Choose a live parent session to watch."},
        {"the session ended and was dismissed", lead,
         [](WatchWorld& world) {
             // The session is ended first and then dismissed, so the flow no longer finds it live
             // when the consent is given.
             world.store->apply(AgentEvent{.session = lead,
                                           .kind = {AgentEventKind::SessionEnded{}},
                                           .timestamp = epoch,
                                           .observedAt = epoch});
             world.store->dismiss(lead, epoch);
         },
         "This session has ended."},
        {"the limits changed", lead, [](WatchWorld& world) { world.preferences.callsPerDay = 7; },
         "The letter attempt limits changed. Open Watch again."},
        {"the letter model changed", lead,
         [](WatchWorld& world) { world.preferences.letterModels["codex"] = "luna-large"; },
         "The Watch letter model changed. Open Watch again."},
    };
    for (const auto& test : cases) {
        WatchWorld world;
        world.start(lead);
        world.start(helper, lead);
        auto controller = world.make();
        world.settle();
        Request request;
        controller->presentWatch(test.session, nullptr, request.report());
        // Without a change to make, the refusal is due at once, and waiting for a picker would
        // just run into the timeout.
        if (test.meanwhile) {
            desktop::Sheet* picker = pickerWithChoice();
            ASSERT_TRUE(picker) << test.name;
            press(picker, Qt::Key_Return);
            desktop::Sheet* consent = waitForSheet("Codex will read this Claude Code session");
            ASSERT_TRUE(consent) << test.name;
            test.meanwhile(world);
            press(consent, Qt::Key_Return);
        }
        ASSERT_TRUE(pump([&] { return !controller->isShowing(); })) << test.name;
        ASSERT_FALSE(request.reports.empty()) << test.name;
        EXPECT_EQ(request.reports.back(), test.report) << test.name;
        EXPECT_FALSE(world.ledger().selection(test.session, epoch)) << test.name;
    }
}

// The first change falls between choosing and confirming, so the start ends at the picker with no
// consent sheet to answer. The second ticks the always-watch box, which ties the start to the
// session's repository, and then moves the session from project to other while the consent sheet
// is open.
TEST(WatchStart, WhatChangedBehindTheDialogsStopsTheStart) {
    const struct {
        std::string name;
        // Runs while the picker shows, before it is confirmed.
        std::function<void(WatchWorld&, WatchPicker&)> whilePicking;
        // Runs while the consent dialog shows, when one does.
        std::function<void(WatchWorld&)> whileConsenting;
        std::string report;
    } cases[] = {
        {"the watcher's model changed",
         [](WatchWorld& world, WatchPicker&) { world.codex->setModel("luna-large"); },
         {},
         "The watcher’s model or destination changed. Open Watch again."},
        {"the session left the repository of its rule",
         [](WatchWorld&, WatchPicker& picker) { picker.alwaysWatch()->setChecked(true); },
         [](WatchWorld& world) {
             world.store->apply(AgentEvent{.session = lead,
                                           .kind = {AgentEventKind::MovedDirectory{
                                               .to = *sys::parseUrl("file:///work/other"),
                                               .repositoryRoot = sys::parseUrl("file:///work/other")}},
                                           .timestamp = epoch,
                                           .observedAt = epoch});
         },
         "This session’s repository changed. Open Watch again."},
    };
    for (const auto& test : cases) {
        WatchWorld world;
        world.start(lead, std::nullopt, "file:///work/project");
        auto controller = world.make();
        world.settle();
        Request request;
        controller->presentWatch(lead, nullptr, request.report());
        desktop::Sheet* picker = pickerWithChoice();
        ASSERT_TRUE(picker) << test.name;
        ASSERT_TRUE(picker->findChild<WatchPicker*>()->alwaysWatch()) << test.name;
        test.whilePicking(world, *picker->findChild<WatchPicker*>());
        press(picker, Qt::Key_Return);
        if (test.whileConsenting) {
            desktop::Sheet* consent = waitForSheet("Codex will read this Claude Code session");
            ASSERT_TRUE(consent) << test.name;
            test.whileConsenting(world);
            press(consent, Qt::Key_Return);
        }
        ASSERT_TRUE(pump([&] { return !controller->isShowing(); })) << test.name;
        ASSERT_FALSE(request.reports.empty()) << test.name;
        EXPECT_EQ(request.reports.back(), test.report) << test.name;
        EXPECT_FALSE(world.ledger().selection(lead, epoch)) << test.name;
    }
}

TEST(WatchStart, ADamagedLedgerIsReportedAndLeftAsItWas) {
    WatchWorld world;
    world.start(lead);
    auto controller = world.make();
    world.settle();
    // No test step has written the ledger yet, so its folder may not exist.
    std::filesystem::create_directories(std::filesystem::path(world.ledger().path()).parent_path());
    // Damaged after the controller has settled, so it is the flow itself that has to meet the bad
    // file.
    std::ofstream(world.ledger().path()) << "{ damaged";
    Request request;
    controller->presentWatch(lead, nullptr, request.report());
    ASSERT_TRUE(pump([&] { return !controller->isShowing(); }));
    EXPECT_EQ(request.reports, std::vector<std::string>{"The local Watch ledger could not be updated."});
    // Compares the raw bytes: a ledger that cannot be parsed must be neither repaired nor
    // replaced.
    std::ifstream file(world.ledger().path());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "{ damaged");
}

TEST(WatchStart, ALookupStillRunningWhenThePickerClosesSeesItsStop) {
    WatchWorld world;
    // Allowing the same harness makes the Claude Code row available for lookup too. Its lookup is
    // held and stays running, while the Codex row can resolve and give the picker its choice.
    world.preferences.allowsSameHarness = true;
    world.start(lead);
    world.claude->hold();
    auto controller = world.make();
    world.settle();
    Request request;
    controller->presentWatch(lead, nullptr, request.report());
    desktop::Sheet* picker = pickerWithChoice();
    ASSERT_TRUE(picker);
    // Makes sure the lookup has begun before the picker closes; otherwise there would be nothing
    // to stop.
    ASSERT_TRUE(pump([&] { return world.claude->lookups() == 1; }));
    press(picker, Qt::Key_Escape);
    ASSERT_TRUE(pump([&] { return !controller->isShowing(); }));
    // The stop may be noticed a moment after the flow has ended, so it is waited for and not read
    // once.
    EXPECT_TRUE(pump([&] { return world.claude->sawStop(); }));
    EXPECT_TRUE(request.reports.empty()) << "closing the picker ends the flow silently";
}

// The answers are button indexes: 0 queues the final letter and keeps the selection, 1 stops at
// once and removes it, and an empty queue acts as Escape. With the budget spent there is no
// attempt left for a final letter, so no alert is shown and the selection goes directly.
TEST(WatchStop, ThreeRoadsAndEscape) {
    const struct {
        std::string name;
        bool budgetSpent;
        std::deque<std::size_t> answers;
        std::vector<std::string> reports;
        bool stillSelected;
        bool letterQueued;
    } cases[] = {
        {"a spent budget stops at once", true, {}, {"Stopped watching"}, false, false},
        {"write letter and stop", false, {0}, {"The final Watch letter is queued."}, true, true},
        {"stop watching", false, {1}, {"Stopped watching"}, false, false},
        {"escape cancels", false, {}, {}, true, false},
    };
    for (const auto& test : cases) {
        WatchWorld world;
        world.start(lead);
        const WatchLedger ledger = world.ledger();
        ledger.select(lead, *world.codex->watchProvider(), world.preferences, true, std::nullopt, epoch);
        // Lowered after the selection is made, so the session is already watched but has no
        // attempts left: 0 used of 0.
        if (test.budgetSpent) world.preferences.callsPerSession = 0;
        auto controller = world.make();
        world.settle();
        world.alerts.answers = test.answers;
        Request request;
        controller->presentWatch(lead, nullptr, request.report());
        ASSERT_TRUE(pump([&] { return !controller->isShowing(); })) << test.name;
        EXPECT_EQ(request.reports, test.reports) << test.name;
        EXPECT_EQ(world.alerts.shown.size(), test.budgetSpent ? 0u : 1u) << test.name;
        const auto selection = ledger.selection(lead, epoch);
        EXPECT_EQ(selection.has_value(), test.stillSelected) << test.name;
        // When the selection is gone the condition is false before stopLetterAt is read, which
        // fits the cases that queue nothing.
        EXPECT_EQ(selection && selection->stopLetterAt, test.letterQueued) << test.name;
    }
}

TEST(WatchStop, AQueuedLetterCanOnlyBeKeptOrCancelled) {
    WatchWorld world;
    world.start(lead);
    const WatchLedger ledger = world.ledger();
    const auto selection =
        ledger.select(lead, *world.codex->watchProvider(), world.preferences, true, std::nullopt, epoch);
    ASSERT_TRUE(ledger.requestStopLetter(selection.id, world.preferences, epoch));
    auto controller = world.make();
    world.settle();
    // Index 1 is Cancel letter, as the button list below shows; index 0 would keep the letter.
    world.alerts.answers = {1};
    Request request;
    controller->presentWatch(lead, nullptr, request.report());
    ASSERT_TRUE(pump([&] { return !controller->isShowing(); }));
    ASSERT_EQ(world.alerts.shown.size(), 1u);
    EXPECT_EQ(world.alerts.shown[0].message, "Cancel the final Watch letter?");
    EXPECT_EQ(world.alerts.shown[0].buttons, (std::vector<std::string>{"Keep letter", "Cancel letter"}));
    EXPECT_EQ(request.reports, std::vector<std::string>{"Final Watch letter cancelled."});
    // Cancelling the letter ends the watching as well: the selection disappears and does not go
    // back to plainly watched.
    EXPECT_FALSE(ledger.selection(lead, epoch));
}

// A pane asks the controller what its Watch button says as soon as a flow reports: by then the
// controller holds the ledger as the flow left it and has told the views, with no monitoring step.
TEST(WatchFlow, EachOutcomeIsTheControllersStateWhenItIsReported) {
    // The starting point decides the road: unwatched goes through the picker, the other two
    // through the alert. letterQueued is a watched session with a stop letter requested on top.
    enum class Before { unwatched, watched, letterQueued };
    const struct {
        std::string name;
        Before before;
        std::deque<std::size_t> answers;
        std::string report;
        std::string title;
    } cases[] = {
        {"started", Before::unwatched, {}, "Watched by Codex", "Stop watching"},
        {"final letter queued",
         Before::watched,
         {0},
         "The final Watch letter is queued.",
         "Cancel final letter"},
        {"stopped", Before::watched, {1}, "Stopped watching", "Watch…"},
        {"final letter cancelled", Before::letterQueued, {1}, "Final Watch letter cancelled.", "Watch…"},
    };
    for (const auto& test : cases) {
        WatchWorld world;
        world.start(lead);
        const WatchLedger ledger = world.ledger();
        const WatchProvider provider = *world.codex->watchProvider();
        if (test.before == Before::unwatched) {
            // The pair is allowed beforehand, so Return in the picker finishes the start and no
            // consent sheet has to be answered.
            ledger.transaction(WatchLedger::LockWait::briefly, [&](WatchLedger::Document& document) {
                document.pairs.push_back(
                    {.source = lead.harness, .watcher = provider.harness, .recipient = provider.recipient});
            });
        } else {
            const auto selection =
                ledger.select(lead, provider, world.preferences, true, std::nullopt, epoch);
            if (test.before == Before::letterQueued)
                ledger.requestStopLetter(selection.id, world.preferences, epoch);
        }
        auto controller = world.make();
        world.settle();
        world.alerts.answers = test.answers;
        // Taken after settling, so that changes from loading are not counted as those of the flow.
        const int changesBefore = world.changes;
        std::vector<std::string> reports;
        std::optional<std::string> titleWhenReported;
        int changesWhenReported = 0;
        // Samples the controller inside the report itself, because a look after the flow would
        // also accept a state that arrived late. Each report overwrites the values of the one
        // before, so what remains belongs to the last report, the same one that reports.back()
        // gives.
        controller->presentWatch(lead, nullptr, [&](const std::string& text) {
            reports.push_back(text);
            titleWhenReported = controller->watchMenuTitle(lead);
            changesWhenReported = world.changes;
        });
        if (test.before == Before::unwatched) {
            desktop::Sheet* picker = pickerWithChoice();
            ASSERT_TRUE(picker) << test.name;
            press(picker, Qt::Key_Return);
        }
        ASSERT_TRUE(pump([&] { return !controller->isShowing(); })) << test.name;
        ASSERT_FALSE(reports.empty()) << test.name;
        EXPECT_EQ(reports.back(), test.report) << test.name;
        EXPECT_EQ(titleWhenReported, test.title) << test.name;
        // Asks for more changes and not for an exact number, so a flow may tell the views more
        // than once before it reports.
        EXPECT_GT(changesWhenReported, changesBefore)
            << test.name << ": the views were not told before the report";
    }
}

}  // namespace
}  // namespace glim::app
