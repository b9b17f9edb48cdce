/*
 * Pairs the start and finish of tool calls by call id, keeps a bounded list of completed ones and
 * reads the signs of a loop out of it. CirclesTurn::record() parks a start in inFlight and merges
 * it with the matching finish into a CompletedCall. CirclesTurn::note() works its answer out
 * afresh from that list and changes nothing. It measures up to the newest completed call rather
 * than to the present, so the mere passing of time does not alter the result.
 */
#include "GlimCore/Circles/CirclesTurn.hpp"

#include <algorithm>

#include "GlimCore/Model/Fingerprint.hpp"
#include "GlimCore/Text/ControlCharacters.hpp"
#include "GlimSystem/Text/Graphemes.hpp"
#include "GlimSystem/Text/Trim.hpp"

namespace glim {
namespace {

// No control characters, at most two line feeds in a row, no surrounding white space, and at
// most operationLimit characters followed by "…".
std::string cleanedOperation(std::string_view text) {
    std::string cleaned;
    std::size_t lineFeeds = 0;
    for (char byte : removingControlCharacters(text)) {
        // The counter restarts at any other byte, so only an unbroken row is shortened: four line
        // feeds in a row become two.
        lineFeeds = byte == '\n' ? lineFeeds + 1 : 0;
        if (lineFeeds <= 2) cleaned.push_back(byte);
    }
    cleaned = sys::trimmed(cleaned);
    // Length is measured in graphemes, not bytes, so accented letters and emoji are not cut in
    // half; 301 of them become 300 and the ellipsis.
    if (sys::graphemeCount(cleaned) <= CirclesTurn::operationLimit) return cleaned;
    return sys::prefixGraphemes(cleaned, CirclesTurn::operationLimit) + "…";
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text.append(separator);
        text.append(parts[i]);
    }
    return text;
}

bool isFailed(const ToolOutcome& outcome) {
    return std::holds_alternative<ToolOutcome::Failed>(outcome.value);
}

}  // namespace

void CirclesTurn::record(const AgentEvent& event) {
    if (const auto* started = std::get_if<AgentEventKind::ToolCallStarted>(&event.kind.value)) {
        const ToolCall& call = started->call;
        // Set before the call id is checked: a call without an id is not recorded, but it still
        // shows that files are being named.
        if (!call.filePaths.empty()) reportedFile = true;
        if (!call.callID) return;
        // A full map is emptied, not trimmed. Finishes of the forgotten calls then find no start
        // and go unrecorded, while completed calls stay.
        if (inFlight.size() >= inFlightLimit) inFlight.clear();
        inFlight.insert_or_assign(*call.callID, call);
        return;
    }
    const auto* finishedEvent = std::get_if<AgentEventKind::ToolCallFinished>(&event.kind.value);
    if (finishedEvent == nullptr) return;
    const ToolCall& finished = finishedEvent->call;
    if (!finished.filePaths.empty()) reportedFile = true;
    if (finished.outcomeReported == false || !finished.callID) return;
    const auto found = inFlight.find(*finished.callID);
    if (found == inFlight.end()) return;
    // Moved out first because the erase destroys the map's element. Erasing before the
    // cancellation check means a cancelled call leaves no entry behind.
    const ToolCall started = std::move(found->second);
    inFlight.erase(found);
    if (std::holds_alternative<ToolOutcome::Cancelled>(finishedEvent->outcome.value)) return;
    const std::string& id = *finished.callID;
    // Catches an id that was started and finished a second time. Ids that have already dropped out
    // of the bounded list are no longer recognised.
    if (std::any_of(completed.begin(), completed.end(),
                    [&](const CompletedCall& call) { return call.id == id; })) {
        return;
    }

    const bool failed = isFailed(finishedEvent->outcome);
    // Paths named at the finish win over those named at the start.
    const std::vector<std::string>& files =
        finished.filePaths.empty() ? started.filePaths : finished.filePaths;
    const bool typing = started.activity == Activity::typing || finished.activity == Activity::typing;
    // A failed edit is not an edit here: its kind is fail, and it shows the command or operation
    // instead of the file names.
    const bool edit = !failed && typing && !files.empty();
    std::optional<std::string> command;
    if (started.shellCommand && !started.shellCommand->empty()) command = started.shellCommand;
    std::string operation;
    if (edit) {
        operation = joined(files, ", ");
    } else {
        operation = command ? *command : started.operation.value_or(started.rawName);
    }

    // The fingerprint is taken from the full command, not the shortened text, so two long commands
    // that share their first 300 characters still count as different.
    CompletedCall call{
        .id = id,
        .name = started.rawName,
        .commandFingerprint = command ? std::optional(fingerprint(*command)) : std::nullopt,
        .arguments = started.argumentsFingerprint,
        .failure = finished.failureFingerprint,
        .failed = failed,
        .at = event.timestamp,
        .run = {.kind = failed ? CirclesNote::Run::Kind::fail
                        : edit ? CirclesNote::Run::Kind::edit
                               : CirclesNote::Run::Kind::run,
                .operation = cleanedOperation(operation)},
    };
    completed.push_back(std::move(call));
    // The 301st call pushes out the oldest, so the counts in note() stay at 300 or below.
    if (completed.size() > completedLimit) completed.erase(completed.begin());
}

