/*
 * Turns a session's rollout and those of its subagents into the evidence for one Watch letter, as
 * it stood at a checkpoint. read() gives each file to readRollout(), which checks the session_meta
 * line and then feeds the remaining lines to a Reading in file order. The Reading pairs calls with
 * results by call ID and appends timed entries to its Trace. read() then merges the entries by
 * time and drops the timestamps. The files share one byte budget, the session's own rollout being
 * served first.
 */
#include "GlimAdapterCodex/Watch/CodexWatchTranscript.hpp"

#include "GlimAdapterCodex/Files/SubagentTreeReader.hpp"
#include "GlimAdapterCodex/Rollout/CodexScript.hpp"
#include "GlimAdapterCodex/Rollout/RolloutCallFacts.hpp"
#include "GlimAdapterCodex/Rollout/RolloutRecord.hpp"
#include "GlimCore/Adapters/CompletionHandoffPolicy.hpp"
#include "GlimCore/Watch/WatchEvidenceFile.hpp"
#include "GlimCore/Watch/WatchLetterRequestFailure.hpp"
#include "GlimHookTransport/FileChanges/HookFileChanges.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimSystem/Url/Url.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <set>

namespace glim::codex::CodexWatchTranscript {

namespace {

using Observation = WatchLetterRequest::Observation;
using Kind = Observation::Kind;
using Json = nlohmann::json;

// The most line numbers changedLines() gives for one diff; scanning stops once they are reached.
constexpr std::size_t lineNumberLimit = 12;
// A hunk header that starts beyond this is treated as unreadable, and the lines of that hunk are
// not counted.
constexpr std::int64_t largestHunkStart = 10'000'000;

const std::string readingLimits =
    "The rollouts include recorded shell commands, apply_patch edits and their reported results. Reasoning, "
    "other "
    "tools and activity outside these rollouts are outside this reading.";
const std::string editLimits =
    "Attempted edits are distinguished from completed patches. Exact line references come from the harness's "
    "recorded unified diffs.";
const std::string gapLimit =
    "The rollout exceeded the transcript read limit. The opening and recent work are included, with a gap "
    "between "
    "them.";

// Keeps the time beside the observation, because entries of several rollouts are sorted together
// before the observations alone go into the request.
struct Entry {
    Date timestamp;
    Observation observation;
};

// What one rollout yields. `bytes` is the amount charged to the shared budget, and `sampled` says
// that the middle of the file was left out.
struct Trace {
    std::optional<std::string> prompt{};
    std::optional<std::string> directory{};
    std::vector<Entry> entries{};
    std::size_t bytes = 0;
    bool sampled = false;
};

// Lenient: a missing key and a value that is not a string both give nullopt, so odd items lose a
// detail without ending the reading.
std::optional<std::string> stringAt(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// The completed item of an item_completed record, when the line has one.
std::optional<Json> completedItem(std::string_view line) {
    const std::optional<Json> object = json::objectFrom(line);
    if (!object) return std::nullopt;
    const auto payload = object->find("payload");
    if (payload == object->end() || !payload->is_object()) return std::nullopt;
    const auto item = payload->find("item");
    if (item == payload->end() || !item->is_object()) return std::nullopt;
    return *item;
}

std::string statusBySuccess(std::optional<bool> success) {
    if (!success) return "The harness supplied a result without a separate status field.";
    return *success ? "The harness reported success." : "The harness reported an error.";
}

// Appends each text that is present on a line of its own. Clipping comes last, so the limit
// applies to the status line and the outputs together.
std::string withLines(std::string text, std::initializer_list<std::optional<std::string>> more) {
    for (const std::optional<std::string>& line : more) {
        if (line) text += "\n" + *line;
    }
    return WatchEvidenceFile::clipExcerpt(text);
}

// One rollout read line by line, with the tables that pair its calls with their results.
class Reading {
public:
    // `ownSession` changes two things: nothing is recorded before the first prompt, and that
    // prompt is kept out of the entries. A teammate's label is copied to each of its observations.
    Reading(Date checkpoint, std::optional<std::string> teammate, bool ownSession, std::stop_token stop)
        : checkpoint_(checkpoint), teammate_(std::move(teammate)), ownSession_(ownSession), stop_(stop) {}

    Trace trace;

    // Used at the gap between head and tail, so that a result after the gap is not paired with a
    // call from before it. The last prompt and the completed patch IDs are kept, so repeats of
    // those are still recognised across the gap.
    void forgetCalls() {
        scriptCalls_.clear();
        pending_.clear();
        results_.clear();
    }

    // Handles one line; the order of the tests matters. Prompts come first because they open the
    // session's own reading, then completed patches, scripts and their outputs, then calls, and
    // last the results, which need a call noted earlier. A line that fits nowhere is dropped
    // silently.
    void consume(std::string_view line) {
        if (stop_.stop_requested()) throw CancellationError();
        const std::optional<RolloutRecord> record = RolloutRecord::decode(line);
        // A record without a readable timestamp cannot be placed before or after the checkpoint,
        // so it is skipped. One stamped exactly at the checkpoint is kept.
        if (!record || !record->payload || !record->timestamp || *record->timestamp > checkpoint_) return;
        const RolloutPayload& payload = *record->payload;
        const std::string type = payload.type.value_or("");
        const Date at = *record->timestamp;
        // RolloutPayload has no member for the item, so the line is parsed a second time, but only
        // for this event type.
        std::optional<Json> item;
        if (record->type == "event_msg" && type == "item_completed") item = completedItem(line);
        const std::string itemType = item ? stringAt(*item, "type").value_or("") : "";

        if (record->type == "event_msg" && type == "user_message" && payload.message) {
            notePrompt(*payload.message, at);
            return;
        }
        if (itemType == "UserMessage") {
            notePrompt(userMessageText(*item), at);
            return;
        }
        // In the session's own rollout, work before the first accepted prompt is ignored. A
        // subagent's rollout may lack a recorded prompt, so its work counts from the start.
        if (ownSession_ && !trace.prompt) return;

        // Items carry the call ID as "id", other payloads as their call ID. Without one a record
        // can be neither paired nor checked for repeats.
        const std::optional<std::string> callID = item ? stringAt(*item, "id") : payload.callID;
        if (!callID || callID->empty()) return;

        // Only a successful patch with listed changes is taken here. A failed one, or one without
        // changes, goes on to the pairing below and becomes the result of its pending call.
        if (record->type == "event_msg" && type == "patch_apply_end" && payload.success == true &&
            payload.patchChanges && !payload.patchChanges->empty()) {
            std::map<std::string, std::pair<std::string, std::optional<std::string>>> changes;
            for (const auto& [path, change] : *payload.patchChanges)
                changes[path] = {change.type, change.unifiedDiff};
            completedPatch(*callID, changes, at);
            return;
        }
        // The item form of the same event. Both forms end in completedPatch(), which drops the
        // second report of a call ID.
        if (itemType == "FileChange" && stringAt(*item, "status") == "completed") {
            std::map<std::string, std::pair<std::string, std::optional<std::string>>> changes;
            if (const auto found = item->find("changes"); found != item->end() && found->is_object()) {
                for (const auto& [path, change] : found->items()) {
                    if (!change.is_object()) continue;
                    changes[path] = {stringAt(change, "type").value_or("update"),
                                     stringAt(change, "unified_diff")};
                }
            }
            completedPatch(*callID, changes, at);
            return;
        }
        if (record->type == "response_item" && type == "custom_tool_call" && payload.name == "exec" &&
            payload.input) {
            script(*callID, *payload.input, at);
            return;
        }
        // erase() both tests and consumes the ID, so a script gets at most one result. If the
        // output has no readable outcome, the line falls through and is dropped below, because
        // script() makes no pending call.
        if (record->type == "response_item" && type == "custom_tool_call_output" &&
            scriptCalls_.erase(*callID) > 0 && payload.output) {
            if (const std::optional<CodexScript::Outcome> outcome = CodexScript::outcome(*payload.output)) {
                add(at,
                    {.kind = Kind::commandResult,
                     .text = WatchEvidenceFile::clipExcerpt("Codex reported this script-level result. A "
                                                            "script may contain more than one command.\n" +
                                                            *payload.output),
                     .callID = callID,
                     .teammate = teammate_});
                return;
            }
        }
        if (record->type == "response_item") {
            std::vector<Observation> observations = callObservations(payload, *callID);
            if (!observations.empty()) {
                // One observation stands for the call, since resultObservation() takes only its
                // kind, call ID and teammate. A patch of three files thus adds three entries but
                // one pending call. emplace() keeps the first call if an ID comes again.
                pending_.emplace(*callID, observations.front());
                for (Observation& observation : observations) add(at, std::move(observation));
                return;
            }
        }
        const auto pending = pending_.find(*callID);
        if (pending == pending_.end()) return;
        std::optional<std::pair<Observation, bool>> result =
            resultObservation(record->type, type, itemType, payload, item, pending->second);
        if (!result) return;
        const auto recorded = results_.find(*callID);
        if (recorded == results_.end()) {
            // The index is taken before add() appends, so it names the entry about to be written.
            // It stays right only while entries are appended and never removed or reordered during
            // the reading.
            results_[*callID] = {trace.entries.size(), result->second};
            add(at, std::move(result->first));
        } else if (result->second && !recorded->second.second) {
            // A final result replaces a provisional one in place. If a plain output was stored at
            // index 5 and the end event follows, entry 5 gets the new text but keeps its old
            // timestamp and position. A second final result, or an output after a final one, is
            // ignored.
            trace.entries[recorded->second.first].observation = std::move(result->first);
            recorded->second.second = true;
        }
    }

private:
    void add(Date at, Observation observation) { trace.entries.push_back({at, std::move(observation)}); }

    // Joins the text blocks with LF and leaves out other kinds. Without such blocks the result is
    // empty, which notePrompt() ignores.
    static std::string userMessageText(const Json& item) {
        std::string text;
        bool first = true;
        if (const auto content = item.find("content"); content != item.end() && content->is_array()) {
            for (const Json& block : *content) {
                if (!block.is_object() || stringAt(block, "type") != "text") continue;
                const std::optional<std::string> piece = stringAt(block, "text");
                if (!piece) continue;
                // A flag and not text.empty(), so that an empty first block still counts: "" and
                // "x" give "\nx".
                if (!first) text += '\n';
                text += *piece;
                first = false;
            }
        }
        return text;
    }

    // Drops injected messages and the handoff prompt, which are not requests from the user, before
    // they can become the trace's prompt.
    void notePrompt(const std::string& message, Date at) {
        if (message.empty() || SubagentTreeReader::isInjectedUserMessage(message) ||
            message == CompletionHandoff::prompt)
            return;
        // Releases before 0.169.0 wrote a prompt both as a user message and as its item.
        if (message == lastPrompt_) return;
        // Holds the full message, not the clipped excerpt, so two long prompts that differ only
        // after the clip remain distinct. Only neighbours are compared: A, B, A gives three
        // prompts.
        lastPrompt_ = message;
        const std::string text = WatchEvidenceFile::clipExcerpt(message);
        const bool first = !trace.prompt;
        if (first) trace.prompt = text;
        // The first prompt of the own session becomes the request's ownerPrompt, so it is not
        // repeated as an observation. A subagent's first prompt is recorded like its later ones.
        if (ownSession_ && first) return;
        add(at, {.kind = Kind::prompt, .text = text, .teammate = teammate_});
    }

    // Adds one entry for each changed path, with the line numbers from its diff. The call ID is
    // remembered first, so a later report of the same patch adds nothing.
    void completedPatch(
        const std::string& callID,
        const std::map<std::string, std::pair<std::string, std::optional<std::string>>>& changes, Date at) {
        if (!completedPatches_.insert(callID).second) return;
        for (const auto& [path, change] : changes) {
            std::string text = "The harness reported a completed " + change.first + " patch.";
            if (change.second) text += "\n" + *change.second;
            add(at, {.kind = Kind::changeResult,
                     .text = WatchEvidenceFile::clipExcerpt(text),
                     .location = WatchLetter::Location{path, changedLines(change.second)},
                     .callID = callID,
                     .teammate = teammate_});
        }
    }

    void script(const std::string& callID, const std::string& input, Date at) {
        const std::vector<CodexScript::Call> calls = CodexScript::calls(input);
        std::vector<std::string> commands;
        for (const CodexScript::Call& call : calls) {
            if (call.tool == "exec_command" && call.argument) commands.push_back(*call.argument);
        }
        // The output is accepted as a result only if each call in the script is an exec_command
        // with a readable argument. With two calls of which one is another tool, the command is
        // still listed, but the output is not attributed to it.
        if (!commands.empty() && commands.size() == calls.size()) scriptCalls_.insert(callID);
        for (const std::string& command : commands) {
            add(at, {.kind = Kind::command,
                     .text = WatchEvidenceFile::clipExcerpt("Shell command in a requested Codex script: " +
                                                            command),
                     .callID = callID,
                     .teammate = teammate_});
        }
    }

    // The observations a call record stands for: one for a shell command, one for each file of an
    // apply_patch. An empty list tells consume() that the record is not such a call and may be a
    // result.
    std::vector<Observation> callObservations(const RolloutPayload& payload,
                                              const std::string& callID) const {
        std::vector<Observation> observations;
        const std::string type = payload.type.value_or("");
        if (type == "function_call") {
            const std::optional<std::string> command = RolloutCallFacts::shellCommand(payload);
            if (command && !command->empty())
                observations.push_back({.kind = Kind::command,
                                        .text = WatchEvidenceFile::clipExcerpt(*command),
                                        .callID = callID,
                                        .teammate = teammate_});
        } else if (type == "custom_tool_call" && payload.name == "apply_patch" && payload.input) {
            for (const ApprovalFileChange& change : hooks::HookFileChanges::patchPreview(*payload.input)) {
                observations.push_back({.kind = Kind::change,
                                        .text = withLines("Patch requested", {change.note, change.preview}),
                                        .location = WatchLetter::Location{change.path, {}},
                                        .callID = callID,
                                        .teammate = teammate_});
            }
        }
        return observations;
    }

    // The result and whether it is final (an end event).
    static std::optional<std::pair<Observation, bool>> resultObservation(
        const std::string& recordType, const std::string& type, const std::string& itemType,
        const RolloutPayload& payload, const std::optional<Json>& item, const Observation& call) {
        const bool command = call.kind == Kind::command;
        // Kind, call ID and teammate come from the call, so a result matches its call even when
        // the result record itself says less.
        Observation result{.kind = command ? Kind::commandResult : Kind::changeResult,
                           .callID = call.callID,
                           .teammate = call.teammate};
        // A plain output must match the kind of call: function_call_output for commands,
        // custom_tool_call_output for patches. It carries no status, which is why it counts as
        // provisional.
        const bool output = recordType == "response_item" &&
                            type == (command ? "function_call_output" : "custom_tool_call_output");
        if (output) {
            result.text = withLines("The harness supplied a result without a separate status field.",
                                    {payload.output, payload.stdoutText, payload.stderrText});
        } else if (command && recordType == "event_msg" && type == "exec_command_end") {
            // An exit code takes precedence over the success flag, which is used only when no code
            // was recorded.
            const std::string status =
                payload.exitCode ? "The harness reported exit code " + std::to_string(*payload.exitCode) + "."
                                 : statusBySuccess(payload.success);
            result.text = withLines(status, {payload.output, payload.stdoutText, payload.stderrText});
        } else if (!command && recordType == "event_msg" && type == "patch_apply_end") {
            result.text = withLines(statusBySuccess(payload.success),
                                    {payload.output, payload.stdoutText, payload.stderrText});
        } else if (command && itemType == "CommandExecution") {
            // `item` is set here, because a non-empty itemType can only come from an item.
            const auto code = item->find("exit_code");
            const std::optional<std::string> status = stringAt(*item, "status");
            std::string line;
            if (code != item->end() && code->is_number_integer()) {
                line = "The harness reported exit code " + std::to_string(code->get<std::int64_t>()) + ".";
            } else {
                // Only "completed" and "failed" are read as an outcome; another status, or none,
                // gives the neutral sentence.
                line = statusBySuccess(status == "completed" ? std::optional(true)
                                       : status == "failed"  ? std::optional(false)
                                                             : std::nullopt);
            }
            result.text = withLines(line, {stringAt(*item, "aggregated_output")});
        } else if (!command && itemType == "FileChange" && stringAt(*item, "status") == "failed") {
            result.text =
                withLines(statusBySuccess(false), {stringAt(*item, "stdout"), stringAt(*item, "stderr")});
        } else {
            return std::nullopt;
        }
        if (!command) {
            const std::vector<std::string> paths = RolloutCallFacts::patchedPaths(payload);
            // One result covers the whole patch, so it is tied to a file only when exactly one
            // path is known.
            if (paths.size() == 1) result.location = WatchLetter::Location{paths.front(), {}};
        }
        // True marks a final result, one from an end event or a completed item, which may replace
        // a plain output.
        return std::pair{std::move(result), !output};
    }

    Date checkpoint_;
    std::optional<std::string> teammate_;
    bool ownSession_;
    std::stop_token stop_;
    std::optional<std::string> lastPrompt_;
    std::set<std::string> scriptCalls_;
    std::map<std::string, Observation> pending_;
    std::map<std::string, std::pair<std::size_t, bool>> results_;
    std::set<std::string> completedPatches_;
};

// Prefers the name, then the role, then the first eight characters of the thread ID.
std::string teammateLabel(const SubagentRecord& subagent) {
    if (subagent.name) return *subagent.name;
    if (subagent.role) return *subagent.role;
    return "Subagent " + subagent.id.native.substr(0, 8);
}

// Gives nullopt when the file is not the expected thread, so a mismatched rollout adds nothing to
// the evidence. `subagent` is null for the session's own rollout, which switches both the way of
// reading and the parent check.
std::optional<Trace> readRollout(const std::string& path, const std::string& threadID, Date checkpoint,
                                 std::size_t limit, const SubagentRecord* subagent, std::stop_token stop) {
    std::string opening;
    std::optional<std::string> ending;
    std::size_t bytes = 0;
    // A subagent's file is read as one piece within the limit, and read() handles the failure when
    // it is too large. Only the session's own file may be sampled as head and tail.
    if (subagent) {
        std::optional<std::string> data = WatchEvidenceFile::transcripts(path, limit);
        if (!data) return std::nullopt;
        bytes = data->size();
        opening = std::move(*data);
    } else {
        std::optional<WatchEvidenceFile::HeadAndTail> data =
            WatchEvidenceFile::readHeadAndTail(path, limit, sampledHead);
        if (!data) return std::nullopt;
        // With a tail present the whole limit is charged; otherwise just what the head holds.
        bytes = data->tail ? limit : data->head.size();
        opening = std::move(data->head);
        ending = std::move(data->tail);
    }
    const std::vector<std::string> lines = WatchEvidenceFile::readLines(opening);
    if (lines.empty()) return std::nullopt;
    const std::optional<RolloutRecord> first = RolloutRecord::decode(lines.front());
    if (!first || first->type != "session_meta" || !first->payload) return std::nullopt;
    const RolloutPayload& meta = *first->payload;
    // The thread ID is preferred to the session ID. If the first line has neither, the check is
    // skipped and the parent check below still applies.
    const std::optional<std::string> id = meta.threadID ? meta.threadID : meta.sessionID;
    if (id && *id != threadID) return std::nullopt;
    const std::optional<std::string> parent =
        meta.source && meta.source->parentThreadID ? meta.source->parentThreadID : meta.parentThreadID;
    // A subagent must name the expected parent, and the session's own rollout must name none. The
    // parent in the source record takes precedence over the payload's own member.
    if (subagent ? parent != subagent->parent.native : parent.has_value()) return std::nullopt;
    if (!first->timestamp || *first->timestamp > checkpoint) return std::nullopt;

    Reading reading(checkpoint, subagent ? std::optional(teammateLabel(*subagent)) : std::nullopt,
                    subagent == nullptr, stop);
    reading.trace.bytes = bytes;
    reading.trace.sampled = ending.has_value();
    if (meta.cwd && meta.cwd->starts_with('/'))
        reading.trace.directory = sys::canonicalFileURLText(*meta.cwd);
    for (std::size_t index = 1; index < lines.size(); ++index) reading.consume(lines[index]);
    if (ending) {
        // Without a prompt in the head, the first one found in the tail would pass for the
        // session's opening request, so the reading is given up.
        if (!reading.trace.prompt) return std::nullopt;
        reading.forgetCalls();
        for (const std::string& line : WatchEvidenceFile::readLines(*ending)) reading.consume(line);
    }
    return std::move(reading.trace);
}

}  // namespace

std::optional<WatchLetterRequest> read(const std::string& rollout, const SessionID& session, Date checkpoint,
                                       const std::vector<SubagentRecord>& subagents,
                                       const std::map<std::string, std::string>& rollouts,
                                       std::stop_token stop) {
    // The session's rollout gets the total budget when there are no subagents, and a separate
    // limit otherwise.
    const std::size_t sessionLimit = subagents.empty() ? totalBudget : sessionBudgetWithSubagents;
    std::optional<Trace> own = readRollout(rollout, session.native, checkpoint, sessionLimit, nullptr, stop);
    if (!own || !own->prompt) return std::nullopt;

    std::vector<Entry> entries = std::move(own->entries);
    std::size_t remaining = totalBudget - own->bytes;
    std::size_t eligible = 0;
    std::size_t read = 0;
    for (const SubagentRecord& subagent : subagents) {
        if (subagent.startedAt && *subagent.startedAt > checkpoint) continue;
        // Counted before the budget and file checks, so the closing sentence also reports
        // subagents that could not be read, for example "2 of 5".
        ++eligible;
        if (remaining == 0) continue;
        if (stop.stop_requested()) throw CancellationError();
        const auto file = rollouts.find(subagent.id.native);
        if (file == rollouts.end()) continue;
        std::optional<Trace> trace;
        try {
            trace = readRollout(file->second, subagent.id.native, checkpoint, remaining, &subagent, stop);
        } catch (const WatchLetterRequestFailure& failure) {
            if (failure.failureCase() != WatchLetterRequestFailure::Case::evidenceTooLarge) throw;
            // A file too large for what is left is skipped without charge, so a smaller one later
            // in the list can still be read. Other failures end the whole reading.
            continue;
        }
        if (!trace) continue;
        // The minimum keeps the unsigned remainder from wrapping round if a trace reports more
        // bytes than are left.
        remaining -= std::min(remaining, trace->bytes);
        if (!trace->entries.empty()) ++read;
        entries.insert(entries.end(), std::make_move_iterator(trace->entries.begin()),
                       std::make_move_iterator(trace->entries.end()));
    }
    // Stable, so entries with equal timestamps keep their order: the own session first, then the
    // subagents as listed, each in file order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& left, const Entry& right) { return left.timestamp < right.timestamp; });
    // Prompts alone are no evidence of work, so at least one command, change or result is
    // required.
    if (std::none_of(entries.begin(), entries.end(),
                     [](const Entry& entry) { return entry.observation.kind != Kind::prompt; }))
        return std::nullopt;

    WatchLetterRequest request{.session = session,
                               .completedAt = checkpoint,
                               .ownerPrompt = *own->prompt,
                               .evidenceLimits = {readingLimits, editLimits},
                               .workingDirectory = own->directory};
    for (Entry& entry : entries) request.observations.push_back(std::move(entry.observation));
    if (own->sampled) request.evidenceLimits.push_back(gapLimit);
    if (eligible > 0)
        request.evidenceLimits.push_back(
            "The reading includes recorded activity from " + std::to_string(read) + " of " +
            std::to_string(eligible) +
            " discovered linked subagents by this checkpoint. Their tasks are included "
            "where Codex records them as user messages.");
    return request;
}

// Gives line numbers in the new file. For "@@ -9,3 +10,3 @@" followed by " a", "-b", "+c", " d",
// the count starts at 10, " a" passes it, "+c" yields 11 and " d" yields nothing. Without "+c",
// the deletion is marked by the next line, " d", also 11. Lines before the first valid header,
// such as "+++ b/x", are ignored.
std::vector<std::int64_t> changedLines(const std::optional<std::string>& diff) {
    std::vector<std::int64_t> lines;
    if (!diff) return lines;
    std::int64_t current = 0;
    std::int64_t lastPassed = 0;
    bool valid = false;
    bool deletionPending = false;
    bool hadLine = false;
    std::size_t start = 0;
    while (start <= diff->size() && lines.size() < lineNumberLimit) {
        const std::size_t end = std::min(diff->find('\n', start), diff->size());
        const std::string_view line = std::string_view(*diff).substr(start, end - start);
        start = end + 1;
        if (line.starts_with("@@ ")) {
            // A deletion at the end of a hunk has no following line, so it is marked by the last
            // line passed. If the hunk had no added or context line, there is nothing to point at
            // and it is left out.
            if (deletionPending && hadLine) lines.push_back(lastPassed);
            valid = false;
            std::vector<std::string_view> fields;
            for (std::size_t at = 0; at <= line.size();) {
                const std::size_t blank = std::min(line.find(' ', at), line.size());
                fields.push_back(line.substr(at, blank - at));
                at = blank + 1;
            }
            if (fields.size() > 2 && !fields[2].empty()) {
                // The third field is the new range: "+10,5" loses its sign, and the text before
                // the comma, "10", is the start. A range without a comma is used whole.
                const std::string_view range = fields[2].substr(1);
                const std::string_view number = range.substr(0, range.find(','));
                std::int64_t value = 0;
                const auto [rest, error] =
                    std::from_chars(number.data(), number.data() + number.size(), value);
                // The number must be consumed to its end, so "12x" is refused. A start of 0, as
                // for a deleted file, leaves the hunk invalid and its lines uncounted.
                if (error == std::errc() && rest == number.data() + number.size() && value >= 1 &&
                    value <= largestHunkStart) {
                    valid = true;
                    current = value;
                }
            }
            deletionPending = false;
            lastPassed = 0;
            hadLine = false;
        } else if (valid && (line.starts_with('+') || line.starts_with(' '))) {
            // Added lines count themselves; a context line counts only when it directly follows a
            // deletion. Several deletions in a row therefore give one number, and a replacement
            // gives those of its added lines.
            if (line.front() == '+' || deletionPending) lines.push_back(current);
            lastPassed = current;
            ++current;
            deletionPending = false;
            hadLine = true;
        } else if (valid && line.starts_with('-')) {
            // `current` does not advance, since a deleted line has no place in the new file.
            deletionPending = true;
        }
        if (end == diff->size()) break;
    }
    // The last hunk has no header after it, so its trailing deletion is settled here, if there is
    // room left.
    if (deletionPending && hadLine && lines.size() < lineNumberLimit) lines.push_back(lastPassed);
    if (lines.size() > lineNumberLimit) lines.resize(lineNumberLimit);
    return lines;
}

}  // namespace glim::codex::CodexWatchTranscript
