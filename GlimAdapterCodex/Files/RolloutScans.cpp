/*
 * Extracts single facts from rollout files without holding a whole file by design. The scans for
 * model, time and usage work backwards from the end and stop at the first record that answers, so
 * they cost little on long files. The search for handoff replies reads forwards, because whether a
 * reply counts depends on the records before it. Both directions test the raw text of a line
 * before paying for a JSON decode.
 */
#include "GlimAdapterCodex/Files/RolloutScans.hpp"

#include <sys/stat.h>

#include "GlimAdapterCodex/Adapter/CodexEvents.hpp"
#include "GlimAdapterCodex/Files/RolloutFiles.hpp"
#include "GlimAdapterCodex/Rollout/CodexUsage.hpp"
#include "GlimAdapterCodex/Rollout/RolloutMapper.hpp"
#include "GlimAdapterCodex/Rollout/RolloutRecord.hpp"
#include "GlimSystem/Files/RegularFile.hpp"
#include "GlimSystem/Files/ReverseLineReader.hpp"

namespace glim::codex::RolloutScans {
namespace {

// Rollouts are read on in pieces this large, never held whole.
constexpr std::size_t handoffReadChunk = 1U << 20;

}  // namespace

std::optional<CodexBook::Model> lastTurnContext(const std::string& path, std::int64_t chunk,
                                                std::int64_t limit) {
    std::optional<CodexBook::Model> found;
    sys::ReverseLineReader::scan(path, limit, chunk, [&](std::string_view line) {
        // A cheap filter only. The same text may occur inside a message, so the decoded type is
        // checked again below, and a record without a model lets the scan go on to older lines.
        if (line.find("\"type\":\"turn_context\"") == std::string_view::npos) return false;
        const std::optional<RolloutRecord> record = RolloutRecord::decode(line);
        if (!record || record->type != "turn_context" || !record->payload || !record->payload->model)
            return false;
        found = CodexBook::Model{*record->payload->model, record->payload->effort};
        return true;
    });
    return found;
}

std::optional<Date> lastRecordTime(const std::string& path, std::int64_t limit) {
    std::optional<Date> found;
    sys::ReverseLineReader::scan(path, limit, 64 * 1024, [&](std::string_view line) {
        if (line.find("\"timestamp\"") == std::string_view::npos) return false;
        const std::optional<RolloutRecord> record = RolloutRecord::decode(line);
        // A decoded record may still lack a usable top-level timestamp, for instance when the word
        // matched deeper in the line. `found` then stays empty and the scan continues.
        if (record) found = record->timestamp;
        return found.has_value();
    });
    return found;
}

std::optional<UsageSnapshot> latestUsage(const std::string& path, Date now, std::int64_t limit) {
    std::optional<UsageSnapshot> found;
    sys::ReverseLineReader::scan(path, limit, 64 * 1024, [&](std::string_view line) {
        if (line.find("token_count") == std::string_view::npos) return false;
        const std::optional<RolloutRecord> record = RolloutRecord::decode(line);
        if (!record || !record->payload || record->payload->type != "token_count" ||
            !record->payload->rateLimits)
            return false;
        // The conversion may give nothing, in which case an older record gets its chance. `now`
        // serves a record that has no time of its own.
        found = CodexUsage::usageSnapshot(*record->payload, codexHarness(), record->timestamp.value_or(now));
        return found.has_value();
    });
    return found;
}

// File times only choose the candidates, and the snapshot's own time decides. The most recently
// modified file need not hold the newest usage, so all chosen files are read.
std::optional<UsageSnapshot> newestUsage(const std::string& sessionsRoot, Date now) {
    std::optional<UsageSnapshot> newest;
    for (const std::string& path : RolloutFiles::recent(sessionsRoot, usageFiles)) {
        std::optional<UsageSnapshot> snapshot = latestUsage(path, now);
        // The strict comparison lets the earlier candidate win a tie, which is the more recently
        // modified file.
        if (snapshot && (!newest || snapshot->updatedAt > newest->updatedAt)) newest = std::move(snapshot);
    }
    return newest;
}

// Maps a handoff's identifier to the reply that closed its turn. A handoff without a matching
// record has no entry in the result.
std::map<UUID, OutputEntry> handoffReplies(const std::string& sessionsRoot,
                                           const std::vector<AwayHandoff>& handoffs,
                                           std::stop_token stopToken) {
    std::map<UUID, OutputEntry> replies;
    if (handoffs.empty()) return replies;
    // Holds pointers into `handoffs`, which must stay unchanged during the call. Grouping means a
    // file is read once however many handoffs its session has.
    std::map<std::string, std::vector<const AwayHandoff*>> bySession;
    for (const AwayHandoff& handoff : handoffs) bySession[handoff.session.native].push_back(&handoff);

    for (const RolloutFiles::File& file : RolloutFiles::list(sessionsRoot)) {
        if (stopToken.stop_requested()) return replies;
        const std::optional<std::string> named = RolloutFiles::fileSessionID(file.path);
        const auto group = named ? bySession.find(*named) : bySession.end();
        // Decided from name and listed size alone, so files of other sessions are never opened.
        if (group == bySession.end() || file.size > handoffFileLimit) continue;
        // The listing saw a regular file; what stands there by now may be a named pipe, which a
        // plain open would wait on for a writer.
        const std::optional<sys::RegularFile> rollout =
            sys::RegularFile::open(file.path, sys::RegularFile::FinalLink::refuse);
        if (!rollout) continue;
        std::map<UUID, OutputEntry> found;
        bool first = true;
        // True while the current turn has contained a hook prompt. A `task_complete` is considered
        // only in that state, so ordinary turns are passed over without decoding their lines.
        bool armed = false;
        bool valid = true;
        const auto consume = [&](std::string_view line) {
            if (line.empty()) return;
            if (first) {
                first = false;
                const std::optional<RolloutRecord> meta = RolloutRecord::decode(line);
                const std::optional<RolloutPayload>& payload = meta ? meta->payload : std::nullopt;
                const std::optional<std::string> id =
                    payload ? (payload->threadID ? payload->threadID : payload->sessionID) : std::nullopt;
                // The first non-empty line must be session metadata naming the same session as the
                // file name. A missing identifier compares unequal to the name and also rejects
                // the file.
                if (!meta || meta->type != "session_meta" || id != named) {
                    valid = false;
                    return;
                }
            }
            if (line.find("<hook_prompt") != std::string_view::npos) {
                // The marker text may merely be quoted in some other line, so an unarmed turn is
                // armed only by a genuine hook prompt message. Once armed, every line goes on to
                // be decoded.
                if (!armed && !RolloutMapper::isHookPromptMessage(line)) return;
            } else if (!armed) {
                return;
            }
            const std::optional<RolloutRecord> record = RolloutRecord::decode(line);
            if (!record || record->type != "event_msg" || !record->payloadType()) {
                armed = true;
                return;
            }
            const std::string type = *record->payloadType();
            // Either event ends the armed state without a reply: a new turn starts clean, and an
            // aborted one has no final answer.
            if (type == "task_started" || type == "turn_aborted") {
                armed = false;
            } else if (type == "task_complete") {
                armed = false;
                if (!record->timestamp) return;
                for (const AwayHandoff* handoff : group->second) {
                    // Times must be equal, not just close, because the record's timestamp is what
                    // identifies the turn. The first handoff that matches ends the search, even if
                    // its message yields no entry.
                    if (handoff->completedAt != *record->timestamp) continue;
                    if (std::optional<OutputEntry> reply = RolloutMapper::handoffEntry(
                            record->payload->lastAgentMessage, *record->timestamp))
                        found.insert_or_assign(handoff->id, std::move(*reply));
                    break;
                }
            } else {
                armed = true;
            }
        };
        // Only complete lines count: a last line without its LF is still being written.
        std::string pending;
        // Counts bytes read, not bytes consumed, since an unfinished tail waits in `pending`.
        // After the chunk "a\nbc" the line "a" is consumed and "bc" stays, and a following "d\n"
        // completes "bcd".
        std::uint64_t offset = 0;
        while (valid) {
            const std::optional<std::string> chunk = rollout->readAt(offset, handoffReadChunk);
            if (!chunk || chunk->empty()) break;
            offset += chunk->size();
            pending += *chunk;
            std::size_t start = 0;
            for (std::size_t feed; valid && (feed = pending.find('\n', start)) != std::string::npos;
                 start = feed + 1) {
                if (stopToken.stop_requested()) return {};
                consume(std::string_view(pending).substr(start, feed - start));
            }
            // Done once per chunk instead of once per line, which avoids moving the remaining
            // bytes for each line.
            pending.erase(0, start);
        }
        if (!valid) continue;
        // Merged only after the file has been read. If two files answer the same handoff, the one
        // later in walk order wins.
        for (auto& [id, reply] : found) replies.insert_or_assign(id, std::move(reply));
    }
    return replies;
}

}  // namespace glim::codex::RolloutScans
