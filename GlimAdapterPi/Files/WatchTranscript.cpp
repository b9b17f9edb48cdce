/*
 * Builds a WatchLetterRequest from a pi session file. letterRequest reads the head and, when the
 * file is sampled, a tail; decodeRecord turns lines into records and collect stores them by id,
 * remembering the last accepted one as the leaf. The branch is then walked from that leaf up the
 * parent ids and replayed in reverse, oldest first, so a tool call is seen before its result.
 * contentText and callObservation turn each message into observations. All state lives in the
 * locals of one call.
 */
#include "GlimAdapterPi/Files/WatchTranscript.hpp"

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Adapters/CompletionHandoffPolicy.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimCore/Watch/WatchEvidenceFile.hpp"
#include "GlimCore/Watch/WatchLetterRequestFailure.hpp"
#include "GlimHookTransport/FileChanges/HookFileChanges.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Text/CharacterProperties.hpp"
#include "GlimSystem/Text/Utf8.hpp"
#include "GlimSystem/Url/Url.hpp"

#include <exception>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace glim::pi::WatchTranscript {
namespace {

using Observation = WatchLetterRequest::Observation;
using Kind = Observation::Kind;

constexpr std::string_view changeRequested = "Change requested";
// One of these three status lines opens the text of each result observation, chosen from the
// message's isError value.
constexpr std::string_view errorStatus = "The harness reported an error.";
constexpr std::string_view successStatus = "The harness returned without a tool error.";
constexpr std::string_view unknownStatus = "The harness supplied a result without a separate status field.";
constexpr std::string_view scopeNote =
    "This reading covers one pi session and the recorded branch at the checkpoint. Pi does not report linked "
    "helpers to Glimagents.";
constexpr std::string_view contentNote =
    "Recorded bash results and supported edit excerpts are included. Exact edit line numbers, reasoning and "
    "other "
    "tools are outside this reading.";
// Added whenever a tail was read, even if the branch links back to its root without a gap.
constexpr std::string_view sampledNote =
    "The transcript read limit omitted a section. Only records linked to the retained branch leaf are "
    "included.";
constexpr std::string_view ancestorNote =
    "Earlier ancestors, including any original task, could not be verified. The supplied task is the first "
    "recorded "
    "user prompt in the retained branch suffix.";

// One decoded line. The message stays raw JSON because its shape depends on the role; when set, it
// is an object with a string role.
struct Record {
    std::string type;
    Date timestamp;
    std::string id;
    std::optional<std::string> parentID;
    std::optional<std::string> cwd;
    std::optional<nlohmann::json> message;
};

// A line that is not JSON, or lacks a usable type, timestamp or id, throws inside the try and
// comes back as nothing. collect skips such a line, yet a retained record that names it as parent
// then has a missing ancestor.
std::optional<Record> decodeRecord(std::string_view line) {
    try {
        nlohmann::json object = json::parseJson(line);
        Record record;
        record.type = json::required<std::string>(object, "type");
        record.timestamp = json::required<ISO8601::Timestamp>(object, "timestamp").date;
        record.id = json::required<std::string>(object, "id");
        record.parentID = json::optional<std::string>(object, "parentId");
        record.cwd = json::optional<std::string>(object, "cwd");
        // Moved, not copied: a tool result's text is most of a session's bytes.
        if (const auto message = object.find("message"); message != object.end() && !message->is_null()) {
            if (!message->is_object()) return std::nullopt;
            // Called only for its throw: a message without a string role rejects the whole record.
            json::required<std::string>(*message, "role");
            record.message = std::move(*message);
        }
        return record;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// An absent key, a null and a value of another type all give nothing, so callers can probe foreign
// JSON without catching.
std::optional<std::string> stringMember(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// The pointers borrow from the given JSON and last only while it lives unchanged. Null or a
// non-array gives an empty list, and elements that are not objects are dropped.
std::vector<const nlohmann::json*> objectElements(const nlohmann::json* value) {
    std::vector<const nlohmann::json*> elements;
    if (value == nullptr || !value->is_array()) return elements;
    for (const nlohmann::json& element : *value)
        if (element.is_object()) elements.push_back(&element);
    return elements;
}

// A key that holds JSON null still gives a pointer, so callers check the type as well as nullptr.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Stops at the first scalar that is not white space: tool results are long, and trimming one
// whole only to test it for emptiness cost as much as decoding it.
bool hasVisibleText(std::string_view text) {
    for (std::size_t offset = 0; offset < text.size();) {
        const sys::DecodedScalar decoded = sys::decodeScalar(text, offset);
        if (!sys::isWhitespaceOrNewline(decoded.scalar)) return true;
        offset += decoded.length;
    }
    return false;
}

// Content comes either as one string or as an array of blocks. Text blocks are joined by line
// breaks and others skipped: "a", an image and "b" give "a\nb". Other shapes, and text of white
// space alone, give nothing.
std::optional<std::string> contentText(const nlohmann::json* content) {
    std::string text;
    if (content != nullptr && content->is_string()) {
        text = content->get<std::string>();
    } else if (content != nullptr && content->is_array()) {
        // A flag rather than a test for empty text, so an empty first block still gets its line
        // break: "" and "b" give "\nb".
        bool first = true;
        for (const nlohmann::json* block : objectElements(content)) {
            if (stringMember(*block, "type") != "text") continue;
            const std::optional<std::string> piece = stringMember(*block, "text");
            if (!piece) continue;
            if (!first) text += '\n';
            text += *piece;
            first = false;
        }
    } else {
        return std::nullopt;
    }
    if (!hasVisibleText(text)) return std::nullopt;
    return WatchEvidenceFile::clipExcerpt(text);
}

// Renames pi's keys to the ones handed to replacementPreview: oldText "a" and newText "b" become
// old_string "a" and new_string "b" inside an "edits" array.
std::vector<ApprovalFileChange> editChanges(const std::string& path, const nlohmann::json& arguments) {
    std::vector<const nlohmann::json*> edits = objectElements(member(arguments, "edits"));
    // Without an edits list the arguments themselves are tried as the single pair.
    if (edits.empty()) edits.push_back(&arguments);
    // Created as an array so that it stays one, not null, when no edit has both texts.
    nlohmann::json pairs = nlohmann::json::array();
    for (const nlohmann::json* edit : edits) {
        const std::optional<std::string> oldText = stringMember(*edit, "oldText");
        const std::optional<std::string> newText = stringMember(*edit, "newText");
        if (oldText && newText) pairs.push_back({{"old_string", *oldText}, {"new_string", *newText}});
    }
    return hooks::HookFileChanges::replacementPreview(
        hooks::decodeJSONObject(nlohmann::json{{"edits", pairs}}), path);
}

// Accepts bash with a command, and edit or write with a path and a resulting change; other tools
// give nothing. An observation returned from here has its callID set, which letterRequest relies
// on when it dereferences it.
std::optional<Observation> callObservation(const nlohmann::json& element) {
    if (stringMember(element, "type") != "toolCall") return std::nullopt;
    const std::optional<std::string> id = stringMember(element, "id");
    const nlohmann::json* arguments = member(element, "arguments");
    if (!id || id->empty() || arguments == nullptr || !arguments->is_object()) return std::nullopt;
    const std::string name = stringMember(element, "name").value_or("");
    if (name == "bash") {
        if (const auto command = stringMember(*arguments, "command"); command && !command->empty())
            return Observation{Kind::command, WatchEvidenceFile::clipExcerpt(*command), std::nullopt, *id,
                               std::nullopt};
    }
    const std::optional<std::string> path = stringMember(*arguments, "path");
    if (!path || path->empty()) return std::nullopt;
    std::vector<ApprovalFileChange> changes;
    if (name == "edit") {
        changes = editChanges(*path, *arguments);
    } else if (name == "write") {
        const std::optional<std::string> contents = stringMember(*arguments, "content");
        if (!contents) return std::nullopt;
        changes = hooks::HookFileChanges::contentsPreview(*path, *contents);
    }
    // Tools other than edit and write arrive here with no changes, as does bash without a command
    // if it carries a path.
    if (changes.empty()) return std::nullopt;
    std::string text(changeRequested);
    // Only the first change is described: the heading, then its note and its preview, each on a
    // new line when present.
    if (changes.front().note) text += "\n" + *changes.front().note;
    if (changes.front().preview) text += "\n" + *changes.front().preview;
    return Observation{Kind::change, WatchEvidenceFile::clipExcerpt(text), WatchLetter::Location{*path, {}},
                       *id, std::nullopt};
}

// letterRequest keeps pointers to these records in its branch, so the map must outlive the branch
// and not lose entries meanwhile.
struct Reading {
    std::map<std::string, Record> records;
    std::optional<std::string> leaf;
};

// False when an id repeats, which makes the whole file unusable.
bool collect(const std::vector<std::string>& lines, std::size_t first, Date completedAt, Reading& reading,
             std::stop_token stop) {
    for (std::size_t index = first; index < lines.size(); ++index) {
        if (stop.stop_requested()) throw CancellationError();
        std::optional<Record> record = decodeRecord(lines[index]);
        // Skipped records do not move the leaf: with a, b and c in the file and c later than the
        // checkpoint, the leaf is b.
        if (!record || record->type == "session" || record->timestamp > completedAt) continue;
        // Copied first because the record, id included, is moved into the map before the leaf is
        // set.
        const std::string id = record->id;
        if (!reading.records.emplace(id, std::move(*record)).second) return false;
        reading.leaf = id;
    }
    return true;
}

}  // namespace

// Works in order: check the header, collect records, link the branch, replay it, then assemble the
// request. The later steps trust the earlier ones, so a new check on the records belongs before
// the replay.
std::optional<WatchLetterRequest> letterRequest(const std::string& file, const SessionID& session,
                                                Date completedAt, std::stop_token stop) {
    const std::optional<WatchEvidenceFile::HeadAndTail> read =
        WatchEvidenceFile::readHeadAndTail(file, readLimit, headSize);
    if (!read) return std::nullopt;
    const std::vector<std::string> head = WatchEvidenceFile::readLines(read->head);
    if (head.empty()) return std::nullopt;
    if (stop.stop_requested()) throw CancellationError();
    // The first line must be the session record with this session's id, dated no later than the
    // checkpoint; otherwise the file is not evidence for this request.
    const std::optional<Record> header = decodeRecord(head.front());
    if (!header || header->type != "session" || header->id != session.native ||
        header->timestamp > completedAt)
        return std::nullopt;

    Reading reading;
    if (!collect(head, 1, completedAt, reading, stop)) return std::nullopt;
    const bool sampled = read->tail.has_value();
    if (sampled) {
        // With a section left out, the head's last record is not the end of the session, so the
        // leaf must come from the tail. The head's records stay in the map, where the parent chain
        // may still reach them.
        reading.leaf.reset();
        // Uses the same Reading, so an id found in both head and tail counts as a repeat.
        if (!collect(WatchEvidenceFile::readLines(*read->tail), 0, completedAt, reading, stop))
            return std::nullopt;
        if (!reading.leaf) throw WatchLetterRequestFailure::evidenceTooLarge();
    }

    std::vector<const Record*> branch;
    bool ancestorMissing = false;
    std::set<std::string> visited;
    for (std::optional<std::string> current = reading.leaf; current;) {
        // Without this guard a parent loop such as a, b, a would never end.
        if (!visited.insert(*current).second) return std::nullopt;
        const auto found = reading.records.find(*current);
        if (found == reading.records.end()) {
            // In a whole reading a missing parent means the chain is broken, and nothing is
            // returned. In a sampled one it may lie in the omitted section, so the suffix linked
            // so far is kept and the gap noted.
            if (!sampled) return std::nullopt;
            ancestorMissing = true;
            break;
        }
        branch.push_back(&found->second);
        current = found->second.parentID;
    }

    std::optional<std::string> ownerPrompt;
    std::vector<Observation> observations;
    // Calls still waiting for a result, by call id.
    std::map<std::string, Observation> pending;
    bool hasActivity = false;
    // The branch was gathered leaf first, so reverse iteration gives the order in which things
    // happened.
    for (auto record = branch.rbegin(); record != branch.rend(); ++record) {
        if ((*record)->type != "message" || !(*record)->message) continue;
        const nlohmann::json& message = *(*record)->message;
        const std::string role = stringMember(message, "role").value_or("");
        if (role == "user") {
            const std::optional<std::string> text = contentText(member(message, "content"));
            // The completion handoff prompt is not counted as the owner's words, neither as the
            // task nor as a later prompt.
            if (!text || *text == CompletionHandoff::prompt) continue;
            if (!ownerPrompt) {
                ownerPrompt = *text;
            } else {
                observations.push_back({Kind::prompt, *text, std::nullopt, std::nullopt, std::nullopt});
            }
        } else if (role == "assistant") {
            // Calls before the first prompt are dropped, and their results with them, since
            // nothing enters pending.
            if (!ownerPrompt) continue;
            for (const nlohmann::json* element : objectElements(member(message, "content"))) {
                std::optional<Observation> call = callObservation(*element);
                if (!call) continue;
                hasActivity = true;
                // A call id used again replaces the earlier call, so a result pairs with the
                // newest. The copy into pending must come before the move into observations.
                pending.insert_or_assign(*call->callID, *call);
                observations.push_back(std::move(*call));
            }
        } else if (role == "toolResult") {
            const std::optional<std::string> callID = stringMember(message, "toolCallId");
            if (!callID) continue;
            const auto call = pending.find(*callID);
            // Results of calls that callObservation declined, or that lie beyond the branch, end
            // here.
            if (call == pending.end()) continue;
            const Observation attempt = std::move(call->second);
            // Once erased, a second result for the same call finds no match and is ignored.
            pending.erase(call);
            const nlohmann::json* isError = member(message, "isError");
            // A missing or non-boolean isError is reported as unknown, not as success.
            std::string text(isError == nullptr || !isError->is_boolean() ? unknownStatus
                             : isError->get<bool>()                       ? errorStatus
                                                                          : successStatus);
            if (const auto result = contentText(member(message, "content"))) text += "\n" + *result;
            // Clipped again, because the status line was put before an excerpt that had already
            // been clipped.
            observations.push_back({attempt.kind == Kind::command ? Kind::commandResult : Kind::changeResult,
                                    WatchEvidenceFile::clipExcerpt(text), attempt.location, *callID,
                                    std::nullopt});
        }
    }

    if (!ownerPrompt) {
        // With a gap in the branch the prompt may be in the omitted part, so this is an error;
        // without a gap the session simply has none.
        if (ancestorMissing) throw AdapterError::io(std::string(branchTooLargeText));
        return std::nullopt;
    }
    // Later prompts do not count as activity; at least one accepted command or change is needed.
    if (!hasActivity) return std::nullopt;

    WatchLetterRequest request;
    request.session = session;
    request.completedAt = completedAt;
    request.ownerPrompt = std::move(*ownerPrompt);
    request.observations = std::move(observations);
    request.evidenceLimits = {std::string(scopeNote), std::string(contentNote)};
    if (sampled) request.evidenceLimits.emplace_back(sampledNote);
    if (ancestorMissing) request.evidenceLimits.emplace_back(ancestorNote);
    // A relative or absent cwd leaves workingDirectory unset by this function.
    if (header->cwd && header->cwd->starts_with('/'))
        request.workingDirectory = sys::canonicalFileURLText(*header->cwd);
    return request;
}

}  // namespace glim::pi::WatchTranscript
