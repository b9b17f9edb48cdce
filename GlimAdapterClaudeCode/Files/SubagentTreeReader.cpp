/*
 * Builds a session's subagent tree from the files beside its transcript. tree lists the folder and
 * takes each meta file as one subagent; record answers from the cache when neither the meta file
 * nor the transcript has changed, and otherwise calls buildRecord. That reads the meta file whole
 * but only a window at each end of the transcript: readHead looks forward for the start time and
 * task, readTail backward for the last activity, reply and context use. The lock covers the cache
 * alone, not the file reading.
 */
#include "GlimAdapterClaudeCode/Files/SubagentTreeReader.hpp"

#include "GlimAdapterClaudeCode/Files/SubagentLayout.hpp"
#include "GlimAdapterClaudeCode/Files/TokenSum.hpp"
#include "GlimCore/Model/OutputEntry.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/RegularFile.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Text/Trim.hpp"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

namespace glim::claude {
namespace {

constexpr std::string_view agentPrefix = SubagentLayout::agentPrefix;
constexpr std::string_view metaSuffix = SubagentLayout::metaSuffix;

// Regular files only: a link, a folder or a device under the subagent folder is passed over.
std::optional<sys::PathInfo> regularFileInfo(const std::string& path) {
    // A file that cannot be examined counts the same as a missing one, so one bad entry does not
    // stop the listing.
    try {
        std::optional<sys::PathInfo> info = sys::lstat(path);
        if (!info || info->type != sys::FileType::regular) return std::nullopt;
        return info;
    } catch (const sys::SystemError&) {
        return std::nullopt;
    }
}

std::optional<std::string> nonEmptyText(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    const auto& text = found->get_ref<const std::string&>();
    if (text.empty()) return std::nullopt;
    return text;
}

bool isTrue(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

const nlohmann::json* objectMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_object() ? &*found : nullptr;
}

std::optional<Date> lineTimestamp(const nlohmann::json& line) {
    const auto found = line.find("timestamp");
    if (found == line.end() || !found->is_string()) return std::nullopt;
    return ISO8601::parse(found->get_ref<const std::string&>());
}

bool hasType(const nlohmann::json& line, std::string_view type) {
    const auto found = line.find("type");
    return found != line.end() && found->is_string() && found->get_ref<const std::string&>() == type;
}

// Joins the text of a message whose content is a plain string or an array of blocks. With a space
// as separator, the blocks text "a", tool_use, text "b" give "a b"; other content, or nothing left
// after trimming, gives nothing.
std::optional<std::string> messageText(const nlohmann::json& line, std::string_view separator) {
    const nlohmann::json* message = objectMember(line, "message");
    if (message == nullptr) return std::nullopt;
    const auto content = message->find("content");
    if (content == message->end()) return std::nullopt;
    std::string text;
    if (content->is_string()) {
        text = sys::trimmed(content->get_ref<const std::string&>());
    } else if (content->is_array()) {
        std::string joined;
        bool first = true;
        for (const nlohmann::json& block : *content) {
            if (!block.is_object()) return std::nullopt;
            if (!hasType(block, "text")) continue;
            const auto words = block.find("text");
            if (words == block.end() || !words->is_string()) continue;
            if (!first) joined += separator;
            joined += words->get_ref<const std::string&>();
            first = false;
        }
        text = sys::trimmed(joined);
    }
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::string> cut(const std::optional<std::string>& text, std::size_t limit) {
    if (!text) return std::nullopt;
    std::string normalised = normalizedOutputText(*text, limit);
    if (normalised.empty()) return std::nullopt;
    return normalised;
}

// The non-empty runs between line feeds, dropping the first or the last when the read window
// may have cut it.
std::vector<std::string_view> lineRuns(std::string_view bytes, bool dropFirst, bool dropLast) {
    // Three lines "a", "" and "b" without a closing line feed give a and b; with dropLast they
    // give a alone, as nothing shows that b is complete. dropFirst discards the first run even
    // when the window happens to open at a line start.
    std::vector<std::string_view> result;
    std::size_t start = 0;
    bool atFirst = true;
    while (start <= bytes.size()) {
        const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
        const std::string_view run = bytes.substr(start, end - start);
        const bool isFirst = atFirst;
        atFirst = false;
        if (!run.empty() && !(dropFirst && isFirst)) result.push_back(run);
        start = end + 1;
    }
    if (dropLast && !result.empty() && !bytes.ends_with('\n')) result.pop_back();
    return result;
}

void readHead(const sys::RegularFile& transcript, SubagentRecord& record) {
    const std::optional<std::string> head = transcript.readAt(0, SubagentTreeReader::headBytes);
    if (!head) return;
    // When the file is longer than the window, the last line may be cut in the middle. This name
    // hides the function cut, hence the qualified call below.
    const bool cut = head->size() < transcript.stamp().size;
    for (const std::string_view run : lineRuns(*head, false, cut)) {
        const std::optional<nlohmann::json> line = json::objectFrom(run);
        if (!line) continue;
        // Both values come from the first line that offers them, which need not be the same line;
        // a user line without text leaves the task open for the next.
        if (!record.startedAt) record.startedAt = lineTimestamp(*line);
        if (!record.task && hasType(*line, "user"))
            record.task = claude::cut(messageText(*line, " "), SubagentTreeReader::taskLength);
        if (record.startedAt && record.task) return;
    }
}

void readTail(const sys::RegularFile& transcript, SubagentRecord& record) {
    const std::uint64_t size = transcript.stamp().size;
    // With a tailBytes of 100, a file of 250 bytes is read from offset 150 and one of 80 bytes
    // from 0. Only in the first case can the window open inside a line.
    const std::uint64_t offset =
        size > SubagentTreeReader::tailBytes ? size - SubagentTreeReader::tailBytes : 0;
    const std::optional<std::string> tail = transcript.readAt(offset, SubagentTreeReader::tailBytes);
    if (!tail) return;
    // A last line still being written is kept here; it is not yet a whole JSON object, so the loop
    // skips it.
    const std::vector<std::string_view> lines = lineRuns(*tail, offset > 0, false);
    bool activity = false;
    bool reply = false;
    bool usage = false;
    // Newest line first, so the first hit for each of the three values is the latest, and the
    // flags keep older lines from overwriting it.
    for (auto run = lines.rbegin(); run != lines.rend(); ++run) {
        const std::optional<nlohmann::json> line = json::objectFrom(*run);
        if (!line) continue;
        if (!activity) {
            if (const std::optional<Date> date = lineTimestamp(*line)) {
                record.lastActivityAt = date;
                activity = true;
            }
        }
        if (hasType(*line, "assistant")) {
            if (!reply) {
                // An assistant line without text, such as one that only calls a tool, leaves reply
                // unset and the search goes on to older lines.
                if (auto text = cut(messageText(*line, "\n"), SubagentTreeReader::replyLength)) {
                    record.finalReply = std::move(text);
                    reply = true;
                }
            }
            const nlohmann::json* message = objectMember(*line, "message");
            const nlohmann::json* counts = message ? objectMember(*message, "usage") : nullptr;
            if (!usage && counts != nullptr) {
                // Fresh input, input written to the cache and input read from it together make up
                // the prompt; output tokens are not counted.
                record.contextUsed =
                    sumOfPresent({json::lenient<std::int64_t>(*counts, "input_tokens"),
                                  json::lenient<std::int64_t>(*counts, "cache_creation_input_tokens"),
                                  json::lenient<std::int64_t>(*counts, "cache_read_input_tokens")});
                usage = true;
            }
        }
        if (activity && reply && usage) return;
    }
}

std::optional<SubagentRecord> buildRecord(const std::string& agent, const SessionID& root,
                                          const std::string& metaPath, const std::string& transcriptPath) {
    // record has checked the type by path, but a link could take the file's place before this
    // open, so links are refused again.
    const std::optional<sys::RegularFile> metaFile =
        sys::RegularFile::open(metaPath, sys::RegularFile::FinalLink::refuse);
    if (!metaFile) return std::nullopt;
    const std::optional<std::string> bytes = metaFile->readAll(SubagentTreeReader::maximumMetaFileSize);
    if (!bytes) return std::nullopt;
    const std::optional<nlohmann::json> meta = json::objectFrom(*bytes);
    if (!meta) return std::nullopt;

    SubagentRecord record{.id = {root.harness, agent}};
    const std::optional<std::string> parent = nonEmptyText(*meta, "parentAgentId");
    record.parent = parent ? SessionID{root.harness, *parent} : root;
    record.name = nonEmptyText(*meta, "description");
    record.role = nonEmptyText(*meta, "agentType");
    record.model = nonEmptyText(*meta, "model");
    record.effort = nonEmptyText(*meta, "effort");
    // finished wins when both flags are set; with neither, ending keeps its initial value.
    if (isTrue(*meta, "finished"))
        record.ending = SubagentRecord::Ending::finished;
    else if (isTrue(*meta, "stoppedByUser"))
        record.ending = SubagentRecord::Ending::stopped;

    // The transcript is optional: without one, the record carries only what the meta file says.
    const std::optional<sys::RegularFile> transcript =
        sys::RegularFile::open(transcriptPath, sys::RegularFile::FinalLink::refuse);
    if (transcript && transcript->stamp().size > 0) {
        readHead(*transcript, record);
        readTail(*transcript, record);
    }
    return record;
}

// Started subagents come first, by time; those without a start time follow, and equal or missing
// times fall back to the identifier. This makes the result independent of the order in which the
// folder is listed.
bool precedes(const SubagentRecord& a, const SubagentRecord& b) {
    if (a.startedAt && b.startedAt && *a.startedAt != *b.startedAt) return *a.startedAt < *b.startedAt;
    if (a.startedAt.has_value() != b.startedAt.has_value()) return a.startedAt.has_value();
    return a.id.native < b.id.native;
}

}  // namespace

std::optional<SubagentTree> SubagentTreeReader::tree(const SessionID& root,
                                                     const std::string& transcriptPath) {
    const std::optional<std::string> subagents = SubagentLayout::folder(transcriptPath);
    if (!subagents) return std::nullopt;
    const std::string& folder = *subagents;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return std::nullopt;
    std::vector<SubagentRecord> records;
    for (const std::filesystem::directory_iterator end; entries != end; entries.increment(error)) {
        if (error) break;
        const std::string name = entries->path().filename().string();
        if (!name.starts_with(agentPrefix) || !name.ends_with(metaSuffix)) continue;
        if (name.size() <= agentPrefix.size() + metaSuffix.size()) continue;
        // "agent-a1.meta.json" has 18 characters, 6 of prefix and 10 of suffix, which leaves "a1";
        // the size check above has ruled out an empty identifier.
        const std::string agent =
            name.substr(agentPrefix.size(), name.size() - agentPrefix.size() - metaSuffix.size());
        std::optional<SubagentRecord> found =
            record(agent, root, folder + "/" + name,
                   folder + "/" + std::string(agentPrefix) + agent + SubagentLayout::transcriptSuffix);
        if (found) records.push_back(std::move(*found));
    }
    if (records.empty()) return std::nullopt;
    std::stable_sort(records.begin(), records.end(), precedes);
    return SubagentTree{.root = root, .subagents = std::move(records)};
}

std::optional<SubagentRecord> SubagentTreeReader::record(const std::string& agent, const SessionID& root,
                                                         const std::string& metaPath,
                                                         const std::string& transcriptPath) {
    const std::optional<sys::PathInfo> meta = regularFileInfo(metaPath);
    if (!meta) return std::nullopt;
    // Taken before the files are read: if one changes meanwhile, the entry carries the older stamp
    // and the next call builds again. A transcript that appears or vanishes also changes the
    // stamp.
    const Stamp stamp{*meta, regularFileInfo(transcriptPath)};
    {
        const std::lock_guard lock(mutex_);
        const auto cached = cache_.find({root, metaPath});
        if (cached != cache_.end() && cached->second.stamp == stamp) return cached->second.record;
    }
    std::optional<SubagentRecord> built = buildRecord(agent, root, metaPath, transcriptPath);
    const std::lock_guard lock(mutex_);
    // A failed build is stored as well, so an unusable meta file is not parsed again until the
    // stamp changes. The root is in the key because the record's harness and default parent come
    // from it.
    cache_.insert_or_assign({root, metaPath}, Entry{stamp, built});
    return built;
}

}  // namespace glim::claude
