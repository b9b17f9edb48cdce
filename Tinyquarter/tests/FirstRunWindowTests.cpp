/*
 * Drives the first-run setup window through its welcome, choose, review and finish pages and
 * checks the plain functions that decide what those pages say. A fixture holds the inputs the
 * window opens with and the answers its operations give, so a test fills those fields, opens the
 * window, clicks footer buttons by title and compares page texts and recorded calls. Installing
 * and gathering run away from the test's thread, which is why tests wait with settle and hold work
 * still with gates. The later tests need no window: they pass hand-made facts to the functions for
 * connections, rows, button titles and previews and compare the results with tables.
 */
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/Gate.hpp"
#include "GlimTesting/Picture.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "Tinyquarter/FirstRun/OfficeTour.hpp"
#include "Tinyquarter/FirstRun/Pages/ReviewPage.hpp"
#include "Tinyquarter/FirstRun/SetupPreview.hpp"
#include "Tinyquarter/FirstRun/Welcome/WelcomeAgentButton.hpp"
#include "Tinyquarter/FirstRun/Window/FirstRunWindow.hpp"
#include "Tinyquarter/Widgets/ReadingBlock.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/ProjectArt.hpp"
#include "Tinyquarter/tests/TabStops.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QScrollArea>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <set>

namespace glim::app {
namespace {

using Watch = hooks::IntegrationSetup::Watch;
using BlindReason = hooks::IntegrationSetup::BlindReason;
using Outcome = hooks::IntegrationSetup::Outcome;
using Facts = SettingsDiagnostics::Facts;
using Page = FirstRunWindow::Page;

// Both results are dereferenced without a check, so the path must be one that converts to a file
// URL and parses again.
sys::Url urlOf(const std::string& path) {
    return *sys::parseUrl(*sys::fileURL(path));
}

// Builds an enabled harness with one watch state. The installed argument has three values: true,
// false for known to be absent, and nullopt for not known. The rows test shows the difference:
// false drops the harness from the list, while nullopt keeps it.
SettingsDiagnostics::WatchFact watchFact(const char* id, const char* name, Watch watch,
                                         std::optional<bool> installed = true) {
    return {.id = HarnessID{id},
            .name = name,
            .variant = {},
            .enabled = true,
            .installed = installed,
            .watch = std::move(watch),
            .resolvesApprovals = true,
            .offersApprovalOptIn = false};
}

// The state of a harness whose hooks were never written. It is blind for a single reason, which
// firstRun::connection turns into Write, so a checked harness in this state makes the window offer
// to set it up.
Watch notHooked() {
    return Watch{Watch::Blind{{BlindReason::NotHooked{}}}};
}

// Holds the window's inputs, the answers its operations give and a record of what it did. Without
// changes it describes one installed harness, Codex, that still needs its hooks.
class FirstRunWindowTest : public ::testing::Test {
protected:
    // The members are already built when this body runs, so the directory can hand out paths here.
    // Tests then adjust the fields before they call open.
    FirstRunWindowTest() {
        // Qt needs an application object before the first widget is made.
        glim::testing::qtApplication();
        // The relay in the facts is a real, executable file, so the facts name a helper that
        // exists on disk. Its script has no commands to run.
        const std::string helper = directory.write("glim", "#!/bin/sh\n");
        ::chmod(helper.c_str(), 0755);
        facts.launch.relay = urlOf(helper);
        facts.watches = {watchFact("codex", "Codex", notHooked())};
        // The hook entry has the same id as the watch entry above, and it stays at index 0, where
        // tests change its refusal and trust.
        facts.hooks = {
            {.id = HarnessID{"codex"}, .name = "Codex", .settingsPath = directory.path("hooks.json")}};
        configuration.stateDirectoryPath = directory.path("state");
    }

    // Opens a window on the fixture's present fields, so facts, disclosure and the other request
    // inputs must be set before the call. A pending value of nullopt means a new user, who starts
    // on the welcome page; an empty set means saved progress that names nobody, which starts on
    // the choose page. The window is returned unshown.
    std::unique_ptr<FirstRunWindow> open(std::optional<std::set<HarnessID>> pending = std::nullopt,
                                         bool reportingOnly = false) {
        const FirstRunRequest request{.configuration = configuration,
                                      .facts = facts,
                                      .reportingOnly = reportingOnly,
                                      .pending = std::move(pending),
                                      .disclosure = disclosure,
                                      .configurationProblem = configurationProblem,
                                      .configurationDirectory = directory.path("config")};
        // The clock handed over reads the same manual timers the window schedules on, so its sense
        // of time and its timers agree.
        auto window = std::make_unique<FirstRunWindow>(request, operations(), renderer, timers,
                                                       [this] { return timers.now(); });
        // The returned value is the window's answer to a save: nullopt when it worked, otherwise
        // the reason, which the finish page quotes. It is read at the time of each save, so a test
        // may change it while the window is open.
        window->onProgress = [this](const std::optional<std::set<HarnessID>>& chosen) {
            progress.push_back(chosen);
            return saveProblem;
        };
        window->onClose = [this] { ++closes; };
        window->onReportingShown = [this] { ++reportingShown; };
        window->onFacts = [this](const Facts&) { ++factsHandedOn; };
        return window;
    }

    // The answers given in place of real work on the machine. Apart from notes, the functions read
    // the fixture when they are called, not when the window opens, so a test can change gathered
    // or fileManager between two clicks.
    FirstRunWindow::Operations operations() {
        return {
            .gather =
                [this](const Configuration&) {
                    // Counted before the gate, so the number says how many gatherings have begun,
                    // not how many have ended. A test that needs the result must also wait until
                    // isChecking is false.
                    ++gatherings;
                    // With a gate set, the worker stops here until the test releases it, which
                    // lets the test look at the window in the middle of a scan.
                    if (gatherGate) gatherGate->enterAndWait();
                    return gathered;
                },
            .install =
                [this](const Configuration&, const sys::Url&, const HarnessID& harness) {
                    // The gate comes before the record, so while a test holds it the harness is
                    // not yet listed in installed.
                    if (installGate) installGate->enterAndWait();
                    // Recorded before the failure is looked at, so a refused install is listed
                    // here as well.
                    installed.push_back(harness);
                    if (installFailure)
                        return std::vector<Outcome>{
                            {harness, "Codex", Outcome::Failed{*installFailure, std::nullopt}}};
                    return std::vector<Outcome>{
                        {harness, "Codex", Outcome::Installed{directory.path("hooks.json"), backup}}};
                },
            .applyOptions =
                [this](const std::map<HarnessID, hooks::IntegrationOption>&,
                       const std::map<HarnessID, bool>& choices) {
                    // Keeps the choices of each call as one entry, so a test can tell one call
                    // with two harnesses from two calls. The errors returned are keyed by harness;
                    // an empty map means the options were applied.
                    appliedChoices.push_back(choices);
                    return optionErrors;
                },
            // A copy: the window's notes lookup runs on a worker that may outlive this test.
            .notes = [given = notes](const Configuration&, const std::vector<HarnessID>&) { return given; },
            .reveal =
                [this](const std::string& path, std::function<void()> unshown) {
                    // The path is recorded even when it cannot be shown. Calling unshown is how
                    // the window learns that no file manager opened, and that makes the page give
                    // the path to copy.
                    revealed.push_back(path);
                    if (!fileManager) unshown();
                }};
    }

