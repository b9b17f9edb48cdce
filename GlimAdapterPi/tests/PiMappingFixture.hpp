/*
 * Shared helpers for tests that feed captured pi runs through PiEventMapping. fixtureLines loads a
 * capture, MappingFixture supplies a mapping over a temporary sessions folder with a manual clock,
 * and describe turns the resulting events into short lines that tests can compare as text.
 * growSession rewrites the session file up to a given moment, so a test can call it before each
 * mapping step to show the mapping what was on disk at that time.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimAdapterPi/Adapter/PiEventMapping.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimHookTransport/Messages/HookEnvelope.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::pi::testing {

// Blank lines are dropped, so each returned entry is a record. A file that cannot be opened gives
// an empty list and no error, so a test that merely loops over the lines would pass without
// checking anything.
inline std::vector<std::string> fixtureLines(const std::string& name) {
    std::ifstream file(std::string(GLIM_PI_FIXTURES_DIR) + "/" + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Names the resolution for the "unblocked" lines of describe. The branches are chosen at compile
// time for each alternative, and one not listed here comes out as "other".
inline std::string overloaded(const ApprovalResolution& resolution) {
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, ApprovalResolution::Approved>) return "approved";
            if constexpr (std::is_same_v<T, ApprovalResolution::Denied>) return "denied";
            if constexpr (std::is_same_v<T, ApprovalResolution::TimedOut>) return "timed out";
            if constexpr (std::is_same_v<T, ApprovalResolution::Relinquished>) return "relinquished";
            if constexpr (std::is_same_v<T, ApprovalResolution::ResolvedElsewhere>)
                return "resolved elsewhere";
            if constexpr (std::is_same_v<T, ApprovalResolution::SessionEnded>) return "session ended";
            return "other";
        },
        resolution.value);
}

// One line per event, with what the tests look at.
inline std::string describe(const AgentEvent& event) {
    using Kind = AgentEventKind;
    // The kind is a variant, so at most one of the tests below matches and their order does not
    // affect the result. A kind without a branch ends as "other"; add one here when a test needs
    // to tell it apart.
    const auto& value = event.kind.value;
    if (const auto* started = std::get_if<Kind::SessionStarted>(&value))
        return std::string("session started ") + (started->info.startObserved ? "observed " : "unobserved ") +
               started->info.displayHint.value_or("-");
    // Any reason except UserExited is written as "lost track".
    if (const auto* ended = std::get_if<Kind::SessionEnded>(&value))
        return std::holds_alternative<EndReason::UserExited>(ended->reason.value)
                   ? "session ended user exited"
                   : "session ended lost track";
    if (const auto* output = std::get_if<Kind::Output>(&value)) return "output " + output->entry.text;
    if (const auto* handoff = std::get_if<Kind::CompletionHandoff>(&value))
        return "handoff " + handoff->entry.text;
    if (std::holds_alternative<Kind::Telemetry>(value)) return "telemetry";
    if (std::holds_alternative<Kind::TurnStarted>(value)) return "turn started";
    if (const auto* turn = std::get_if<Kind::TurnEnded>(&value)) {
        if (std::holds_alternative<TurnOutcome::Completed>(turn->outcome.value)) return "turn completed";
        if (std::holds_alternative<TurnOutcome::Aborted>(turn->outcome.value)) return "turn aborted";
        // Completed and Aborted have been dealt with, so the outcome is taken to be Failed.
        // std::get throws if a further alternative is ever added and reaches this line.
        return "turn failed " + std::get<TurnOutcome::Failed>(turn->outcome.value).reason;
    }
    if (const auto* started = std::get_if<Kind::ToolCallStarted>(&value))
        return "tool started " + started->call.rawName;
    if (const auto* finished = std::get_if<Kind::ToolCallFinished>(&value)) {
        // An outcome that is not Failed is written as succeeded, and its output is left out of the
        // line.
        if (const auto* failed = std::get_if<ToolOutcome::Failed>(&finished->outcome.value))
            return "tool failed " + finished->call.rawName + " " + failed->output;
        return "tool succeeded " + finished->call.rawName;
    }
    if (const auto* blocked = std::get_if<Kind::Blocked>(&value))
        return "blocked " + blocked->request.id.rawValue + " " + blocked->request.operation;
    if (const auto* unblocked = std::get_if<Kind::Unblocked>(&value))
        return "unblocked " + unblocked->id.rawValue + " " + overloaded(unblocked->resolution);
    if (std::holds_alternative<Kind::ContextCompactionStarted>(value)) return "compaction started";
    if (std::holds_alternative<Kind::ContextCompactionFinished>(value)) return "compaction finished";
    // The native kind is optional and shows as "-" when absent, so a line reads "unknown -: "
    // followed by the reason.
    if (const auto* unknown = std::get_if<Kind::Unknown>(&value))
        return "unknown " + unknown->event.nativeKind.value_or("-") + ": " + unknown->event.reason;
    return "other";
}

inline std::vector<std::string> describe(const std::vector<AgentEvent>& events) {
    std::vector<std::string> lines;
    for (const AgentEvent& event : events) lines.push_back(describe(event));
    return lines;
}

// A mapping over a private sessions folder whose session file grows as a captured run wrote it.
struct MappingFixture {
    // The order of these members matters: the mapping's initializer uses the root, the clock and
    // the book, and members are built in the order they are declared.
    glim::testing::TemporaryDirectory root{"glim-pi-mapping"};
    // The fixed start falls on the same day as the file name that growSession writes.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnixSeconds(1798720000));
    std::shared_ptr<PiSessionBook> book = std::make_shared<PiSessionBook>();
    // The mapping shares the clock and the book with the fixture, so a test can move time or look
    // into the book while the mapping uses them. The model paths point into the temporary folder,
    // where the fixture creates no such files, and the current directory is fixed at "/", so
    // nothing depends on where the tests are started.
    PiEventMapping mapping{
        book, PiEventMapping::Surroundings{
                  .clock = clock,
                  .sessionsRoot = root.path("sessions"),
                  .modelLists = {.storePath = root.path("none.json"), .modelsPath = root.path("models.json")},
                  .currentDirectory = [] { return std::string("/"); }}};

    // The project folder must exist beforehand, because opening an output file does not create its
    // parent folders.
    MappingFixture() { std::filesystem::create_directories(root.path("sessions/--home-owner-project--")); }

    // Writes the lines of the captured session file stamped no later than `at`.
    void growSession(const std::string& native, const std::vector<std::string>& lines, Date at) const {
        // Opening truncates the file, so each call writes it anew from the first line. With lines
        // stamped 1, 2 and 3, a call for 2 leaves two lines and a later call for 3 leaves all
        // three.
        std::ofstream file(root.path("sessions/--home-owner-project--/2026-12-31_" + native + ".jsonl"));
        for (const std::string& line : lines) {
            const nlohmann::json record = nlohmann::json::parse(line);
            // A line with no timestamp, or one that does not parse, is compared as a default Date.
            // The captured text itself is written, not the parsed record, so key order and spacing
            // stay as pi wrote them.
            if (ISO8601::parse(record.value("timestamp", "")).value_or(Date{}) <= at) file << line << "\n";
        }
    }
};

}  // namespace glim::pi::testing
