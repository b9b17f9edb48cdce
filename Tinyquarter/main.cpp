// `glimagents`: the art check, or the desktop application.
#include "GlimCore/Configuration/AppEdition.hpp"
#include "GlimCore/Configuration/ConfigurationLocations.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimDesktop/Appearance/PortalAppearanceSource.hpp"
#include "GlimSystem/Crash/CrashReportWriter.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Process/DescriptorLimit.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/AgentIcon/OfficeArtLocation.hpp"
#include "Tinyquarter/App/ProgramComposition.hpp"
#include "Tinyquarter/Shell/AppDelegate.hpp"
#include "Tinyquarter/Shell/LaunchArguments.hpp"
#include "Tinyquarter/Shell/SignalQuit.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

using namespace glim;

namespace {

// The shipped art, whatever the user's configuration says; prints nothing when it cannot load.
int verifyBundledArt() {
    try {
        const Configuration defaults;
        const app::OfficeArtLocation location(defaults, app::OfficeArtLocation::resourceDirectory());
        const app::AgentIconRenderer renderer(location);
        const std::optional<std::string> resolved = sys::realpathIfAny(location.manifestPath);
        if (!resolved) return 1;
        std::cout << *resolved << '\n';
        return 0;
    } catch (const std::exception&) {
        return 1;
    }
}

// Qt aborts without a display; the X11 platform is the one that needs one.
bool needsDisplay(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        for (const char* option : {"-platform", "--platform"}) {
            if (argument == option || argument.rfind(std::string(option) + "=", 0) == 0) return false;
        }
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return platform == nullptr || *platform == '\0' || std::string(platform).rfind("xcb", 0) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto launch = app::LaunchArguments::parse(arguments);
    switch (launch.mode) {
        case app::LaunchArguments::Mode::artCheck:
            return verifyBundledArt();
        case app::LaunchArguments::Mode::unknownArgument:
            std::cerr << "glim: unknown argument " << launch.unknownArgument << '\n';
            return 2;
        case app::LaunchArguments::Mode::application:
            break;
    }
    if (launch.help) {
        std::cout << app::launchUsage();
        return 0;
    }
    const char* display = std::getenv("DISPLAY");
    if (needsDisplay(arguments) && (display == nullptr || *display == '\0')) {
        std::cerr
            << "glim: no X11 display (DISPLAY is not set); Glimagents needs an X11 session or XWayland\n";
        return 1;
    }
    sys::Log::setDestination(sys::LogDestination::syslog | sys::LogDestination::standardError);
    // Desktops start programs at a soft limit of 1,024 descriptors; every socket server sizes its
    // share of descriptors from the limit, so raise it before any of them starts.
    sys::raiseDescriptorLimit();
    // Writes only while reporting keeps the folder, that is while crash reports are on; a
    // simulation reports nothing, nor a state folder that would lie under "/" for want of a home.
    if (!launch.simulate && !Configuration{}.stateFolderWithoutHome()) {
        sys::CrashReportWriter::install({.directory = glim::filePath(defaultStateDirectory()) + "/crashes",
                                         .programName = "Glimagents",
                                         .appIdentifier = std::string(toString(currentAppEdition()))});
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("glimagents"));
    QApplication::setQuitOnLastWindowClosed(false);
    desktop::PortalAppearanceSource::startForSessionBus();

    const AppEdition edition = currentAppEdition();
    const auto clock = Clock::system();
    const auto resources = app::OfficeArtLocation::resourceDirectory();
    const sys::Url configurationURL = defaultConfigurationFileURL();

    const std::unique_ptr<app::ProgramComposition> program =
        app::composeProgram({.launch = launch,
                             .edition = edition,
                             .clock = clock,
                             .resources = resources,
                             .configurationURL = configurationURL});
    const auto& integrationWatch = program->integrationWatch;

    int status = 0;
    app::AppDelegate& delegate = *program->delegate;
    delegate.onExit = [&status](int code) {
        status = code;
        QApplication::quit();
    };
    const app::SignalQuit quitOnSignal([&delegate] { delegate.onExit(0); });
    delegate.launch();
    if (integrationWatch) integrationWatch->start();
    QApplication::exec();
    delegate.shutdown();
    app::finishWorkers();
    return status;
}
