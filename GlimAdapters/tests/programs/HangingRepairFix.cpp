// `glim doctor --fix` over two harnesses that hang: one while it is checked for problems, one while
// its repair runs. Neither looks at its stop token. The fix must report both and the process end.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimAdapters/Commands/SetupCommands.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/tests/SetupTestAdapters.hpp"
#include "GlimSystem/Files/PathInfo.hpp"

namespace {

using glim::hooks::IntegrationRepair;
using glim::hooks::fakes::testIdentity;
using glim::hooks::fakes::TestRepairingAdapter;

// Being noreturn lets a lambda that promises a vector call this and have no return statement. The
// loop keeps the thread asleep for good, well past the limits set in main.
[[noreturn]] void hang() {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// The factory copies id, name, repairs and home, since it runs after this function's parameters
// are gone. Each call makes a new adapter over the same repairs function.
glim::adapters::AdapterCatalogue::Entry entry(const std::string& id, const std::string& name,
                                              TestRepairingAdapter::Repairs repairs) {
    const std::string home = glim::homeDirectoryPath();
    return {testIdentity(id, name), [=](const glim::Configuration&, const auto&) {
                return std::make_shared<TestRepairingAdapter>(testIdentity(id, name), home + "/plugins/" + id,
                                                              repairs);
            }};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string home = glim::homeDirectoryPath();
    const std::vector<glim::adapters::AdapterCatalogue::Entry> entries = {
        entry("stuck", "Stuck", [](std::stop_token) -> std::vector<IntegrationRepair> { hang(); }),
        entry("slow", "Slow",
              [](std::stop_token) {
                  // The check itself returns at once with one repair, so this harness gets past
                  // checkLimit; the hang sits in the repair's action and runs into repairLimit
                  // instead.
                  return std::vector<IntegrationRepair>{
                      IntegrationRepair::performable("slow.rewrite", "The slow file is stale.", "Rewrite it.",
                                                     [](std::stop_token) { hang(); })};
              }),
    };
    // Limits of 0.2 s and 0.3 s keep the run short although both hangs are endless. makeRegistry
    // refers to entries in place, so entries has to stay alive while doctor uses the context. The
    // relay is this very program, found through /proc/self/exe, which gives a path that exists.
    const glim::adapters::SetupCommands::Context context{
        .makeRegistry = [&] { return glim::adapters::AdapterCatalogue::registry(entries); },
        .loadConfiguration =
            [home] {
                glim::Configuration configuration;
                configuration.stateDirectoryPath = home + "/state";
                return configuration;
            },
        .relay = glim::fileLocation(glim::sys::realpath("/proc/self/exe")),
        .checkLimit = glim::hooks::IntegrationRepairs::Seconds(0.2),
        .repairLimit = glim::hooks::IntegrationRepairs::Seconds(0.3),
    };
    // The program's own name is dropped and the remaining arguments go to doctor unchanged; its
    // result becomes the exit status.
    return glim::adapters::SetupCommands::doctor(std::vector<std::string>(argv + 1, argv + argc), context,
                                                 std::cout, std::cerr);
}
