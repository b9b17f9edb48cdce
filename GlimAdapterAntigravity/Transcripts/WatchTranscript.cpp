/*
 * Reads a transcript up to a completion time and builds a request from it: the owner's prompt, the
 * commands and file changes, and their reported results. Lines of the file's head, then of its
 * tail if there is one, pass through consume, which updates a single Reading. Planner records add
 * observations and queue their calls; each finished result takes the call at the front of the
 * queue. When that order is in doubt the queue is dropped, and results are ignored until the next
 * owner input or the start of the tail.
 */
#include "GlimAdapterAntigravity/Transcripts/WatchTranscript.hpp"

#include <fmt/format.h>

#include "GlimAdapterAntigravity/Transcripts/AntigravityTranscript.hpp"
#include "GlimAdapterAntigravity/Transcripts/AntigravityTranscriptEvents.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimCore/Watch/WatchEvidenceFile.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimSystem/Text/Trim.hpp"

namespace glim::agy::WatchTranscript {

namespace {

using Observation = WatchLetterRequest::Observation;
using Kind = Observation::Kind;

constexpr std::size_t waitingLimit = 64;
constexpr std::string_view openMarker = "<USER_REQUEST>";
constexpr std::string_view closeMarker = "</USER_REQUEST>";

// A call waiting for its result. `kind` is the kind the result will have, and is empty for a call
// whose result is not reported but still takes a place in the order.
struct Call {
    std::string id;
    std::optional<Kind> kind;
    std::optional<WatchLetter::Location> location;
};

// What has been gathered so far. `waiting` is first in, first out, and stays empty while `pairing`
// is false.
struct Reading {
    std::optional<std::string> ownerPrompt;
    std::vector<Observation> observations;
    std::vector<Call> waiting;
    bool pairing = true;

