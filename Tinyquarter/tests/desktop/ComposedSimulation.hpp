#pragma once

// Before any Qt header, whose `emit` macro would take the adapter's emit().
#include "GlimSimulation/Adapter/SimulatedAdapter.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimTesting/DesktopPatience.hpp"
#include "GlimTesting/FirstRunMarker.hpp"
#include "GlimTesting/Picture.hpp"
#include "GlimTesting/XvfbTest.hpp"
#include "Tinyquarter/App/ProgramComposition.hpp"
#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"
#include "Tinyquarter/tests/ShellFixture.hpp"
#include "Tinyquarter/tests/TextContrast.hpp"
#include "Tinyquarter/tests/desktop/OfficePaneDriver.hpp"
#include "Tinyquarter/tests/desktop/WindowFlashes.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace glim::app::testing {

// The whole program in this process, composed as `glimagents --simulate` composes it, in a
// private home on the suite's X server, and its office driven as a person drives it.
class ComposedSimulation : public glim::testing::XvfbTestOver<ShellTest> {
protected:
    // The program started with `flags` after --simulate.
    void launch(std::vector<std::string> flags) {
        flags.insert(flags.begin(), "--simulate");
        program = composeProgram({.launch = LaunchArguments::parse(flags),
                                  .resources = GLIM_ART_BUILD_DIR,
                                  .configurationURL = *sys::parseUrl(
                                      *sys::fileURL(directory.path("config/glimagents/config.json")))});
        program->delegate->launch();
        ASSERT_TRUE(within(std::chrono::seconds(30), [&] {
            return shell().started() && office() && office()->sceneView();
        })) << "the simulation did not start with its office";
    }

    void SetUp() override {
        XvfbTestOver::SetUp();
        if (!sessionReady()) return;
        glim::testing::markFirstRunComplete(directory.path("config/glimagents"));
    }
    void TearDown() override {
        desktop::Appearance::shared().clearReport();
        if (program) program->delegate->shutdown();
        program.reset();
        EXPECT_TRUE(flashes.seen().empty())
            << "shown as windows of their own before they had a parent:" << flashes.listed();
    }

    AppDelegate& shell() { return *program->delegate; }
    OfficePanelController* office() { return dynamic_cast<OfficePanelController*>(shell().office().get()); }
    std::shared_ptr<sim::SimulatedAdapter> simulated(const SessionID& session) {
        for (const auto& adapter : shell().runtime()->adapters())
            if (adapter->identity().id == session.harness)
                return std::dynamic_pointer_cast<sim::SimulatedAdapter>(adapter);
        return nullptr;
    }
    // The first session whose native identifier holds `part`, once the store has it.
    std::optional<SessionID> session(const std::string& part) {
        std::optional<SessionID> found;
        within(std::chrono::seconds(30), [&] {
            if (!shell().latestSnapshot()) return false;
            for (const auto& agent : shell().latestSnapshot()->agents)
                if (!found && agent->id.native.find(part) != std::string::npos) found = agent->id;
            return found.has_value();
        });
        return found;
    }

    // Tab until `wanted` is the pinned session; the roster walks every session. A Tab that moves
    // nothing never reached the HUD: under load a window that took the keyboard put it away, so
    // the HUD is shown again, twice at most, rather than every step waiting in vain.
    bool pinWithTab(QueueSurfaceController& surface, const SessionID& wanted) {
        int shownAgain = 0;
        for (std::size_t step = 0; step <= surface.rosterOrder().size() + 1; ++step) {
            if (surface.pinnedSession() == wanted) return true;
            const std::optional<SessionID> before = surface.pinnedSession();
            driver.key("Tab");
            if (within(std::chrono::seconds(10), [&] { return surface.pinnedSession() != before; })) continue;
            if (shownAgain++ == 2) return false;
            shell().hud()->hide();
            shell().hud()->toggle();
            within(glim::testing::desktopPatience,
                   [&] { return surface.isOpen() && QApplication::focusWidget() == surface.view(); });
        }
        return surface.pinnedSession() == wanted;
    }

    // Every text of `widget` in `appearance`, measured in one picture of its window (the screen
    // would change under the measuring as the simulation goes on), which shows the appearance's
    // ground; the screen is kept as <name>.png and the picture as <name>-measured.png.
    std::vector<TextSample> textsInAppearance(QWidget& widget, const std::string& name, bool dark) {
        desktop::Appearance::shared().report({.dark = dark});
        QApplication::processEvents();
        // Rows a render has just made have their places only once their layouts have run.
        for (int pass = 0; pass < 3; ++pass) QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QWidget& window = *widget.window();
        const QImage picture = window.grab().toImage();
        const QPoint origin = widget.mapTo(&window, QPoint(0, 0));
        const double ground =
            relativeLuminance(sampleText(picture, QRect(origin, widget.size()), name).ground);
        EXPECT_TRUE(dark ? ground < 0.1 : ground > 0.5) << name << ": the ground has not the appearance";
        driver.screenshot(name);
        glim::testing::savePicture(picture, window.size(),
                                   std::filesystem::path(GLIM_SCREENSHOTS_DIR) / (name + "-measured.png"));
        return shownTexts(widget, picture, origin);
    }

    WindowFlashes flashes;
    std::unique_ptr<ProgramComposition> program;
    OfficePaneDriver driver{[this] { return program ? office() : nullptr; }};
};

}  // namespace glim::app::testing