    // A resumed window on the choose page whose setup of Codex has finished with Codex watched;
    // `choose` acts on the choose page first.
    std::unique_ptr<FirstRunWindow> setUpCodexWith(const std::function<void(FirstRunWindow&)>& choose) {
        // The copy keeps the hook entry of facts, and the next line replaces just the watch. Facts
        // still say not hooked, so the window offers setup; the gathering after the install says
        // watched, so the review page finds Codex ready.
        gathered = facts;
        gathered.watches = {watchFact("codex", "Codex", Watch{Watch::Watched{}})};
        // The empty set skips the welcome page. Codex is installed, so it starts checked and the
        // button reads "Set Up Codex" without further clicks.
        auto window = open(std::set<HarnessID>{});
        window->show();
        choose(*window);
        press(*window, "Set Up Codex");
        // The install and the gathering end on a worker, so the page changes some time after the
        // click. EXPECT is used because the ASSERT macros return without a value and cannot stand
        // in a function that returns the window.
        EXPECT_TRUE(glim::testing::settle([&] { return window->page() == Page::review; }));
        return window;
    }
    std::unique_ptr<FirstRunWindow> setUpCodex() {
        return setUpCodexWith([](FirstRunWindow&) {});
    }

    // Looks in the footer alone and compares the whole title. Buttons inside a page are not found
    // here; tests that need those search the window's children.
    static PaneButton* button(const FirstRunWindow& window, const std::string& title) {
        for (PaneButton* candidate : window.footerButtons()) {
            if (candidate->text().toStdString() == title) return candidate;
        }
        return nullptr;
    }
    // Keeps the footer's own order, so tests can compare the full row, or take back() for the main
    // button, such as "Continue" or "Scanning…".
    static std::vector<std::string> titles(const FirstRunWindow& window) {
        std::vector<std::string> result;
        for (PaneButton* candidate : window.footerButtons())
            result.push_back(candidate->text().toStdString());
        return result;
    }
    // Matches a whole text, not a part of one. A sentence the page joins from pieces must be given
    // complete, including its typographic quotes and ellipses.
    static bool shows(const FirstRunWindow& window, const std::string& text) {
        const auto texts = window.pageTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // Checks that the button exists and is enabled first, because click() on a disabled button
    // does nothing and the test would fail later for a less clear reason. A failed ASSERT returns
    // from this helper only; the calling test goes on.
    static void press(FirstRunWindow& window, const std::string& title) {
        PaneButton* found = button(window, title);
        ASSERT_NE(found, nullptr) << title;
        ASSERT_TRUE(found->isEnabled()) << title;
        found->click();
    }

    // Declared first and therefore destroyed last, so the folder is still there while the other
    // members go away.
    glim::testing::TemporaryDirectory directory;
    desktop::ManualUiTimers timers;
    Configuration configuration;
    Facts facts;
    // What the next gathering returns. It is apart from facts, which the window opens with, so a
    // test can describe the machine before and after setup. It starts empty: a test that lets the
    // window gather normally fills it first.
    Facts gathered;
    // Null unless a test sets it, and the agent cards then have no portrait.
    std::shared_ptr<AgentIconRenderer> renderer;
    // Text about reporting. When it is set the finish page asks the reporting question; nullopt
    // stands for a build without a reporting service.
    std::optional<std::string> disclosure;
    std::optional<std::string> configurationProblem;
    std::optional<std::string> saveProblem;
    // A null gate means the operation runs straight through. The gates are set before the click
    // that starts the work, since the operation looks at them as it begins.
    std::shared_ptr<glim::testing::Gate> installGate;
    std::shared_ptr<glim::testing::Gate> gatherGate;
    // Atomic because the worker raises it while the test's thread reads it inside settle.
    std::atomic<int> gatherings = 0;
    std::vector<HarnessID> installed;
    std::optional<std::string> backup;
    // What the installer says when it refuses, in place of installing.
    std::optional<std::string> installFailure;
    std::vector<std::string> revealed;
    // Whether a file manager shows what the window reveals.
    bool fileManager = true;
    std::vector<std::map<HarnessID, bool>> appliedChoices;
    std::map<HarnessID, std::string> optionErrors;
    std::map<HarnessID, std::vector<std::string>> notes;
    // One entry for each save the window asked for. A set is the choice to keep for resuming;
    // nullopt means the saved progress is to be forgotten.
    std::vector<std::optional<std::set<HarnessID>>> progress;
    int closes = 0;
    int reportingShown = 0;
    int factsHandedOn = 0;
};

// Walks the whole path of a new user, including one step back from the review page to the choose
// page after setup.
TEST_F(FirstRunWindowTest, TheButtonsLeadThroughThePages) {
    gathered = facts;
    gathered.watches = {watchFact("codex", "Codex", Watch{Watch::Watched{}})};
    auto window = open();
    window->show();
    EXPECT_EQ(window->windowTitle().toStdString(), "Welcome to Glimagents");
    EXPECT_EQ(window->width(), 540);
    EXPECT_EQ(window->page(), Page::welcome);
    EXPECT_TRUE(shows(*window, "Welcome to Glimagents!"));
    press(*window, "Get started");
    EXPECT_EQ(window->page(), Page::choose);
    EXPECT_EQ(titles(*window), (std::vector<std::string>{"Set up later", "Set Up Codex"}))
        << "an installed harness starts chosen";
    press(*window, "Set Up Codex");
    ASSERT_TRUE(glim::testing::settle([&] { return window->page() == Page::review; }));
    EXPECT_EQ(installed, std::vector<HarnessID>{HarnessID{"codex"}});
    EXPECT_TRUE(shows(*window, "✓  Setup verified"));
    // The single gathering that follows the install is passed on once. The facts the window opened
    // with are not counted.
    EXPECT_EQ(factsHandedOn, 1);
    press(*window, "Choose agents");
    EXPECT_EQ(window->page(), Page::choose);
    // The fresh facts say Codex is watched, so the checked harness no longer needs writing and the
    // same button changes from "Set Up Codex" to "Continue". Pressing it goes to the review page
    // without another install.
    EXPECT_EQ(titles(*window).back(), "Continue") << "nothing left to write";
    press(*window, "Continue");
    EXPECT_EQ(window->page(), Page::review);
    press(*window, "Continue");
    EXPECT_EQ(window->page(), Page::finish);
    EXPECT_TRUE(shows(*window, "Your office is ready!"));
    press(*window, "Start using Glimagents");
    EXPECT_TRUE(window->isClosed());
    EXPECT_EQ(closes, 1);
    const std::set<HarnessID> codex{HarnessID{"codex"}};
    // The two equal entries come from the start and the end of the setup. Going back and pressing
    // Continue twice adds none, and finishing adds the nullopt that clears the saved choice.
    EXPECT_EQ(progress, (std::vector<std::optional<std::set<HarnessID>>>{codex, codex, std::nullopt}))
        << "saved at the run's start and end, forgotten once finished";
}

// Opens the choose page once without a renderer and once with one, so the same facts show that the
// portrait depends on the art alone.
TEST_F(FirstRunWindowTest, TheChoosePageShowsEachAgentsPortraitWhenThereIsArt) {
    facts.watches = {watchFact("codex", "Codex", notHooked()),
                     watchFact("claude-code", "Claude Code", notHooked())};
    facts.watches[0].variant = SpriteVariantID{"codex"};
    facts.watches[1].variant = SpriteVariantID{"claude"};
    // The second harness needs a hook entry as well as a watch entry, with the same id in both.
    facts.hooks.push_back({.id = HarnessID{"claude-code"},
                           .name = "Claude Code",
                           .settingsPath = directory.path("claude.json")});
    for (const bool art : {false, true}) {
        SCOPED_TRACE(art ? "with art" : "without");
        renderer = art ? std::make_shared<AgentIconRenderer>(testing::projectRenderer()) : nullptr;
        auto window = open(std::set<HarnessID>{});
        window->show();
        ASSERT_EQ(window->page(), Page::choose);
        // The cards have no meta-object of their own: the search returns every button.
        std::vector<WelcomeAgentButton*> cards;
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
            if (auto* card = dynamic_cast<WelcomeAgentButton*>(button)) cards.push_back(card);
        // Without this count, a search that found no cards would let the loop below pass without
        // checking a card.
        ASSERT_EQ(cards.size(), 2u);
        for (WelcomeAgentButton* card : cards) {
            EXPECT_EQ(card->hasPortrait(), art) << card->text().toStdString();
            // A card with no title, no portrait and the same checked state has the same fill. If
            // the two squares differ, the difference is the portrait and not the colour of a
            // chosen card.
            if (!art) continue;
            // The square holds the portrait, not only the card's fill (the text starts right of it).
            WelcomeAgentButton bare("", "", std::nullopt, card->isChecked());
            // Covers pixels 13 to 44 in both directions, since the square starts at 13 and is 32
            // wide. The card's text begins to the right of it and cannot cause a difference.
            const QRect square(13, 13, 32, 32);
            EXPECT_NE(card->grab(square).toImage(), bare.grab(square).toImage())
                << card->text().toStdString();
        }
        if (art) {
            const std::filesystem::path folder =
                std::filesystem::path(GLIM_TEST_OUTPUT_DIR).parent_path() / "first-run";
            // Does nothing when the folder is already there, so the tests that save pictures can
            // run in any order.
            std::filesystem::create_directories(folder);
            glim::testing::saveGrab(*window, glim::testing::askedSize(*window),
                                    folder / "choose-page-portraits.png");
        }
    }
}

// Runs with and without a disclosure. Both passes share one fixture, so the records are cleared at
// the top of the loop; otherwise the second pass would count the first one's close and save.
TEST_F(FirstRunWindowTest, PuttingSetupOffSaysWhereToResumeAndAsksTheReportingQuestion) {
    for (const bool service : {false, true}) {
        SCOPED_TRACE(service ? "with a reporting service" : "without one");
        disclosure = service ? std::optional<std::string>("Reports are anonymous.") : std::nullopt;
        progress.clear();
        closes = 0;
        reportingShown = 0;
        auto window = open();
        window->show();
        press(*window, "Get started");
        press(*window, "Set up later");
        EXPECT_EQ(window->page(), Page::finish);
        EXPECT_TRUE(shows(*window, "Come back anytime"));
        EXPECT_TRUE(
            shows(*window, "Choose Resume Setup… in Settings → Harnesses to pick up where you left off."));
        EXPECT_EQ(shows(*window, "Reports are anonymous."), service);
        if (service) {
            // Hiding and showing makes the window render again. The question was already noted at
            // the first render, so the count must stay at 1.
            window->hide();
            window->show();
            EXPECT_EQ(reportingShown, 1) << "once however often it renders";
        }
        EXPECT_FALSE(window->isClosed());
        press(*window, "Done");
        EXPECT_TRUE(window->isClosed());
        EXPECT_EQ(reportingShown, service ? 1 : 0);
        // The one entry is saved when setup is put off. Pressing "Done" neither adds to it nor
        // sends nullopt, so the choice can still be resumed.
        EXPECT_EQ(progress,
                  (std::vector<std::optional<std::set<HarnessID>>>{std::set<HarnessID>{HarnessID{"codex"}}}))
            << "put off: the choice is kept for later";
    }
}

// The switch must keep the user's answer when the page is drawn again, not go back to its starting
// state.
TEST_F(FirstRunWindowTest, TheShareSwitchShowsTheAnswerAcrossRenders) {
    disclosure = "Reports are anonymous.";
    auto window = open(std::nullopt, true);
    std::vector<bool> answers;
    window->onReportingAnswer = [&](bool on) { answers.push_back(on); };
    window->show();
    // Looks the checkbox up anew at each use, since a render may replace the page's widgets and
    // leave an earlier pointer dangling.
    const auto share = [&] { return window->findChild<QCheckBox*>(QStringLiteral("shareReports")); };
    ASSERT_NE(share(), nullptr);
    EXPECT_TRUE(share()->isChecked()) << "both kinds of reports are on until the user says otherwise";
    EXPECT_EQ(share()->accessibleName(), QStringLiteral("Share anonymous usage and crash reports?"));
    EXPECT_TRUE(shows(*window, "Share reports"));
    share()->click();
    // The answer is reported at the click, with the new state: the switch starts on, so the first
    // click gives false and the later one adds true.
    EXPECT_EQ(answers, std::vector<bool>{false});
    window->hide();
    window->show();
    EXPECT_FALSE(share()->isChecked()) << "a render after the click shows it off";
    share()->click();
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
    EXPECT_TRUE(share()->isChecked());
}

// A reporting-only window opens straight on the finish page, yet the question counts as shown only
// when the user can see it: 0 before show(), 1 after.
TEST_F(FirstRunWindowTest, TheReportingQuestionIsNotNotedWhileTheWindowIsHidden) {
    disclosure = "Reports are anonymous.";
    auto window = open(std::nullopt, true);
    EXPECT_EQ(window->page(), Page::finish);
    EXPECT_EQ(window->windowTitle().toStdString(), "Glimagents");
    EXPECT_EQ(reportingShown, 0);
    window->show();
    EXPECT_EQ(reportingShown, 1);
    EXPECT_EQ(titles(*window), std::vector<std::string>{"Done"});
    window->close();
    EXPECT_TRUE(progress.empty()) << "a reporting-only window keeps no progress";
}

// Holds the install in the gate to look at the window while it writes, then lets it go on and
// checks what the review page and the saves say.
TEST_F(FirstRunWindowTest, CloseIsRefusedWhileWritingAndTheProgressIsKept) {
    installGate = std::make_shared<glim::testing::Gate>();
    // The gathering still reports no hooks although the install operation reports success. The
    // page must believe the fresh facts, which is why it says that Codex could not be set up.
    gathered = facts;
    auto window = open(std::set<HarnessID>{});
    window->show();
    ASSERT_EQ(window->page(), Page::choose);
    press(*window, "Set Up Codex");
    // Once the worker stands in the gate the write has surely begun, so the checks below cannot
    // run too early or too late.
    ASSERT_TRUE(installGate->waitUntilEntered());
    EXPECT_TRUE(window->isWriting());
    EXPECT_EQ(titles(*window).back(), "Setting up…");
    EXPECT_FALSE(button(*window, "Setting up…")->isEnabled());
    // While the writing goes on close() returns false and the window stays open. After the gate is
    // released and the writing has ended, the same call succeeds.
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(window->isClosed());
    installGate->release();
    ASSERT_TRUE(glim::testing::settle([&] { return !window->isWriting(); }));
    EXPECT_EQ(window->page(), Page::review);
    EXPECT_TRUE(shows(*window, "Couldn’t set up Codex")) << "the fresh facts still find no hooks";
    EXPECT_TRUE(shows(*window, "The integration was not found. Check the file locations and try again."));
    EXPECT_TRUE(window->close());
    // Closing from the review page saves once more, and the last entry still names Codex, so the
    // user can resume. Finishing through the last button would have sent nullopt instead.
    EXPECT_EQ(progress.size(), 3u) << "start, end and close";
    EXPECT_EQ(progress.back(), std::set<HarnessID>{HarnessID{"codex"}});
}

// A settings file setup cannot read is named as the window names every path, the home as "~".
TEST_F(FirstRunWindowTest, ASetupThatLeftAFileUnreadNamesItUnderTheHomeAsATilde) {
    glim::testing::ScopedEnvironment environment;
    // The temporary folder becomes the home, so the path <folder>/home/.codex/hooks.json has to
    // appear as ~/.codex/hooks.json. The environment object is declared before the window and so
    // outlives it.
    environment.set("HOME", directory.path("home"));
    installFailure = "Left " + directory.path("home/.codex/hooks.json") +
                     " unchanged. Check that the file is a valid JSON object, then retry setup.";
    gathered = facts;
    auto window = open(std::set<HarnessID>{});
    window->show();
    press(*window, "Set Up Codex");
    ASSERT_TRUE(glim::testing::settle([&] { return window->page() == Page::review; }));
    EXPECT_TRUE(shows(*window, "Couldn’t set up Codex"));
    EXPECT_TRUE(shows(*window,
                      "Left ~/.codex/hooks.json unchanged. Check that the file is a valid JSON object, then "
                      "retry setup."))
        << ::testing::PrintToString(window->pageTexts());
}

// Before any setup, the choose page says the same of a file it found unreadable.
TEST_F(FirstRunWindowTest, TheChoosePageNamesAnUnreadableFileUnderTheHomeAsATilde) {
    glim::testing::ScopedEnvironment environment;
    environment.set("HOME", directory.path("home"));
    // The text for an unreadable file needs both parts: a watch that needs repair and a hook entry
    // with a refusal. The refusal is taken from the installer's own exception, so the test follows
    // its real wording.
    facts.watches = {watchFact("codex", "Codex", Watch{Watch::NeedsRepair{}})};
    facts.hooks[0].refusal =
        hooks::HookInstaller::InvalidSettings(directory.path("home/.codex/hooks.json"), "the file").what();
    auto window = open(std::set<HarnessID>{});
    window->show();
    ASSERT_EQ(window->page(), Page::choose);
    EXPECT_TRUE(shows(*window,
                      "Codex’s settings file could not be read. Left ~/.codex/hooks.json unchanged. Check "
                      "that the file is a valid JSON object, then retry setup."))
        << ::testing::PrintToString(window->pageTexts());
}

// A gathering may still be running when its window is closed and destroyed. Its result must then
// reach nobody.
TEST_F(FirstRunWindowTest, AGatheringEndingAfterCloseChangesNothing) {
    // With no harness in the facts the choose page has nothing to set up and offers "Scan again"
    // instead.
    facts.watches.clear();
    gatherGate = std::make_shared<glim::testing::Gate>();
    gathered = facts;
    // The late result differs from what the window knows, so it would be worth passing on if the
    // window were still open.
    gathered.watches = {watchFact("codex", "Codex", notHooked())};
    auto window = open(std::set<HarnessID>{});
    window->show();
    EXPECT_TRUE(shows(*window, "No agents found yet"));
    press(*window, "Scan again");
    ASSERT_TRUE(gatherGate->waitUntilEntered());
    EXPECT_EQ(titles(*window).back(), "Scanning…");
    EXPECT_TRUE(window->close()) << "a re-check does not hold the window";
    // The gate is opened after the close and before the window is destroyed, so the result can
    // arrive around the moment the window goes away.
    gatherGate->release();
    window.reset();
    // Something that must not happen cannot be waited for, so the count is watched for a while and
    // has to stay at 0.
    EXPECT_TRUE(glim::testing::keepsHolding([&] { return factsHandedOn == 0; }));
}

// The notice belongs to the welcome and choose pages, where it bears on the setup to come. The
// finish page must not repeat it.
TEST_F(FirstRunWindowTest, AnUnreadableConfigurationIsSaidOnTheFirstPagesOnly) {
    configurationProblem =
        "Glimagents could not read /c/config.json: bad. Setup uses the defaults and leaves that file as it "
        "is.";
    auto window = open();
    window->show();
    EXPECT_TRUE(shows(*window, *configurationProblem));
    press(*window, "Get started");
    EXPECT_TRUE(shows(*window, *configurationProblem));
    press(*window, "Set up later");
    EXPECT_FALSE(shows(*window, *configurationProblem));
    press(*window, "Done");
    EXPECT_TRUE(window->isClosed());
}

TEST_F(FirstRunWindowTest, ASaveProblemIsSaidOnTheFinishPage) {
    // Set before the setup starts, so the saves at its start and end fail too. The failure does
    // not stop the setup; it is told on the finish page.
    saveProblem = "Permission denied";
    auto window = setUpCodex();
    ASSERT_EQ(window->page(), Page::review);
    press(*window, "Continue");
    EXPECT_TRUE(shows(*window, "Glimagents could not save to " + directory.path("config") +
                                   " (Permission denied), so this window opens again at the next start."));
}

// Goes through the folded list of changes on the review page: opened, with a file manager that
// shows the backup, and then with none.
TEST_F(FirstRunWindowTest, WhatChangedListsTheBackupAndShowsItInTheFileManager) {
    backup = directory.path("hooks.backup-1767300000.json");
    auto window = setUpCodex();
    ASSERT_EQ(window->page(), Page::review);
    // Searches the whole window, since these buttons are part of the page and not of the footer.
    // It is called again before each click because the page and its titles change: "What changed?
    // ▾" becomes "Hide changes ▴".
    const auto pageButton = [&](const std::string& title) -> PaneButton* {
        for (PaneButton* candidate : window->findChildren<PaneButton*>()) {
            if (candidate->text().toStdString() == title) return candidate;
        }
        return nullptr;
    };
    EXPECT_EQ(pageButton("Show in File Manager"), nullptr) << "folded until asked";
    ASSERT_NE(pageButton("What changed? ▾"), nullptr);
    pageButton("What changed? ▾")->click();
    EXPECT_TRUE(shows(*window, "Codex · backup " + *backup));
    ASSERT_NE(pageButton("Show in File Manager"), nullptr);
    pageButton("Show in File Manager")->click();
    EXPECT_EQ(revealed, std::vector<std::string>{*backup}) << "the backup, not the file written";
    EXPECT_EQ(window->findChild<TextLabel*>("unrevealedPath"), nullptr) << "shown: nothing more to say";
    ASSERT_NE(pageButton("Hide changes ▴"), nullptr);

    // Without a file manager the page says so and gives the path to copy.
    fileManager = false;
    pageButton("Show in File Manager")->click();
    EXPECT_TRUE(shows(*window, firstRun::ReviewPage::unrevealedNote));
    auto* path = window->findChild<TextLabel*>("unrevealedPath");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->text().toStdString(), *backup);
    EXPECT_TRUE(path->isSelectable());
    // Selecting the whole label must give exactly the path, so that what the user copies has no
    // extra words or shortened parts.
    path->selectAll();
    EXPECT_EQ(path->selectedText().toStdString(), *backup);
    const std::filesystem::path folder =
        std::filesystem::path(GLIM_TEST_OUTPUT_DIR).parent_path() / "first-run";
    std::filesystem::create_directories(folder);
    glim::testing::saveGrab(*window, glim::testing::askedSize(*window), folder / "no-file-manager.png");
}

// Key presses as the window gets them, at whatever has the keyboard; Space is a press and a
// release, as a button takes it.
void typeKey(int key, const QString& text = {}) {
    // With no focus widget the ASSERT returns from this helper alone, and the calling test carries
    // on after recording the failure.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr) << "nothing has the keyboard";
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(focused, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    // The focus is asked for again because the press may have made the page render and replaced
    // the widget that had it. The release goes to whatever holds the keyboard now, and is dropped
    // if nothing does.
    if (QWidget* still = QApplication::focusWidget()) QApplication::sendEvent(still, &release);
}

// The title of what has the keyboard after Tab, once the keyboard reaches a control titled `title`
// (at most one turn round the window); empty when Tab never gets there.
std::string tabTo(const std::string& title) {
    for (int step = 0; step < 30; ++step) {
        typeKey(Qt::Key_Tab);
        const auto* button = qobject_cast<const QAbstractButton*>(QApplication::focusWidget());
        if (button && button->text().toStdString() == title) return title;
    }
    return {};
}

// Uses the keyboard alone once the choose page is open, and checks that the focus survives the
// renders which the key presses cause.
TEST_F(FirstRunWindowTest, TabReachesTheCardsAndButtonsAndSpaceOrReturnPressesThem) {
    auto window = open();
    window->show();
    // QApplication::focusWidget() answers for the active window, so without this the key helpers
    // would have nowhere to send their events.
    QApplication::setActiveWindow(window.get());
    press(*window, "Get started");
    ASSERT_EQ(window->page(), Page::choose);

    // A card shows the keyboard's ring, and Space and Return choose it and leave it the keyboard.
    ASSERT_EQ(tabTo("Codex"), "Codex");
    auto* card = dynamic_cast<WelcomeAgentButton*>(QApplication::focusWidget());
    ASSERT_NE(card, nullptr);
    // Remembers the starting state, so the checks speak of a change: Space must turn the choice
    // over and Return must turn it back.
    const bool chosen = card->isChecked();
    // Taken before the key press, because the press renders the page and this card is replaced by
    // a new one.
    const QImage ringed = card->grab().toImage();
    typeKey(Qt::Key_Space, " ");
    EXPECT_EQ(window->checked().count(HarnessID{"codex"}) > 0, !chosen);
    card = dynamic_cast<WelcomeAgentButton*>(QApplication::focusWidget());
    ASSERT_NE(card, nullptr) << "the render gave the keyboard to the new card";
    EXPECT_EQ(card->text().toStdString(), "Codex");
    typeKey(Qt::Key_Return, "\r");
    EXPECT_EQ(window->checked().count(HarnessID{"codex"}) > 0, chosen);
    // After two changes the card is back in its first state, so this copy has the same title,
    // subtitle, checked state and size as the card in the picture. The remaining difference is the
    // keyboard's ring.
    WelcomeAgentButton unfocused("Codex", card->subtitle(), std::nullopt, card->isChecked());
    unfocused.resize(card->size());
    EXPECT_NE(ringed, unfocused.grab().toImage()) << "a card with the keyboard looks it";

    // The secondary buttons too: Return opens what setup changes.
    ASSERT_EQ(tabTo("What changes? \u25be"), "What changes? \u25be");
    typeKey(Qt::Key_Return, "\r");
    // The button was pressed with Return and got a new title. The keyboard must be on the renamed
    // button, so that a second Return could close the list again.
    const auto* details = qobject_cast<const QAbstractButton*>(QApplication::focusWidget());
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->text().toStdString(), "Hide changes \u25b4");
    const std::filesystem::path folder =
        std::filesystem::path(GLIM_TEST_OUTPUT_DIR).parent_path() / "first-run";
    std::filesystem::create_directories(folder);
    glim::testing::saveGrab(*window, glim::testing::askedSize(*window),
                            folder / "keyboard-on-what-changes.png");
    ASSERT_EQ(tabTo("Codex"), "Codex");
    glim::testing::saveGrab(*window, glim::testing::askedSize(*window), folder / "keyboard-on-a-card.png");
    ASSERT_EQ(tabTo("Set up later"), "Set up later");
    typeKey(Qt::Key_Space, " ");
    EXPECT_EQ(window->page(), Page::finish);
}

// Three harnesses to set up write a preview longer than the page: Tab stops on each harness's
// changes, which brings them into view, and the arrow keys read on to the last one's end.
TEST_F(FirstRunWindowTest, TheKeyboardReadsTheChangesToTheirEnd) {
    // Together with Codex from the fixture this makes three harnesses that need writing. Both the
    // watch and the hook entry are added before open, which reads the facts.
    for (const auto& [id, name] : {std::pair{"claude-code", "Claude Code"}, std::pair{"pi", "Pi"}}) {
        facts.watches.push_back(watchFact(id, name, notHooked()));
        facts.hooks.push_back(
            {.id = HarnessID{id}, .name = name, .settingsPath = directory.path(std::string(id) + ".json")});
    }
    auto window = open();
    window->show();
    QApplication::setActiveWindow(window.get());
    press(*window, "Get started");
    ASSERT_EQ(tabTo("What changes? \u25be"), "What changes? \u25be");
    typeKey(Qt::Key_Return, "\r");
    const QList<ReadingBlock*> changes = window->findChildren<ReadingBlock*>();
    ASSERT_EQ(changes.size(), 3) << "not every harness's changes show";
    const auto* scroll = window->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Maps the bottom edge of a block into the visible area and compares it with that area's
    // height. With a view 400 high, a bottom at 650 is not shown; after scrolling down by 250 it
    // lies at 400 and counts as shown.
    const auto endShown = [&](const QWidget& block) {
        return block.mapTo(scroll->viewport(), QPoint(0, block.height())).y() <= scroll->viewport()->height();
    };
    // Makes sure there is something to scroll. If the text fitted the page, the arrow keys would
    // have nothing to prove.
    ASSERT_FALSE(endShown(*changes.back())) << "the changes fit the page: this shows nothing";
    // One Tab for each block, in the order the window lists them, starting from the button that
    // opened the changes. An extra stop between two blocks would fail here.
    for (const ReadingBlock* block : changes) {
        typeKey(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), block) << "Tab went past the changes";
    }
    // Stops as soon as the end is visible. The limit of 80 presses keeps a page that does not
    // scroll from looping forever, and the check after it then reports the failure.
    for (int press = 0; press < 80 && !endShown(*changes.back()); ++press) typeKey(Qt::Key_Down);
    EXPECT_TRUE(endShown(*changes.back())) << "the arrow keys never brought the end of the changes into view";
    EXPECT_EQ(QApplication::focusWidget(), changes.back());
    const std::filesystem::path folder =
        std::filesystem::path(GLIM_TEST_OUTPUT_DIR).parent_path() / "first-run";
    std::filesystem::create_directories(folder);
    glim::testing::saveGrab(*window, glim::testing::askedSize(*window),
                            folder / "keyboard-at-the-end-of-the-changes.png");
}

TEST_F(FirstRunWindowTest, TabReachesChooseAgentsAndSkipTutorialAndSpacePressesThem) {
    auto window = setUpCodex();
    QApplication::setActiveWindow(window.get());
    window->alreadyRegistered = [](Shortcut) { return true; };
    // Having a factory is enough for the footer to offer the tutorial in place of "Continue". This
    // test never presses "Try tutorial", so the factory can return null.
    window->setTourFactory([](const OfficeTourSetup&) -> std::unique_ptr<OfficeTour> { return nullptr; });
    ASSERT_EQ(titles(*window), (std::vector<std::string>{"Choose agents", "Try tutorial", "Skip tutorial"}));
    ASSERT_EQ(tabTo("Choose agents"), "Choose agents");
    typeKey(Qt::Key_Space, " ");
    EXPECT_EQ(window->page(), Page::choose);
    // Codex is already set up, so the choose page offers "Continue" and leads back to the review
    // page without a second install.
    press(*window, "Continue");
    ASSERT_EQ(window->page(), Page::review);
    ASSERT_EQ(tabTo("Skip tutorial"), "Skip tutorial");
    typeKey(Qt::Key_Space, " ");
    EXPECT_EQ(window->page(), Page::finish);
}

// What Tab reaches on each page is a control the page shows with the keyboard on it: nothing that
// takes the keyboard without showing it, as the page's scrolling area did.
TEST_F(FirstRunWindowTest, EveryTabStopOfEachPageShowsTheKeyboard) {
    // The pages are checked with their art, so the portraits are present while the stops are
    // examined.
    renderer = std::make_shared<AgentIconRenderer>(testing::projectRenderer());
    gathered = facts;
    gathered.watches = {watchFact("codex", "Codex", Watch{Watch::Watched{}})};
    auto window = open();
    window->show();
    QApplication::setActiveWindow(window.get());
    // Requires at least one stop, since an empty list would pass the loop unchecked. The loop uses
    // EXPECT, so one run names the failing stops of the page together, with the page's name in the
    // trace.
    const auto everyStopShows = [&](const std::string& page) {
        SCOPED_TRACE(page);
        const std::vector<TabStop> stops = tabStops(*window);
        EXPECT_FALSE(stops.empty());
        for (const TabStop& stop : stops) EXPECT_TRUE(stop.showsFocus) << stop.name << " takes Tab unseen";
    };
    everyStopShows("welcome");
    press(*window, "Get started");
    everyStopShows("choose");
    press(*window, "Set Up Codex");
    ASSERT_TRUE(glim::testing::settle([&] { return window->page() == Page::review; }));
    everyStopShows("review");
    press(*window, "Continue");
    ASSERT_EQ(window->page(), Page::finish);
    everyStopShows("finish");
}

// Records what the window asks of the tour.
class RecordingTour final : public OfficeTour {
public:
    // Keeps a reference, so the journal must outlive the tour. The test declares its journal
    // before the window for this reason.
    explicit RecordingTour(std::vector<std::string>& journal) : journal_(journal) {}
    void start(QPoint) override { journal_.push_back("start"); }
    void stop() override { journal_.push_back("stop"); }
    void bringForward() override { journal_.push_back("bringForward"); }
    void officeShortcutPressed() override { journal_.push_back("office"); }
    void hudShortcutPressed() override { journal_.push_back("hud"); }

private:
    std::vector<std::string>& journal_;
};

// Follows a tour from the offer on the review page through its end and one replay, with the test
// playing the part of the tour by calling onFinish.
TEST_F(FirstRunWindowTest, ATourFactoryOffersTheTutorialAndTheWindowComesBackAtTheEnd) {
    std::vector<std::string> journal;
    // The window owns the tour; this pointer only lets the test end it. The factory sets it again
    // for the replay, so it points at the newest tour.
    RecordingTour* running = nullptr;
    std::optional<OfficeTourSetup> given;
    configuration.officeHotkey = "not a hot key";
    auto window = setUpCodex();
    EXPECT_EQ(titles(*window), (std::vector<std::string>{"Choose agents", "Continue"}))
        << "no factory, no tour";
    window->alreadyRegistered = [](Shortcut) { return true; };
    // Giving the factory to a window that already shows the review page changes its footer at
    // once, as the titles before and after show.
    window->setTourFactory([&](const OfficeTourSetup& setup) {
        given = setup;
        auto tour = std::make_unique<RecordingTour>(journal);
        running = tour.get();
        return tour;
    });
    EXPECT_EQ(titles(*window), (std::vector<std::string>{"Choose agents", "Try tutorial", "Skip tutorial"}));
    window->move(123, 77);
    // Read back instead of assuming 123 and 77, because the platform may place the window
    // elsewhere. What matters is that it returns to the place it really had.
    const QPoint placed = window->pos();
    press(*window, "Try tutorial");
    ASSERT_TRUE(window->tourRunning());
    ASSERT_TRUE(given);
    // The cast uses an id of its own, "office-tour-" before the harness's id, so the tour's Codex
    // is not the same identity as the real one.
    EXPECT_EQ(given->cast,
              (std::vector<HarnessIdentity>{{HarnessID{"office-tour-codex"}, "Codex", {}, "#469C79"}}));
    EXPECT_EQ(given->officeShortcut, desktop::HotkeySpec::parse("ctrl+opt+shift+space"))
        << "a configured key that does not parse falls back to the default";
    EXPECT_EQ(given->hudShortcut, desktop::HotkeySpec::parse(configuration.globalHotkey));
    EXPECT_FALSE(window->isVisible()) << "no compositor here: hidden at once";
    // While the tour runs the window passes a pressed shortcut on to it. The show() after this
    // does not bring the window back either: it asks the tour to come forward, which explains the
    // third journal entry.
    window->tourShortcutPressed(Shortcut::hud);
    window->show();
    EXPECT_EQ(journal, (std::vector<std::string>{"start", "hud", "bringForward"}));
    // Ending the tour makes the window stop it, show itself again and move on to the finish page,
    // where the text names the same two shortcuts the tour was given.
    running->onFinish();
    EXPECT_FALSE(window->tourRunning());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->page(), Page::finish);
    EXPECT_EQ(journal.back(), "stop");
    EXPECT_TRUE(shows(*window, "Press " + given->hudShortcut->display + " to toggle the HUD. Use " +
                                   given->officeShortcut->display + " to show or hide the room."));
    EXPECT_EQ(titles(*window), (std::vector<std::string>{"Replay tour", "Start using Glimagents"}));
    EXPECT_EQ(window->pos(), placed) << "the window comes back where it stood";
    // The replay starts from the finish page, so a second hide and return must keep the position
    // as well and not drift from it.
    press(*window, "Replay tour");
    ASSERT_TRUE(window->tourRunning());
    running->onFinish();
    EXPECT_EQ(window->pos(), placed) << "and again after a second tour";
    QApplication::processEvents();
}

