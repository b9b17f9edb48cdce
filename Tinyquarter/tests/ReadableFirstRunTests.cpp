/*
 * Takes one first-run window from welcome through choose and review to finish, measuring the
 * contrast of its shown texts in light and dark on each page and saving pictures. The fixture
 * supplies a home with one harness not yet hooked, and stub operations that report a successful
 * install and then a watched harness, which is what lets the window move on. The pages must be
 * visited in order, since each button press relies on the page the previous one opened. The
 * reported appearance is shared by the process and is cleared when the fixture goes.
 */
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "GlimTesting/Picture.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/AgentIcon/OfficeArtLocation.hpp"
#include "Tinyquarter/FirstRun/Window/FirstRunWindow.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/tests/TextContrast.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>

#include <sys/stat.h>

#include <filesystem>

namespace glim::app {
namespace {

using Watch = hooks::IntegrationSetup::Watch;
using Outcome = hooks::IntegrationSetup::Outcome;
using Page = FirstRunWindow::Page;

// Only the watch state varies: blind in the facts the window opens with, watched in those gathered
// later. The id has to match the one in facts.hooks.
SettingsDiagnostics::WatchFact codex(Watch watch) {
    return {.id = HarnessID{"codex"},
            .name = "Codex",
            .variant = SpriteVariantID{"codex"},
            .enabled = true,
            .installed = true,
            .watch = std::move(watch),
            .resolvesApprovals = true,
            .offersApprovalOptIn = false};
}

// The first-run window of a home with Codex installed and not yet hooked, drawn with the art,
// taken through its pages in both appearances.
class ReadableFirstRunTest : public ::testing::Test {
protected:
    ReadableFirstRunTest() {
        glim::testing::qtApplication();
        // The helper is a real file with its execute bits set, and its file URL becomes the relay.
        // Both conversions are dereferenced unchecked, so the path must turn into a valid URL.
        const std::string helper = directory.write("glim", "#!/bin/sh\n");
        ::chmod(helper.c_str(), 0755);
        facts.launch.relay = *sys::parseUrl(*sys::fileURL(helper));
        facts.watches = {codex(Watch{Watch::Blind{{hooks::IntegrationSetup::BlindReason::NotHooked{}}}})};
        facts.hooks = {
            {.id = HarnessID{"codex"}, .name = "Codex", .settingsPath = directory.path("hooks.json")}};
        configuration.stateDirectoryPath = directory.path("state");
    }
    // Clearing here and not at the end of the test also covers a failed ASSERT, which leaves the
    // test body early, usually with dark still reported.
    ~ReadableFirstRunTest() override { desktop::Appearance::shared().clearReport(); }

    std::unique_ptr<FirstRunWindow> open() {
        const FirstRunRequest request{
            .configuration = configuration,
            .facts = facts,
            .reportingOnly = false,
            .pending = std::nullopt,
            .disclosure = "Help improve Glimagents by sharing anonymous usage and crash reports.",
            .configurationProblem = std::nullopt,
            .configurationDirectory = directory.path("config")};
        // A copy with the watch replaced, so the window opens on the blind facts and sees the
        // watched ones once it gathers again.
        SettingsDiagnostics::Facts watched = facts;
        watched.watches = {codex(Watch{Watch::Watched{}})};
        // The stubs answer at once and write nothing: install merely reports the hooks file as
        // installed. What they need is captured by value, because these locals are gone once
        // open() returns.
        FirstRunWindow::Operations operations{
            .gather = [watched](const Configuration&) { return watched; },
            .install =
                [hooksFile = directory.path("hooks.json")](const Configuration&, const sys::Url&,
                                                           const HarnessID& harness) {
                    return std::vector<Outcome>{
                        {harness, "Codex", Outcome::Installed{hooksFile, std::nullopt}}};
                },
            .applyOptions = [](const auto&, const auto&) { return std::map<HarnessID, std::string>{}; },
            .notes =
                [](const Configuration&, const std::vector<HarnessID>&) {
                    return std::map<HarnessID, std::vector<std::string>>{};
                },
            .reveal = [](const std::string&, std::function<void()>) {}};
        // The clock reads the fixture's manual timers through this, so the window must not outlive
        // the fixture. The test holds it in a local, which is destroyed first.
        auto window = std::make_unique<FirstRunWindow>(request, std::move(operations), renderer, timers,
                                                       [this] { return timers.now(); });
        window->onProgress = [](const std::optional<std::set<HarnessID>>&) {
            return std::optional<std::string>();
        };
        return window;
    }

