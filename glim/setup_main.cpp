// The setup commands of the helper tool, run by `glim hooks …`, `glim doctor …` and `glim supervise …`: they
// build the adapters, which the relay path must never load.
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimAdapters/Commands/SetupCommands.hpp"
#include "GlimAdapters/Commands/SuperviseCommand.hpp"
#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimCore/Configuration/ConfigurationLocations.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Relay/RelayExecutable.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Process/CurrentProcess.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace {

// The relay these commands install is the `glim` beside this program, so the launch is judged
// as if that helper were running.
glim::adapters::SetupCommands::Context setupContext() {
    using glim::hooks::RelayExecutable;
    RelayExecutable::LaunchSite site = RelayExecutable::LaunchSite::thisProcess();
    // Only the path changes; the rest of the site still describes this process. A program at
    // /opt/g/bin/tool yields /opt/g/bin/glim. The edit has to come before the launch is judged,
    // and the audited relay below is built from the same path, so both refer to one file.
    site.executablePath = glim::sys::parentDirectory(site.executablePath) + "/glim";
    const RelayExecutable launch = RelayExecutable::current(RelayExecutable::Role::relay, site);
    return glim::adapters::SetupCommands::Context{
        .makeRegistry = [] { return glim::adapters::AdapterCatalogue::registry(); },
        .loadConfiguration =
            [] {
                // Runs when a command calls it, not while the context is built, so a load failure
                // surfaces inside that command. The edition step matches the one in the supervise
                // branch, which keeps both reading the same settings.
                return glim::ConfigurationLoader::load(glim::defaultConfigurationFileURL())
                    .configuration.forEdition();
            },
        .relay = glim::adapters::SetupCommands::vouchedRelay(launch),
        .expectedHelper = launch.expectedHelper(),
        .untrustedHelper = glim::adapters::SetupCommands::untrustedHelper(launch),
        .auditedRelay = glim::fileLocation(site.executablePath),
        .colour = glim::adapters::SetupCommands::wantsColour(glim::sys::isTerminal(STDOUT_FILENO),
                                                             std::getenv("NO_COLOR"), std::getenv("TERM")),
    };
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    // Must stay ahead of the code below, which reads the first word and steps one past the start;
    // neither is valid on an empty list.
    if (words.empty()) {
        std::cerr << "glim: run this through glim: glim hooks install <harness> or glim doctor --fix\n";
        return 1;
    }
    // With the words `hooks install x`, the first selects the branch and `install x` is passed on.
    // A lone `doctor` passes an empty list.
    const std::vector<std::string> arguments(words.begin() + 1, words.end());
    // The context is built within the call expressions, so its exceptions are caught here too. A
    // command's own status is returned unchanged.
    try {
        if (words[0] == "hooks")
            return glim::adapters::SetupCommands::hooksInstall(arguments, setupContext(), std::cout,
                                                               std::cerr);
        // Needs no relay or adapter registry, only the state directory from the configuration, so
        // it skips the setup context.
        if (words[0] == "supervise") {
            const glim::Configuration configuration =
                glim::ConfigurationLoader::load(glim::defaultConfigurationFileURL())
                    .configuration.forEdition();
            const std::string stateDirectory = glim::filePath(configuration.stateDirectory());
            // Standard input travels with whether it is a terminal, since the stream alone cannot
            // tell the command that.
            return glim::adapters::SuperviseCommand::run(arguments, stateDirectory,
                                                         {std::cin, glim::sys::isTerminal(STDIN_FILENO)},
                                                         std::cout, std::cerr);
        }
        if (words[0] == "doctor")
            return glim::adapters::SetupCommands::doctor(arguments, setupContext(), std::cout, std::cerr);
    } catch (const std::exception& error) {
        std::cerr << "glim: " << error.what() << '\n';
        return 1;
    }
    // Every matching branch has returned by now. The match is exact, so `Doctor` ends here.
    std::cerr << "glim: unknown setup command " << words[0] << "; run glim --help\n";
    return 1;
}
