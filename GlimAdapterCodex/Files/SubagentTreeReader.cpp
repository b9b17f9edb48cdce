/*
 * Builds the tree of sub-sessions around one session from rollout files on disk. tree() lists the
 * files, climbs through meta() from the asked session to its top-most ancestor, keeps the files
 * whose parent chain leads back to that ancestor, and calls detail() for the kept ones. meta()
 * parses a file's first line, while detail() folds lines of the head and tail through applyLine(),
 * where later lines override earlier ones. Both store their results in caches keyed by path and
 * checked against size and modification date.
 */
#include "GlimAdapterCodex/Files/SubagentTreeReader.hpp"

#include <algorithm>
#include <set>

#include "GlimAdapterCodex/Rollout/RolloutRecord.hpp"
#include "GlimCore/Model/OutputEntry.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimSystem/Files/RegularFile.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimSystem/Text/Trim.hpp"

namespace glim::codex {

namespace {

constexpr std::size_t taskLimit = 600;

// A file that cannot be opened or read gives an empty string, so callers see no lines instead of
// an error. A link as the last path component is followed.
std::string readRange(const std::string& path, std::int64_t offset, std::int64_t length) {
    const std::optional<sys::RegularFile> file =
        sys::RegularFile::open(path, sys::RegularFile::FinalLink::follow);
    if (!file) return {};
    return file->readAt(static_cast<std::uint64_t>(offset), static_cast<std::size_t>(length))
        .value_or(std::string());
}

// Empty lines are dropped and an unterminated last piece is kept: "a\n\nb" gives "a" and "b".
// Positions in the result therefore count non-empty lines only.
std::vector<std::string> splitLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\n', start);
        const std::size_t stop = end == std::string_view::npos ? bytes.size() : end;
        if (stop > start) lines.emplace_back(bytes.substr(start, stop - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> headLines(const std::string& path) {
    const std::string bytes = readRange(path, 0, SubagentTreeReader::headBytes);
    std::vector<std::string> lines = splitLines(bytes);
    // A read that fills all 65536 bytes without ending in a newline has probably cut its last
    // line, so that piece is dropped. A shorter read keeps its last piece.
    if (bytes.size() == static_cast<std::size_t>(SubagentTreeReader::headBytes) && bytes.back() != '\n' &&
        !lines.empty())
        lines.pop_back();
    return lines;
}

std::vector<std::string> tailLines(const RolloutFiles::File& file) {
    const std::int64_t start = std::max<std::int64_t>(0, file.size - SubagentTreeReader::tailBytes);
    std::vector<std::string> lines = splitLines(readRange(file.path, start, SubagentTreeReader::tailBytes));
    // A start above zero usually lands inside a line, so the first piece is dropped, even if it
    // happens to be whole. A 300 KiB file is read from 44 KiB on and loses its first piece; a 200
    // KiB file is read from 0 and keeps it.
    if (start > 0 && !lines.empty()) lines.erase(lines.begin());
    return lines;
}

// A string member, empty counting as absent; absent when missing or of another type.
struct Text {
    bool present = false;  // a string was there, possibly empty
    std::optional<std::string> value{};
};

// Keeps three cases apart for firstOf(): no string gives present false, "" gives present true
// without a value, and other text gives both. A null object counts as having no member.
Text stringMember(const nlohmann::json* object, std::string_view key) {
    if (!object || !object->is_object()) return {};
    const auto found = object->find(key);
    if (found == object->end() || !found->is_string()) return {};
    std::string value = found->get<std::string>();
    if (value.empty()) return Text{true, std::nullopt};
    return Text{true, std::move(value)};
}

// The first source that holds a string decides, an empty one giving none.
std::optional<std::string> firstOf(std::initializer_list<Text> sources) {
    for (const Text& source : sources) {
        // With "" in the spawn nickname and "scout" in the payload's, the result is absent; with
        // no spawn nickname at all it is "scout".
        if (source.present) return source.value;
    }
    return std::nullopt;
}

// Null in gives null out, so calls can be nested to walk down a path. The result points into the
// given object and must not outlive it.
const nlohmann::json* objectMember(const nlohmann::json* object, std::string_view key) {
    if (!object || !object->is_object()) return nullptr;
    const auto found = object->find(key);
    return found != object->end() && found->is_object() ? &*found : nullptr;
}

std::optional<Date> dateMember(const nlohmann::json* object, std::string_view key) {
    const Text text = stringMember(object, key);
    return text.value ? ISO8601::parse(*text.value) : std::nullopt;
}

std::optional<std::string> ownerText(std::string_view line) {
    const std::optional<nlohmann::json> record = json::objectFrom(line);
    // The json null default keeps the member as json, so a "type" that is a number compares
    // unequal; a string default would make value() throw on it.
    if (!record || record->value("type", nlohmann::json()) != "response_item") return std::nullopt;
    const nlohmann::json* payload = objectMember(&*record, "payload");
    if (!payload || payload->value("type", nlohmann::json()) != "message" ||
        payload->value("role", nlohmann::json()) != "user")
        return std::nullopt;
    const auto content = payload->find("content");
    if (content == payload->end() || !content->is_array()) return std::nullopt;
    // This check has its own pass so that one item that is not an object rejects the whole
    // message, even when an earlier item holds usable text.
    for (const nlohmann::json& item : *content) {
        if (!item.is_object()) return std::nullopt;
    }
    for (const nlohmann::json& item : *content) {
        const auto text = item.find("text");
        if (text == item.end() || !text->is_string()) continue;
        // Injected texts are passed over item by item, so a message that opens with injected
        // context can still yield the owner's words from a later item.
        if (!SubagentTreeReader::isInjectedUserMessage(text->get<std::string>()))
            return text->get<std::string>();
    }
    return std::nullopt;
}

std::optional<std::string> normalised(const std::optional<std::string>& text, std::size_t limit) {
    if (!text) return std::nullopt;
    std::string result = normalizedOutputText(*text, limit);
    if (result.empty()) return std::nullopt;
    return result;
}

// Folds one record into the detail. Lines must come in file order, because model, effort, context
// and ending take the latest value seen. A line that does not decode changes nothing.
void applyLine(std::string_view line, SubagentTreeReader::Detail& detail) {
    const std::optional<RolloutRecord> record = RolloutRecord::decode(line);
    if (!record) return;
    // Only a later time replaces the stored one, so reading a line twice or out of order cannot
    // move the last activity back. This runs before the payload check, so a record without a
    // payload still counts as activity.
    if (record->timestamp && (!detail.lastActivityAt || *record->timestamp > *detail.lastActivityAt))
        detail.lastActivityAt = record->timestamp;
    if (!record->payload) return;
    const RolloutPayload& payload = *record->payload;
    if (record->type == "turn_context") {
        // Model and effort are replaced separately: a turn_context that names only a model leaves
        // the earlier effort in place.
        if (payload.model) detail.model = payload.model;
        if (payload.effort) detail.effort = payload.effort;
        return;
    }
    if (record->type != "event_msg" || !payload.type) return;
    if (*payload.type == "token_count") {
        if (payload.info && payload.info->lastTokenUsage && payload.info->lastTokenUsage->inputTokens)
            detail.contextUsed = payload.info->lastTokenUsage->inputTokens;
    } else if (*payload.type == "task_started") {
        // A new turn cancels the outcome of the one before. After task_complete and then
        // task_started, the ending is absent again and the old reply is gone.
        detail.ending.reset();
        detail.finalReply.reset();
    } else if (*payload.type == "task_complete") {
        detail.ending = SubagentRecord::Ending::finished;
        detail.finalReply = normalised(payload.lastAgentMessage, OutputEntry::maximumLength);
    } else if (*payload.type == "turn_aborted") {
        // An aborted turn has no reply of its own, so one left from an earlier task_complete must
        // not remain beside the stopped ending.
        detail.ending = SubagentRecord::Ending::stopped;
        detail.finalReply.reset();
    }
}

}  // namespace

bool SubagentTreeReader::isInjectedUserMessage(std::string_view text) {
    const std::string trimmed = sys::trimmed(text);
    // Trimming comes first, so leading blanks do not hide a marker. Blank text counts as injected
    // too, which keeps it from being taken as a task.
    return trimmed.empty() || trimmed.starts_with("<") || trimmed.starts_with("# AGENTS.md instructions");
}

std::optional<SubagentTreeReader::Meta> SubagentTreeReader::meta(const RolloutFiles::File& file) {
    {
        std::lock_guard lock(mutex_);
        const auto cached = metas_.find(file.path);
        // Size and date must both match the listed file. The scope releases the lock before the
        // read below, so two threads may both miss and read the same file; the later store then
        // replaces the earlier one.
        if (cached != metas_.end() && cached->second.size == file.size &&
            cached->second.modified == file.modified)
            return cached->second.value;
    }
    std::optional<Meta> meta;
    const std::optional<std::string> line = RolloutFiles::firstLine(file.path);
    const std::optional<nlohmann::json> record = line ? json::objectFrom(*line) : std::nullopt;
    const nlohmann::json* payload = record ? objectMember(&*record, "payload") : nullptr;
    if (payload && record->value("type", nlohmann::json()) == "session_meta") {
        std::optional<std::string> id;
        if (const auto found = payload->find("id"); found != payload->end() && found->is_string())
            id = found->get<std::string>();
        // The identifier is taken from the payload's "id", then from the file name, and from
        // "session_id" only when both are lacking.
        if (!id) id = RolloutFiles::fileSessionID(file.path);
        if (const auto found = payload->find("session_id");
            !id && found != payload->end() && found->is_string())
            id = found->get<std::string>();
        if (id) {
            // Any missing level makes this null, which stringMember() accepts. Values found under
            // thread_spawn then take precedence over those directly in the payload.
            const nlohmann::json* spawn =
                objectMember(objectMember(objectMember(payload, "source"), "subagent"), "thread_spawn");
            meta = Meta{.id = *id,
                        .parent = firstOf({stringMember(spawn, "parent_thread_id"),
                                           stringMember(payload, "parent_thread_id")}),
                        .name = firstOf(
                            {stringMember(spawn, "agent_nickname"), stringMember(payload, "agent_nickname")}),
                        .role = firstOf({stringMember(spawn, "agent_role"), stringMember(spawn, "agent_path"),
                                         stringMember(payload, "agent_path")}),
                        .startedAt = dateMember(&*record, "timestamp") ? dateMember(&*record, "timestamp")
                                                                       : dateMember(payload, "timestamp")};
        }
    }
    std::lock_guard lock(mutex_);
    // An absent result is stored as well, so a file without a usable first line is not parsed
    // again until it changes. The listed size and date are stored, not those at the time of
    // reading, so a file that grew in between fails the check at the next listing.
    metas_[file.path] = Cached<std::optional<Meta>>{file.size, file.modified, meta};
    return meta;
}

SubagentTreeReader::Detail SubagentTreeReader::detail(const RolloutFiles::File& file) {
    {
        std::lock_guard lock(mutex_);
        const auto cached = details_.find(file.path);
        if (cached != details_.end() && cached->second.size == file.size &&
            cached->second.modified == file.modified)
            return cached->second.value;
    }
    Detail detail;
    const std::vector<std::string> head = headLines(file.path);
    // Index 0 is skipped because the first line is the session record that meta() reads.
    for (std::size_t index = 1; index < head.size(); ++index) {
        // The substring test spares a JSON parse for most lines. It only preselects; ownerText()
        // checks the parsed role and skips injected messages until the first text of the owner's
        // is found.
        if (head[index].find("\"role\":\"user\"") == std::string::npos) continue;
        if (std::optional<std::string> task = ownerText(head[index])) {
            detail.task = normalised(task, taskLimit);
            break;
        }
    }
    // The tail of a long rollout may hold no turn_context, so those in the head supply a model and
    // effort first and the tail then overrides them. In a short file the same lines are applied
    // twice, which ends in the same values.
    for (std::size_t index = 1; index < head.size(); ++index) {
        if (head[index].find("\"type\":\"turn_context\"") != std::string::npos)
            applyLine(head[index], detail);
    }
    for (const std::string& line : tailLines(file)) applyLine(line, detail);
    std::lock_guard lock(mutex_);
    details_[file.path] = Cached<Detail>{file.size, file.modified, detail};
    return detail;
}

std::optional<SubagentTree> SubagentTreeReader::tree(const SessionID& session,
                                                     const std::string& sessionsRoot, double window,
                                                     Date now) {
    const std::vector<RolloutFiles::File> files = RolloutFiles::list(sessionsRoot);
    std::map<std::string, const RolloutFiles::File*> index;
    for (const RolloutFiles::File& file : files) {
        // The index points into `files`, so that vector must stay unchanged while the index is in
        // use. If two files share an identifier, the one listed later wins.
        if (std::optional<std::string> id = RolloutFiles::fileSessionID(file.path)) index[*id] = &file;
    }
    const auto own = index.find(session.native);
    if (own == index.end()) return std::nullopt;
    const std::optional<Meta> asked = meta(*own->second);
    if (!asked) return std::nullopt;

    auto metaOf = [&](const std::string& id) -> std::optional<Meta> {
        const auto found = index.find(id);
        return found == index.end() ? std::nullopt : meta(*found->second);
    };
    Meta top = *asked;
    std::set<std::string> climbed = {top.id};
    // The climb ends at a session without a parent, at a parent whose file or first line is not
    // usable, or at one already visited, so a cycle cannot loop forever. If C names B, B names A
    // and A has no file, B becomes the top.
    while (top.parent && climbed.insert(*top.parent).second) {
        std::optional<Meta> parent = metaOf(*top.parent);
        if (!parent) break;
        top = std::move(*parent);
    }

    const Date cutoff = now.advanced(-window);
    std::vector<std::pair<Meta, const RolloutFiles::File*>> kept;
    for (const RolloutFiles::File& file : files) {
        // Age filters only which files are listed. An ancestor older than the cutoff is still
        // followed through metaOf(), so a recent grandchild is kept even when its own parent is
        // left out.
        if (file.modified < cutoff && &file != own->second) continue;
        const std::optional<Meta> candidate = meta(file);
        if (!candidate || candidate->id == top.id || !candidate->parent) continue;
        std::set<std::string> visited = {candidate->id};
        std::optional<std::string> parent = candidate->parent;
        bool descends = false;
        while (parent) {
            // Follows the parents upward until the top is met. With top A, a file D whose chain is
            // D, C, A is kept, while one whose chain breaks off or repeats before A is dropped.
            if (*parent == top.id) {
                descends = true;
                break;
            }
            if (!visited.insert(*parent).second) break;
            const std::optional<Meta> next = metaOf(*parent);
            if (!next) break;
            parent = next->parent;
        }
        if (descends) kept.emplace_back(*candidate, &file);
    }
    if (kept.empty()) return std::nullopt;
    std::stable_sort(kept.begin(), kept.end(), [](const auto& left, const auto& right) {
        // A missing start time sorts before every real one. Equal times fall back to the
        // identifier, so the order does not depend on how the files were listed.
        const Date leftStart = left.first.startedAt.value_or(Date{-1e300});
        const Date rightStart = right.first.startedAt.value_or(Date{-1e300});
        if (leftStart != rightStart) return leftStart < rightStart;
        return left.first.id < right.first.id;
    });
    SubagentTree tree{.root = SessionID{session.harness, top.id}, .subagents = {}};
    for (const auto& [found, file] : kept) {
        // The head and tail are read only for files that passed the descent check, which keeps
        // unrelated rollouts down to their first line.
        const Detail facts = detail(*file);
        tree.subagents.push_back(
            SubagentRecord{.id = SessionID{session.harness, found.id},
                           .parent = SessionID{session.harness, found.parent.value_or(top.id)},
                           .name = found.name,
                           .role = found.role,
                           .model = facts.model,
                           .effort = facts.effort,
                           .ending = facts.ending,
                           .startedAt = found.startedAt,
                           .lastActivityAt = facts.lastActivityAt,
                           .contextUsed = facts.contextUsed,
                           .task = facts.task,
                           .finalReply = facts.ending == SubagentRecord::Ending::finished ? facts.finalReply
                                                                                          : std::nullopt});
    }
    return tree;
}

}  // namespace glim::codex