std::optional<CirclesNote> CirclesTurn::note(const CirclesThresholds& thresholds, FilePathCheck files) const {
    if (completed.empty()) return std::nullopt;
    const CompletedCall& last = completed.back();
    CirclesNote note;
    for (auto call = completed.rbegin(); call != completed.rend() && note.latest.size() < 3; ++call) {
        note.latest.push_back(call->run);
    }
    // Calls are listed in order of arrival and their timestamps may not rise with it, so a
    // negative span is raised to zero.
    const auto since = [&](Date earlier) { return std::max(0.0, last.at.secondsSince(earlier)); };

    if (last.failed && last.commandFingerprint) {
        // The failing run: calls of this command, newest first, up to the first that succeeded.
        std::vector<const CompletedCall*> run;
        for (auto call = completed.rbegin(); call != completed.rend(); ++call) {
            // Other commands in between are skipped and do not end the run: A fails, B runs, A
            // fails counts as two failures of A.
            if (call->commandFingerprint != last.commandFingerprint) continue;
            if (!call->failed) break;
            run.push_back(&*call);
        }
        // The run holds at least the newest call, so run.back() exists; as the walk goes
        // backwards, it is the oldest failure.
        if (static_cast<std::int64_t>(run.size()) >= thresholds.failedRuns) {
            std::optional<bool> sameError;
            // One missing fingerprint leaves sameError absent rather than false, since the errors
            // cannot be compared.
            if (std::all_of(run.begin(), run.end(),
                            [](const CompletedCall* call) { return call->failure; })) {
                sameError = std::all_of(run.begin(), run.end(), [&](const CompletedCall* call) {
                    return call->failure == last.failure;
                });
            }
            note.reason = CirclesNote::Failed{.command = last.run.operation,
                                              .count = static_cast<std::int64_t>(run.size()),
                                              .elapsed = since(run.back()->at),
                                              .sameError = sameError};
            return note;
        }
    }

    // Unlike the failing run, this searches the whole kept list: matching calls need not follow
    // one another, and their outcome does not matter.
    if (last.arguments) {
        std::int64_t count = 0;
        Date earliest = last.at;
        for (const CompletedCall& call : completed) {
            if (call.name != last.name || call.arguments != last.arguments) continue;
            ++count;
            earliest = std::min(earliest, call.at);
        }
        if (count >= thresholds.repeatedCalls) {
            note.reason =
                CirclesNote::Repeated{.tool = last.run.operation, .count = count, .elapsed = since(earliest)};
            return note;
        }
    }

    // Runs from the start of the turn to the finish of its newest call. With a limit of 30
    // minutes, 1800 seconds is enough, but a single completed call is not, however long it took.
    const double activity = last.at.secondsSince(startedAt);
    if (files == FilePathCheck::check && !reportedFile && completed.size() > 1 &&
        activity >= static_cast<double>(thresholds.minutesWithoutFiles) * 60) {
        note.reason = CirclesNote::NoFiles{.elapsed = activity};
        return note;
    }
    return std::nullopt;
}

}  // namespace glim
