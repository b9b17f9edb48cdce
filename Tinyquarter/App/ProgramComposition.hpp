#pragma once

#include "GlimCore/Adapters/AdapterRegistry.hpp"
#include "GlimCore/Configuration/AppEdition.hpp"
#include "GlimDesktop/Notifications/Notifications.hpp"
#include "GlimDesktop/Sound/ArrivalSound.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "Tinyquarter/QueuePopover/PopoverController.hpp"
#include "Tinyquarter/Settings/IntegrationWatch/IntegrationWatchMonitor.hpp"
#include "Tinyquarter/Shell/AppDelegate.hpp"
#include "Tinyquarter/Shell/LaunchArguments.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace glim::app {

// What the program is made from that a run in a test may choose differently.
struct ProgramInputs {
    LaunchArguments launch{};
    AppEdition edition = AppEdition::standard;
    std::shared_ptr<Clock> clock = Clock::system();
    std::optional<std::string> resources{};
    sys::Url configurationURL{};
    // None takes the catalogue's registry.
    std::function<std::unique_ptr<AdapterRegistry>()> registry{};
    // Where reports go, none taking the edition's service; a test's stand-in on 127.0.0.1 speaks
    // plain http, which only `reportingOverLoopback` allows.
    std::optional<std::string> reportingEndpoint{};
    bool reportingOverLoopback = false;
};

// The shell with its surfaces and what their closures share for the life of the program. Members
// go in reverse order, so the shell goes before everything its surfaces refer to.
struct ProgramComposition {
    AppDelegate* shell = nullptr;
    std::unique_ptr<desktop::ArrivalSound> arrivalSound;
    // Outlives the notification centre that plays it.
    std::unique_ptr<desktop::ArrivalSound> notificationSound;
    // One for the process, made with the first controller: it outlives the controller a pause drops.
    std::shared_ptr<desktop::Notifications> notificationCenter;
    // The popover's warnings of harnesses whose sessions run unseen; a simulation watches none.
    std::unique_ptr<IntegrationWatchMonitor> integrationWatch;
    std::weak_ptr<PopoverController> shownPopover;
    std::unique_ptr<AppDelegate> delegate;
};

// The program's shell as `glimagents` runs it, not yet launched. Needs the application object.
std::unique_ptr<ProgramComposition> composeProgram(ProgramInputs inputs);

}  // namespace glim::app
