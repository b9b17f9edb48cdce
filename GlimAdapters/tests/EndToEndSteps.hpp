#pragma once

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimAdapters/Commands/SetupCommands.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimTesting/StreamWait.hpp"

namespace glim::adapters::testing {

// Installs the harness's hooks or plugin as `glim hooks install <harness>` does, for the real relay.
inline void installWithRealRelay(const std::string& harness, const Configuration& configuration) {
    std::ostringstream out, err;
    const SetupCommands::Context context{.makeRegistry = [] { return AdapterCatalogue::registry(); },
                                         .loadConfiguration = [&configuration] { return configuration; },
                                         .relay = fileLocation(GLIM_HELPER_PATH)};
    if (SetupCommands::hooksInstall({"install", harness}, context, out, err) != 0)
        throw std::runtime_error("install failed: " + err.str());
}

// The first snapshot for which done holds, within 20 s.
template <class Done>
Snapshot snapshotWhere(AsyncStream<Snapshot>::Stream& snapshots, Done done) {
    const glim::testing::GiveUp giveUp(std::chrono::milliseconds(20'000));
    while (auto snapshot = snapshots.next(giveUp.token())) {
        if (done(*snapshot)) return *snapshot;
    }
    throw std::runtime_error("the store never reached the state waited for");
}

// Whether the queue's answer reached the harness; a failure is reported with its sentence.
inline bool resolved(const ResolutionOutcome& outcome) {
    const auto* failed = std::get_if<ResolutionOutcome::Failed>(&outcome.value);
    EXPECT_TRUE(std::holds_alternative<ResolutionOutcome::Resolved>(outcome.value))
        << "outcome " << outcome.value.index() << (failed ? ": " + failed->text : std::string());
    return std::holds_alternative<ResolutionOutcome::Resolved>(outcome.value);
}

}  // namespace glim::adapters::testing