// Covers a setup that half succeeds: the hooks are written and found, but the extra option fails.
TEST_F(FirstRunWindowTest, AnOptionChosenOnTheChoosePageIsAppliedWithTheSetupAndItsErrorSaid) {
    facts.options[HarnessID{"codex"}] = {.title = "Also set up the editor extension",
                                         .installationTitle = "the extension",
                                         .detail = "The extension is off.",
                                         .isOn = false,
                                         .status = hooks::GeneratedIntegrationStatus::missing,
                                         .canChange = true,
                                         .savePreference = {},
                                         .setEnabled = {}};
    // Must be set before the window opens, because the notes operation takes a copy of this map at
    // that moment.
    notes[HarnessID{"codex"}] = {"Restart Codex once set up."};
    optionErrors[HarnessID{"codex"}] = "The extension folder is read-only.";
    auto window = setUpCodexWith([&](FirstRunWindow& shown) {
        // The notes are looked up on a worker, so their text arrives some time after the page is
        // first shown.
        ASSERT_TRUE(glim::testing::settle([&] { return shows(shown, "Restart Codex once set up."); }));
        EXPECT_TRUE(shows(shown, "The extension is off."));
        auto* box = shown.findChild<QCheckBox*>();
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isChecked());
        box->click();
    });
    // One call with Codex set to true: the click on the box is only remembered, and it is applied
    // together with the setup.
    EXPECT_EQ(appliedChoices, (std::vector<std::map<HarnessID, bool>>{{{HarnessID{"codex"}, true}}}));
    EXPECT_TRUE(shows(*window, "Codex · The extension folder is read-only."));
    // The failed option must not hide that the hooks work, so the page confirms the hooks alone
    // and leaves out the line for a complete setup.
    EXPECT_TRUE(shows(*window, "Agent hooks verified"));
    EXPECT_FALSE(shows(*window, "✓  Setup verified"));
}

