/*
 * Builds the evidence for a Watch letter from a session's JSONL transcript and those of its
 * subagents. Each file goes through readTrace, where a TraceReader decodes lines, filters them and
 * pairs tool calls with their later results by tool-use identifier. letterRequest reads the root
 * first, spends what is left of a shared byte budget on the subagents in the given order, and
 * merges the observations by time. Lines that cannot be decoded are skipped, and a root without an
 * owner prompt gives no request.
 */
#include "GlimAdapterClaudeCode/Watch/WatchTranscript.hpp"

#include "GlimAdapterClaudeCode/Hooks/TaskNotification.hpp"
#include "GlimCore/Adapters/CompletionHandoffPolicy.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimCore/Watch/WatchEvidenceFile.hpp"
#include "GlimCore/Watch/WatchLetterRequestFailure.hpp"
#include "GlimHookTransport/FileChanges/HookFileChanges.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Text/Trim.hpp"
#include "GlimSystem/Url/Url.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <utility>

namespace glim::claude::WatchTranscript {

namespace {

using Observation = WatchLetterRequest::Observation;
using Kind = Observation::Kind;

// Upper bound for a hunk's first line. It is checked while the number is still a double, so the
// cast to a 64-bit integer stays in range.
constexpr double highestPatchStart = 10'000'000;
// Text in a user record that opens with one of these is not taken as something the owner typed.
constexpr std::array<std::string_view, 3> notPromptPrefixes = {"<local-command-", "<command-name>",
                                                               "<system-reminder>"};

// One transcript line after decoding. role and content come from the nested message, the other
// fields from the line's outer object.
struct Record {
    std::string type;
    std::string sessionID;
    Date timestamp;
    bool sidechain = false;
    bool meta = false;
    bool compactSummary = false;
    std::optional<std::string> cwd;
    nlohmann::json toolUseResult;
    std::string role;
    nlohmann::json content;
};

// Decodes a whole line or nothing: a missing required key or a known key of the wrong type throws
// inside and drops the line, so one odd line does not end the reading.
std::optional<Record> decodeRecord(std::string_view line) {
    try {
        const nlohmann::json object = json::parseJson(line);
        const nlohmann::json message = json::required<nlohmann::json>(object, "message");
        if (!message.is_object() || !message.contains("content")) return std::nullopt;
        Record record;
        record.type = json::required<std::string>(object, "type");
        record.sessionID = json::required<std::string>(object, "sessionId");
        record.timestamp = json::required<ISO8601::Timestamp>(object, "timestamp").date;
        record.sidechain = json::optional<bool>(object, "isSidechain").value_or(false);
        record.meta = json::optional<bool>(object, "isMeta").value_or(false);
        record.compactSummary = json::optional<bool>(object, "isCompactSummary").value_or(false);
        record.cwd = json::optional<std::string>(object, "cwd");
        // Kept raw because its shape varies by tool. It stays JSON null when absent, which
        // patchLocation turns away as a non-object.
        if (const auto found = object.find("toolUseResult"); found != object.end())
            record.toolUseResult = *found;
        record.role = json::required<std::string>(message, "role");
        record.content = message["content"];
        return record;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Content may also be a plain string, which yields no blocks here; contentText reads both forms.
std::vector<nlohmann::json> contentBlocks(const nlohmann::json& content) {
    std::vector<nlohmann::json> blocks;
    if (!content.is_array()) return blocks;
    for (const nlohmann::json& element : content)
        if (element.is_object()) blocks.push_back(element);
    return blocks;
}

// A missing key and a value that is not a string look the same to callers, so one test covers
// both.
std::optional<std::string> stringAt(const nlohmann::json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

bool hasType(const nlohmann::json& block, std::string_view type) {
    return stringAt(block, "type") == type;
}

// Joins the text blocks with newlines and trims the ends: text "a", an image, then text "b" gives
// "a\nb". Blank text counts as none, so callers never get an empty string.
std::optional<std::string> contentText(const nlohmann::json& content) {
    std::string text;
    if (content.is_string()) {
        text = sys::trimmed(content.get_ref<const std::string&>());
    } else if (content.is_array()) {
        std::string joined;
        bool first = true;
        for (const nlohmann::json& block : content) {
            if (!block.is_object() || !hasType(block, "text")) continue;
            const std::optional<std::string> piece = stringAt(block, "text");
            if (!piece) continue;
            if (!first) joined += '\n';
            joined += *piece;
            first = false;
        }
        text = sys::trimmed(joined);
    }
    if (text.empty()) return std::nullopt;
    return text;
}

// Returns the text of a user record only if it reads as a prompt. Records marked meta or compact
// summary, the completion handoff prompt, task notifications and the listed prefixes are all left
// out.
std::optional<std::string> promptText(const Record& record, const std::vector<nlohmann::json>& blocks) {
    if (record.meta || record.compactSummary) return std::nullopt;
    // Tool results arrive in user records too. A single such block rules the whole record out as a
    // prompt; readResults handles it.
    if (std::ranges::any_of(blocks,
                            [](const nlohmann::json& block) { return hasType(block, "tool_result"); }))
        return std::nullopt;
    std::optional<std::string> text = contentText(record.content);
    if (!text || *text == CompletionHandoff::prompt || isTaskNotification(text)) return std::nullopt;
    for (const std::string_view prefix : notPromptPrefixes)
        if (text->starts_with(prefix)) return std::nullopt;
    return text;
}

// Three outcomes, because a result without a boolean is_error must not be passed off as a success.
std::string statusLine(const nlohmann::json& block) {
    const auto error = block.find("is_error");
    if (error == block.end() || !error->is_boolean())
        return "The harness supplied a result without an explicit status.";
    return error->get<bool>() ? "The harness reported an error." : "The harness reported success.";
}

// True only for an explicit true; a missing or non-boolean flag counts as no reported error.
bool reportedError(const nlohmann::json& block) {
    const auto error = block.find("is_error");
    return error != block.end() && error->is_boolean() && error->get<bool>();
}

// Maps one tool call to observations: one for a Bash command, one per previewed file change for
// the edit tools and Write. Other tools and unusable input give an empty list, and the call is
// then never opened for a result.
std::vector<Observation> toolObservations(const std::string& name, const nlohmann::json& input,
                                          const std::string& id) {
    std::vector<Observation> result;
    if (name == "Bash") {
        const std::optional<std::string> command = stringAt(input, "command");
        if (command && !command->empty())
            result.push_back(
                {Kind::command, WatchEvidenceFile::clipExcerpt(*command), std::nullopt, id, std::nullopt});
        return result;
    }
    std::vector<ApprovalFileChange> changes;
    if (name == "Edit" || name == "MultiEdit") {
        changes = hooks::HookFileChanges::replacementPreview(hooks::decodeJSONObject(input),
                                                             stringAt(input, "file_path"));
    } else if (name == "Write") {
        const std::optional<std::string> path = stringAt(input, "file_path");
        const std::optional<std::string> contents = stringAt(input, "content");
        if (path && contents) changes = hooks::HookFileChanges::contentsPreview(*path, *contents);
    }
    for (const ApprovalFileChange& change : changes) {
        if (change.path.empty()) continue;
        // The heading says "requested" because a call alone does not show that the change took
        // place. Note and preview follow on new lines when present, as in "Edit
        // requested\nnote\npreview".
        std::string text =
            change.format == ApprovalFileChange::Format::contents ? "Write requested" : "Edit requested";
        for (const std::optional<std::string>& part : {change.note, change.preview})
            if (part) text += "\n" + *part;
        // The location starts with the path and no lines; readResults fills in the lines if the
        // result brings a matching patch.
        result.push_back({Kind::change, WatchEvidenceFile::clipExcerpt(text),
                          WatchLetter::Location{change.path, {}}, id, std::nullopt});
    }
    return result;
}

// Keeps the record's time beside the evidence so that observations from several files can be
// sorted together; the time is dropped when the request is filled.
struct TimedObservation {
    Date timestamp;
    Observation evidence;
};

// What one file yielded. bytes is the amount charged to the shared budget, and sampled says that a
// part between head and tail was not read.
struct Trace {
    std::optional<std::string> ownerPrompt{};
    std::optional<std::string> workingDirectory{};
    std::vector<TimedObservation> observations{};
    std::size_t bytes = 0;
    bool sampled = false;
};

// The state of reading one file.
class TraceReader {
public:
    // An empty teammate means the root transcript. That choice changes how sidechain records,
    // early tool calls and the first prompt are treated.
    TraceReader(std::set<std::string> sessionIDs, Date through, std::optional<std::string> teammate,
                std::stop_token stop)
        : sessionIDs_(std::move(sessionIDs)),
          through_(through),
          teammate_(std::move(teammate)),
          stop_(stop) {}

    // May be called again for the tail: the prompt, the observations and the open calls carry over
    // unless forgetOpenCalls is called in between.
    void readLines(std::string_view bytes) {
        for (const std::string& line : WatchEvidenceFile::readLines(bytes)) readRecord(line);
    }
    // A result after a gap in the file is never matched with a call before it.
    void forgetOpenCalls() { openCalls_.clear(); }

    Trace& trace() { return trace_; }

private:
    void readRecord(std::string_view line) {
        if (stop_.stop_requested()) throw CancellationError();
        const std::optional<Record> record = decodeRecord(line);
        // Records stamped exactly at through_ are kept. Sidechain records are dropped from the
        // root only, since a subagent's own file may consist of them. The type must also agree
        // with the message's role.
        if (!record || !sessionIDs_.contains(record->sessionID) || record->timestamp > through_ ||
            (!teammate_ && record->sidechain) || record->type != record->role) {
            return;
        }
        const std::vector<nlohmann::json> blocks = contentBlocks(record->content);
        // In the root, tool calls before the first owner prompt are ignored, and their results
        // then find no open call. A subagent's calls count from the start.
        if (record->type == "user") {
            readPrompt(*record, blocks);
            readResults(*record, blocks);
        } else if (record->type == "assistant" && (trace_.ownerPrompt || teammate_)) {
            readToolUses(*record, blocks);
        }
    }

    void readPrompt(const Record& record, const std::vector<nlohmann::json>& blocks) {
        const std::optional<std::string> prompt = promptText(record, blocks);
        if (!prompt) return;
        const std::string clipped = WatchEvidenceFile::clipExcerpt(*prompt);
        // Taken before ownerPrompt is set; read afterwards, it would be true even for the first
        // prompt and put that in the observations as well.
        const bool hadOwner = trace_.ownerPrompt.has_value();
        if (!hadOwner) {
            trace_.ownerPrompt = clipped;
            // Taken from the record of the first prompt only, and only if absolute; later prompts
            // do not fill a missing directory.
            if (record.cwd && record.cwd->starts_with("/"))
                trace_.workingDirectory = sys::canonicalFileURLText(*record.cwd);
        }
        // The root's first prompt travels as the request's ownerPrompt, so it is not repeated
        // here. A subagent's first prompt is recorded, because letterRequest does not use that
        // trace's ownerPrompt.
        if (hadOwner || teammate_)
            append(record, {Kind::prompt, clipped, std::nullopt, std::nullopt, std::nullopt});
    }

    void readResults(const Record& record, const std::vector<nlohmann::json>& blocks) {
        // A record has one toolUseResult for all its blocks, so a patch can be tied to a call only
        // when there is exactly one result.
        const auto results = std::ranges::count_if(
            blocks, [](const nlohmann::json& block) { return hasType(block, "tool_result"); });
        for (const nlohmann::json& block : blocks) {
            if (!hasType(block, "tool_result")) continue;
            const std::optional<std::string> id = stringAt(block, "tool_use_id");
            if (!id) continue;
            const auto open = openCalls_.find(*id);
            if (open == openCalls_.end()) continue;
            const auto [first, last] = open->second;
            // A call is closed by its first result; a second one with the same identifier finds
            // nothing and is skipped.
            openCalls_.erase(open);
            if (first == last) continue;
            // The first observation speaks for the whole call, since toolObservations never mixes
            // commands and changes.
            const Kind kind = trace_.observations[first].evidence.kind == Kind::command ? Kind::commandResult
                                                                                        : Kind::changeResult;
            std::optional<WatchLetter::Location> location;
            // Claude Code writes a successful edit's result without "is_error", so only a reported
            // error rules the patch out.
            if (results == 1 && kind == Kind::changeResult && !reportedError(block)) {
                if (const std::optional<WatchLetter::Location> patch = patchLocation(record.toolUseResult)) {
                    for (std::size_t index = first; index < last; ++index) {
                        std::optional<WatchLetter::Location>& own =
                            trace_.observations[index].evidence.location;
                        // The patch goes only to a change of the same path. It is written back to
                        // the earlier request observation and also put on the result, so both
                        // point to the exact lines.
                        if (own && own->path == patch->path) {
                            own = patch;
                            location = patch;
                        }
                    }
                }
            }
            std::string text = statusLine(block);
            const auto content = block.find("content");
            if (content != block.end())
                if (const std::optional<std::string> output = contentText(*content)) text += "\n" + *output;
            append(record, {kind, WatchEvidenceFile::clipExcerpt(text), location, *id, std::nullopt});
        }
    }

    // Records the tool calls of an assistant message. A block needs a non-empty identifier, a name
    // and an object as input, otherwise it is passed over.
    void readToolUses(const Record& record, const std::vector<nlohmann::json>& blocks) {
        for (const nlohmann::json& block : blocks) {
            if (!hasType(block, "tool_use")) continue;
            const std::optional<std::string> id = stringAt(block, "id");
            const std::optional<std::string> name = stringAt(block, "name");
            const auto input = block.find("input");
            if (!id || id->empty() || !name || input == block.end() || !input->is_object()) continue;
            const std::vector<Observation> observations = toolObservations(*name, *input, *id);
            if (observations.empty()) continue;
            // Stores the half-open range of positions the call takes up. With 4 observations so
            // far and a call that adds 2, the range is {4, 6}. Positions stay valid as the vector
            // grows, and sorting happens only after the reader is done.
            const std::size_t first = trace_.observations.size();
            for (const Observation& observation : observations) append(record, observation);
            openCalls_[*id] = {first, trace_.observations.size()};
        }
    }

    // All observations enter the trace here, which is why the code that builds them can leave
    // teammate empty.
    void append(const Record& record, Observation observation) {
        observation.teammate = teammate_;
        trace_.observations.push_back({record.timestamp, std::move(observation)});
    }

    const std::set<std::string> sessionIDs_;
    const Date through_;
    const std::optional<std::string> teammate_;
    const std::stop_token stop_;
    Trace trace_;
    // The positions of each call's observations, by tool-use identifier.
    std::map<std::string, std::pair<std::size_t, std::size_t>> openCalls_;
};

// Reads one file within limit bytes, as a head and, if the file is longer, a tail. The head gets
// at most half: a limit of 1000 gives min(500, longestHead). Nothing is returned when the file
// gives no reading.
std::optional<Trace> readTrace(const std::string& file, std::set<std::string> sessionIDs, Date through,
                               std::size_t limit, const std::optional<std::string>& teammate,
                               std::stop_token stop) {
    const std::optional<WatchEvidenceFile::HeadAndTail> read =
        WatchEvidenceFile::readHeadAndTail(file, limit, std::min(limit / 2, longestHead));
    if (!read) return std::nullopt;
    TraceReader reader(std::move(sessionIDs), through, teammate, stop);
    reader.readLines(read->head);
    if (read->tail) {
        // Without a prompt in the head, the opening request lies in the unread gap or later. For
        // the root that ends the reading with an error; a subagent just adds no observations, yet
        // is still charged the full limit.
        if (!reader.trace().ownerPrompt) {
            if (!teammate) throw WatchLetterRequestFailure::evidenceTooLarge();
            return Trace{.bytes = limit, .sampled = true};
        }
        // Must come before the tail is read, or a result there could close a call whose real
        // result was lost in the gap.
        reader.forgetOpenCalls();
        reader.readLines(*read->tail);
    }
    Trace trace = std::move(reader.trace());
    // A file read in two parts is charged the whole limit, a complete one only its size.
    trace.bytes = read->tail ? limit : read->head.size();
    trace.sampled = read->tail.has_value();
    return trace;
}

// Falls back from name to role to the first 8 characters of the identifier; a shorter identifier
// is used whole.
std::string teammateName(const SubagentRecord& record) {
    if (record.name) return *record.name;
    if (record.role) return *record.role;
    return "Subagent " + record.id.native.substr(0, 8);
}

// Drops the transcript's extension and goes one level down: /p/abc.jsonl gives /p/abc/subagents.
std::string subagentFolder(const std::string& transcript) {
    return std::filesystem::path(transcript).replace_extension().string() + "/subagents";
}

}  // namespace

std::optional<WatchLetterRequest> letterRequest(const std::string& transcript, const SessionID& session,
                                                Date through, const std::vector<SubagentRecord>& subagents,
                                                std::stop_token stop) {
    // With subagents the root gets its own limit. That limit must not exceed totalBudget, because
    // the unsigned subtraction below would wrap around.
    const std::size_t rootLimit = subagents.empty() ? totalBudget : rootLimitBesideSubagents;
    std::optional<Trace> root =
        readTrace(transcript, {session.native}, through, rootLimit, std::nullopt, stop);
    if (!root || !root->ownerPrompt) return std::nullopt;

    std::size_t budget = totalBudget - root->bytes;
    std::vector<TimedObservation> observations = std::move(root->observations);
    bool sampled = root->sampled;
    std::size_t linked = 0;
    const std::string folder = subagentFolder(transcript);
    for (const SubagentRecord& record : subagents) {
        // Once the budget is spent, the remaining subagents are passed over but still count in the
        // total named in the evidence limits.
        if (budget < 1) continue;
        if (stop.stop_requested()) throw CancellationError();
        // Each subagent may use all that is left, so earlier ones in the list are served first.
        // Its records may carry either the parent session's identifier or its own.
        std::optional<Trace> trace =
            readTrace(folder + "/agent-" + record.id.native + ".jsonl", {session.native, record.id.native},
                      through, budget, teammateName(record), stop);
        if (!trace) continue;
        budget -= trace->bytes;
        sampled = sampled || trace->sampled;
        // Counts only subagents that gave at least one observation; a file that was read but held
        // nothing useful does not count.
        if (!trace->observations.empty()) ++linked;
        std::ranges::move(trace->observations, std::back_inserter(observations));
    }

    // Stable, so observations with equal times keep the order they were added in: root before
    // subagents, and file order within each.
    std::ranges::stable_sort(observations, {}, &TimedObservation::timestamp);
    // Prompts alone are not enough for a letter; at least one command or change must be present.
    if (std::ranges::none_of(observations, [](const TimedObservation& timed) {
            return timed.evidence.kind == Kind::command || timed.evidence.kind == Kind::change;
        })) {
        return std::nullopt;
    }

    WatchLetterRequest request;
    request.session = session;
    request.completedAt = through;
    request.ownerPrompt = *root->ownerPrompt;
    for (TimedObservation& timed : observations) request.observations.push_back(std::move(timed.evidence));
    request.evidenceLimits = {
        "The transcripts include recorded shell commands and supported file tools. Reasoning and work "
        "outside the "
        "transcripts are outside this reading.",
        "Edit excerpts describe attempted changes. Exact lines are available when the harness returned a "
        "structured "
        "patch."};
    if (sampled)
        request.evidenceLimits.emplace_back(
            "The transcript read limit left a gap between the opening and recent activity.");
    // Tells the letter's writer how complete the reading is: with 3 subagents of which 1 gave
    // observations, it says "1 of 3".
    if (!subagents.empty()) {
        request.evidenceLimits.push_back("The reading includes activity from " + std::to_string(linked) +
                                         " of " + std::to_string(subagents.size()) +
                                         " linked subagents by this checkpoint.");
    }
    request.workingDirectory = root->workingDirectory;
    return request;
}

// Works out the new-file line numbers of added lines. A hunk with newStart 10 and the entries "
// a", "-b", "+c", "+d" gives 11 and 12: the context line moves the count to 11, the removed line
// leaves it there, and each added line is noted before the count moves on.
std::optional<WatchLetter::Location> patchLocation(const nlohmann::json& toolUseResult) {
    if (!toolUseResult.is_object()) return std::nullopt;
    const std::optional<std::string> path = stringAt(toolUseResult, "filePath");
    const auto hunks = toolUseResult.find("structuredPatch");
    if (!path || hunks == toolUseResult.end() || !hunks->is_array()) return std::nullopt;
    WatchLetter::Location location{*path, {}};
    for (const nlohmann::json& hunk : *hunks) {
        if (!hunk.is_object() || hunk.empty()) continue;
        const auto start = hunk.find("newStart");
        if (start == hunk.end() || !start->is_number()) continue;
        const double first = start->get<double>();
        // Accepts whole numbers from 1 up, also when written as 12.0; 12.5 or 0 skips the hunk and
        // the others are still read.
        if (std::trunc(first) != first || first < 1 || first > highestPatchStart) continue;
        auto line = static_cast<std::int64_t>(first);
        const auto lines = hunk.find("lines");
        if (lines == hunk.end() || !lines->is_array()) continue;
        for (const nlohmann::json& entry : *lines) {
            if (!entry.is_string() || entry.get_ref<const std::string&>().empty()) continue;
            const char marker = entry.get_ref<const std::string&>().front();
            if (marker == '+') {
                location.lines.push_back(line);
                // The cap covers all hunks together, and reaching it returns at once with the
                // lines found so far.
                if (location.lines.size() == mostPatchLines) return location;
                ++line;
            } else if (marker == ' ') {
                ++line;
            }
        }
    }
    // A patch that only removes lines gives no location, and the caller's change keeps its path
    // without lines.
    if (location.lines.empty()) return std::nullopt;
    return location;
}

}  // namespace glim::claude::WatchTranscript