    void losePairing() {
        waiting.clear();
        pairing = false;
    }
};

std::optional<std::string> textOf(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<std::string> nonEmptyText(const nlohmann::json& object, const char* key) {
    std::optional<std::string> text = textOf(object, key);
    if (text && text->empty()) return std::nullopt;
    return text;
}

void plannerStep(const nlohmann::json& record, Reading& reading) {
    const auto calls = record.find("tool_calls");
    if (calls == record.end() || !calls->is_array()) return;
    // Calls past the limit are not queued, so their results would land on the wrong calls. The
    // calls within the limit are still recorded as observations.
    if (calls->size() > AntigravityTranscript::callsReadPerStep) reading.losePairing();
    const auto stepIndex = record.find("step_index");
    const bool hasStep = stepIndex != record.end() && stepIndex->is_number();
    for (std::size_t index = 0; index < calls->size() && index < AntigravityTranscript::callsReadPerStep;
         ++index) {
        const nlohmann::json& entry = (*calls)[index];
        if (!entry.is_object()) continue;
        const std::optional<std::string> name = textOf(entry, "name");
        // A "finish" call is not queued, so no result is matched to it.
        if (!name || *name == "finish") continue;
        // The second call of step 7 gets "7.1". Without a step index the count of observations
        // stands in: starting from three, an observed first call is "call-3.0" and the next one
        // "call-4.1".
        const std::string step =
            hasStep ? fmt::format("{}", stepIndex->is_number_integer()
                                            ? stepIndex->get<std::int64_t>()
                                            : static_cast<std::int64_t>(stepIndex->get<double>()))
                    : fmt::format("call-{}", reading.observations.size());
        const std::string id = fmt::format("{}.{}", step, index);
        const auto arguments = entry.find("args");
        const nlohmann::json none = nlohmann::json::object();
        std::optional<Observation> seen =
            observation(*name, arguments != entry.end() && arguments->is_object() ? *arguments : none, id);
        if (seen) reading.observations.push_back(*seen);
        if (!reading.pairing) continue;
        // Gives up pairing instead of dropping one call, since a gap in the queue would shift
        // every later result.
        if (reading.waiting.size() >= waitingLimit) {
            reading.losePairing();
            continue;
        }
        std::optional<Kind> kind;
        // A call without an observation, such as a file read, is queued with no kind so that its
        // result uses up its own place and not that of the next command.
        if (seen) kind = seen->kind == Kind::command ? Kind::commandResult : Kind::changeResult;
        reading.waiting.push_back(Call{id, kind, seen ? seen->location : std::nullopt});
    }
}

void consume(const std::string& line, Date completedAt, Reading& reading, const std::stop_token& stopToken) {
    // Checked on each line so that a stop request ends a long reading early; the exception passes
    // out through read.
    if (stopToken.stop_requested()) throw CancellationError();
    const std::optional<nlohmann::json> parsed =
        line.size() <= AntigravityTranscript::longestLine ? json::objectFrom(line) : std::nullopt;
    // A line that cannot be read may have held calls or a result, so the order is no longer known.
    if (!parsed) {
        reading.losePairing();
        return;
    }
    const nlohmann::json& record = *parsed;
    const std::optional<std::string> created = textOf(record, "created_at");
    const std::optional<Date> time = created ? ISO8601::parse(*created) : std::nullopt;
    // A record stamped exactly at completedAt still counts; a later one, or one without a readable
    // time, is skipped.
    if (!time || *time > completedAt) return;
    const std::optional<std::string> type = textOf(record, "type");
    if (!type) return;
    if (*type == "USER_INPUT") {
        if (textOf(record, "source") != "USER_EXPLICIT") return;
        // An owner's input starts pairing afresh. This happens before the content is examined, so
        // an input without a request block resets it too.
        reading.waiting.clear();
        reading.pairing = true;
        const std::optional<std::string> content = textOf(record, "content");
        const std::optional<std::string> request = content ? userRequest(*content) : std::nullopt;
        if (!request) return;
        const std::string clipped = WatchEvidenceFile::clipExcerpt(*request);
        // The first request is the prompt the reading is about; later ones are kept in sequence
        // among the observations.
        if (!reading.ownerPrompt) {
            reading.ownerPrompt = clipped;
        } else {
            reading.observations.push_back(Observation{.kind = Kind::prompt, .text = clipped});
        }
    } else if (*type == "PLANNER_RESPONSE") {
        // Work before the owner's first readable request is left out.
        if (reading.ownerPrompt) plannerStep(record, reading);
    } else if (*type == "GENERIC") {
        if (!reading.pairing || reading.waiting.empty()) return;
        const std::optional<std::string> status = textOf(record, "status");
        // Any other status leaves the call at the front, still waiting for its final result.
        if (status != "DONE" && status != "ERROR") return;
        Call call = std::move(reading.waiting.front());
        reading.waiting.erase(reading.waiting.begin());
        // The call has already left the queue here, which keeps the following results aligned even
        // though this one is not reported.
        if (!call.kind) return;
        reading.observations.push_back(
            Observation{.kind = *call.kind,
                        .text = WatchEvidenceFile::clipExcerpt(resultText(record, *status)),
                        .location = std::move(call.location),
                        .callID = std::move(call.id)});
    }
}

}  // namespace

// Gives nothing when the file cannot be read, when the head holds no owner request, or when no
// command or change was seen. Throws CancellationError when stopped.
std::optional<WatchLetterRequest> read(const std::string& path, const SessionID& session, Date completedAt,
                                       std::stop_token stopToken) {
    const std::optional<WatchEvidenceFile::HeadAndTail> data =
        WatchEvidenceFile::readHeadAndTail(path, readLimit, openingPart);
    if (!data) return std::nullopt;
    Reading reading;
    for (const std::string& line : WatchEvidenceFile::readLines(data->head))
        consume(line, completedAt, reading, stopToken);
    // Has to be settled before the tail is read; otherwise a later request there would be taken
    // for the opening prompt.
    if (!reading.ownerPrompt) return std::nullopt;
    if (data->tail) {
        // Results of calls still waiting at the end of the head may lie in the gap, so the tail
        // starts with an empty queue. This also restores pairing that was lost in the head.
        reading.waiting.clear();
        reading.pairing = true;
        for (const std::string& line : WatchEvidenceFile::readLines(*data->tail))
            consume(line, completedAt, reading, stopToken);
    }
    // Prompts alone don't make a request; there must be at least one command or change.
    const bool worked =
        std::any_of(reading.observations.begin(), reading.observations.end(),
                    [](const Observation& o) { return o.kind == Kind::command || o.kind == Kind::change; });
    if (!worked) return std::nullopt;
    std::vector<std::string> limits = {
        "The transcript includes recorded shell commands, file writes and edits, and Antigravity's reported "
        "result "
        "for each. Reads, searches, other tools and the model's reasoning are outside this reading.",
        "Antigravity records results in the order the calls were made, without naming the call; each result "
        "is "
        "matched to its call by that order."};
    if (data->tail)
        limits.emplace_back(
            "The transcript exceeded the read limit. The opening and recent work are included, with a gap "
            "between "
            "them.");
    return WatchLetterRequest{.session = session,
                              .completedAt = completedAt,
                              .ownerPrompt = std::move(*reading.ownerPrompt),
                              .observations = std::move(reading.observations),
                              .evidenceLimits = std::move(limits)};
}

// Takes the trimmed text between the first opening marker and the first closing marker after it. A
// missing marker or blank text gives nothing.
std::optional<std::string> userRequest(std::string_view content) {
    const std::size_t open = content.find(openMarker);
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t start = open + openMarker.size();
    const std::size_t close = content.find(closeMarker, start);
    if (close == std::string_view::npos) return std::nullopt;
    std::string request = sys::trimmed(content.substr(start, close - start));
    if (request.empty()) return std::nullopt;
    return request;
}

// Describes a command, file write or edit as requested, before its outcome is known. Other tools
// give nothing, as does a command without text, and plannerStep then queues the call without a
// kind.
std::optional<Observation> observation(std::string_view tool, const nlohmann::json& arguments,
                                       const std::string& callID) {
    if (tool == "run_command") {
        const std::optional<std::string> command = nonEmptyText(arguments, "CommandLine");
        if (!command) return std::nullopt;
        return Observation{
            .kind = Kind::command, .text = WatchEvidenceFile::clipExcerpt(*command), .callID = callID};
    }
    if (tool != "write_file" && tool != "edit_file") return std::nullopt;
    const std::optional<std::string> path = nonEmptyText(arguments, "Path");
    std::vector<std::string> lines = {fmt::format("Requested {}{}", tool, path ? " on " + *path : "")};
    if (const std::optional<std::string> content = textOf(arguments, "Content")) lines.push_back(*content);
    // Edits come either as a list or as one edit whose fields sit in the arguments themselves. A
    // list with any entry that is no object is passed over whole, and the arguments are used if
    // they hold a Target. An empty list is accepted and adds no edits.
    std::vector<nlohmann::json> edits;
    const auto listed = arguments.find("Edits");
    if (listed != arguments.end() && listed->is_array() &&
        std::all_of(listed->begin(), listed->end(), [](const nlohmann::json& e) { return e.is_object(); })) {
        edits.assign(listed->begin(), listed->end());
    } else if (arguments.contains("Target")) {
        edits.push_back(arguments);
    }
    for (const nlohmann::json& edit : edits) {
        if (const std::optional<std::string> target = textOf(edit, "Target"))
            lines.push_back("Replace:\n" + *target);
        if (const std::optional<std::string> replacement = textOf(edit, "Replacement"))
            lines.push_back("With:\n" + *replacement);
    }
    // An edit_file on a.txt that replaces x with y reads "Requested edit_file on a.txt",
    // "Replace:", "x", "With:", "y", each on its own line. Clipping comes last, so it covers the
    // joined text.
    return Observation{.kind = Kind::change,
                       .text = WatchEvidenceFile::clipExcerpt(fmt::format("{}", fmt::join(lines, "\n"))),
                       .location = path ? std::optional(WatchLetter::Location{.path = *path}) : std::nullopt,
                       .callID = callID};
}

// A failure carries the trimmed error, or the bare sentence when that is missing or blank. Any
// other status reads as finished, so consume lets through just DONE and ERROR.
std::string resultText(const nlohmann::json& record, std::string_view status) {
    if (status == "ERROR") {
        const std::optional<std::string> error = textOf(record, "error");
        const std::string trimmed = error ? sys::trimmed(*error) : std::string();
        return trimmed.empty() ? "Antigravity reported the call failed."
                               : "Antigravity reported the call failed: " + trimmed;
    }
    std::string text = "Antigravity reported the call finished.";
    if (const std::optional<std::string> content = textOf(record, "content")) {
        // Content made up of timestamp lines or blanks yields no output, which leaves the bare
        // sentence.
        if (const std::optional<std::string> output = AntigravityTranscript::toolOutputText(*content))
            text += "\n" + *output;
    }
    return text;
}

}  // namespace glim::agy::WatchTranscript
