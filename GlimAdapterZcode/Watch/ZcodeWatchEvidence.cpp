/*
 * Replays a hook spool in file order and condenses one session's records into a letter request.
 * spoolLetterRequest drops the lines that don't belong and feeds the others to a Reading, which
 * holds all the state: a startup or clear opens a conversation, the first usable prompt becomes
 * the task, and later prompts and calls become observations. Results find their call by identifier
 * in a map of waiting calls, so a result read before its call is lost. The request is built once,
 * after the last line.
 */
#include "GlimAdapterZcode/Watch/ZcodeWatchEvidence.hpp"

#include <algorithm>
#include <map>

#include "GlimAdapterZcode/Hooks/ZcodeFileChanges.hpp"
#include "GlimCore/Adapters/CompletionHandoffPolicy.hpp"
#include "GlimCore/Watch/WatchEvidenceFile.hpp"
#include "GlimHookTransport/Messages/HookEnvelope.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Text/Trim.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim::zcode::ZcodeWatchEvidence {

namespace {

using Observation = WatchLetterRequest::Observation;
using Kind = Observation::Kind;

// Absent lines leave no gap: "a", nothing, "b" gives "a\nb". A line that is present but empty
// still adds its line break once there is text before it.
std::string joinedLines(const std::vector<std::optional<std::string>>& lines) {
    std::string text;
    for (const std::optional<std::string>& line : lines) {
        if (!line) continue;
        if (!text.empty()) text += '\n';
        text += *line;
    }
    return text;
}

// toolUseID wins whenever it is present, even when it is empty, so callID counts only in its
// absence. A call without an identifier can't be paired with its result and is left out by both
// callers.
std::optional<std::string> callIdentifier(const hooks::HookPayload& payload) {
    const std::optional<std::string>& id = payload.toolUseID ? payload.toolUseID : payload.callID;
    if (!id || id->empty()) return std::nullopt;
    return id;
}

// One pass over the spool's records of one session.
class Reading {
public:
    // Event names not listed here leave the state as it is.
    void read(const hooks::HookPayload& payload) {
        const std::string& name = payload.hookEventName;
        if (name == "SessionStart") {
            startOver(payload);
        } else if (name == "UserPromptSubmit") {
            readPrompt(payload);
        } else if (name == "PreToolUse") {
            readCall(payload);
        } else if (name == "PostToolUse" || name == "PostToolUseFailure") {
            readResult(payload, name == "PostToolUseFailure");
        }
    }

    // Looking for calls is enough to find work: a result is recorded only after its call, and
    // later prompts alone don't count.
    std::optional<WatchLetterRequest> request(const SessionID& session, Date completedAt) const {
        if (!ownerPrompt_) return std::nullopt;
        const bool anyWork = std::any_of(
            observations_.begin(), observations_.end(),
            [](const Observation& seen) { return seen.kind == Kind::command || seen.kind == Kind::change; });
        if (!anyWork) return std::nullopt;
        return WatchLetterRequest{.session = session,
                                  .completedAt = completedAt,
                                  .ownerPrompt = *ownerPrompt_,
                                  .observations = observations_,
                                  .evidenceLimits = evidenceLimits(),
                                  .workingDirectory = workingDirectory_};
    }

private:
    void startOver(const hooks::HookPayload& payload) {
        const std::string source = payload.source.value_or("");
        // With any other source, or none, the conversation goes on and keeps its task and
        // observations.
        if (source != "startup" && source != "clear") return;
        // Reset before the check, so that a missing or relative folder doesn't leave the previous
        // conversation's folder in place.
        workingDirectory_.reset();
        if (payload.cwd && payload.cwd->starts_with('/'))
            workingDirectory_ = sys::canonicalFileURLText(*payload.cwd);
        observations_.clear();
        // A late result of a call from before the restart then finds no match and stays out of the
        // new conversation.
        waiting_.clear();
        ownerPrompt_.reset();
        started_ = true;
    }

    void readPrompt(const hooks::HookPayload& payload) {
        if (!started_ || !payload.prompt) return;
        const std::string& prompt = *payload.prompt;
        // The handoff text is compared with the whole prompt, before clipping could shorten it.
        // Neither it nor a blank prompt can become the task.
        if (prompt == CompletionHandoff::prompt || sys::trimmed(prompt).empty()) return;
        std::string clipped = WatchEvidenceFile::clipExcerpt(prompt);
        if (!ownerPrompt_) {
            ownerPrompt_ = std::move(clipped);
            return;
        }
        observations_.push_back(Observation{.kind = Kind::prompt, .text = std::move(clipped)});
    }

