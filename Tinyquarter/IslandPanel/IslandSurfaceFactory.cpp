/*
 * Assembles the island: a view inside a window, a controller over both and, for the running copy
 * with a notification center, a live activity backed by a notification driver. The controller
 * receives its surroundings as functions, so screen, pointer and reduced motion are read when it
 * asks. Routes opened from the notification travel back from the driver to the controller.
 */
#include "Tinyquarter/IslandPanel/IslandSurfaceFactory.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimDesktop/Screens/ActiveScreen.hpp"
#include "Tinyquarter/Geometry/ScreenSpace.hpp"
#include "Tinyquarter/IslandPanel/IslandController.hpp"
#include "Tinyquarter/IslandPanel/IslandWindow.hpp"
#include "Tinyquarter/IslandPanel/NotificationIslandDriver.hpp"
#include "Tinyquarter/QueuePopover/QueueIconRenderer.hpp"

#include <algorithm>
#include <cctype>

#include <QCursor>
#include <QScreen>

namespace glim::app {
namespace {

// Linux screens have no camera housing: no top inset and no areas beside one.
std::optional<IslandPlacement::ScreenFacts> activeScreenFacts() {
    QScreen* screen = desktop::activeScreen();
    if (screen == nullptr) return std::nullopt;
    const ScreenSpace space = ScreenSpace::current();
    // The inset keeps its default of 0, which makes IslandPlacement::forScreen choose the detached
    // shape.
    return IslandPlacement::ScreenFacts{.frame = space.yUp(QRectF(screen->geometry())),
                                        .visible = space.visibleFrame(*screen)};
}

}  // namespace

bool supportsLiveActivities(const desktop::Notifications* center) {
    if (center == nullptr) return false;
    const auto capabilities = center->serverCapabilities();
    // A missing center, an absent capability list and a list without this entry all answer false,
    // since the notification could then offer no buttons.
    return capabilities &&
           std::find(capabilities->begin(), capabilities->end(), "actions") != capabilities->end();
}

std::shared_ptr<IslandSurface> makeIsland(const SurfaceContext& context, IslandShell shell,
                                          AppEdition edition, std::shared_ptr<const Clock> clock,
                                          desktop::UserDefaults& defaults,
                                          std::shared_ptr<desktop::Notifications> center) {
    std::shared_ptr<AgentIconRenderer> renderer = queueIconRenderer(context);
    NotificationIslandDriver* driver = nullptr;
    std::unique_ptr<IslandLiveActivity> live;
    if (center && shell.runningCopy) {
        auto made =
            std::make_shared<NotificationIslandDriver>(std::move(center), desktop::UiTimers::system());
        // Taken before the shared pointer is moved into the live activity; onOpen can be set only
        // later, once the controller exists.
        driver = made.get();
        std::string scheme(toString(edition));
        // The cast to unsigned char matters because tolower is undefined for negative char values.
        std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        live = std::make_unique<IslandLiveActivity>(std::move(made), std::move(scheme));
    }
    // Copies the clock and renderer, so it has to come before the clock is moved into the
    // controller's dependencies.
    auto view = std::make_unique<IslandView>(renderer, clock);
    auto window =
        std::make_unique<IslandWindow>(std::string(displayName(edition)) + " Island", std::move(view));
    auto controller = std::make_shared<IslandController>(IslandController::Dependencies{
        .renderer = renderer,
        .officeInView = std::move(shell.officeInView),
        .panel = std::move(window),
        .live = std::move(live),
        .preferences = IslandPreferences::load(defaults),
        .clock = std::move(clock),
        .timers = &desktop::UiTimers::system(),
        .screen = activeScreenFacts,
        .pointer = [] { return ScreenSpace::current().yUp(QPointF(QCursor::pos())); },
        .reduceMotion = [] { return desktop::Appearance::shared().options().reduceMotion; },
    });
    if (driver) {
        // The driver is handed to the controller through the live activity, so a strong pointer
        // here could keep the two alive through each other. A route that arrives after the
        // controller is gone is dropped.
        driver->onOpen = [weak = std::weak_ptr<IslandController>(controller)](const std::string& route) {
            if (const auto island = weak.lock()) island->openActivityURL(route);
        };
    }
    return controller;
}

}  // namespace glim::app
