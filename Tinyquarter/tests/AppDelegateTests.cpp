/*
 * Runs AppDelegate against doubles for its windows, popover, tray item and timers, and checks what
 * it builds, what it tells them and in which order. The doubles write their calls to one shared
 * journal, which a test clears just before the step it wants to look at. A delegate from make has
 * not been launched, so it has no surfaces yet; one from started has been. Starting and pausing
 * finish asynchronously, so tests pump the event loop until the state they need is reached. Loops
 * that build several delegates shut down and reset each one before the next.
 */
#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimDesktop/Session/SleepWatch.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimDesktop/tests/PrivateBus.hpp"
#include "GlimHookTransport/tests/SetupTestAdapters.hpp"
#include "GlimScene/tests/OfficeFixtures.hpp"
#include "GlimSystem/Files/FileLock.hpp"
#include "GlimTesting/CapturedLog.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "ShellDoubles.hpp"
#include "ShellFixture.hpp"
#include "ShellTesting.hpp"
#include "Tinyquarter/Shell/AppDelegate.hpp"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMenu>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <sys/stat.h>

namespace glim::app {
namespace {

namespace fx = scene::fixtures;
using testing::Journal;
using testing::pumpUntil;

using testing::arguments;
using testing::ShellTest;

TEST_F(ShellTest, LaunchModesBuildTheirPiecesInOrder) {
    // A launch is described by its arguments and the Watch switch in the configuration. The rest
    // is what must follow: the mode, whether the session lock is taken, and the exact order in
    // which the pieces are made.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool watchInConfiguration;
        AppDelegate::LaunchMode mode;
        bool locks;
        std::vector<std::string> made;
    };
    const std::vector<Case> cases = {
        // The island shows over the windowed office too; only the Watch demonstration goes without.
        {"normal",
         {},
         false,
         AppDelegate::LaunchMode::normal,
         true,
         {"make.explain", "make.popover", "make.notifications", "make.office", "make.window", "make.island"}},
        {"normal with Watch",
         {},
         true,
         AppDelegate::LaunchMode::normal,
         true,
         {"make.watch", "make.explain", "make.popover", "make.notifications", "make.office", "make.window",
          "make.island"}},
        // A simulation watches in its own folder while the owner's switch says so.
        {"simulation",
         {"--simulate"},
         true,
         AppDelegate::LaunchMode::simulation,
         false,
         {"make.watch", "make.explain", "make.popover", "make.notifications", "make.office", "make.window",
          "make.island"}},
        {"simulation without Watch",
         {"--simulate", "--supervise"},
         false,
         AppDelegate::LaunchMode::simulation,
         false,
         {"make.explain", "make.popover", "make.notifications", "make.office", "make.window", "make.island"}},
        {"Watch demonstration",
         {"--simulate", "--supervise"},
         true,
         AppDelegate::LaunchMode::watchDemonstration,
         false,
         {"make.watch", "make.explain", "make.popover", "make.office", "make.window"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The journal outlives a delegate, so the previous case's entries must go before this one
        // starts.
        journal.clear();
        // Written before the start, because the Watch switch decides the mode: the same two
        // arguments give a plain simulation with it off and the demonstration with it on.
        writeConfiguration(each.watchInConfiguration ? R"({"watch":{"enabled":true}})" : "{}");
        AppDelegate& shell = started({arguments(each.arguments)});
        ASSERT_TRUE(shell.started());
        EXPECT_EQ(shell.launchMode(), each.mode);
        EXPECT_EQ(shell.holdsLock(), each.locks);
        EXPECT_EQ(made(), each.made);
        ASSERT_TRUE(surfaces.window);
        EXPECT_TRUE(surfaces.window->visible);
        // The simulation folder belongs to the plain simulation alone. The demonstration uses a
        // temporary folder of its own, checked below.
        const bool simulated = each.mode == AppDelegate::LaunchMode::simulation;
        EXPECT_EQ(std::filesystem::is_directory(directory.path("state/glimagents/simulate")), simulated);
        if (each.mode == AppDelegate::LaunchMode::watchDemonstration) {
            EXPECT_EQ(surfaces.window->title, "Glimagents Watch Demo");
            EXPECT_TRUE(surfaces.watch->assigned);
            const auto folder = shell.watchDemoDirectory();
            ASSERT_TRUE(folder);
            // rfind with position 0 looks only at the start, so a result of 0 means that the name
            // begins with the prefix.
            EXPECT_EQ(std::filesystem::path(*folder).filename().string().rfind("glim-watch-demo-", 0), 0u);
            EXPECT_TRUE(std::filesystem::exists(*folder + "/config.json"));
            struct stat info {};
            ASSERT_EQ(::stat(folder->c_str(), &info), 0);
            // Masked to the permission bits, 0700 means that no other user can read or enter the
            // folder.
            EXPECT_EQ(info.st_mode & 0777, 0700u);
            // Shutting down deletes the folder. The path was copied above, so it can still be
            // checked afterwards. The general shutdown below then runs a second time on this
            // delegate and must do no harm.
            shell.shutdown();
            EXPECT_FALSE(std::filesystem::exists(*folder));
        }
        if (each.locks) {
            // Trying the lock again, even from this same process, must fail while the delegate
            // holds it.
            EXPECT_THROW(sys::FileLock::tryOnce(directory.path("runtime/agent-session.lock")),
                         sys::FileLockBusyError);
        }
        delegate->shutdown();
        delegate.reset();
        // Removes what this case left behind, so that the check for the simulation folder is not
        // answered by an earlier case.
        std::filesystem::remove_all(directory.path("state/glimagents"));
    }
}

TEST_F(ShellTest, TheCatalogueStartsInAnEmptyHome) {
    AppDelegate& shell = started({.catalogue = true});
    ASSERT_TRUE(shell.started());
    ASSERT_TRUE(shell.runtime());
    // Nothing has been set up in this home, and the runtime must still have adapters to offer.
    EXPECT_FALSE(shell.runtime()->adapters().empty());
}

TEST_F(ShellTest, ASecondLaunchOfTheSameEditionReopensTheFirstAndExitsZero) {
    AppDelegate& first = started({});
    ASSERT_TRUE(first.started());
    // With the window closed, its becoming visible again can only come from the second launch.
    surfaces.window->close();
    const auto firstWindow = surfaces.window;
    // Moved out so that make can fill the fixture's slot with the second delegate while the first
    // keeps running. The reference taken above stays valid, as the object itself does not move.
    auto firstDelegate = std::move(delegate);
    AppDelegate& second = make({});
    second.launch();
    ASSERT_TRUE(pumpUntil([&] { return exitStatus.has_value(); }));
    EXPECT_EQ(*exitStatus, 0);
    EXPECT_FALSE(second.holdsLock());
    EXPECT_TRUE(pumpUntil([&] { return firstWindow->visible; }));
    // The same window as before shows that the second launch made none of its own.
    EXPECT_EQ(surfaces.window, firstWindow);
    // The fixture now holds the second delegate, so the first has to be shut down by hand.
    firstDelegate->shutdown();
}

TEST_F(ShellTest, TheOfficeIsReusedOnResumeOnlyWhenWindowed) {
    struct Case {
        const char* name;
        bool withStrip;
        bool reused;
    };
    for (const Case each : {Case{"windowed", false, true}, Case{"floating", true, false}}) {
        SCOPED_TRACE(each.name);
        // The strip decides the presentation: with it the office floats, without it the office is
        // windowed.
        AppDelegate& shell = started({.withStrip = each.withStrip, .withTray = true});
        ASSERT_TRUE(shell.started());
        const auto office = shell.office();
        shell.togglePause();
        // A pause is complete when the runtime is gone and the stop has ended. Resuming earlier
        // would test a half-stopped shell.
        ASSERT_TRUE(pumpUntil([&] { return shell.runtime() == nullptr && !shell.stopping(); }));
        EXPECT_TRUE(shell.paused());
        // Already during the pause the two differ: the windowed office stays and its window shows
        // itself paused, while the floating office is let go.
        EXPECT_EQ(shell.office() != nullptr, each.reused);
        if (each.reused) {
            EXPECT_TRUE(surfaces.window->paused);
        }
        shell.togglePause();
        ASSERT_TRUE(pumpUntil([&] { return shell.started(); }));
        EXPECT_EQ(shell.office() == office, each.reused);
        delegate->shutdown();
        delegate.reset();
    }
}

TEST_F(ShellTest, EachStartHandsItsExplanationsToEveryViewAndAPauseTakesThemBack) {
    surfaces.withHud = true;
    AppDelegate& shell = started({.withStrip = false, .withTray = true});
    ASSERT_TRUE(shell.started());
    const auto first = surfaces.explain->handed;
    // The HUD hands out its queue by its general type. The cast holds because the HUD in this
    // fixture is given a RecordingQueue.
    const auto& hudQueue = static_cast<testing::RecordingQueue&>(surfaces.hud->queue());
    EXPECT_EQ(surfaces.popover->explanations, first);
    EXPECT_EQ(hudQueue.explanations, first);
    EXPECT_EQ(surfaces.office->explanations, first);

    // The windowed office outlives the pause, without the stopped start's explanations.
    const auto office = surfaces.office;
    shell.togglePause();
    ASSERT_TRUE(pumpUntil([&] { return shell.runtime() == nullptr && !shell.stopping(); }));
    EXPECT_EQ(office->explanations, nullptr);
    shell.togglePause();
    ASSERT_TRUE(pumpUntil([&] { return shell.started(); }));
    // A resume makes a new set of explanations. The checks below make sure that the surviving
    // office and the popover hold this set and not the earlier one.
    ASSERT_NE(surfaces.explain->handed, first);
    EXPECT_EQ(office->explanations, surfaces.explain->handed);
    EXPECT_EQ(surfaces.popover->explanations, surfaces.explain->handed);
}

TEST_F(ShellTest, FanOutReachesEveryReceiverInOrder) {
    writeConfiguration(R"({"watch":{"enabled":true}})");
    AppDelegate& shell = started({.withStrip = true, .withTray = true});
    ASSERT_TRUE(shell.started());
    // Stands in for the real action with a journal entry, so that its place in the order can be
    // checked.
    shell.focusPendingRequest = [this](const std::optional<SessionID>&) {
        journal.push_back("focusPendingRequest");
    };
    QMenu menu;
    shell.fillStatusMenu(menu);
    // Settings receives snapshots only once it has been opened, so it is opened through the menu.
    // Without this the last entry expected below would be missing.
    for (QAction* action : menu.actions()) {
        if (action->text() == "Settings…") action->trigger();
    }
    // The start delivers a snapshot of its own. Clearing the journal before that arrived would mix
    // its entries with those of the one sent here.
    ASSERT_TRUE(pumpUntil([&] { return shell.latestSnapshot().has_value(); }));
    journal.clear();
    shell.applySnapshot(fx::snapshot({}));
    // The whole journal is compared, so an extra, repeated or reordered call fails just as a
    // missing one does. A new receiver has to be added at its proper place.
    EXPECT_EQ(journal,
              (Journal{"watch.updateAgents", "explain.applySnapshot", "statusItem.icon", "office.update",
                       "strip.watchBadges", "popover.applySnapshot", "strip.update", "island.applySnapshot",
                       "focusPendingRequest", "notifications.applySnapshot", "settings.applySnapshot"}));
}

TEST_F(ShellTest, AWatchChangeReachesTheBarAndBothQueueSurfaces) {
    writeConfiguration(R"({"watch":{"enabled":true}})");
    surfaces.withHud = true;
    AppDelegate& shell = started({.withStrip = true, .withTray = true});
    ASSERT_TRUE(shell.started());
    const auto& hudQueue = static_cast<testing::RecordingQueue&>(surfaces.hud->queue());
    // The start may already have reported Watch changes, so the test counts from here and expects
    // exactly one more.
    const int before = hudQueue.watchChanges;
    journal.clear();
    shell.watchChanged();
    EXPECT_EQ(hudQueue.watchChanges, before + 1) << "the HUD's pane offers Watch by what the Watch covers";
    EXPECT_EQ(std::ranges::count(journal, "popover.watchChanged"), 1);
    EXPECT_EQ(std::ranges::count(journal, "strip.watchBadges"), 1);
}

TEST_F(ShellTest, WakingFromSleepRedrawsTheBar) {
    // A bus of the test's own, so no real sleep signal can arrive. One connection plays the login
    // service and the other is what the shell listens on.
    desktop::PrivateBus bus;
    ASSERT_TRUE(bus.ready());
    QDBusConnection login = bus.connect(QStringLiteral("login1"));
    ASSERT_TRUE(login.registerService(QString::fromLatin1(desktop::SleepWatch::service)));
    QDBusConnection system = bus.connect(QStringLiteral("system"));
    // The listening connection must see the service's owner before the shell starts. The name is
    // registered on another connection, and the news takes a moment to get across.
    ASSERT_TRUE(desktop::eventually([&] {
        return system.interface()->serviceOwner(QString::fromLatin1(desktop::SleepWatch::service)).isValid();
    }));
    started({.withStrip = true, .withTray = true, .sleepBus = system});
    // The bar has to be up before the signals are sent, as it is the bar that is told about
    // waking.
    ASSERT_TRUE(pumpUntil([&] { return std::ranges::count(journal, "strip.show") > 0; }));
    // PrepareForSleep carries true before the machine sleeps and false once it has woken. Both are
    // sent and one wake is expected, so the first must not count.
    for (const bool start : {true, false}) {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(desktop::SleepWatch::path),
                                                         QString::fromLatin1(desktop::SleepWatch::interface),
                                                         QStringLiteral("PrepareForSleep"));
        signal << start;
        ASSERT_TRUE(login.send(signal));
    }
    EXPECT_TRUE(pumpUntil([&] { return std::ranges::count(journal, "strip.systemDidWake") == 1; }));
}

TEST_F(ShellTest, AbsentReceiversAreSkipped) {
    // Never launched, this delegate has no surface to tell. The snapshot must still be taken in:
    // the glyph state follows from it.
    AppDelegate& shell = make({});
    ASSERT_NO_FATAL_FAILURE(
        shell.applySnapshot(fx::snapshot({fx::agent(fx::session("codex", "a"), fx::working())})));
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(shell.glyphState(), GlyphState::working);
}

// The entry is what the owner came back to: the away period that closed last, the one the reader
// opens on, never while away, and gone once a queue surface has shown it.
TEST_F(ShellTest, TheHandoffEntryShowsThePeriodTheOwnerCameBackToUntilItIsRead) {
    // The shell is not launched here. Snapshots and handoffs are applied by hand, so each step of
    // the entry's life can be checked alone.
    AppDelegate& shell = make({.withStrip = true, .withTray = true});
    const Date back = Date::fromUnixSeconds(1'772'625'600);
    // The closing time tells a period that has ended from one still running, which has none.
    // Handoffs with the same episode belong to the same period.
    const auto record = [](const UUID& episode, AwayHandoff::State state, std::optional<Date> closed) {
        AwayHandoff made;
        made.id = UUID::random();
        made.episodeID = episode;
        made.state = state;
        made.episodeClosedAt = closed;
        return made;
    };
    const UUID first = UUID::random();
    const UUID second = UUID::random();
    EXPECT_TRUE(statusItem->tip.isEmpty());
    // The entry needs two things, a closed period and a snapshot saying that the owner is back.
    // They are delivered one at a time to show that neither is enough alone.
    shell.applySnapshot(fx::snapshot({}, {}, {}, OwnerStatus::away));
    shell.applyHandoffs(
        AwayHandoffSnapshot::make({record(first, AwayHandoff::State::ready, std::nullopt),
                                   record(first, AwayHandoff::State::preparing, std::nullopt)},
                                  first));
    EXPECT_FALSE(shell.visibleHandoffs()) << "away";
    const std::vector<AwayHandoff> firstPeriod{record(first, AwayHandoff::State::ready, back),
                                               record(first, AwayHandoff::State::preparing, back)};
    shell.applyHandoffs(AwayHandoffSnapshot::make(firstPeriod, std::nullopt));
    EXPECT_FALSE(shell.visibleHandoffs()) << "until a snapshot says the owner is back";
    EXPECT_TRUE(statusItem->tip.isEmpty());
    shell.applySnapshot(fx::snapshot({}));
    // The first number counts the period's handoffs and the second those still being written: one
    // ready and one preparing give 2 and 1, as the tip says.
    EXPECT_EQ(shell.visibleHandoffs(), (HandoffIndicator{2, 1}));
    EXPECT_EQ(statusItem->tip, "Glimagents · 2 handoffs · 1 writing");

    // Reading a period that closed an hour earlier does not reach this one. The time passed in is
    // compared with the period's own closing time.
    shell.handoffsRead(back.advanced(-3600));
    EXPECT_EQ(shell.visibleHandoffs(), (HandoffIndicator{2, 1})) << "an earlier period read leaves this one";
    shell.handoffsRead(back);
    EXPECT_FALSE(shell.visibleHandoffs()) << "read";
    EXPECT_EQ(statusItem->tip, "Glimagents");

    std::vector<AwayHandoff> both = firstPeriod;
    // This period closed ten minutes later and has a single ready handoff. Counting both periods
    // would give 3 and 1; just the latest gives 1 and 0.
    both.push_back(record(second, AwayHandoff::State::ready, back.advanced(600)));
    shell.applyHandoffs(AwayHandoffSnapshot::make(both, std::nullopt));
    EXPECT_EQ(shell.visibleHandoffs(), (HandoffIndicator{1, 0})) << "a later period, not yet read";
    // What has been read is remembered. When the later period disappears, the earlier one is the
    // latest again but must not come back.
    shell.applyHandoffs(AwayHandoffSnapshot::make(firstPeriod, std::nullopt));
    EXPECT_FALSE(shell.visibleHandoffs()) << "the later one cleared, the one before it was read";
    shell.applyHandoffs(AwayHandoffSnapshot{});
    EXPECT_FALSE(shell.visibleHandoffs());
}

TEST_F(ShellTest, TheGlyphAnimatesOnlyWhileWorkingAndRestartsFromTheFirstFrame) {
    AppDelegate& shell = make({.withTray = true});
    const SessionID a = fx::session("codex", "a");
    shell.applySnapshot(fx::snapshot({fx::agent(a, fx::working())}));
    ASSERT_EQ(timers.repeatingIntervals(), std::vector<double>{0.9});  // no art in this home
    // Three intervals of 0.9 seconds advance the frame counter by three.
    timers.advance(0.9 * 3);
    EXPECT_EQ(shell.frameCounter(), 3u);
    // The pending approval changes the state from working to blocked, and that must stop the
    // repeating timer, not merely freeze the picture.
    shell.applySnapshot(fx::snapshot({fx::agent(a, fx::working())}, {fx::approval(a, "r1", 5)}));
    EXPECT_EQ(shell.glyphState(), GlyphState::blocked);
    EXPECT_TRUE(timers.repeatingIntervals().empty())
        << "blocked, it holds still; the age timer wakes only once";
    shell.applySnapshot(fx::snapshot({fx::agent(a, fx::working())}));
    // Returning to work starts again at frame 0 and does not carry on from the 3 reached before.
    EXPECT_EQ(shell.frameCounter(), 0u);
    EXPECT_EQ(timers.repeatingIntervals(), std::vector<double>{0.9});
}

TEST_F(ShellTest, WithoutATrayNothingAnimatesTheGlyph) {
    AppDelegate& shell = make({});
    // The state is still worked out without a tray. Only the timer is left off, since nothing
    // would show the frames.
    shell.applySnapshot(fx::snapshot({fx::agent(fx::session("codex", "a"), fx::working())}));
    EXPECT_EQ(shell.glyphState(), GlyphState::working);
    EXPECT_TRUE(timers.repeatingIntervals().empty());
}

TEST_F(ShellTest, WithoutArtTheGlyphBlinksOnEverySeventhTickAndNodsOnOddOnes) {
    AppDelegate& shell = make({.withTray = true});
    shell.applySnapshot(fx::snapshot({fx::agent(fx::session("codex", "a"), fx::working())}));
    const auto frame = [](StatusGlyph::Frame which) {
        return StatusGlyph::image(GlyphState::working, which)->image;
    };
    EXPECT_EQ(shell.statusGlyphImage().image, frame(StatusGlyph::Frame::base));
    // Fourteen ticks are the shortest run after which the pattern of 7 and 2 repeats.
    for (int tick = 1; tick <= 14; ++tick) {
        timers.advance(0.9);
        // The seventh tick is odd as well, so the blink has to be tested before the nod. Ticks 1
        // to 7 give nod, base, nod, base, nod, base, blink; tick 14 is even and blinks too.
        const auto expected = tick % 7 == 0   ? StatusGlyph::Frame::blink
                              : tick % 2 == 1 ? StatusGlyph::Frame::nod
                                              : StatusGlyph::Frame::base;
        EXPECT_EQ(shell.statusGlyphImage().image, frame(expected)) << "tick " << tick;
    }
}

TEST_F(ShellTest, OnlyAnOwnerWhoIsNotAvailableOrAHandoffDecoratesTheGlyph) {
    AppDelegate& shell = make({.withTray = true});
    const auto quiet = StatusGlyph::image(GlyphState::quiet, StatusGlyph::Frame::base)->image;
    shell.applySnapshot(fx::snapshot({}));
    EXPECT_EQ(shell.statusGlyphImage().image, quiet);
    // An undecorated glyph is a template, which leaves its colour to the tray. A decorated one has
    // a colour of its own and must stop being a template, as checked for the busy owner below.
    EXPECT_TRUE(shell.statusGlyphImage().isTemplate);
    shell.applySnapshot(fx::snapshot({}, {}, {}, OwnerStatus::busy));
    const auto decorated = shell.statusGlyphImage();
    EXPECT_FALSE(decorated.isTemplate);
    const QImage pixels = decorated.image.pixels().convertToFormat(QImage::Format_ARGB32);
    // A QColor made from a pixel value ignores its alpha, so this compares the colour alone.
    EXPECT_EQ(QColor(pixels.pixel(12, 12)), QColor(0x64A7E8));
    EXPECT_EQ(QColor(pixels.pixel(5, 2)), QColor(Qt::white));  // the template face keeps its tray look
}

TEST_F(ShellTest, ShowAndHideFollowTheWindowAndPausingHasNoHiddenState) {
    AppDelegate& shell = started({.withTray = true});
    ASSERT_TRUE(shell.started());
    EXPECT_EQ(shell.currentLayout(), OfficePresentation::windowed);
    EXPECT_EQ(shell.presentationHidden(), false);
    shell.toggleVisibility();
    EXPECT_FALSE(surfaces.window->visible);
    EXPECT_EQ(shell.presentationHidden(), true);
    shell.toggleVisibility();
    EXPECT_TRUE(surfaces.window->visible);
    // Applying the layout already in use, even twice, must change nothing. The list of made pieces
    // below would show a second office or window.
    shell.applyLayout(OfficePresentation::windowed);
    shell.applyLayout(OfficePresentation::windowed);
    EXPECT_TRUE(surfaces.window->visible);
    EXPECT_EQ(made(), (std::vector<std::string>{"make.explain", "make.popover", "make.notifications",
                                                "make.office", "make.window", "make.island"}));
    shell.togglePause();
    // While paused there is no hidden state to report, which differs from the false compared at
    // the top of the test. That is why the menu's Hide item is disabled.
    EXPECT_FALSE(shell.presentationHidden());
    ASSERT_TRUE(pumpUntil([&] { return !shell.stopping(); }));
    const auto items = StatusItemMenuSpec::items(shell.statusMenuState());
    // Items are found by position, the fourth and the last but one, so adding a menu entry before
    // them means changing these indexes.
    EXPECT_EQ(items[3].title, "Hide Glimagents");
    EXPECT_FALSE(items[3].enabled);
    EXPECT_EQ(items[items.size() - 2].title, "Resume");
}

TEST_F(ShellTest, withoutAnXDisplayTheHotKeysAreOffAndThatIsSaidOnce) {
    // Created before the start, so that a message logged during the first launch is caught.
    glim::testing::CapturedLog log("shell");
    AppDelegate& shell = started({.withTray = true});
    ASSERT_TRUE(shell.started());
    shell.togglePause();
    ASSERT_TRUE(pumpUntil([&] { return !shell.stopping(); }));
    // The second start would repeat the notice if it were tied to starting. The log must still
    // hold it once.
    shell.togglePause();
    ASSERT_TRUE(pumpUntil([&] { return shell.started(); }));
    EXPECT_FALSE(shell.hudHotkey());
    EXPECT_FALSE(shell.officeHotkey());
    EXPECT_EQ(log.messages(sys::LogLevel::notice),
              (std::vector<std::string>{
                  "global hot keys need an X11 display; the HUD and office hot keys are off"}));
}

TEST_F(ShellTest, thePausedWindowedOfficeIsToldTheQueueIsUnavailable) {
    AppDelegate& shell = started({.withTray = true});
    ASSERT_TRUE(shell.started());
    shell.togglePause();
    ASSERT_TRUE(pumpUntil([&] { return !shell.stopping(); }));
    ASSERT_TRUE(surfaces.office);
    const PendingRequest request{ApprovalRequest{.id = {"a1"}, .session = {{"codex"}, "s1"}}};
    std::vector<ResolutionOutcome> outcomes;
    const auto done = [&](const ResolutionOutcome& outcome) { outcomes.push_back(outcome); };
    // The office is still on screen during the pause, so its buttons can still be used. Each
    // decision must answer through its callback with a failure; one that stayed silent would leave
    // the request waiting for an outcome.
    surfaces.office->decisions.onAlwaysAllow(request, ApprovalRuleMatch::exact, done);
    surfaces.office->decisions.onDenyWithReason(request, "not now", done);
    const ResolutionOutcome unavailable{
        ResolutionOutcome::Failed{request.id(), "Approval queue is unavailable."}};
    EXPECT_EQ(outcomes, (std::vector<ResolutionOutcome>{unavailable, unavailable}));
}

TEST_F(ShellTest, ChoosingTheFloatingBarHidesTheOfficeAndRemembersIt) {
    AppDelegate& shell = started({.withStrip = true, .withTray = true});
    ASSERT_TRUE(shell.started());
    EXPECT_EQ(shell.currentLayout(), OfficePresentation::floatingOffice);
    ASSERT_TRUE(surfaces.strip);
    EXPECT_TRUE(surfaces.strip->isVisible());
    shell.applyLayout(OfficePresentation::floatingBar);
    // The choice is kept as the office's own preference, while the bar stays visible on its own.
    EXPECT_TRUE(surfaces.office->preferredHidden());
    EXPECT_EQ(shell.currentLayout(), OfficePresentation::floatingBar);
    EXPECT_TRUE(surfaces.strip->isVisible());
    EXPECT_NE(std::find(journal.begin(), journal.end(), "office.hide"), journal.end());
    // Switching to the windowed layout hides the bar, and the window has to exist and be visible
    // by then.
    shell.applyLayout(OfficePresentation::windowed);
    EXPECT_FALSE(surfaces.strip->isVisible());
    EXPECT_TRUE(surfaces.window && surfaces.window->visible);
}

// The unwatched harnesses reach the bar shown now and every bar made later, in either presentation.
TEST_F(ShellTest, TheUnwatchedHarnessesReachTheBarAndTheOfficeWindowMadeLater) {
    AppDelegate& shell = make({.withStrip = true, .withTray = true});
    const UnwatchedHarnesses codex{{"Codex", SpriteVariantID{"codex"}}};
    // Set before the launch, when there is no bar to receive it. The shell must keep the list and
    // hand it to the bar it makes later.
    shell.setUnwatched(codex);
    shell.launch();
    ASSERT_TRUE(pumpUntil([&] { return shell.started(); }));
    ASSERT_TRUE(surfaces.strip);
    EXPECT_EQ(surfaces.strip->unwatched, codex) << "the bar made at start takes the list given before";
    const UnwatchedHarnesses none;
    // An empty list has to be passed on as well, or harnesses that are watched again would stay
    // marked.
    shell.setUnwatched(none);
    EXPECT_EQ(surfaces.strip->unwatched, none);
    shell.setUnwatched(codex);
    // The window is made by this change of layout, after the list was set, so it must be given the
    // list on creation.
    shell.applyLayout(OfficePresentation::windowed);
    ASSERT_TRUE(surfaces.window);
    EXPECT_EQ(surfaces.window->unwatched, codex);
    shell.setUnwatched(none);
    EXPECT_EQ(surfaces.window->unwatched, none);
}

// A harness whose events the test hands the runtime, as its hooks or its transcripts would.
class FeedingAdapter final : public hooks::fakes::TestAdapter {
public:
    FeedingAdapter() : TestAdapter(hooks::fakes::testIdentity("codex", "Codex")) {}

    // Keeps the writing end of a new stream so that feed can use it. A second start replaces the
    // end kept from the first. The mutex is there because the runtime and the test may call in
    // from different threads.
    AsyncStream<AgentEvent>::Stream start(std::stop_token) override {
        auto [stream, continuation] = AsyncStream<AgentEvent>::make();
        std::lock_guard lock(mutex_);
        events_.emplace(continuation);
        // A structured binding is not moved implicitly on return, so the move has to be written
        // out.
        return std::move(stream);
    }
    void stop(std::stop_token) override {
        std::lock_guard lock(mutex_);
        // Ends the stream for its reader. The check covers a stop that comes before a start.
        if (events_) events_->finish();
    }
    // Requires that start has run, as the stream's writing end is used without a check; the test
    // waits for the shell to have started. The harness is told by the session id, which lets one
    // adapter speak for several.
    void feed(const SessionID& session, bool throughHooks, Date at) {
        AgentEvent event{
            .session = session,
            .kind = {AgentEventKind::SessionStarted{SessionInfo{.id = session, .startedAt = at}}},
            .timestamp = at,
            .observedAt = at,
            .throughHooks = throughHooks};
        std::lock_guard lock(mutex_);
        events_->yield(std::move(event));
    }

private:
    std::mutex mutex_;
    std::optional<AsyncStream<AgentEvent>::Continuation> events_;
};

TEST_F(ShellTest, TheFirstHookEventOfAnUnwatchedHarnessAsksTheIntegrationWatchToLookAgainOnce) {
    const auto adapter = std::make_shared<FeedingAdapter>();
    AppDelegate& shell = started({.registry = [adapter] {
        auto registry = std::make_unique<AdapterRegistry>();
        // The factory returns the test's own adapter and does not make a new one, so events fed
        // here reach the running shell.
        registry->registerAdapter(adapter->identity(), [adapter](const Configuration&) { return adapter; });
        return registry;
    }});
    ASSERT_TRUE(shell.started());
    const UnwatchedHarness codex{"Codex", SpriteVariantID{"codex"}, HarnessID{"codex"}};
    const UnwatchedHarness pi{"pi", SpriteVariantID{"pi"}, HarnessID{"pi"}};
    shell.setUnwatched({codex, pi});
    const auto session = [](const std::string& harness, const std::string& native) {
        return SessionID{HarnessID{harness}, native};
    };
    const auto inStore = [&](const SessionID& id) {
        // Waiting for the session to reach the store shows that the runtime has taken the event in
        // before the next one is fed.
        const Snapshot snapshot = shell.runtime()->store()->snapshot();
        return std::ranges::any_of(snapshot.agents, [&](const auto& agent) { return agent->id == id; });
    };

    // A session read from its transcript proves nothing of the hooks.
    adapter->feed(session("codex", "rollout"), false, clock->now());
    ASSERT_TRUE(pumpUntil([&] { return inStore(session("codex", "rollout")); }));
    adapter->feed(session("codex", "hooked-1"), true, clock->now());
    ASSERT_TRUE(pumpUntil([&] { return surfaces.integrationRefreshes == 1; }));
    // Later events of the same harness ask nothing more; pi's first one, behind them in the feed,
    // shows they were all heard.
    for (const char* native : {"hooked-2", "hooked-3"})
        adapter->feed(session("codex", native), true, clock->now());
    adapter->feed(session("pi", "hooked"), true, clock->now());
    // Waiting for at least two, not exactly two, lets a surplus refresh be caught by the exact
    // check that follows.
    ASSERT_TRUE(pumpUntil([&] { return surfaces.integrationRefreshes >= 2; }));
    EXPECT_EQ(surfaces.integrationRefreshes, 2);

    // Reported watched and then unwatched again, Codex is asked about anew.
    shell.setUnwatched({pi});
    shell.setUnwatched({codex, pi});
    adapter->feed(session("codex", "hooked-4"), true, clock->now());
    EXPECT_TRUE(pumpUntil([&] { return surfaces.integrationRefreshes == 3; }));
}

TEST_F(ShellTest, TheAgeTimerWakesForTheNextShownAgeOnlyWhileAvailable) {
    // The clock is set before the start and stands still at the fixtures' base date, so an
    // approval's age is exactly the number of seconds given.
    clock = std::make_shared<ManualClock>(fx::baseDate);
    AppDelegate& shell = started({.withStrip = true, .withTray = true});
    ASSERT_TRUE(shell.started());
    const SessionID a = fx::session("codex", "a");
    const auto waiting = [&](double secondsAgo, OwnerStatus status = OwnerStatus::available) {
        return fx::snapshot({fx::agent(a, fx::idle())}, {fx::approval(a, "r1", secondsAgo)}, {}, status);
    };
    // Gives a delay only when exactly one timer is pending. Both none and several come out as -1
    // in the checks and fail them.
    const auto wakeIn = [&] {
        const std::vector<double> delays = timers.pendingDelays();
        return delays.size() == 1 ? std::optional(delays[0]) : std::nullopt;
    };
    // The approval is waiting here too, but the owner is away, so no wake-up is planned.
    shell.applySnapshot(waiting(5, OwnerStatus::away));
    EXPECT_TRUE(timers.pendingDelays().empty());
    shell.applySnapshot(waiting(5.5));
    // Under a minute the shown age changes each second: from 5.5 it takes 0.5 seconds to reach 6.
    EXPECT_NEAR(wakeIn().value_or(-1), 0.5, 0.02) << "the next second";
    shell.applySnapshot(waiting(90));
    // From a minute on the age changes by the minute: at 90 seconds the next change is at 120,
    // which is 30 away.
    EXPECT_NEAR(wakeIn().value_or(-1), 30, 0.02) << "past a minute, the next minute";
    EXPECT_TRUE(timers.repeatingIntervals().empty());
    // No approval waits and the owner is off, but a recovery job has a due time 70 seconds ahead.
    // That alone is enough to keep a timer.
    Snapshot recovering = fx::snapshot({fx::agent(a, fx::idle())}, {}, {}, OwnerStatus::off);
    recovering.recovery.jobs[a] = RecoveryJobSnapshot{
        .session = a, .phase = RecoveryJobSnapshot::Phase::waiting, .dueAt = fx::baseDate.advanced(70)};
    shell.applySnapshot(recovering);
    EXPECT_TRUE(wakeIn()) << "a retry waits";
    shell.applySnapshot(fx::snapshot({fx::agent(a, fx::idle())}));
    EXPECT_TRUE(timers.pendingDelays().empty());
}

TEST_F(ShellTest, TheAgeTimerStopsWhileTheBarIsHiddenAndCatchesUpWhenItShowsAgain) {
    for (const bool floating : {true, false}) {
        SCOPED_TRACE(floating ? "floating bar" : "windowed office");
        journal.clear();
        auto manual = std::make_shared<ManualClock>(fx::baseDate);
        // Each pass gets a new clock at the base date, set before the shell that will use it is
        // started.
        clock = manual;
        AppDelegate& shell = started({.withStrip = floating, .withTray = true});
        ASSERT_TRUE(shell.started());
        // The wall clock and the timers move together.
        const auto pass = [&](double seconds) {
            // Steps of 5 milliseconds move the clock and the timers in turn, so a timer that fires
            // finds the clock close to its own time. The small margin keeps rounding in the sum
            // from adding an extra step.
            for (double gone = 0; gone + 1e-9 < seconds; gone += 0.005) {
                manual->advance(std::chrono::microseconds(5000));
                timers.advance(0.005);
            }
        };
        // Each presentation reports its aged updates under its own name, so the same steps can
        // test both.
        const std::string aged = floating ? "strip.updateAged" : "window.updateAged";
        const auto agedUpdates = [&] { return std::count(journal.begin(), journal.end(), aged); };
        const SessionID a = fx::session("codex", "a");
        const Snapshot waiting = fx::snapshot({fx::agent(a, fx::idle())}, {fx::approval(a, "r1", 58)});
        shell.applySnapshot(waiting);
        // The wait begins at 58 seconds and reaches 60.5, crossing 59s and 1m: two updates.
        pass(2.5);
        EXPECT_EQ(agedUpdates(), 2) << "59s, then 1m";
        // From 60.5 to 119.5 the age still reads 1m, so no wake-up is due. One second more crosses
        // 120 and gives the third update.
        pass(59);
        EXPECT_EQ(agedUpdates(), 2) << "nothing wakes within the minute";
        pass(1);
        EXPECT_EQ(agedUpdates(), 3) << "2m";

        shell.toggleVisibility();
        ASSERT_EQ(shell.presentationHidden(), true);
        EXPECT_TRUE(timers.pendingDelays().empty()) << "a hidden bar shows no age";
        // A snapshot normally plans the next wake-up. While the bar is hidden it must not, even
        // with an approval waiting.
        shell.applySnapshot(waiting);
        pass(120);
        EXPECT_TRUE(timers.pendingDelays().empty()) << "a snapshot does not start it while hidden";
        EXPECT_EQ(agedUpdates(), 3);

        shell.toggleVisibility();
        // Showing the bar updates the ages at once, without waiting for a timer, and plans a
        // single next wake-up. The age is now about 240 seconds, so the 60 that follow cross 300
        // and add one more.
        EXPECT_EQ(agedUpdates(), 4) << "the ages are brought up to date as the bar shows";
        EXPECT_EQ(timers.pendingDelays().size(), 1u);
        pass(60);
        EXPECT_EQ(agedUpdates(), 5);
        delegate->shutdown();
        // Shutting down has to cancel the planned wake-up, or it could fire for a shell that is
        // gone.
        EXPECT_TRUE(timers.pendingDelays().empty());
        delegate.reset();
    }
}

TEST_F(ShellTest, ClicksOpenAndCloseThePopoverAndTheContextClickOpensTheMenu) {
    auto manual = std::make_shared<ManualClock>(Date{0});
    clock = manual;
    AppDelegate& shell = started({.withTray = true});
    ASSERT_TRUE(shell.started());
    auto& popover = *surfaces.popover;
    shell.statusItemTriggered();
    EXPECT_TRUE(popover.isShown());
    shell.statusItemTriggered();
    EXPECT_FALSE(popover.isShown());
    // A click 200 milliseconds after the popover closed does not open it. After another 100, at
    // 300 in all, it does, so the pause required after a close lies between the two.
    manual->advance(std::chrono::milliseconds(200));
    shell.statusItemTriggered();
    EXPECT_FALSE(popover.isShown());
    manual->advance(std::chrono::milliseconds(100));
    shell.statusItemTriggered();
    EXPECT_TRUE(popover.isShown());
    // The context click adds a menu and leaves the open popover as it is.
    statusItem->onContextMenu(QPoint(0, 0));
    ASSERT_EQ(statusItem->menus.size(), 1u);
    EXPECT_EQ(statusItem->menus[0].front(), "Status: Available");
    EXPECT_TRUE(popover.isShown());
}

TEST_F(ShellTest, WithoutAPopoverAClickOpensTheMenu) {
    // Not launched, the shell has no popover yet, so the click falls back to the menu and is not
    // lost.
    AppDelegate& shell = make({.withTray = true});
    shell.statusItemTriggered();
    ASSERT_EQ(statusItem->menus.size(), 1u);
    EXPECT_EQ(statusItem->menus[0].front(), "Status: Available");
}

TEST_F(ShellTest, UpdatesAreUnavailableAfterTheFirstStartAndStartingBefore) {
    AppDelegate& shell = make({.withTray = true});
    // The item is disabled before and after the launch; just its title changes. The start is what
    // settles that updates are unavailable.
    EXPECT_EQ(shell.statusMenuState().update, (UpdateStatus::MenuItem{"Check for Updates…", false}));
    shell.launch();
    ASSERT_TRUE(pumpUntil([&] { return shell.started(); }));
    EXPECT_EQ(shell.statusMenuState().update, (UpdateStatus::MenuItem{"Updates Unavailable", false}));
}

// An adapter whose stop blocks until the test lets it go.
class StuckAdapter final : public hooks::fakes::TestAdapter {
public:
    StuckAdapter() : TestAdapter(hooks::fakes::testIdentity("stuck", "Stuck")) {}
    // Ignores its stop token and blocks until release is set. It first records that it was
    // entered, so the test can tell a stop that hangs from one that was never called.
    void stop(std::stop_token) override {
        std::unique_lock lock(mutex);
        stopping = true;
        // The wait gives up the mutex while it blocks, which lets the test read and set the flags.
        // The condition is checked again on waking, so a stray wake-up does not let it through.
        released.wait(lock, [this] { return release; });
    }
    // Guards the two flags below, which the test and the stopping thread both use.
    std::mutex mutex;
    std::condition_variable released;
    bool stopping = false;
    bool release = false;
};

TEST_F(ShellTest, ARuntimeThatNeverStopsIsAbandonedAtTheLimit) {
    auto stuck = std::make_shared<StuckAdapter>();
    // The environment is filled in by hand because this test needs its own registry, a short stop
    // limit and its own reaction to giving up.
    AppDelegate::Environment shell;
    shell.surfaces = surfaces.all(false);
    shell.timers = &timers;
    shell.configurationURL = *sys::parseUrl(*sys::fileURL(directory.path("config/config.json")));
    shell.registry = [stuck] {
        auto registry = std::make_unique<AdapterRegistry>();
        registry->registerAdapter(stuck->identity(), [stuck](const Configuration&) { return stuck; });
        return registry;
    };
    shell.runtimeStopLimit = std::chrono::milliseconds(200);
    bool abandoned = false;
    // Replaces the shell's own reaction with a flag, so that the test can go on after the limit is
    // passed. The flag is captured by reference and must outlive the delegate's use of it.
    shell.abandon = [&abandoned] { abandoned = true; };
    delegate = std::make_unique<AppDelegate>(std::move(shell));
    delegate->launch();
    ASSERT_TRUE(pumpUntil([&] { return delegate->started(); }));
    const auto before = std::chrono::steady_clock::now();
    // Must return although the adapter is still blocked: after the 200 millisecond limit it
    // reports the runtime as abandoned and carries on.
    delegate->shutdown();
    EXPECT_TRUE(abandoned);
    // The stuck adapter never lets go before the check: an unbounded stop would never return.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
    EXPECT_TRUE(pumpUntil([&] {
        std::lock_guard lock(stuck->mutex);
        return stuck->stopping;
    }));
    {
        // The flag is set under the mutex, so the change cannot slip in between the adapter's
        // check and its wait and leave it asleep.
        std::lock_guard lock(stuck->mutex);
        stuck->release = true;
    }
    stuck->released.notify_all();
    // The worker lets the runtime go once it has stopped.
    delegate.reset();
    // A count of one means that only the test's own pointer is left: the delegate, the registry's
    // factory and the runtime have let go of theirs.
    EXPECT_TRUE(pumpUntil([&] { return stuck.use_count() == 1; }));
}

}  // namespace
}  // namespace glim::app
