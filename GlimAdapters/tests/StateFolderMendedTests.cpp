#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimAdapters/Runtime/Runtime.hpp"
#include "GlimCore/Files/PathRecheck.hpp"
#include "GlimHookTransport/Setup/StateFolderProblem.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/Eventually.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "GlimTesting/UnwritableFolder.hpp"

namespace glim::adapters {
namespace {

using namespace std::chrono_literals;

bool allBound(const std::vector<std::string>& sockets) {
    return std::ranges::all_of(sockets, [](const std::string& socket) {
        const std::optional<sys::PathInfo> status = sys::lstatIfAny(socket);
        return status && status->type == sys::FileType::socket;
    });
}

// The state folder cannot be written when the program starts; mended while it runs, it is used at
// the next round of the shared recheck: every adapter starts and binds its decision socket.
TEST(StateFolderMended, AdaptersStartOnceTheirStateFolderCanBeWritten) {
    glim::testing::TemporaryDirectory home{"glim-mended"};
    glim::testing::ScopedEnvironment variables;
    variables.isolateHome(home.path());
    Configuration configuration;
    configuration.stateDirectoryPath = home.path("state");
    std::optional<glim::testing::UnwritableFolder> unwritable(std::in_place, home.path("state"));
    if (unwritable->failure()) GTEST_SKIP() << *unwritable->failure();
    const auto clock = std::make_shared<ManualClock>(Clock::system()->now());
    Runtime runtime({.configuration = configuration, .clock = clock});
    runtime.start(*AdapterCatalogue::registry());
    ASSERT_TRUE(runtime.stateFolderProblem());
    EXPECT_EQ(runtime.stateFolderProblem()->kind, hooks::StateFolderProblem::Kind::notWritable);
    const std::vector<std::string> sockets = hooks::StateFolderProblem::socketPaths(runtime.adapters());
    ASSERT_FALSE(sockets.empty());
    EXPECT_FALSE(std::ranges::any_of(
        sockets, [](const std::string& socket) { return sys::lstatIfAny(socket).has_value(); }));

    unwritable.reset();
    // Each round of the recheck comes once the clock has moved on by its interval; its thread may
    // not be asleep on the clock yet when a move comes, so the clock moves until the round ran.
    bool bound = false;
    for (int round = 0; round < 20 && !bound; ++round) {
        clock->advance(PathRecheck::interval);
        bound = glim::testing::eventually([&] { return allBound(sockets); }, 1000ms);
    }
    EXPECT_TRUE(bound) << "the adapters never bound their sockets";
    runtime.stop();
}

}  // namespace
}  // namespace glim::adapters
