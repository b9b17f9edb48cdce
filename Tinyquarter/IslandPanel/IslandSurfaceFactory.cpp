#include "Tinyquarter/IslandPanel/IslandSurfaceFactory.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimDesktop/Screens/ActiveScreen.hpp"
#include "Tinyquarter/Geometry/ScreenSpace.hpp"
#include "Tinyquarter/IslandPanel/IslandController.hpp"
#include "Tinyquarter/IslandPanel/IslandWindow.hpp"
#include "Tinyquarter/QueuePopover/QueueIconRenderer.hpp"
#include "Tinyquarter/Shell/AppDelegate.hpp"

#include <QCursor>
#include <QPointer>
#include <QScreen>

namespace glim::app {
namespace {

// Linux screens have no camera housing: no top inset and no areas beside one.
std::optional<IslandPlacement::ScreenFacts> activeScreenFacts() {
    QScreen* screen = desktop::activeScreen();
    if (screen == nullptr) return std::nullopt;
    const ScreenSpace space = ScreenSpace::current();
    return IslandPlacement::ScreenFacts{.frame = space.yUp(QRectF(screen->geometry())),
                                        .visible = space.visibleFrame(*screen)};
}

}  // namespace

std::shared_ptr<IslandSurface> makeIsland(const SurfaceContext& context, AppDelegate& shell, AppEdition edition,
                                          std::shared_ptr<const Clock> clock, desktop::UserDefaults& defaults,
                                          std::unique_ptr<IslandLiveActivity> live) {
    std::shared_ptr<AgentIconRenderer> renderer = queueIconRenderer(context);
    auto view = std::make_unique<IslandView>(renderer, clock);
    auto window = std::make_unique<IslandWindow>(std::string(displayName(edition)) + " Island", std::move(view));
    return std::make_shared<IslandController>(IslandController::Dependencies{
        .renderer = renderer,
        .officeInView = [guard = QPointer<AppDelegate>(&shell)] { return guard && guard->officeInView(); },
        .panel = std::move(window),
        .live = std::move(live),
        .preferences = IslandPreferences::load(defaults),
        .clock = std::move(clock),
        .timers = &desktop::UiTimers::system(),
        .screen = activeScreenFacts,
        .pointer = [] { return ScreenSpace::current().yUp(QPointF(QCursor::pos())); },
        .reduceMotion = [] { return desktop::Appearance::shared().options().reduceMotion; },
    });
}

}  // namespace glim::app
