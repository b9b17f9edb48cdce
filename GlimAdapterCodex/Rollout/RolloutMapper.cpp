/*
 * Turns each raw rollout line into the agent events it stands for. A session_meta line registers
 * its file with the shared book, and a line of a file the book does not know gives nothing. Other
 * lines go through dispatch, which picks a handler by payload type. The handlers use the book to
 * connect lines that belong together: a turn's model with its token counts, a completed item with
 * the call's output, a question with its answer. Lines must therefore be fed in file order.
 */
#include "GlimAdapterCodex/Rollout/RolloutMapper.hpp"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string_view>

#include "GlimAdapterCodex/Adapter/CodexEvents.hpp"
#include "GlimAdapterCodex/Files/RolloutFiles.hpp"
#include "GlimAdapterCodex/Files/SessionIndexTitle.hpp"
#include "GlimAdapterCodex/Rollout/CodexScript.hpp"
#include "GlimAdapterCodex/Rollout/CodexUsage.hpp"
#include "GlimAdapterCodex/Rollout/QuestionLocation.hpp"
#include "GlimAdapterCodex/Rollout/RolloutCallFacts.hpp"
#include "GlimAdapterCodex/Rollout/RolloutQuestions.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Adapters/CompletionHandoffPolicy.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Model/Fingerprint.hpp"
#include "GlimCore/Paths/RepositoryRoot.hpp"
#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "GlimCore/Shell/ShellCommand.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimSystem/Process/CurrentProcess.hpp"
#include "GlimSystem/Text/Trim.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim::codex {