// The hooks are in place but the harness does not trust them yet. That is something the user must
// do there, so the window gives steps and checks again, without writing.
TEST_F(FirstRunWindowTest, AnUntrustedHarnessGetsItsTrustStepsAndCheckAgainSaysWhenItStillIsNot) {
    const hooks::HookTrustGuide guide{"Approve the hooks in Codex.",
                                      {{"In the terminal", {"Run codex.", "Choose Trust."}},
                                       {"In the app", {"Open Settings.", "Allow the hooks."}}}};
    facts.watches = {watchFact("codex", "Codex", Watch{Watch::Watched{}})};
    facts.hooks[0].trustState = hooks::HookTrustReviewRequired{"Codex has not trusted the hooks."};
    facts.hooks[0].trustGuide = guide;
    gathered = facts;
    auto window = open(std::set<HarnessID>{HarnessID{"codex"}});
    window->show();
    ASSERT_EQ(window->page(), Page::review) << "every saved harness is offered and none needs writing";
    EXPECT_TRUE(shows(*window, "One quick stop in Codex"));
    EXPECT_TRUE(shows(*window, "1.  Run codex."));
    // The guide for the terminal has two steps, and the page adds a third of its own, which sends
    // the user back here.
    EXPECT_TRUE(shows(*window, "3.  Return here and choose Check again."));
    const auto routes = window->findChildren<PaneButton*>();
    // Compares by title among the window's buttons, since the two ways to approve the hooks are
    // offered as buttons on the page.
    const auto app = std::find_if(routes.begin(), routes.end(), [](PaneButton* route) {
        return route->text() == QStringLiteral("In the app");
    });
    ASSERT_NE(app, routes.end());
    (*app)->click();
    EXPECT_TRUE(shows(*window, "2.  Allow the hooks."));
    EXPECT_FALSE(shows(*window, "1.  Run codex."));
    const auto folder = std::filesystem::path(GLIM_TEST_OUTPUT_DIR).parent_path() / "first-run";
    std::filesystem::create_directories(folder);
    QApplication::processEvents();
    glim::testing::saveGrab(*window, glim::testing::askedSize(*window), folder / "first-run-trust-steps.png");

    const std::string warning = "We couldn’t verify Codex yet. Review the steps above and try again.";
    // Sent by hand in place of a real change of window. Coming back starts a gathering by itself,
    // because the user may have approved the hooks in the meantime.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(window.get(), &activate);
    // Both conditions are needed. The count rises when a gathering begins, so alone it would be
    // true too early, and isChecking could be false because nothing had begun.
    ASSERT_TRUE(glim::testing::settle([&] { return gatherings == 1 && !window->isChecking(); }));
    EXPECT_FALSE(shows(*window, warning)) << "coming back to the window checks quietly";
    // The facts are the same as in the quiet check before. The warning now appears because the
    // user asked for this check.
    press(*window, "Check again");
    ASSERT_TRUE(glim::testing::settle([&] { return gatherings == 2 && !window->isChecking(); }));
    EXPECT_TRUE(shows(*window, warning));

    // Changed while no gathering is running, since the worker reads this field. The next check
    // then finds the trust recorded and the warning gives way to the verified line.
    gathered.hooks[0].trustState = hooks::HookTrustRecorded{"Trusted."};
    press(*window, "Check again");
    ASSERT_TRUE(glim::testing::settle([&] { return shows(*window, "✓  Setup verified"); }));
}