    void readCall(const hooks::HookPayload& payload) {
        // Calls before the task are dropped, and their results with them, because nothing enters
        // waiting_ here.
        if (!ownerPrompt_) return;
        const std::optional<std::string> id = callIdentifier(payload);
        // A repeated record of a call still waiting is ignored. Once its result has come, the same
        // identifier can be used again.
        if (!id || waiting_.contains(*id)) return;
        std::vector<Observation> observed = callObservations(payload, *id);
        if (observed.empty()) return;
        // Copied into the list first, since the next line moves the vector away.
        observations_.insert(observations_.end(), observed.begin(), observed.end());
        waiting_.emplace(*id, std::move(observed));
    }

    void readResult(const hooks::HookPayload& payload, bool failed) {
        const std::optional<std::string> id = callIdentifier(payload);
        if (!id) return;
        const auto found = waiting_.find(*id);
        if (found == waiting_.end()) return;
        // Taken out before the erase, which destroys the map's entry and makes the iterator
        // invalid.
        std::vector<Observation> call = std::move(found->second);
        waiting_.erase(found);
        if (call.empty()) return;
        const std::string opening =
            failed ? "The harness reported a tool failure." : "The harness returned without a tool error.";
        // The first observation can speak for the whole call, because callObservations gives
        // either a single command or nothing but changes.
        Observation result{
            .kind = call.front().kind == Kind::command ? Kind::commandResult : Kind::changeResult,
            .text = WatchEvidenceFile::clipExcerpt(
                joinedLines({opening, payload.errorText(), payload.toolResultText()})),
            .callID = *id};
        // A patch that touches two files gives two observations but one result, and no single path
        // would fit it.
        if (call.size() == 1) result.location = call.front().location;
        observations_.push_back(std::move(result));
    }

    std::optional<std::string> ownerPrompt_;
    std::vector<Observation> observations_;
    std::optional<std::string> workingDirectory_;
    // Calls whose result hasn't been read yet, by call identifier.
    std::map<std::string, std::vector<Observation>> waiting_;
    // Stays set after the first startup or clear. Until then prompts are ignored, so there is no
    // task and no call is recorded either.
    bool started_ = false;
};

}  // namespace

const std::vector<std::string>& evidenceLimits() {
    static const std::vector<std::string> limits = {
        "ZCode doesn't link its helpers, so this letter covers this session only.",
        "The reading includes shell commands and supported edit excerpts recorded by installed hooks. "
        "Reasoning, "
        "other tools and exact edit line numbers are outside this reading."};
    return limits;
}

std::vector<Observation> callObservations(const hooks::HookPayload& payload, const std::string& callID) {
    if (payload.toolName == "Bash" && payload.toolInput) {
        const auto command = payload.toolInput->find("command");
        if (command != payload.toolInput->end()) {
            // get_ptr gives null when the value isn't a string, so a command of 42 falls through
            // to the file changes and doesn't throw.
            if (const auto* text = command->second.json.get_ptr<const std::string*>();
                text && !text->empty()) {
                return {Observation{
                    .kind = Kind::command, .text = WatchEvidenceFile::clipExcerpt(*text), .callID = callID}};
            }
        }
    }
    std::vector<Observation> observed;
    for (const ApprovalFileChange& change : proposedFileChanges(payload))
        observed.push_back(changeObservation(change, callID));
    return observed;
}

Observation changeObservation(const ApprovalFileChange& change, const std::string& callID) {
    // Clipped after joining, so the heading counts towards the excerpt's length.
    return Observation{.kind = Kind::change,
                       .text = WatchEvidenceFile::clipExcerpt(
                           joinedLines({std::string("Change requested"), change.note, change.preview})),
                       .location = WatchLetter::Location{.path = change.path},
                       .callID = callID};
}

std::optional<WatchLetterRequest> spoolLetterRequest(const std::string& spool, const SessionID& session,
                                                     Date completedAt, std::stop_token stopToken) {
    std::optional<std::string> data;
    try {
        data = WatchEvidenceFile::readData(spool);
    } catch (const sys::SystemError&) {
        return std::nullopt;
    }
    if (!data) return std::nullopt;
    Reading reading;
    for (const std::string& line : WatchEvidenceFile::readLines(*data)) {
        if (stopToken.stop_requested()) throw CancellationError();
        hooks::HookEnvelope envelope;
        try {
            envelope = hooks::parseHookEnvelope(line);
        } catch (const Error&) {
            // A line that doesn't parse costs only itself, and the records after it still count.
            continue;
        }
        const hooks::HookPayload& payload = envelope.payload;
        // A record received exactly at completion is kept. Later ones have to be skipped before
        // Reading sees them, or a startup after completion would clear the very conversation the
        // letter is about.
        if (envelope.receivedAt > completedAt || payload.sessionID != session.native || payload.agentID)
            continue;
        reading.read(payload);
    }
    return reading.request(session, completedAt);
}

}  // namespace glim::zcode::ZcodeWatchEvidence