namespace {

using Kind = AgentEventKind;

// Rollout records that carry nothing a session shows.
const std::set<std::string>& silentRecordTypes() {
    static const std::set<std::string> types = {"world_state", "compacted", "token_usage_record",
                                                "retained_context"};
    return types;
}

// Dispatch drops these without an event. A type that is neither listed here nor handled there
// becomes an Unknown event, so a new type with nothing to show has to be added to this set.
const std::set<std::string>& silentPayloadTypes() {
    static const std::set<std::string> types = {"reasoning",
                                                "agent_reasoning",
                                                "user_message",
                                                "thread_settings_applied",
                                                "thread_name_updated",
                                                "context_compacted",
                                                "compacted",
                                                "ghost_snapshot",
                                                "sub_agent_activity",
                                                "tool_search_call",
                                                "tool_search_output",
                                                "view_image_tool_call",
                                                "web_search_call",
                                                "dynamic_tool_call_request",
                                                "dynamic_tool_call_response",
                                                "additional_tools"};
    return types;
}

// The pointer leads into the object passed in, so the caller must keep the parsed JSON alive while
// using it. Null stands for both a missing key and a value that is not an object.
const nlohmann::json* objectAt(const nlohmann::json& object, std::string_view key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_object() ? &*found : nullptr;
}

// A missing or non-string value gives none, which compares unequal to any text, so callers can
// test a type or status directly.
std::optional<std::string> stringAt(const nlohmann::json& object, std::string_view key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? std::optional(found->get<std::string>())
                                                       : std::nullopt;
}

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Classifies by tool name; the command matters only for shell tools, where its text decides.
// Callers may thus pass any call's main argument as the command: for "read_file" a path is simply
// ignored.
Activity rolloutActivity(const std::string& tool, const std::optional<std::string>& command) {
    if (isOneOf(tool, {"apply_patch", "edit_file", "write_file"})) return Activity::typing;
    // The two calls return a reference to the same static vector, which is what makes comparing
    // the found position with end() valid.
    if (std::ranges::find(RolloutCallFacts::readOnlyTools(), tool) != RolloutCallFacts::readOnlyTools().end())
        return Activity::reading;
    if (isOneOf(tool, {"web_search", "fetch"})) return Activity::carrying;
    // Codex's own subagents: the calls that start, message, wait on and stop them.
    if (isOneOf(tool, {"spawn_agent", "send_input", "send_message", "followup_task", "assign_agent_task",
                       "wait_agent", "interrupt_agent", "close_agent", "resume_agent", "list_agents"}))
        return Activity::conferring;
    if (tool == "update_plan") return Activity::thinking;
    if (RolloutCallFacts::isShellTool(tool))
        return command ? ShellCommand::activity(*command) : Activity::unclassified;
    return Activity::unclassified;
}

// Entries made here are marked final, since a rollout line holds a whole text and not a piece of
// one.
OutputEntry entry(OutputEntry::Kind kind, const std::string& text, Date at,
                  std::optional<std::string> stream) {
    return OutputEntry::make(
        {.kind = kind, .text = text, .timestamp = at, .streamID = std::move(stream), .isFinal = true});
}

std::optional<std::string> nonEmpty(std::optional<std::string> text) {
    if (!text || text->empty()) return std::nullopt;
    return text;
}

// "<tool> failed: …": how 0.169.0 reports a call it could not run, the denied ones among them.
std::optional<std::string> failureLine(const std::string& text) {
    const std::string line = text.substr(0, text.find('\n'));
    // The part before the marker must look like a tool name. "exec_command failed: x" has its
    // marker at 12 and passes; "The build failed: x" is ordinary output, and the space after "The"
    // rejects it.
    const std::size_t marker = line.find(" failed: ");
    if (marker == std::string::npos || marker == 0) return std::nullopt;
    for (std::size_t index = 0; index < marker; ++index) {
        const char c = line[index];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.') return std::nullopt;
    }
    return line;
}

// The text between `opening` and `closing` at the ends of `text`, its backslash escapes undone.
std::optional<std::string> quoted(std::string_view text, std::string_view opening, std::string_view closing) {
    // The length test keeps the two ends from sharing a character. For the opening Rejected(" and
    // the closing ") the text Rejected(") has 11 characters and passes both end tests, but 12 are
    // needed; the length computed below would wrap around.
    if (!text.starts_with(opening) || !text.ends_with(closing) ||
        text.size() < opening.size() + closing.size())
        return std::nullopt;
    const std::string_view escaped =
        text.substr(opening.size(), text.size() - opening.size() - closing.size());
    std::string plain;
    for (std::size_t index = 0; index < escaped.size(); ++index) {
        // Skips the backslash and takes the next character as it is, so an escaped backslash does
        // not escape what follows it. A backslash at the very end stays.
        if (escaped[index] == '\\' && index + 1 < escaped.size()) ++index;
        plain += escaped[index];
    }
    return plain;
}

// A refusal reads as Claude Code's and pi's do: "denied", with the reason when one was given
// other than the queue's standard one. Codex writes it as a process it could not create, the
// reason quoted twice: <tool> failed: CreateProcess { message: "Rejected(\"<reason>\")" }.
std::string refusalText(const std::string& failure) {
    const std::size_t marker = failure.find(" failed: ");
    if (marker == std::string::npos) return failure;
    // 9 is the length of " failed: ". The first unquoting turns Rejected(\"no network\") into
    // Rejected("no network"), the second leaves no network, and the result is "denied: no
    // network".
    const std::string_view rest = std::string_view(failure).substr(marker + 9);
    const std::optional<std::string> message = quoted(rest, "CreateProcess { message: \"", "\" }");
    const std::optional<std::string> reason = message ? quoted(*message, "Rejected(\"", "\")") : std::nullopt;
    // Failures in any other form are returned whole, so an ordinary error is not shown as a
    // denial.
    if (!reason) return failure;
    const std::string trimmed = sys::trimmed(*reason);
    if (trimmed.empty() || trimmed == "rejected by user" || trimmed == ApprovalQueue::defaultDenyReason)
        return "denied";
    return "denied: " + trimmed;
}

// Takes the second list by value and moves its events out, so a handler's returned list can be
// passed straight in.
void append(std::vector<AgentEvent>& events, std::vector<AgentEvent> more) {
    events.insert(events.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace

RolloutMapper::RolloutMapper(std::shared_ptr<CodexBook> book, std::shared_ptr<Clock> clock,
                             std::string sessionIndexPath)
    : book_(std::move(book)), clock_(std::move(clock)), sessionIndexPath_(std::move(sessionIndexPath)) {}

// True only for a user message with a text part that opens as a stop hook's prompt and ends with
// the handoff prompt. Each level is checked by type first, so a line of another shape gives false
// and does not throw.
bool RolloutMapper::isHookPromptMessage(std::string_view line) {
    const std::optional<nlohmann::json> record = json::objectFrom(line);
    if (!record || stringAt(*record, "type") != "response_item") return false;
    const nlohmann::json* payload = objectAt(*record, "payload");
    if (!payload || stringAt(*payload, "type") != "message" || stringAt(*payload, "role") != "user")
        return false;
    const auto content = payload->find("content");
    if (content == payload->end() || !content->is_array()) return false;
    const std::string ending = std::string(CompletionHandoff::prompt) + "</hook_prompt>";
    for (const nlohmann::json& item : *content) {
        if (!item.is_object() || stringAt(item, "type") != "input_text") continue;
        const std::optional<std::string> text = stringAt(item, "text");
        if (!text || !text->starts_with("<hook_prompt hook_run_id=\"stop:")) continue;
        // The first '>' ends the opening tag, and only the text after it is compared. Other text
        // may stand between the tag and the handoff prompt, because just the ending has to match.
        const std::size_t close = text->find('>');
        if (close != std::string::npos && std::string_view(*text).substr(close + 1).ends_with(ending))
            return true;
    }
    return false;
}

// The emptiness test looks at the text of the finished entry and not at the message, so what
// counts is what would be shown.
std::optional<OutputEntry> RolloutMapper::handoffEntry(const std::optional<std::string>& message, Date at) {
    if (!message) return std::nullopt;
    OutputEntry reply = entry(OutputEntry::Kind::assistant, *message, at, std::nullopt);
    if (reply.text.empty()) return std::nullopt;
    return reply;
}

std::vector<AgentEvent> RolloutMapper::events(std::string_view raw, const std::string& file) {
    const std::optional<RolloutRecord> record = RolloutRecord::decode(raw);
    if (!record) return {};
    const Date now = clock_->now();
    // A line without a time of its own is dated with the clock's present time; both times are
    // passed on to the events.
    const Date timestamp = record->timestamp.value_or(now);
    // This must come before the file lookup, since it is the line that registers the file. A
    // session_meta without either ID falls through and is treated like any other line.
    if (record->type == "session_meta" && record->payload &&
        (record->payload->threadID || record->payload->sessionID))
        return sessionStart(*record, file, timestamp, now);
    const std::optional<std::string> native = book_->sessionOfFile(file);
    if (!native) return {};
    // Gives no event. The model and effort are stored under the file and are added to the
    // telemetry of later token_count lines.
    if (record->type == "turn_context") {
        if (record->payload && record->payload->model)
            book_->setModel(file, {*record->payload->model, record->payload->effort});
        return {};
    }
    // Dispatch dereferences the payload type without a check, so lines without one have to stop
    // here.
    if (silentRecordTypes().contains(record->type) || !record->payload || !record->payload->type) return {};
    return dispatch(Line{raw, *record, *record->payload, file, *native, timestamp, now});
}

// Needs a payload with a thread ID or a session ID, which events() has checked; without that the
// last fallback below would read an empty optional.
std::vector<AgentEvent> RolloutMapper::sessionStart(const RolloutRecord& record, const std::string& file,
                                                    Date timestamp, Date now) {
    const RolloutPayload& payload = *record.payload;
    std::string native;
    // The thread ID wins, then the ID in the file's name, and the session ID comes last.
    if (payload.threadID) {
        native = *payload.threadID;
    } else if (std::optional<std::string> named = RolloutFiles::fileSessionID(file)) {
        native = *named;
    } else {
        native = *payload.sessionID;
    }
    const std::string directory = payload.cwd.value_or(sys::currentDirectoryOrRoot());
    const std::optional<std::string> hint = payload.sessionHint();
    const std::optional<std::string> parent = payload.source ? payload.source->parentThreadID : std::nullopt;
    // Ties the file to the session, so that events() can place the lines that follow. The location
    // stored with it is what questionCall later reads back by file.
    book_->registerRollout(file, native, makeQuestionLocation(native, directory, hint, parent));
    const sys::Url url = fileLocation(directory);
    SessionInfo info{.id = codexSession(native),
                     .workingDirectory = url,
                     .repositoryRoot = repositoryRoot(url),
                     .startedAt = timestamp,
                     .displayHint = hint,
                     .title = SessionIndexTitle::title(sessionIndexPath_, native),
                     .parentSessionID = parent ? std::optional(codexSession(*parent)) : std::nullopt,
                     .resume = ResumeInvocation{"codex", {"-C", directory, "resume", native}}};
    return {codexEvent(native, Kind{Kind::SessionStarted{std::move(info)}}, timestamp, now)};
}

// Handlers put these events before the one for their own line; just a synthesized start goes ahead
// of them. Telemetry and results from patch and MCP lines are sent without settling.
std::vector<AgentEvent> RolloutMapper::settle(const Line& line) {
    return settleBefore(*book_, line.native, line.timestamp, line.now);
}

std::vector<AgentEvent> RolloutMapper::dispatch(const Line& line) {
    const std::string& type = *line.payload.type;
    if (type == "message") {
        // The plain text search spares most messages the JSON parse. The parse then decides,
        // because a message may merely mention the tag. The armed flag is kept per file until the
        // turn starts anew, completes or aborts.
        if (line.raw.find("<hook_prompt") != std::string_view::npos && isHookPromptMessage(line.raw))
            book_->armHandoff(line.file);
        return questionReplies(line);
    }
    // The name may stand on the payload or on the record itself; both forms lead to the same
    // handler.
    if (type == "item_completed" || line.record.type == "item_completed") return completedItem(line);
    if (silentPayloadTypes().contains(type)) return {};
    if (type == "token_count") {
        if (!line.payload.info) return {};
        // A session may report tokens before any turn_context line was seen; model and effort are
        // then left empty.
        const std::optional<CodexBook::Model> model = book_->model(line.file);
        return {codexEvent(line.native,
                           Kind{Kind::Telemetry{CodexUsage::telemetry(
                               *line.payload.info, model ? std::optional(model->model) : std::nullopt,
                               model ? model->effort : std::nullopt, line.timestamp)}},
                           line.timestamp, line.now)};
    }
    if (type == "task_started") return taskStarted(line);
    if (type == "task_complete") return taskComplete(line);
    // Clears what the turn left in the book, so an armed handoff or a stored outcome cannot reach
    // the next turn. Its open questions are closed before TurnEnded is added, which keeps the end
    // of the turn last.
    if (type == "turn_aborted") {
        book_->disarmHandoff(line.file);
        book_->dropOutcomes(line.file);
        std::vector<AgentEvent> events = settle(line);
        append(events, closeSessionQuestions(*book_, line.native, line.timestamp, line.now));
        events.push_back(codexEvent(line.native, Kind{Kind::TurnEnded{TurnOutcome{TurnOutcome::Aborted{}}}},
                                    line.timestamp, line.now));
        return events;
    }
    // Reports the error without ending the turn: the handoff and open questions stay as they are
    // until a task_complete or turn_aborted line.
    if (type == "error") {
        std::vector<AgentEvent> events = settle(line);
        events.push_back(
            codexEvent(line.native,
                       Kind{Kind::Errored{ErrorReport{
                           line.payload.message.value_or("codex reported an error"), std::nullopt, false}}},
                       line.timestamp, line.now));
        return events;
    }
    if (type == "function_call") return functionCall(line);
    if (type == "custom_tool_call") return toolStart(line);
    if (type == "agent_message") {
        const std::optional<std::string>& message = line.payload.message;
        // The same words can arrive here, in a completed AgentMessage item and in a message call.
        // All three ask saidChanged for the session, so a repeat is not shown again. Empty text is
        // turned away first and never reaches the book.
        if (!message || message->empty() || !book_->saidChanged(line.native, *message)) return {};
        std::vector<AgentEvent> events = settle(line);
        events.push_back(codexEvent(line.native,
                                    Kind{Kind::Output{entry(OutputEntry::Kind::assistant, *message,
                                                            line.timestamp, line.payload.callID)}},
                                    line.timestamp, line.now));
        return events;
    }
    if (type == "function_call_output" || type == "custom_tool_call_output" || type == "exec_command_end")
        return toolResult(line);
    if (type == "patch_apply_end") return patchResult(line);
    // This branch reads no result from the line, so success is only the default and is marked as
    // not reported. A failed MCP call is reported from its completed item.
    if (type == "mcp_tool_call_end") {
        ToolCall call{.rawName = line.payload.name.value_or("mcp"),
                      .activity = Activity::carrying,
                      .callID = line.payload.callID,
                      .outcomeReported = false};
        return {codexEvent(
            line.native, Kind{Kind::ToolCallFinished{std::move(call), ToolOutcome{ToolOutcome::Succeeded{}}}},
            line.timestamp, line.now)};
    }
    // Keeps the raw line with the event, so a payload type that is not handled yet can be
    // examined.
    return {codexEvent(line.native,
                       Kind{Kind::Unknown{UnknownEvent::make(type, "unrecognised codex rollout payload type",
                                                             std::string(line.raw))}},
                       line.timestamp, line.now)};
}

// Looks the title up again on each call, as it can change while the session runs; the book holds
// back a title that was already sent.
std::optional<AgentEvent> RolloutMapper::titleEvent(const Line& line) {
    const std::optional<std::string> title = SessionIndexTitle::title(sessionIndexPath_, line.native);
    if (!title || !book_->titleChanged(line.native, *title)) return std::nullopt;
    return codexEvent(line.native, Kind{Kind::SessionTitled{*title}}, line.timestamp, line.now);
}

// Supplies the start event for a session the book does not know yet, from the metadata in the
// rollout file. None when the session is known or the file does not yield matching metadata.
std::optional<AgentEvent> RolloutMapper::synthesizedStart(const Line& line) {
    if (!book_->noteKnown(line.native)) return std::nullopt;
    RolloutFiles::SessionMeta meta;
    try {
        meta = RolloutFiles::readSessionMeta(line.file, line.now, sys::currentDirectoryOrRoot());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Metadata of another session would attach its directory and parent to this one.
    if (meta.sessionID != line.native) return std::nullopt;
    const sys::Url url = fileLocation(meta.workingDirectory);
    SessionInfo info{
        .id = codexSession(line.native),
        .workingDirectory = url,
        .repositoryRoot = repositoryRoot(url),
        .startedAt = meta.startedAt,
        .displayHint = meta.displayHint.value_or("codex rollout"),
        .title = SessionIndexTitle::title(sessionIndexPath_, line.native),
        .parentSessionID =
            meta.parentThreadID ? std::optional(codexSession(*meta.parentThreadID)) : std::nullopt,
        .resume = ResumeInvocation{"codex", {"-C", meta.workingDirectory, "resume", line.native}}};
    return codexEvent(line.native, Kind{Kind::SessionStarted{std::move(info)}}, line.timestamp, line.now);
}

// The order of events matters: the session's start comes before anything that refers to it, then
// the settled events, the turn's start and a changed title. A handoff still armed from earlier is
// cleared first, so it cannot claim this turn's end.
std::vector<AgentEvent> RolloutMapper::taskStarted(const Line& line) {
    book_->disarmHandoff(line.file);
    std::vector<AgentEvent> events;
    if (std::optional<AgentEvent> start = synthesizedStart(line)) events.push_back(std::move(*start));
    append(events, settle(line));
    events.push_back(codexEvent(line.native, Kind{Kind::TurnStarted{}}, line.timestamp, line.now));
    if (std::optional<AgentEvent> title = titleEvent(line)) events.push_back(std::move(*title));
    return events;
}

std::vector<AgentEvent> RolloutMapper::taskComplete(const Line& line) {
    // Disarming also tells whether the handoff was armed, so the result has to be kept for the
    // choice below.
    const bool handoff = book_->disarmHandoff(line.file);
    // Outcomes still stored now were not claimed by an output line of this turn.
    book_->dropOutcomes(line.file);
    std::vector<AgentEvent> events = settle(line);
    append(events, closeSessionQuestions(*book_, line.native, line.timestamp, line.now));
    // 0.169.0 ends a turn that failed with a task_complete that holds the error.
    std::optional<std::string> failure;
    // The error is read from the raw line. A missing or null "error" leaves the turn completed,
    // while an error object without a message still counts as a failure and gets the standard
    // text.
    if (const std::optional<nlohmann::json> object = json::objectFrom(line.raw)) {
        if (const nlohmann::json* payload = objectAt(*object, "payload")) {
            if (const nlohmann::json* error = objectAt(*payload, "error"))
                failure = stringAt(*error, "message").value_or("codex reported an error");
        }
    }
    // A turn set off by the handoff prompt sends its last message as a CompletionHandoff and no
    // TurnEnded. Without a usable message it sends an Unknown event, so the line does not vanish
    // silently.
    if (handoff) {
        if (std::optional<OutputEntry> reply = handoffEntry(line.payload.lastAgentMessage, line.timestamp)) {
            events.push_back(codexEvent(line.native, Kind{Kind::CompletionHandoff{std::move(*reply)}},
                                        line.timestamp, line.now));
        } else {
            events.push_back(codexEvent(
                line.native,
                Kind{Kind::Unknown{UnknownEvent::make(
                    *line.payload.type, "handoff settlement carried no last_agent_message", std::nullopt)}},
                line.timestamp, line.now));
        }
    } else {
        TurnOutcome outcome =
            failure ? TurnOutcome{TurnOutcome::Failed{*failure}} : TurnOutcome{TurnOutcome::Completed{}};
        events.push_back(
            codexEvent(line.native, Kind{Kind::TurnEnded{std::move(outcome)}}, line.timestamp, line.now));
    }
    if (std::optional<AgentEvent> title = titleEvent(line)) events.push_back(std::move(*title));
    return events;
}

// Sorts out the two kinds of call that are not shown as tool use, questions and messages to the
// user. A message call that is blank or does not parse goes on to toolStart like any other call.
std::vector<AgentEvent> RolloutMapper::functionCall(const Line& line) {
    if (line.payload.name == "request_user_input" || line.payload.name == "request_user_input_async")
        return questionCall(line);
    if (std::optional<std::string> message = RolloutCallFacts::messageToUser(line.payload)) {
        // No ToolCallStarted is sent for a message, so its output must not produce a
        // ToolCallFinished. The noted ID lets toolResult drop that output.
        if (line.payload.callID) book_->noteMessageCall(*line.payload.callID);
        std::vector<AgentEvent> events = settle(line);
        if (book_->saidChanged(line.native, *message)) {
            events.push_back(codexEvent(line.native,
                                        Kind{Kind::Output{entry(OutputEntry::Kind::assistant, *message,
                                                                line.timestamp, line.payload.callID)}},
                                        line.timestamp, line.now));
        }
        return events;
    }
    return toolStart(line);
}

std::vector<AgentEvent> RolloutMapper::toolStart(const Line& line) {
    const std::string rawName = line.payload.name.value_or("unknown");
    std::optional<std::string> operation;
    Activity activity = Activity::unclassified;
    // Only raw input can be a script. With three calls in it, the first being exec_command with
    // "ls", the operation reads "ls  (+2 more)" and the activity is that of "ls" alone.
    std::optional<CodexScript::Summary> script =
        line.payload.input ? CodexScript::summary(*line.payload.input) : std::nullopt;
    if (script) {
        operation = script->text;
        activity = rolloutActivity(script->first.tool, script->first.argument);
    } else {
        operation = RolloutCallFacts::callDetail(line.payload);
        activity = rolloutActivity(rawName, operation);
    }
    // None for "write_stdin", which is not a shell tool, so the assignment below overwrites
    // nothing.
    std::optional<std::string> shellCommand = RolloutCallFacts::shellCommand(line.payload);
    if (const std::optional<std::int64_t> session = RolloutCallFacts::stdinSession(line.payload)) {
        // Typing into a command that still runs continues it: the call reads as that command.
        shellCommand = book_->runningShell(line.file, *session);
        // If the book knows no running command for the session, the call keeps the operation and
        // activity found above.
        if (shellCommand) {
            activity = ShellCommand::activity(*shellCommand);
            operation = shellCommand;
        }
    }
    // Links the call ID to the command, so that its output can tell which command is still
    // running. If "npm test" answers "Process running with session ID 35359", a later write_stdin
    // to 35359 is shown as "npm test". It must happen before the command is moved into the call.
    if (shellCommand && line.payload.callID)
        book_->noteShellCall(line.file, *line.payload.callID, *shellCommand);
    ToolCall call{.rawName = rawName,
                  .activity = activity,
                  .operation = std::move(operation),
                  .callID = line.payload.callID,
                  .summary = RolloutCallFacts::callSummary(line.payload),
                  .shellCommand = std::move(shellCommand),
                  .argumentsFingerprint = RolloutCallFacts::argumentsFingerprint(line.payload)};
    std::vector<AgentEvent> events = settle(line);
    events.push_back(
        codexEvent(line.native, Kind{Kind::ToolCallStarted{std::move(call)}}, line.timestamp, line.now));
    return events;
}

// None means the output belongs to no open question and toolResult must go on. Any list, even an
// empty one, means the line is dealt with. The payload must have a call ID.
std::optional<std::vector<AgentEvent>> RolloutMapper::questionOutput(const Line& line) {
    const std::string& callID = *line.payload.callID;
    // The output of an async question only confirms that it was asked, so the question stays open
    // until questionReplies finds the answer. A missing success field counts as acceptance here.
    if (book_->isAsyncQuestion(callID) && line.payload.success != false) {
        bool refused = false;
        if (line.payload.output) {
            if (const std::optional<nlohmann::json> object = json::objectFrom(*line.payload.output)) {
                const auto accepted = object->find("accepted");
                // Only an explicit false refuses; output without "accepted", or with another type
                // there, leaves the question open.
                refused = accepted != object->end() && accepted->is_boolean() && !accepted->get<bool>();
            }
        }
        if (!refused) return settle(line);
    }
    // Reached by the output of a blocking question, which means it was answered in Codex, and by a
    // refused async one, which will get no answer.
    const std::optional<InputRequestID> question = book_->removeQuestion(callID);
    if (!question) return std::nullopt;
    std::vector<AgentEvent> events = settle(line);
    events.push_back(codexEvent(
        line.native,
        Kind{Kind::InputResolved{*question, InputResolution{InputResolution::ResolvedElsewhere{}}}},
        line.timestamp, line.now));
    return events;
}

// Combines the output line with what completed items stored under the same call ID. Message calls
// and questions leave early; the rest end in a ToolCallFinished event, followed by the output when
// there is any to show.
std::vector<AgentEvent> RolloutMapper::toolResult(const Line& line) {
    const RolloutPayload& payload = line.payload;
    std::optional<std::string> failedText;
    std::optional<CodexBook::RecordedOutcome> recorded;
    if (payload.callID) {
        // Comes first, because a message call had no start event and nothing but settling is due.
        if (book_->takeMessageCall(*payload.callID)) return settle(line);
        // Filled by a failed McpToolCall item, while the outcome taken further down comes from a
        // CommandExecution or FileChange item.
        failedText = book_->takeFailedCall(*payload.callID);
        if (std::optional<std::vector<AgentEvent>> answered = questionOutput(line))
            return std::move(*answered);
        recorded = book_->takeOutcome(*payload.callID);
    }
    std::vector<AgentEvent> events = settle(line);
    const std::optional<std::string> text = payload.output ? payload.output : payload.stdoutText;
    // Called even when no session was found: passing none is how the book learns that this call's
    // output names no running command.
    if (payload.callID)
        book_->shellCallOutput(*payload.callID,
                               text ? RolloutCallFacts::runningShellSession(*text) : std::nullopt);
    const std::optional<CodexScript::Outcome> script = text ? CodexScript::outcome(*text) : std::nullopt;
    // Checked only when the text is not a script result, since a script brings its own failure.
    const std::optional<std::string> refusal = text && !script ? failureLine(*text) : std::nullopt;
    const std::optional<std::string> scriptFailure = script ? script->failure : std::nullopt;

    const bool recordedFailure = recorded && recorded->failed;
    // One sign of failure is enough, and a success flag does not outweigh the others. A missing
    // flag or exit code says nothing either way.
    const bool failed = payload.success == false || (payload.exitCode && *payload.exitCode != 0) ||
                        scriptFailure || failedText || recordedFailure || refusal;
    std::string failureText;
    // What a completed item said comes before what is read from the output, and stderr is the last
    // resort. With only an exit code of 1 the text is "non-zero exit".
    if (failedText) {
        failureText = *failedText;
    } else if (recordedFailure) {
        failureText = recorded->text;
    } else if (refusal) {
        failureText = refusalText(*refusal);
    } else if (scriptFailure) {
        failureText = *scriptFailure;
    } else {
        failureText = payload.stderrText.value_or("non-zero exit");
    }
    std::optional<std::string> failureFingerprint;
    // The fingerprint is taken from the underlying error text and not from the message shown. A
    // refusal is hashed as its whole line, though it may be displayed as just "denied".
    if (payload.stderrText) {
        if (!payload.stderrText->empty()) failureFingerprint = fingerprint(*payload.stderrText);
    } else if (recordedFailure) {
        failureFingerprint = recorded->fingerprint;
    } else if (scriptFailure && !script->output.empty()) {
        failureFingerprint = fingerprint(script->output);
    } else if (refusal) {
        failureFingerprint = fingerprint(*refusal);
    }
    // Tells a known success from an assumed one. Plain output with no flag, exit code, stored
    // outcome or script status is sent as succeeded, but with outcomeReported false.
    const bool reported = payload.success.has_value() || payload.exitCode.has_value() || failed ||
                          recorded.has_value() || (text && text->starts_with("Script completed\n"));
    // The name is the payload type, such as "function_call_output"; the call ID is what ties the
    // result to its start.
    ToolCall call{.rawName = *payload.type,
                  .callID = payload.callID,
                  .failureFingerprint = std::move(failureFingerprint),
                  .outcomeReported = reported};
    ToolOutcome outcome =
        failed ? ToolOutcome{ToolOutcome::Failed{failureText}} : ToolOutcome{ToolOutcome::Succeeded{}};
    events.push_back(codexEvent(line.native,
                                Kind{Kind::ToolCallFinished{std::move(call), std::move(outcome)}},
                                line.timestamp, line.now));
    // For a script the status line is left out. Blank output is not sent, but other output keeps
    // its surrounding whitespace.
    const std::optional<std::string> shown = script ? std::optional(script->output) : text;
    if (shown && !sys::trimmed(*shown).empty()) {
        // The "out:" prefix keeps this stream apart from assistant entries, which use the bare
        // call ID: "call_1" becomes "out:call_1".
        events.push_back(codexEvent(
            line.native,
            Kind{
                Kind::Output{entry(OutputEntry::Kind::toolOutput, *shown, line.timestamp,
                                   payload.callID ? std::optional("out:" + *payload.callID) : std::nullopt)}},
            line.timestamp, line.now));
    }
    return events;
}

std::vector<AgentEvent> RolloutMapper::patchResult(const Line& line) {
    const RolloutPayload& payload = line.payload;
    ToolCall call{.rawName = "apply_patch",
                  .activity = Activity::typing,
                  .filePaths = RolloutCallFacts::patchedPaths(payload),
                  .callID = payload.callID,
                  .failureFingerprint = nonEmpty(payload.stderrText)
                                            ? std::optional(fingerprint(*payload.stderrText))
                                            : std::nullopt,
                  .outcomeReported = payload.success.has_value()};
    // Only an explicit false is a failure. Without the flag the patch is sent as succeeded, with
    // outcomeReported false.
    ToolOutcome outcome = payload.success == false
                              ? ToolOutcome{ToolOutcome::Failed{payload.stderrText.value_or("patch failed")}}
                              : ToolOutcome{ToolOutcome::Succeeded{}};
    return {codexEvent(line.native, Kind{Kind::ToolCallFinished{std::move(call), std::move(outcome)}},
                       line.timestamp, line.now)};
}

// Works on the raw line, because the item's fields are nested JSON. The parsed object has to stay
// in scope, as payload and item point into it. Item types not handled here give no event.
std::vector<AgentEvent> RolloutMapper::completedItem(const Line& line) {
    const std::optional<nlohmann::json> object = json::objectFrom(line.raw);
    const nlohmann::json* payload = object ? objectAt(*object, "payload") : nullptr;
    const nlohmann::json* item = payload ? objectAt(*payload, "item") : nullptr;
    if (!item) return {};
    const std::optional<std::string> id = stringAt(*item, "id");
    const std::string type = stringAt(*item, "type").value_or("");
    if (type == "AgentMessage") {
        // An echo of a question the agent asked; the question itself is reported from its call.
        if (const auto questions = item->find("questions"); questions != item->end() && !questions->is_null())
            return {};
        std::string text;
        if (const auto content = item->find("content"); content != item->end() && content->is_array()) {
            for (const nlohmann::json& block : *content) {
                if (!block.is_object() || stringAt(block, "type") != "Text") continue;
                const std::optional<std::string> piece = stringAt(block, "text");
                if (!piece) continue;
                // Blocks are set apart by a blank line, so "a" and "b" become one message and not
                // two events.
                if (!text.empty()) text += "\n\n";
                text += *piece;
            }
        }
        text = sys::trimmed(text);
        // Compared after trimming, so a difference in outer whitespace alone does not make the
        // text new.
        if (text.empty() || !book_->saidChanged(line.native, text)) return {};
        std::vector<AgentEvent> events = settle(line);
        events.push_back(codexEvent(
            line.native, Kind{Kind::Output{entry(OutputEntry::Kind::assistant, text, line.timestamp, id)}},
            line.timestamp, line.now));
        return events;
    }
    // Sends nothing itself. The outcome waits in the book until toolResult takes it by call ID,
    // which is why an item without an ID is useless here.
    if (type == "CommandExecution") {
        if (!id) return {};
        const std::optional<std::string> status = stringAt(*item, "status");
        const auto exitCode = item->find("exit_code");
        // A missing exit code, or one that is not an integer, is not a failure; the status can
        // still make it one.
        const bool nonZero =
            exitCode != item->end() && exitCode->is_number_integer() && exitCode->get<std::int64_t>() != 0;
        const bool failed = status == "failed" || nonZero;
        const std::optional<std::string> output = stringAt(*item, "aggregated_output");
        // Successes are stored too: finding an entry is what lets toolResult mark the outcome as
        // reported.
        book_->recordOutcome(
            *id, CodexBook::RecordedOutcome{.file = line.file,
                                            .failed = failed,
                                            .text = "non-zero exit",
                                            .fingerprint = failed && output && !output->empty()
                                                               ? std::optional(fingerprint(*output))
                                                               : std::nullopt});
        return {};
    }
    if (type == "McpToolCall") {
        // Only failures are handled, since mcp_tool_call_end already reports the end of a call as
        // a success by default.
        if (stringAt(*item, "status") != "failed" || !id) return {};
        std::string joined;
        if (const nlohmann::json* result = objectAt(*item, "result")) {
            if (const auto content = result->find("content");
                content != result->end() && content->is_array()) {
                for (const nlohmann::json& block : *content) {
                    const std::optional<std::string> piece =
                        block.is_object() ? stringAt(block, "text") : std::nullopt;
                    if (!piece) continue;
                    if (!joined.empty()) joined += "\n";
                    joined += *piece;
                }
            }
        }
        joined = sys::trimmed(joined);
        const std::string message = joined.empty() ? "tool call failed" : joined;
        // Remembered so that an output line for the same call is also read as failed, with this
        // same message.
        book_->recordFailedCall(*id, message);
        // The fingerprint is left empty when the result had no text, so the standard message is
        // never hashed as if it were an error.
        ToolCall call{
            .rawName = stringAt(*item, "tool").value_or("mcp"),
            .callID = id,
            .failureFingerprint = joined.empty() ? std::nullopt : std::optional(fingerprint(joined))};
        return {codexEvent(
            line.native,
            Kind{Kind::ToolCallFinished{std::move(call), ToolOutcome{ToolOutcome::Failed{message}}}},
            line.timestamp, line.now)};
    }
    if (type == "FileChange") {
        std::vector<std::string> paths;
        if (const nlohmann::json* changes = objectAt(*item, "changes")) {
            // The keys of "changes" are the file paths; what is stored under them is not read.
            for (const auto& [path, change] : changes->items()) paths.push_back(path);
        }
        if (paths.empty()) return {};
        const std::optional<std::string> status = stringAt(*item, "status");
        const bool failed = status == "failed";
        // Lets a later output line of the same call read as "patch failed" too.
        if (failed && id)
            book_->recordOutcome(
                *id, CodexBook::RecordedOutcome{.file = line.file, .failed = true, .text = "patch failed"});
        ToolCall call{.rawName = "apply_patch",
                      .activity = Activity::typing,
                      .filePaths = std::move(paths),
                      .callID = id,
                      .outcomeReported = status == "completed" || status == "failed"};
        ToolOutcome outcome =
            failed ? ToolOutcome{ToolOutcome::Failed{"patch failed"}} : ToolOutcome{ToolOutcome::Succeeded{}};
        return {codexEvent(line.native, Kind{Kind::ToolCallFinished{std::move(call), std::move(outcome)}},
                           line.timestamp, line.now)};
    }
    // The item is the one trace of a viewed image, as "view_image_tool_call" is silent, so start
    // and finish are sent together.
    if (type == "ImageView") {
        std::optional<std::string> path = nonEmpty(stringAt(*item, "path"));
        if (path) {
            // A file URL becomes a local path for display. Plain paths, other schemes and URLs
            // that do not convert stay as they are.
            if (const std::optional<sys::Url> url = sys::parseUrl(*path); url && url->scheme == "file") {
                if (const std::optional<std::string> local = sys::pathFromFileURL(*path)) path = local;
            }
        }
        ToolCall call{
            .rawName = "view_image", .activity = Activity::reading, .operation = path, .callID = id};
        std::vector<AgentEvent> events = settle(line);
        // The call is copied here and below, because both events need it.
        events.push_back(
            codexEvent(line.native, Kind{Kind::ToolCallStarted{call}}, line.timestamp, line.now));
        events.push_back(codexEvent(line.native,
                                    Kind{Kind::ToolCallFinished{call, ToolOutcome{ToolOutcome::Succeeded{}}}},
                                    line.timestamp, line.now));
        return events;
    }
    return {};
}

// Reports a question to the user and notes it in the book, so that its output or a later reply can
// resolve it.
std::vector<AgentEvent> RolloutMapper::questionCall(const Line& line) {
    const bool async = line.payload.name == "request_user_input_async";
    const std::optional<std::vector<InputRequest::Question>> questions =
        RolloutQuestions::parse(line.payload.arguments, async);
    // Without a call ID no answer could be matched to the question. The raw line is kept in the
    // Unknown event.
    if (!line.payload.callID || !questions) {
        return {
            codexEvent(line.native,
                       Kind{Kind::Unknown{UnknownEvent::make(
                           line.payload.name, "question arguments did not parse", std::string(line.raw))}},
                       line.timestamp, line.now)};
    }
    // Session "s1" and call "c1" give "s1:c1". questionReplies builds the same ID to find the
    // request again, so both must use one format.
    const InputRequestID id{line.native + ":" + *line.payload.callID};
    std::vector<AgentEvent> events = settle(line);
    InputRequest request{.id = id,
                         .session = codexSession(line.native),
                         .questions = *questions,
                         .requestedAt = line.timestamp,
                         .whereToGo = book_->questionLocation(line.file),
                         .answerable = false,
                         .blocking = !async};
    // Must run before the request is moved into its event. The async form stores the whole
    // request, because its questions are answered one by one through their index.
    const bool added =
        async ? book_->addAsyncQuestion(*line.payload.callID, request, UUID::random().uuidString())
              : book_->addQuestion(*line.payload.callID, id);
    // When the book does not add the question, no second InputRequested is sent for it.
    if (!added) return events;
    events.push_back(
        codexEvent(line.native, Kind{Kind::InputRequested{std::move(request)}}, line.timestamp, line.now));
    return events;
}

// Looks for answers to async questions in user messages. Each text part is tried on its own, and
// parts that hold no replies are ordinary input and are passed over.
std::vector<AgentEvent> RolloutMapper::questionReplies(const Line& line) {
    const std::optional<nlohmann::json> object = json::objectFrom(line.raw);
    if (!object || stringAt(*object, "type") != "response_item") return {};
    const nlohmann::json* payload = objectAt(*object, "payload");
    if (!payload || stringAt(*payload, "role") != "user") return {};
    const auto content = payload->find("content");
    if (content == payload->end() || !content->is_array()) return {};
    std::vector<AgentEvent> events;
    for (const nlohmann::json& element : *content) {
        if (!element.is_object() || stringAt(element, "type") != "input_text") continue;
        const std::optional<std::string> text = stringAt(element, "text");
        const std::optional<std::vector<RolloutQuestions::Reply>> replies =
            text ? RolloutQuestions::replies(*text) : std::nullopt;
        if (!replies) continue;
        for (const RolloutQuestions::Reply& reply : *replies) {
            // Blocking questions are resolved by their output line in questionOutput and not here.
            if (reply.tool != "request_user_input_async") continue;
            const InputRequestID expected{line.native + ":" + reply.callID};
            // A reply answers one question of the request, by index. The resolved event goes out
            // only when the book hands back the request's ID; otherwise the reply is recorded
            // without an event.
            if (std::optional<InputRequestID> done =
                    book_->answerAsyncIndex(reply.callID, expected, reply.index)) {
                events.push_back(codexEvent(
                    line.native,
                    Kind{Kind::InputResolved{*done, InputResolution{InputResolution::ResolvedElsewhere{}}}},
                    line.timestamp, line.now));
            }
        }
    }
    return events;
}

}  // namespace glim::codex
