/*
 * Feeds recorded hook payloads to a HookNormaliser and turns the resulting events into short lines
 * of text that tests can compare. A payload is loaded by name from a JSON file, goes through one
 * of the feeding methods of NormaliserHarness, and comes back as events for describe. The harness
 * replaces the surroundings with a manual clock, a settable current directory and FakeTranscripts,
 * which a test fills before it feeds a payload. One harness keeps the same normaliser and session
 * book throughout, so the order of payloads can matter.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "GlimAdapterClaudeCode/Hooks/HookNormaliser.hpp"
#include "GlimCore/Model/AgentEvent.hpp"
#include "GlimHookTransport/Messages/HookPayload.hpp"
#include "GlimSystem/Time/ManualClock.hpp"

namespace glim::claude::testing {

// The sessions of the fixtures: a root session and one subagent of it.
inline const std::string rootID = "3f2a9c1e-7b4d-4e8a-9c6f-2d1e0b5a7c93";
inline const std::string childID = "a4c81e2f9b7d3065e";
// Built from rootID and therefore defined after it, since these variables are initialised in the
// order of their definitions.
inline const std::string rootTranscript =
    "/nonexistent/glim-fixture/.claude/projects/-nonexistent-glim-fixture-project/" + rootID + ".jsonl";
// A subagent's transcript lies in a folder named after the root session, so this path carries both
// identifiers.
inline const std::string childTranscript =
    "/nonexistent/glim-fixture/.claude/projects/"
    "-nonexistent-glim-fixture-project/" +
    rootID + "/subagents/agent-" + childID + ".jsonl";
inline const std::string fixtureDirectory = "/nonexistent/glim-fixture/project";

// The build has to define GLIM_CLAUDE_FIXTURES_DIR. The name is given without folder or extension:
// "x" becomes hooks/x.json below that directory.
inline std::string fixturePath(std::string_view name) {
    return (std::filesystem::path(GLIM_CLAUDE_FIXTURES_DIR) / "hooks" / (std::string(name) + ".json"))
        .string();
}

// A payload of the fixtures, decoded as the hook source decodes it.
inline hooks::HookPayload fixture(std::string_view name) {
    std::ifstream file(fixturePath(name), std::ios::binary);
    // Fails with the fixture's name; without this check an unopened file would reach the parser as
    // empty text and give a less telling error. Malformed JSON still throws from parse.
    if (!file) throw std::runtime_error("missing fixture " + std::string(name));
    std::stringstream text;
    text << file.rdbuf();
    hooks::HookPayload payload;
    fromJson(nlohmann::json::parse(text.str()), payload);
    return payload;
}

// Shortens the two known identifiers to keep expected lines readable. Another session shows its
// native identifier, so a wrong session is visible in the comparison.
inline std::string sessionName(const SessionID& session) {
    if (session.native == rootID) return "root";
    if (session.native == childID) return "child";
    return session.native;
}

// Keeps the output of a failure, as in "failed: boom". Whatever is neither a success nor a failure
// reads as "cancelled", so a new kind of outcome would need its own branch here.
inline std::string outcomeText(const ToolOutcome& outcome) {
    if (std::holds_alternative<ToolOutcome::Succeeded>(outcome.value)) return "succeeded";
    if (const auto* failed = std::get_if<ToolOutcome::Failed>(&outcome.value))
        return "failed: " + failed->output;
    return "cancelled";
}

// Gives just the kind of resolution and no details it may carry. Alternatives without a branch
// share the word "other" and cannot be told apart in a test.
inline std::string resolutionText(const ApprovalResolution& resolution) {
    if (std::holds_alternative<ApprovalResolution::Approved>(resolution.value)) return "approved";
    if (std::holds_alternative<ApprovalResolution::Denied>(resolution.value)) return "denied";
    if (std::holds_alternative<ApprovalResolution::ResolvedElsewhere>(resolution.value))
        return "resolvedElsewhere";
    return "other";
}

// The counterpart for answers to questions, with the same fallback to "other".
inline std::string resolutionText(const InputResolution& resolution) {
    if (std::holds_alternative<InputResolution::Answered>(resolution.value)) return "answered";
    if (std::holds_alternative<InputResolution::ResolvedElsewhere>(resolution.value))
        return "resolvedElsewhere";
    if (std::holds_alternative<InputResolution::Declined>(resolution.value)) return "declined";
    if (std::holds_alternative<InputResolution::Relinquished>(resolution.value)) return "relinquished";
    return "other";
}

// One line per event naming its session, its kind and the details a row of a table decides.
inline std::string describe(const AgentEvent& event) {
    using K = AgentEventKind;
    const std::string on = sessionName(event.session);
    // The event holds one alternative at a time, so the order of the branches does not affect the
    // result.
    const auto& v = event.kind.value;
    if (const auto* e = std::get_if<K::SessionStarted>(&v)) {
        // The suffix appears when the start was observed, giving "root started observed" instead
        // of "root started". The optional suffixes further down work the same way and bring their
        // own leading space.
        return fmt::format("{} started{}", on, e->info.startObserved ? " observed" : "");
    }
    if (const auto* e = std::get_if<K::SessionEnded>(&v)) {
        return fmt::format("{} ended{}", on,
                           std::holds_alternative<EndReason::Finished>(e->reason.value) ? " finished" : "");
    }
    if (const auto* e = std::get_if<K::SessionTitled>(&v)) return fmt::format("{} titled {}", on, e->title);
    if (const auto* e = std::get_if<K::Output>(&v)) return fmt::format("{} output {}", on, e->entry.text);
    // Names the kind without its values, so a test that cares about the numbers has to look at the
    // event itself.
    if (std::holds_alternative<K::Telemetry>(v)) return on + " telemetry";
    if (const auto* e = std::get_if<K::MovedDirectory>(&v))
        return fmt::format("{} moved {}", on, e->to.text());
    if (std::holds_alternative<K::TurnStarted>(v)) return on + " turnStarted";
    if (const auto* e = std::get_if<K::TurnEnded>(&v)) {
        return on + " turnEnded" +
               (std::holds_alternative<TurnOutcome::Aborted>(e->outcome.value) ? " aborted" : "");
    }
    if (const auto* e = std::get_if<K::CompletionHandoff>(&v))
        return fmt::format("{} handoff {}", on, e->entry.text);
    if (const auto* e = std::get_if<K::ContextCompactionStarted>(&v)) {
        return fmt::format("{} compactionStarted {}", on, e->compaction.trigger.label());
    }
    if (std::holds_alternative<K::ContextCompactionFinished>(v)) return on + " compactionFinished";
    if (const auto* e = std::get_if<K::ToolCallStarted>(&v)) {
        return fmt::format("{} toolStarted {} {}", on, e->call.rawName, toString(e->call.activity));
    }
    if (const auto* e = std::get_if<K::ToolCallFinished>(&v)) {
        return fmt::format("{} toolFinished {} {}", on, e->call.rawName, outcomeText(e->outcome));
    }
    if (const auto* e = std::get_if<K::Blocked>(&v)) {
        return fmt::format("{} blocked {}{}", on, e->request.operation,
                           e->request.answerable ? " answerable" : "");
    }
    if (const auto* e = std::get_if<K::Unblocked>(&v)) {
        return fmt::format("{} unblocked {} {}", on, e->id.rawValue, resolutionText(e->resolution));
    }
    if (const auto* e = std::get_if<K::InputRequested>(&v)) {
        // Shows the number of questions, not their text: two answerable ones on the subagent give
        // "child inputRequested 2 questions answerable".
        return fmt::format("{} inputRequested {} questions{}", on, e->request.questions.size(),
                           e->request.answerable ? " answerable" : "");
    }
    if (const auto* e = std::get_if<K::InputResolved>(&v)) {
        return fmt::format("{} inputResolved {} {}", on, e->id.rawValue, resolutionText(e->resolution));
    }
    if (const auto* e = std::get_if<K::Errored>(&v))
        return fmt::format("{} errored {}", on, e->report.summary);
    // Whatever is left has to be Unknown. For a kind without a branch above, std::get throws
    // std::bad_variant_access, so a forgotten kind fails the test instead of printing a misleading
    // line.
    const auto& unknown = std::get<K::Unknown>(v).event;
    // A missing native kind prints as "-", and the raw text appears in brackets if there is any,
    // as in "root unknown -: reason [raw]".
    return fmt::format("{} unknown {}: {}{}", on, unknown.nativeKind.value_or("-"), unknown.reason,
                       unknown.raw ? " [" + *unknown.raw + "]" : "");
}

// Keeps order and duplicates, so a comparison also checks how many events came and in what
// sequence.
inline std::vector<std::string> describe(const std::vector<AgentEvent>& events) {
    std::vector<std::string> lines;
    for (const AgentEvent& event : events) lines.push_back(describe(event));
    return lines;
}

// What the fake transcripts give; each lookup records the path it was asked about.
struct FakeTranscripts {
    // This value and the three below are returned for whichever path is asked about, so a lookup
    // of the wrong transcript shows up in pathsRead alone.
    std::optional<OutputEntry> latest{};
    std::optional<OutputEntry> assistantText{};
    std::optional<std::string> title{};
    std::optional<SessionTelemetry> telemetry{};
    // What the transcript records of its calls, by tool use identifier.
    std::map<std::string, TranscriptAnswer::Answer> callAnswers{};
    // The calls whose refusal stopped the turn.
    std::set<std::string> stoppedTurns{};
    // The reasons of the calls denied by this program's hook.
    std::map<std::string, std::string> hookDenials{};
    // Grows by one entry per lookup, in call order, including repeats and lookups that find
    // nothing.
    std::vector<std::string> pathsRead{};
};

inline OutputEntry assistantEntry(const std::string& text, Date at = Date{}) {
    return OutputEntry::make(
        {.kind = OutputEntry::Kind::assistant, .text = text, .timestamp = at, .isFinal = true});
}

// A normaliser on a manual clock, fake transcripts and a fixed current directory.
struct NormaliserHarness {
    // Shared with the normaliser, so a test can move the time on after the harness is built.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{800'000'000});
    std::shared_ptr<SessionBook> book = std::make_shared<SessionBook>();
    std::shared_ptr<FakeTranscripts> transcripts = std::make_shared<FakeTranscripts>();
    // Differs from fixtureDirectory, so a test can tell whether a directory came from the payload
    // or from the process.
    std::string currentDirectory = "/nonexistent/glim-fixture/process";
    // Has to stay the last member. Members are initialised in order of declaration, and
    // surroundings() reads clock and transcripts, which must exist by then.
    HookNormaliser normaliser{HarnessID{"claude-code"}, book, surroundings()};

    HookNormaliser::Surroundings surroundings() {
        HookNormaliser::Surroundings s;
        s.clock = clock;
        // Reads the member at each call, so a later change takes effect. It captures the harness
        // itself, which therefore must not be copied or moved while its normaliser is in use.
        s.currentDirectory = [this] { return currentDirectory; };
        // The lookups share ownership of the fake and do not depend on the harness. They look into
        // it when called, so answers may be set or changed after construction.
        std::shared_ptr<FakeTranscripts> fake = transcripts;
        s.transcripts.latestOutput = [fake](const std::string& path, Date) {
            fake->pathsRead.push_back(path);
            return fake->latest;
        };
        s.transcripts.latestAssistantText = [fake](const std::string& path, Date) {
            fake->pathsRead.push_back(path);
            return fake->assistantText;
        };
        s.transcripts.title = [fake](const std::string& path) {
            fake->pathsRead.push_back(path);
            return fake->title;
        };
        s.transcripts.telemetry = [fake](const std::string& path, Date) {
            fake->pathsRead.push_back(path);
            return fake->telemetry;
        };
        s.transcripts.callAnswer = [fake](const std::string& path, const std::string& callID) {
            fake->pathsRead.push_back(path);
            const auto found = fake->callAnswers.find(callID);
            return found == fake->callAnswers.end() ? std::nullopt : std::optional(found->second);
        };
        // Fills the two parts independently: a call found in both maps has an answer and a denial,
        // and one found in neither gives an empty record, not a failure.
        s.transcripts.recordedCall = [fake](const std::string& path, const std::string& callID) {
            fake->pathsRead.push_back(path);
            TranscriptAnswer::Recorded recorded;
            if (const auto found = fake->callAnswers.find(callID); found != fake->callAnswers.end())
                recorded.answer = found->second;
            if (const auto found = fake->hookDenials.find(callID); found != fake->hookDenials.end())
                recorded.hookDenial = found->second;
            return recorded;
        };
        s.transcripts.refusalStoppedTurn = [fake](const std::string& path, const std::string& callID) {
            fake->pathsRead.push_back(path);
            return fake->stoppedTurns.contains(callID);
        };
        return s;
    }

    // The date passed is earlier than the clock's 800'000'000, so a test can tell which of the two
    // times ended up in an event.
    std::vector<AgentEvent> observe(const hooks::HookPayload& payload, Delivery delivery = Delivery::live) {
        return normaliser.normalise(payload, Date{700'000'000}, std::nullopt, delivery);
    }
    std::vector<AgentEvent> observe(std::string_view name, Delivery delivery = Delivery::live) {
        return observe(fixture(name), delivery);
    }
    // As read from the spool in the record `recordID`.
    std::vector<AgentEvent> spool(const hooks::HookPayload& payload, const std::string& recordID,
                                  Delivery delivery = Delivery::live) {
        // Differs from observe just in the record identifier, so both ways can be compared on one
        // payload.
        return normaliser.normalise(payload, Date{700'000'000}, std::nullopt, delivery, recordID);
    }
    std::vector<AgentEvent> spool(std::string_view name, const std::string& recordID) {
        return spool(fixture(name), recordID);
    }
    // The one helper that passes a correlation identifier; delivery is fixed to live.
    std::vector<AgentEvent> hold(std::string_view name, const std::string& correlationID) {
        return normaliser.normalise(fixture(name), Date{700'000'000}, correlationID, Delivery::live);
    }
};

}  // namespace glim::claude::testing
