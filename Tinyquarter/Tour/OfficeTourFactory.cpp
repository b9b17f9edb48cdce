/*
 * Builds a factory that turns a tour request into an OfficeTourController, taking the cast and
 * shortcuts from the request and the renderer, defaults directory and edition from values captured
 * when the factory was made.
 */
#include "Tinyquarter/Tour/OfficeTourFactory.hpp"

#include "Tinyquarter/AgentIcon/OfficeArtLocation.hpp"
#include "Tinyquarter/Tour/OfficeTourController.hpp"

namespace glim::app {

OfficeTourFactory officeTourFactory(std::shared_ptr<AgentIconRenderer> renderer,
                                    std::string defaultsDirectory, std::string edition) {
    return [renderer = std::move(renderer), defaultsDirectory = std::move(defaultsDirectory),
            edition = std::move(edition)](const OfficeTourSetup& setup) -> std::unique_ptr<OfficeTour> {
        // The captured renderer is copied, not moved, because the factory can be called again; the
        // tours it builds share that one renderer.
        return std::make_unique<OfficeTourController>(OfficeTourController::Setup{
            .cast = setup.cast,
            .renderer = renderer,
            .officeShortcut = setup.officeShortcut,
            .hudShortcut = setup.hudShortcut,
            .artDirectory = OfficeArtLocation::resourceDirectory(),
            .practiceDefaultsPath = defaultsDirectory + "/OfficeTour.practice.ini",
            .hudTitle = edition + " Practice HUD",
            .environment = TourEnvironment::standard(),
            .compositing = {}});
    };
}

}  // namespace glim::app
