/*
 * Turns one JSON line of a transcript into events. parse hands planner steps to plannerStep, which
 * emits the reply, the figures and the started calls, and GENERIC steps to resultStep, which
 * finishes the oldest open call. An explicit user input starts a turn, and other lines become
 * unknown events. SessionState carries the open calls, the pairingLost flag and the last telemetry
 * from line to line, so a session's lines must come in file order with the same state.
 */
#include "GlimAdapterAntigravity/Transcripts/AntigravityTranscriptEvents.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "GlimAdapterAntigravity/Transcripts/AntigravityTranscript.hpp"
#include "GlimCore/Model/Fingerprint.hpp"
#include "GlimCore/Shell/ShellCommand.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"
#include "GlimSystem/Text/Graphemes.hpp"
#include "GlimSystem/Text/Trim.hpp"

namespace glim::agy::AntigravityTranscript {

namespace {

using Kind = AgentEventKind;

constexpr std::size_t skippedRawLimit = 256;
constexpr std::size_t unreadableRawCharacters = 512;
constexpr std::size_t replyCharacters = 2512;
constexpr std::size_t discardNamesShown = 8;

std::optional<std::string> textOf(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// The text in place, for what is only compared or read once while the record lives.
std::optional<std::string_view> textViewOf(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return std::string_view(found->get_ref<const std::string&>());
}

std::optional<std::int64_t> integerOf(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return std::nullopt;
    if (found->is_number_integer()) return found->get<std::int64_t>();
    const double value = found->get<double>();
    // Converting a double beyond the int64 range, about 9.22e18, is undefined, so such values and
    // non-finite ones count as absent. Fractions are cut toward zero: 12.7 gives 12.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// timestamp is the step's own time or the caller's fallback; observedAt is the caller's now.
AgentEvent made(const SessionID& session, Kind kind, Date time, Date now) {
    return AgentEvent{.session = session, .kind = std::move(kind), .timestamp = time, .observedAt = now};
}

AgentEvent unknown(const SessionID& session, std::optional<std::string> nativeKind, std::string reason,
                   std::optional<std::string> raw, Date time, Date now) {
    return made(session,
                Kind{Kind::Unknown{UnknownEvent{std::move(nativeKind), std::move(reason), std::move(raw)}}},
                time, now);
}

void append(std::vector<AgentEvent>& events, std::vector<AgentEvent> more) {
    events.insert(events.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

bool isBlank(const std::string& text) {
    return sys::trimmed(text).empty();
}

// Colons and the blanks between them go together, so an error of colons and spaces alone is none.
bool isColonOrBlank(char32_t scalar) {
    return scalar == U':' || scalar == U' ' || scalar == U'\t';
}

std::vector<AgentEvent> plannerStep(const nlohmann::json& record, const SessionID& session,
                                    SessionState& state, Date time, Date now,
                                    const std::optional<std::int64_t>& step) {
    const auto calls = record.find("tool_calls");
    // Used when tool_calls is missing or no array. It must outlive list, which may refer to it.
    const nlohmann::json empty = nlohmann::json::array();
    const nlohmann::json& list = calls != record.end() && calls->is_array() ? *calls : empty;
    // The reply, the figures and the calls read, so the events are not moved while they come.
    std::vector<AgentEvent> events;
    events.reserve(2 + std::min(list.size(), callsReadPerStep));
    // A reply of blanks alone makes no event. Otherwise the text is cut to replyCharacters, and
    // step 7 gives the stream "step-7"; without a step index there is no stream.
    if (const std::optional<std::string> content = textOf(record, "content"); content && !isBlank(*content)) {
        events.push_back(
            made(session,
                 Kind{Kind::Output{OutputEntry::make(
                     {.kind = OutputEntry::Kind::assistant,
                      .text = firstCharacters(*content, replyCharacters),
                      .timestamp = time,
                      .streamID = step ? std::optional(fmt::format("step-{}", *step)) : std::nullopt,
                      .isFinal = true})}},
                 time, now));
    }
    if (std::optional<SessionTelemetry> figures = telemetry(record, time, state.telemetry)) {
        // Copied into the state before the move below. The next step is compared with these
        // figures and takes from them the model or context use it lacks.
        state.telemetry = figures;
        events.push_back(made(session, Kind{Kind::Telemetry{std::move(*figures)}}, time, now));
    }
    // The index counts skipped entries too, so a call's id is its place in the record: in step 7
    // with read_file, finish and run_command, the ids are 7.0 and 7.2.
    for (std::size_t index = 0; index < list.size() && index < callsReadPerStep; ++index) {
        const nlohmann::json& entry = list[index];
        const std::optional<std::string> name = entry.is_object() ? textOf(entry, "name") : std::nullopt;
        if (!name) {
            events.push_back(
                unknown(session, "PLANNER_RESPONSE", "a tool call with no name", std::nullopt, time, now));
            continue;
        }
        // finish makes no event and never enters openCalls, where it would use up a result meant
        // for another call.
        if (*name == "finish") continue;
        const auto arguments = entry.find("args");
        const nlohmann::json noArguments = nlohmann::json::object();
        ToolCall call =
            toolCall(*name, arguments != entry.end() && arguments->is_object() ? *arguments : noArguments,
                     step ? std::optional(fmt::format("{}.{}", *step, index)) : std::nullopt);
        // Only calls whose results can still be matched are queued. While pairing is lost, a call
        // is reported as started but its result will come out as unknown.
        if (!state.pairingLost) {
            if (state.openCalls.size() < openCallLimit) {
                state.openCalls.push_back(call);
            } else {
                // The call past the cap is not queued either. Keeping the older ones would let its
                // result, when it comes, be given to one of them or to a later call.
                state.pairingLost = true;
                append(events, discardOpenCalls(session, state, time, now, "past the open-call cap"));
            }
        }
        events.push_back(made(session, Kind{Kind::ToolCallStarted{std::move(call)}}, time, now));
    }
    if (list.size() > callsReadPerStep) {
        events.push_back(unknown(
            session, "PLANNER_RESPONSE",
            fmt::format("{} more tool calls in this step were not read", list.size() - callsReadPerStep),
            std::nullopt, time, now));
        // Results of the unread calls would look just like those of the calls read, so matching by
        // order can no longer be relied on.
        state.pairingLost = true;
        append(events, discardOpenCalls(session, state, time, now, "after a step with unread calls"));
    }
    return events;
}

std::vector<AgentEvent> resultStep(const nlohmann::json& record, const SessionID& session,
                                   SessionState& state, Date time, Date now) {
    const std::optional<std::string_view> status = textViewOf(record, "status");
    if (!status) {
        return {unknown(session, "GENERIC/no status", "a step in a state this reader does not know",
                        std::nullopt, time, now)};
    }
    // Returns before the queue is touched, so the call stays open and a later DONE or ERROR step
    // can still finish it.
    if (*status != "DONE" && *status != "ERROR") {
        return {unknown(session, "GENERIC/" + shortText(*status),
                        "a step in a state this reader does not know", std::nullopt, time, now)};
    }
    // After a discard, results of the forgotten calls may still arrive. Taking the front of the
    // queue could give one to the wrong call.
    if (state.pairingLost) {
        return {unknown(session, "GENERIC",
                        "a step result whose call is not known after calls were discarded", std::nullopt,
                        time, now)};
    }
    if (state.openCalls.empty())
        return {unknown(session, "GENERIC", "a step result with no open tool call", std::nullopt, time, now)};
    // Results are matched by order alone, first started, first finished: with 7.0 and 7.1 open,
    // the first result closes 7.0 and the next one 7.1.
    ToolCall call = std::move(state.openCalls.front());
    state.openCalls.erase(state.openCalls.begin());
    ToolOutcome outcome{ToolOutcome::Succeeded{}};
    if (*status == "ERROR") {
        std::string message;
        if (const std::optional<std::string> error = textOf(record, "error")) {
            // Outer blanks go first, then colons and the blanks among them: ": : no such file"
            // becomes "no such file". An error of " : " becomes empty and gets the general message
            // without a fingerprint.
            message = sys::trimmed(sys::trimmed(longText(*error)), isColonOrBlank);
        }
        if (message.empty()) {
            outcome = ToolOutcome{ToolOutcome::Failed{"tool call failed"}};
        } else {
            // Taken from the cut and cleaned message, so errors that differ only in what cleaning
            // removes share a fingerprint.
            call.failureFingerprint = fingerprint(message);
            outcome = ToolOutcome{ToolOutcome::Failed{message}};
        }
    }
    // Copied before call is moved into the finished event, so the output can carry the same id.
    const std::optional<std::string> stream = call.callID;
    // Built in place: a braced list would copy the finished call, and the output may follow.
    std::vector<AgentEvent> events;
    events.reserve(2);
    events.push_back(made(session, Kind{Kind::ToolCallFinished{std::move(call), outcome}}, time, now));
    // Failed calls may have output too; it follows the finished event in either case.
    if (const std::optional<std::string> content = textOf(record, "content")) {
        if (std::optional<std::string> output = toolOutputText(*content)) {
            events.push_back(made(session,
                                  Kind{Kind::Output{OutputEntry::make({.kind = OutputEntry::Kind::toolOutput,
                                                                       .text = std::move(*output),
                                                                       .timestamp = time,
                                                                       .streamID = stream,
                                                                       .isFinal = true})}},
                                  time, now));
        }
    }
    return events;
}

}  // namespace

std::vector<AgentEvent> parse(std::string_view line, const SessionID& session, SessionState& state,
                              Date fallback, Date now) {
    // Tested before parsing, so an oversized line costs no JSON parse.
    if (line.size() > longestLine) {
        // A UTF-8 scalar takes at most 4 bytes, so 256 * 4 = 1,024 bytes hold at least 256 scalars
        // of valid text, and the rest of the line need not be scanned.
        std::vector<AgentEvent> events = {unknown(
            session, std::nullopt, "a transcript line over the size cap was skipped",
            sanitizedText(line.substr(0, skippedRawLimit * 4), skippedRawLimit, false), fallback, now)};
        // The skipped line may have held calls or a result, and either would shift the pairing.
        // Open calls are given up, and results stay unmatched until the next explicit user input.
        state.pairingLost = true;
        append(events, discardOpenCalls(session, state, fallback, now, "after a skipped record"));
        return events;
    }
    const std::optional<nlohmann::json> parsed = json::objectFrom(line);
    if (!parsed) {
        std::vector<AgentEvent> events = {unknown(session, std::nullopt, "unreadable transcript line",
                                                  firstCharacters(line, unreadableRawCharacters), fallback,
                                                  now)};
        state.pairingLost = true;
        append(events, discardOpenCalls(session, state, fallback, now, "after an unreadable record"));
        return events;
    }
    // type and created below are views into this record, so parsed must stay alive and unchanged
    // while they are used.
    const nlohmann::json& record = *parsed;
    const std::optional<std::string_view> type = textViewOf(record, "type");
    const std::optional<std::string_view> created = textViewOf(record, "created_at");
    // A missing or unreadable created_at leaves the caller's fallback.
    const Date time = created ? ISO8601::parse(*created).value_or(fallback) : fallback;
    const std::optional<std::int64_t> step = integerOf(record, "step_index");

    // The one place where pairing resumes. Calls left from the previous turn are reported as
    // discarded before the new turn starts. A USER_INPUT from another source falls through to the
    // unknown event at the end.
    if (type == "USER_INPUT" && textViewOf(record, "source") == "USER_EXPLICIT") {
        state.pairingLost = false;
        std::vector<AgentEvent> events = discardOpenCalls(session, state, time, now, "when the turn ended");
        events.push_back(made(session, Kind{Kind::TurnStarted{}}, time, now));
        return events;
    }
    if (type == "PLANNER_RESPONSE") return plannerStep(record, session, state, time, now, step);
    if (type == "GENERIC") return resultStep(record, session, state, time, now);
    // Named after the type, else the source, so the unknown event still tells what kind of step it
    // was.
    std::string nativeKind = "no type";
    if (type) {
        nativeKind = shortText(*type);
    } else if (const std::optional<std::string_view> source = textViewOf(record, "source")) {
        nativeKind = shortText(*source);
    }
    return {unknown(session, std::move(nativeKind), "no normalised event corresponds to this transcript step",
                    std::nullopt, time, now)};
}

std::optional<SessionTelemetry> telemetry(const nlohmann::json& record, Date time,
                                          const std::optional<SessionTelemetry>& previous) {
    const std::optional<std::int64_t> input = integerOf(record, "input_tokens");
    const std::optional<std::int64_t> cacheRead = integerOf(record, "cache_read_tokens");
    const std::optional<std::int64_t> output = integerOf(record, "output_tokens");
    // A model name without any of the three counts is not a report.
    if (!input && !cacheRead && !output) return std::nullopt;
    SessionTelemetry made;
    // Input of 1,200 and cache reads of 800 give 2,000. A record with output alone says nothing
    // about the context, so the previous value is carried on.
    if (input || cacheRead) {
        made.contextUsed = input.value_or(0) + cacheRead.value_or(0);
    } else if (previous) {
        made.contextUsed = previous->contextUsed;
    }
    if (const std::optional<std::string> model = textOf(record, "model")) {
        made.model = shortText(*model);
    } else if (previous) {
        made.model = previous->model;
    }
    made.latest = TokenUsage{.input = input, .output = output, .cacheRead = cacheRead};
    made.inputCounting = InputCounting::excludesCache;
    made.reportedAt = time;
    made.provenance = TelemetryProvenance::reported;
    // Repeated figures give nothing, so the caller keeps its state and sends no event.
    if (previous && previous->hasSameFigures(made)) return std::nullopt;
    return made;
}

ToolCall toolCall(std::string_view name, const nlohmann::json& arguments, std::optional<std::string> callID) {
    ToolCall call;
    call.rawName = shortText(name);
    const std::optional<std::string> commandLine =
        name == "run_command" ? textOf(arguments, "CommandLine") : std::nullopt;
    // Line breaks are kept here, unlike in the other texts. The cut affects only the stored
    // command; activity is judged from the full line.
    if (commandLine) call.shellCommand = sanitizedText(*commandLine, longLimit, true);
    call.activity = activity(name, commandLine);
    if (const std::optional<std::string> path = textOf(arguments, "Path"); path && !path->empty())
        call.filePaths.push_back(longText(*path));
    // The command wins over the path, and the path over a search query. With none of them,
    // operation stays unset.
    if (call.shellCommand) {
        call.operation = call.shellCommand;
    } else if (!call.filePaths.empty()) {
        call.operation = call.filePaths.front();
    } else if (name == "search_web") {
        if (const std::optional<std::string> query = textOf(arguments, "query"))
            call.operation = longText(*query);
    }
    call.callID = std::move(callID);
    if (const std::optional<std::string> summary = textOf(arguments, "toolSummary")) {
        std::string cleaned = longText(*summary);
        if (!cleaned.empty()) call.summary = std::move(cleaned);
    }
    try {
        // Sorted keys give {"a":1,"b":2} and {"b":2,"a":1} the same fingerprint. It covers the
        // full arguments rather than the cut texts, and if writing them throws, the call goes on
        // without one.
        call.argumentsFingerprint =
            fingerprint(json::writeJson(arguments, json::JsonStyle{.keyOrder = json::KeyOrder::sorted}));
    } catch (const std::exception&) {
    }
    return call;
}

Activity activity(std::string_view name, const std::optional<std::string>& commandLine) {
    // With no readable command line there is nothing to classify by, though the tool is known.
    if (name == "run_command")
        return commandLine ? ShellCommand::activity(*commandLine) : Activity::unclassified;
    if (name == "read_file" || name == "search_web") return Activity::reading;
    if (name == "write_file" || name == "edit_file") return Activity::typing;
    return Activity::unclassified;
}

std::vector<AgentEvent> discardOpenCalls(const SessionID& session, SessionState& state, Date time, Date now,
                                         std::string_view context) {
    // With nothing open there is no event, so callers need not check before calling.
    if (state.openCalls.empty()) return {};
    const std::size_t count = state.openCalls.size();
    std::vector<std::string> names;
    // Ten open calls are reported with the count 10 but only the first eight names.
    for (std::size_t index = 0; index < count && index < discardNamesShown; ++index)
        names.push_back(state.openCalls[index].rawName);
    // Cleared once the names are copied. A call left here could later be finished although it was
    // already reported as discarded.
    state.openCalls.clear();
    return {unknown(session, "GENERIC",
                    fmt::format("{} tool call{} discarded {} with no result; outcome not known", count,
                                count == 1 ? "" : "s", context),
                    fmt::format("{}", fmt::join(names, ", ")), time, now)};
}

}  // namespace glim::agy::AntigravityTranscript