    // Matches the full title, arrows included, and skips hidden buttons. It returns straight after
    // the click, because the click may change the very children being walked. FAIL() leaves only
    // this function, so the caller still has to assert the page it expects.
    static void press(FirstRunWindow& window, const std::string& title) {
        for (PaneButton* button : window.findChildren<PaneButton*>()) {
            if (button->text().toStdString() == title && button->isVisible()) {
                button->click();
                return;
            }
        }
        FAIL() << "no button " << title;
    }

    // The page as it is now, light and dark: every text measured, and a picture of each.
    void check(FirstRunWindow& window, const std::string& name) {
        const std::string folder = std::string(GLIM_BUILD_TREE) + "/test-output/first-run";
        std::filesystem::create_directories(folder);
        for (const bool dark : {false, true}) {
            desktop::Appearance::shared().report({.dark = dark});
            // Lets the change of appearance reach the widgets before their colours are sampled.
            QApplication::processEvents();
            const auto samples = testing::shownTexts(window);
            // Without a minimum, a page that drew no text would pass, as the loop below would have
            // nothing to test.
            EXPECT_GE(samples.size(), 3u) << name;
            for (const auto& sample : samples)
                EXPECT_GE(sample.ratio, 4.5)
                    << name << (dark ? " dark " : " light ") << testing::describe(sample);
            const std::string file = folder + "/readable-" + name + (dark ? "-dark" : "-light") + ".png";
            glim::testing::saveGrab(window, glim::testing::askedSize(window), file);
        }
    }

    glim::testing::TemporaryDirectory directory;
    desktop::ManualUiTimers timers;
    Configuration configuration;
    SettingsDiagnostics::Facts facts;
    // Must stay above the renderer, whose initializer reads it.
    const std::string art = GLIM_ART_BUILD_DIR;
    std::shared_ptr<AgentIconRenderer> renderer =
        std::make_shared<AgentIconRenderer>(OfficeArtLocation(art + "/art-manifest.json", art));
};

TEST_F(ReadableFirstRunTest, EveryPageReadsAtFourAndAHalfToOneInBothAppearances) {
    auto window = open();
    window->show();
    check(*window, "welcome");
    press(*window, "Get started");
    ASSERT_EQ(window->page(), Page::choose);
    // Unfolds the details first, so that their text is measured along with the rest of the page.
    press(*window, "What changes? ▾");
    check(*window, "choose");
    press(*window, "Set Up Codex");
    // The page can change while the check is still running, so both conditions are awaited before
    // the review is measured.
    ASSERT_TRUE(
        glim::testing::settle([&] { return window->page() == Page::review && !window->isChecking(); }));
    check(*window, "review");
    press(*window, "Continue");
    ASSERT_EQ(window->page(), Page::finish);
    check(*window, "finish");
    // The reporting question's check box is the toolkit's: its inside follows the appearance too.
    const auto boxes = window->findChildren<QCheckBox*>();
    // Stops here on an empty list, since front() below needs an element.
    ASSERT_FALSE(boxes.empty());
    for (const bool dark : {false, true}) {
        desktop::Appearance::shared().report({.dark = dark});
        QApplication::processEvents();
        const QRect inside =
            testing::shownRect(*boxes.front(), testing::indicatorRect(*boxes.front()), *window);
        // Samples the ground inside the indicator, not the box's label. Relative luminance runs
        // from 0 for black to 1 for white, so a box that kept one colour in both appearances would
        // fail one of the two limits.
        const QColor ground = testing::sampleText(window->grab().toImage(), inside, "check box").ground;
        if (dark)
            EXPECT_LT(testing::relativeLuminance(ground), 0.06) << ground.name().toStdString();
        else
            EXPECT_GT(testing::relativeLuminance(ground), 0.75) << ground.name().toStdString();
    }
}

}  // namespace
}  // namespace glim::app