TEST_F(FirstRunWindowTest, TheResumeSetDecidesTheFirstPage) {
    // With Codex not hooked and Pi watched, one harness needs writing and one is ready, which is
    // enough to reach the three possible first pages below.
    facts.watches.push_back(watchFact("pi", "Pi", Watch{Watch::Watched{}}));
    // The review page comes first only when the saved harnesses are all still offered and ready.
    // {pi} qualifies, {codex} does not because it needs writing, and {pi, gone} does not because
    // one is missing; "gone" is also dropped from the checked set. With nothing saved, both
    // installed harnesses start checked.
    const struct {
        const char* name;
        std::optional<std::set<HarnessID>> resume;
        Page page;
        std::set<HarnessID> checked;
    } cases[] = {
        {"a new user", std::nullopt, Page::welcome, {HarnessID{"codex"}, HarnessID{"pi"}}},
        {"empty saved progress", std::set<HarnessID>{}, Page::choose, {HarnessID{"codex"}, HarnessID{"pi"}}},
        {"a saved harness that still needs writing",
         std::set<HarnessID>{HarnessID{"codex"}},
         Page::choose,
         {HarnessID{"codex"}}},
        {"every saved harness ready", std::set<HarnessID>{HarnessID{"pi"}}, Page::review, {HarnessID{"pi"}}},
        {"a saved harness no longer offered",
         std::set<HarnessID>{HarnessID{"pi"}, HarnessID{"gone"}},
         Page::choose,
         {HarnessID{"pi"}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto window = open(row.resume);
        EXPECT_EQ(window->page(), row.page);
        EXPECT_EQ(window->checked(), row.checked);
    }
}

// Tests the step from raw facts to what the user still has to do: nothing, write the hooks, review
// the trust or enable them in the harness.
TEST(FirstRunConnectionTest, TheWatchAndTheHookTrustSayWhatIsLeft) {
    using firstRun::Connection;
    const hooks::HookTrustGuide guide{"Approve them.", {}};
    // Makes a hook fact with just its trust and guide set. A missing trust state means different
    // things depending on the guide: without one there is no trust to ask about, with one the
    // trust could not be checked.
    const auto hook = [](std::optional<hooks::HookTrustState> trust,
                         std::optional<hooks::HookTrustGuide> withGuide) {
        SettingsDiagnostics::HookFact fact;
        fact.trustState = std::move(trust);
        fact.trustGuide = std::move(withGuide);
        return fact;
    };
    SettingsDiagnostics::HookFact unreadable;
    unreadable.name = "Claude Code";
    unreadable.refusal = hooks::HookInstaller::InvalidSettings("/h/.claude/settings.json", "the file").what();
    // The watch state is decided before the trust. A harness that needs repair gives Write even
    // when a hook also asks for a trust review, since hooks must be in place before they can be
    // approved. For a watched harness, one hook with unknown trust is enough to ask for a review.
    const struct {
        const char* name;
        Watch watch;
        std::vector<SettingsDiagnostics::HookFact> hooks;
        Connection expected;
    } cases[] = {
        {"watched, no trust notion",
         Watch{Watch::Watched{}},
         {hook(std::nullopt, std::nullopt)},
         {Connection::Ready{}}},
        {"watched, trust unverifiable with a guide",
         Watch{Watch::Watched{}},
         {hook(std::nullopt, guide)},
         {Connection::Review{"Trust could not be verified."}}},
        {"needs repair, review required",
         Watch{Watch::NeedsRepair{}},
         {hook(hooks::HookTrustRecorded{"ok"}, std::nullopt),
          hook(hooks::HookTrustReviewRequired{"review"}, std::nullopt)},
         {Connection::Write{}}},
        {"needs repair, settings no JSON object",
         Watch{Watch::NeedsRepair{}},
         {unreadable},
         {Connection::Write{
             "Claude Code’s settings file could not be read. Left /h/.claude/settings.json unchanged. "
             "Check that the file is a valid JSON object, then retry setup."}}},
        {"watched, trust unknown",
         Watch{Watch::Watched{}},
         {hook(hooks::HookTrustUnknown{"unknown"}, std::nullopt)},
         {Connection::Review{"unknown"}}},
        {"untrusted",
         Watch{Watch::Blind{{BlindReason::Untrusted{"trust them"}}}},
         {},
         {Connection::Review{"trust them"}}},
        {"disabled",
         Watch{Watch::Blind{{BlindReason::DisabledInHarness{"switch on"}}}},
         {},
         {Connection::Enable{"switch on"}}},
        {"relay missing",
         Watch{Watch::Blind{{BlindReason::RelayMissing{"/old"}}}},
         {},
         {Connection::Write{}}},
        {"not hooked", notHooked(), {}, {Connection::Write{}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(firstRun::connection(row.watch, row.hooks), row.expected);
    }
}

// Uses five harnesses that each differ in one respect, so the expected list shows which facts keep
// a harness out.
TEST(FirstRunRowsTest, RowsPendingRowTourRowAndThePrimaryTitle) {
    Facts facts;
    // Known to be absent, so it gets no row. The next one, whose installation is unknown, does get
    // one.
    auto absent = watchFact("gone", "Gone", notHooked(), false);
    auto unknown = watchFact("pi", "Pi", notHooked(), std::nullopt);
    auto ready = watchFact("claude-code", "Claude Code", Watch{Watch::Watched{}});
    ready.resolvesApprovals = true;
    auto codex = watchFact("codex", "Codex", notHooked());
    // Decides the tour's harness further down: Codex cannot resolve approvals and Claude Code can,
    // so the tour picks Claude Code.
    codex.resolvesApprovals = false;
    auto off = watchFact("agy", "Agy", notHooked());
    off.enabled = false;
    facts.watches = {absent, unknown, ready, codex, off};
    const auto rows = firstRun::rows(facts, {});
    std::vector<std::string> names;
    for (const auto& row : rows) names.push_back(row.fact.name);
    // "Gone" is missing because it is not installed and "Agy" because it is switched off. The
    // others keep the order of the facts.
    EXPECT_EQ(names, (std::vector<std::string>{"Pi", "Claude Code", "Codex"}));

    const std::set<HarnessID> codexAndClaude{HarnessID{"codex"}, HarnessID{"claude-code"}};
    // The selection holds Claude Code, which is ready, and Codex, which needs writing, so the
    // first pending row is Codex even though it comes second.
    const auto chosen = firstRun::selectedRows(rows, codexAndClaude);
    EXPECT_EQ(firstRun::firstPendingRow(chosen)->fact.name, "Codex");
    EXPECT_EQ(firstRun::tourRow(chosen)->fact.name, "Claude Code");

    // The title counts the checked rows that need writing, not the checked rows. Codex with Claude
    // Code leaves one, so it is named; Codex with Pi leaves two, so they are counted; Claude Code
    // alone leaves none and reads "Continue". An empty choice reads "Set Up", and writing in
    // progress overrides the rest.
    const struct {
        std::set<HarnessID> checked;
        bool writing;
        const char* title;
    } titles[] = {
        {{}, false, "Set Up"},
        {{HarnessID{"claude-code"}}, false, "Continue"},
        {{HarnessID{"codex"}, HarnessID{"claude-code"}}, false, "Set Up Codex"},
        {{HarnessID{"codex"}, HarnessID{"pi"}}, false, "Set Up 2 Agents"},
        {{HarnessID{"codex"}}, true, "Setting up…"},
    };
    for (const auto& row : titles) {
        EXPECT_EQ(firstRun::primaryTitle(firstRun::selectedRows(rows, row.checked), row.writing), row.title);
    }

    const std::vector<Outcome> failed{{HarnessID{"claude-code"}, "Claude Code", Outcome::Failed{"no"}}};
    // Index 1 is Claude Code, after Pi. Its watch says ready, so only the failed outcome can make
    // it need writing here.
    EXPECT_TRUE(firstRun::rows(facts, failed)[1].connection.needsWriting())
        << "a failed install needs writing again";
}

// A re-check must not undo what the user chose, yet a harness that has just appeared should start
// checked as it would in a new window.
TEST(FirstRunRowsTest, NewerFactsKeepTheChoiceAndAddNewlyInstalledHarnesses) {
    Facts before;
    before.watches = {watchFact("codex", "Codex", notHooked()),
                      watchFact("pi", "Pi", notHooked(), std::nullopt)};
    Facts after = before;
    after.watches[1].installed = true;
    after.watches.push_back(watchFact("claude-code", "Claude Code", notHooked()));
    // Codex stays because it was checked, "gone" leaves because the new facts do not offer it, Pi
    // joins because its installation went from unknown to true, and Claude Code joins because it
    // is new.
    EXPECT_EQ(firstRun::checkedAfterFacts({HarnessID{"codex"}, HarnessID{"gone"}}, before, after, {}),
              (std::set<HarnessID>{HarnessID{"codex"}, HarnessID{"pi"}, HarnessID{"claude-code"}}));
    // With unchanged facts an empty choice stays empty. Codex is installed but was already known,
    // so it is not checked again against the user's will.
    EXPECT_EQ(firstRun::checkedAfterFacts({}, before, before, {}), std::set<HarnessID>{});
}

// A backup is what the user may need later, so when there is one the summary names it and not the
// file written. Without one it says why; the last flag of the third outcome makes that a folder
// instead of a file.
TEST(SetupPreviewTest, OutcomeSummariesSayWhatWasWrittenAndWhereTheBackupIs) {
    const struct {
        Outcome outcome;
        const char* summary;
    } cases[] = {
        {{HarnessID{"codex"}, "Codex", Outcome::Installed{"/x/hooks.json", "/x/hooks.backup-5.json"}},
         "backup /x/hooks.backup-5.json"},
        {{HarnessID{"codex"}, "Codex", Outcome::Installed{"/x/hooks.json", std::nullopt}},
         "wrote /x/hooks.json · new file, no backup needed"},
        {{HarnessID{"agy"}, "Agy", Outcome::Installed{"/x/plugin", std::nullopt}, std::nullopt, false, true},
         "wrote /x/plugin · new folder, no backup needed"},
    };
    for (const auto& row : cases) EXPECT_EQ(firstRun::outcomeSummary(row.outcome), row.summary);
}

TEST(SetupPreviewTest, ThePreviewNamesEachTargetItsBackupAndTheRelay) {
    glim::testing::TemporaryDirectory directory;
    // The preview's wording depends on what is on disk, so a settings file, an extension and a
    // plugin folder are made here. The names "new.json" and "none" are left uncreated for the
    // cases without a backup.
    directory.write("settings.json", "{}");
    directory.write("ext.ts", "x");
    std::filesystem::create_directory(directory.path("plugin"));
    const std::string root = directory.path();
    // Puts one target into a row and asks for its preview. As the cases below use them, the three
    // flags after the path mark an extension file, a plugin folder and a target that is already
    // current.
    const auto preview = [&](firstRun::TargetInfo target, bool withRelay = false) {
        firstRun::Row row;
        row.fact.id = HarnessID{"h"};
        row.fact.name = "Harness";
        row.targets = {std::move(target)};
        return firstRun::changesPreview(row, "/state/backups",
                                        withRelay ? std::optional(urlOf(root + "/glim")) : std::nullopt);
    };
    const std::string adds =
        "Glimagents adds its hooks for the events it handles and keeps every hook already there.";
    // Asks the installer how it splits the name, so the expected text follows its naming. Only the
    // stem and the suffix are used, with the time shown as a placeholder between them, in the way
    // hooks.json becomes hooks.backup-5.json.
    const auto backupOf = [](const std::string& path) {
        return hooks::HookInstaller::backupName(std::filesystem::path(path).filename().string(), {});
    };
    using Rows = std::vector<firstRun::PreviewRow>;
    // The previews are computed while this table is filled, so the files above must exist by then.
    // Each target gives two rows, what changes and what is backed up; the second has no path when
    // nothing needs copying.
    const struct {
        const char* name;
        Rows rows;
        Rows expected;
    } cases[] = {
        {"an existing settings file",
         preview({root + "/settings.json", false, false, false}),
         {{"Changes", root + "/settings.json", adds},
          {"Backup",
           root + "/" + backupOf("settings.json").stem + ".backup-‹time›" + backupOf("settings.json").suffix,
           "A full copy, written beside it before anything changes."}}},
        {"a new settings file",
         preview({root + "/new.json", false, false, false}),
         {{"Changes", root + "/new.json", adds},
          {"Backup", std::nullopt, "No backup needed: the file does not exist yet."}}},
        {"a current settings file",
         preview({root + "/settings.json", false, false, true}),
         {{"Changes", root + "/settings.json", adds},
          {"Backup", std::nullopt, "No backup needed: the file already holds these hooks."}}},
        {"an existing extension",
         preview({root + "/ext.ts", true, false, false}),
         {{"Changes", root + "/ext.ts", "A file of its own, which the harness loads."},
          {"Backup", root + "/ext.ts.backup-‹time›",
           "A full copy of yours, written beside it first if it differs from what Glimagents writes."}}},
        {"an existing plugin folder",
         preview({root + "/plugin", false, true, false}),
         {{"Changes", root + "/plugin", "A plugin folder of its own, which Harness loads."},
          {"Backup", "/state/backups/",
           "A previous copy of the folder is kept in Glimagents’ backups folder first."}}},
        {"a new plugin folder",
         preview({root + "/none", false, true, false}),
         {{"Changes", root + "/none", "A plugin folder of its own, which Harness loads."},
          {"Backup", std::nullopt, "No backup needed: the folder does not exist yet."}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.rows, row.expected);
    }
    // The same new file as in the table, now with a relay, gains a third row after the first two.
    // It gives the path in the form the installer writes into a command.
    const Rows withRelay = preview({root + "/new.json", false, false, false}, true);
    ASSERT_EQ(withRelay.size(), 3u);
    EXPECT_EQ(withRelay[2].title, "Calls");
    EXPECT_EQ(withRelay[2].value, hooks::HookInstaller::argumentPath(urlOf(root + "/glim")));
    // A row without targets has nothing to preview, so a single line of advice takes the place of
    // an empty list.
    firstRun::Row empty;
    EXPECT_EQ(firstRun::changesPreview(empty, "/b", std::nullopt),
              (Rows{{"Setup", std::nullopt, "Check the installed app before continuing."}}));
}

}  // namespace
}  // namespace glim::app
