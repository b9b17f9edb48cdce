/*
 * Installs three factories that share the same defaults object. The office factory builds an
 * OfficePanelController; the bar and window factories are handed that surface later and cast it
 * back to the controller they need.
 */
#include "Tinyquarter/App/OfficeSurfaceFactories.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "Tinyquarter/Office/OfficePanelController.hpp"
#include "Tinyquarter/Office/SessionCardSource.hpp"
#include "Tinyquarter/Strip/StripController.hpp"
#include "Tinyquarter/Windowed/WindowedModeController.hpp"

namespace glim::app {

void installOfficeSurfaces(ShellSurfaces& surfaces, AppEdition edition, std::shared_ptr<const Clock> clock,
                           std::shared_ptr<desktop::UserDefaults> defaults,
                           std::function<void()> playArrivalSound, OfficeSessionViews views) {
    // The captures are copies, so the factory can run long after this function has returned and
    // builds a new controller with its own card source at each call.
    surfaces.office = [clock, defaults, playArrivalSound, views](const SurfaceContext& context) {
        OfficePanelController::Dependencies dependencies{
            defaults, clock, [] { return desktop::Appearance::shared().options().reduceMotion; },
            playArrivalSound};
        dependencies.cards = std::make_shared<SessionCardSource>();
        // An empty function throws when called, so both view makers are tested before use.
        if (views.pane) dependencies.pane = views.pane(context);
        auto office = std::make_shared<OfficePanelController>(
            context.configuration, context.resourceDirectory, std::move(dependencies));
        if (views.hoverCard) office->setHoverCard(views.hoverCard());
        return office;
    };
    surfaces.strip = [defaults](OfficeSurface& office) -> std::shared_ptr<StripSurface> {
        auto* controller = dynamic_cast<OfficePanelController*>(&office);
        // Another kind of office surface gets no bar, since StripController works on the concrete
        // controller.
        if (controller == nullptr) return nullptr;
        return std::make_shared<StripController>(*controller, defaults);
    };
    surfaces.officeWindow =
        [edition,
         defaults](const std::shared_ptr<OfficeSurface>& office) -> std::shared_ptr<OfficeWindowSurface> {
        // The cast shares ownership with the given pointer, so the window can be handed the
        // controller as a shared owner.
        auto controller = std::dynamic_pointer_cast<OfficePanelController>(office);
        if (!controller) return nullptr;
        return std::make_shared<WindowedModeController>(controller, edition, defaults);
    };
}

}  // namespace glim::app
