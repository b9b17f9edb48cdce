/*
 * Keeps the away records through their life and saves each change. load fills the document once;
 * from then on every change edits a copy and passes it to save, which encodes it, writes it,
 * adopts it and yields a snapshot to the subscribers. followOwnerStatus opens and closes the
 * episodes that records belong to. Within one, prepare starts a record, and receiveHandoff,
 * receiveHandoffs, markUnavailable or expireOverdue brings it out of the preparing state.
 */
#include "GlimCore/AwayHandoff/AwayHandoffStore.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include <fmt/format.h>

#include "GlimCore/Time/ISO8601.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Files/Directories.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Files/RenameNoReplace.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Log/Log.hpp"

namespace glim {
namespace {

// Far above a document of every report kept for years.
constexpr std::size_t maximumDocumentBytes = 256 << 20;

const sys::Log handoffLog("away-handoff");

// The repository root is preferred over the working directory; without an agent the file URL of
// the root directory fills the field.
std::string repositoryOf(const Agent* agent) {
    if (!agent) return "file:///";
    return agent->info.repositoryRoot ? agent->info.repositoryRoot->text()
                                      : agent->info.workingDirectory.text();
}

// Walks back from the newest entry. The index stays one above the entry it reads, so the unsigned
// count ends at zero without wrapping, also for empty output.
std::optional<std::string> lastAssistantReply(const Agent* agent) {
    if (!agent) return std::nullopt;
    for (std::size_t index = agent->output.size(); index > 0; --index) {
        const OutputEntry& entry = agent->output[index - 1];
        if (entry.kind == OutputEntry::Kind::assistant) return entry.text;
    }
    return std::nullopt;
}

// What a new record of the open episode takes from the session and its agent.
AwayHandoff::Fields newRecord(const SessionID& session, const Agent* agent, const HarnessIdentity& harness,
                              const AwayHandoffEpisode& episode, Date date) {
    // State, summary and unavailable reason are left for prepare and receiveHandoff to fill in.
    // The id is fresh; prepare overwrites it when it replaces a record.
    return {
        .id = UUID::random(),
        .episodeID = episode.id,
        .session = session,
        .harness = harness,
        .repository = repositoryOf(agent),
        .title = agent ? agent->info.title : std::nullopt,
        .resume = agent ? agent->info.resume : std::nullopt,
        .completedAt = date,
        .episodeStartedAt = episode.startedAt,
        .owed = agent ? agent->owed : OwedWork{},
    };
}

// "20260301T140500Z".
std::string compactTime(Date date) {
    std::string text = ISO8601::formatSeconds(date);
    // "2026-03-01T14:05:00Z" loses its dashes and colons, which leaves a short piece for a file
    // name.
    std::erase_if(text, [](char character) { return character == '-' || character == ':'; });
    return text;
}

// Each record's text, moved out of the adopted ones where the record is unchanged: a change
// touches one record of many, and encoding every record again, or copying every text, cost
// several times the write. The adopted texts are left moved from.
std::vector<std::string> takeRecordTexts(const std::vector<AwayHandoff>& records,
                                         const std::vector<AwayHandoff>& adopted,
                                         std::vector<std::string>& adoptedTexts) {
    // Texts and adopted records match by position. After loading or a failed save there are no
    // texts, so the index stays empty and every record is encoded.
    std::map<UUID, std::size_t> adoptedIndex;
    for (std::size_t index = 0; index < adoptedTexts.size(); ++index)
        adoptedIndex.emplace(adopted[index].id, index);
    std::vector<std::string> texts;
    texts.reserve(records.size());
    for (const AwayHandoff& record : records) {
        const auto found = adoptedIndex.find(record.id);
        // The id only finds the candidate; the full comparison is needed because a settled or
        // replaced record keeps its id. With A, B and C adopted and B prepared again, the order is
        // A, C, B: the texts of A and C move and only B is encoded.
        const bool unchanged = found != adoptedIndex.end() && adopted[found->second] == record;
        texts.push_back(unchanged ? std::move(adoptedTexts[found->second]) : encodedRecord(record));
        // A text moves once: a second record of the same identifier is encoded.
        if (unchanged) adoptedIndex.erase(found);
    }
    return texts;
}

// Thrown out of save before the writer runs, so the unreadable file is still in its place and the
// change is not adopted.
class SetAsideError : public Error {
public:
    SetAsideError(const std::string& from, const std::string& to, int code)
        : Error(fmt::format("The unreadable away hand-off file {} could not be moved aside to {}: {}", from,
                            to, sys::SystemError("rename", code).description())) {}
};

}  // namespace

std::shared_ptr<AwayHandoffStore> AwayHandoffStore::make(const std::string& directory,
                                                         std::shared_ptr<const Clock> clock) {
    return make(directory + "/" + std::string(fileName), &writeDocument, std::move(clock));
}

std::shared_ptr<AwayHandoffStore> AwayHandoffStore::make(std::string path, PersistenceWriter writer,
                                                         std::shared_ptr<const Clock> clock) {
    // The constructor is private, which rules out make_shared. The shared pointer must exist
    // before updates can use weak_from_this.
    std::shared_ptr<AwayHandoffStore> store(
        new AwayHandoffStore(std::move(path), std::move(writer), std::move(clock)));
    // Nobody else holds the store yet, so load takes no lock.
    store->load();
    return store;
}

AwayHandoffStore::AwayHandoffStore(std::string path, PersistenceWriter writer,
                                   std::shared_ptr<const Clock> clock)
    : path_(std::move(path)), writer_(std::move(writer)), clock_(std::move(clock)) {}

void AwayHandoffStore::writeDocument(const std::string& bytes, const std::string& path) {
    // The folder must exist before the file can be written into it.
    sys::createDirectories(std::filesystem::path(path).parent_path().string(), 0700);
    sys::writeFileAtomically(path, bytes, sys::AtomicWriteOptions{.mode = 0600});
}

bool AwayHandoffStore::shouldPrepareHandoff(const Agent* agent, bool fallback) {
    return agent ? !agent->info.parentSessionID.has_value() : fallback;
}

void AwayHandoffStore::load() {
    std::string bytes;
    try {
        bytes = sys::readFile(path_, maximumDocumentBytes);
        // Assigned only once parsing and decoding have both succeeded, so a failure in either
        // leaves the empty document.
        document_ = json::decode<Document>(json::parseJson(bytes));
    } catch (const sys::SystemError& error) {
        // A missing file is the ordinary first start and leaves nothing to move aside. Any other
        // read error means a file may be there that a save must not overwrite.
        unreadableFileAtPath_ = error.code() != ENOENT;
    } catch (const Error&) {
        unreadableFileAtPath_ = true;
    }
}

void AwayHandoffStore::setUnreadableFileAside() {
    const std::string aside = path_ + ".unreadable-" + compactTime(clock_->now());
    // The name is exact to the second, so it can already be taken. The rename then fails and the
    // throw leaves the flag set: the next save tries again under its own time.
    if (sys::renameNoReplace(path_, aside) != 0) {
        // Gone in the meantime: nothing left to keep.
        if (errno != ENOENT) throw SetAsideError(path_, aside, errno);
    } else {
        handoffLog.write(sys::LogLevel::warning,
                         "moved the unreadable away hand-off file " + path_ + " aside to " + aside);
    }
    // Reached when the file was moved and when it had vanished; in both cases the path is free for
    // the write.
    unreadableFileAtPath_ = false;
}

void AwayHandoffStore::save(Document document) {
    // Must run while document_ still holds the records that recordTexts_ belongs to. Reading
    // document_ without the state mutex is sound here: after load it is assigned only in this
    // method, under the operation mutex that callers hold.
    std::vector<std::string> texts = takeRecordTexts(document.records, document_.records, recordTexts_);
    // Until the write succeeds the store keeps no texts: a save after a failed one encodes every
    // record again.
    recordTexts_.clear();
    const std::string bytes = document.encoded(texts);
    // After encoding, so that an encoding error moves nothing, and before the write, which would
    // otherwise replace the unreadable file.
    if (unreadableFileAtPath_) setUnreadableFileAside();
    writer_(bytes, path_);
    // Reached only if the writer did not throw. Texts and document are adopted together, which
    // keeps their positions matched for the next save.
    recordTexts_ = std::move(texts);
    std::lock_guard lock(stateMutex_);
    document_ = std::move(document);
    // Made once and yielded to all, since building it copies and may sort every record.
    const AwayHandoffSnapshot snapshot = makeSnapshotLocked();
    for (auto subscriber = subscribers_.begin(); subscriber != subscribers_.end();) {
        if (subscriber->second.yield(snapshot) == YieldResult::terminated) {
            // erase returns the next subscriber, so the loop goes on without using the removed
            // iterator.
            subscriber = subscribers_.erase(subscriber);
        } else {
            ++subscriber;
        }
    }
}

// Callers hold the state mutex. The records are copied, as make takes its own vector to sort while
// the document keeps its stored order.
AwayHandoffSnapshot AwayHandoffStore::makeSnapshotLocked() const {
    return AwayHandoffSnapshot::make(
        document_.records,
        document_.activeEpisode ? std::optional<UUID>(document_.activeEpisode->id) : std::nullopt,
        document_.readThrough);
}

AwayHandoffSnapshot AwayHandoffStore::snapshot() const {
    std::lock_guard lock(stateMutex_);
    return makeSnapshotLocked();
}

AsyncStream<AwayHandoffSnapshot>::Stream AwayHandoffStore::updates(BufferingPolicy policy) {
    auto [stream, continuation] = AsyncStream<AwayHandoffSnapshot>::make(policy);
    const UUID id = UUID::random();
    // Runs on the consumer's thread when it gives up, never under the store's locks.
    continuation.onTermination([store = weak_from_this(), id](Termination) {
        if (const std::shared_ptr<AwayHandoffStore> alive = store.lock()) alive->removeSubscriber(id);
    });
    // Yielding the current state and registering happen under one lock. A save cannot publish in
    // between, so the subscriber neither misses a change nor gets an older snapshot after a newer
    // one.
    std::lock_guard lock(stateMutex_);
    continuation.yield(makeSnapshotLocked());
    subscribers_.insert_or_assign(id, std::move(continuation));
    return std::move(stream);
}

void AwayHandoffStore::removeSubscriber(const UUID& id) {
    // Dropping the last continuation may run its handler: outside the lock.
    std::optional<AsyncStream<AwayHandoffSnapshot>::Continuation> removed;
    // Locals are destroyed in reverse order: this guard, declared after removed, unlocks first,
    // and only then does the continuation go. Swapping the two declarations would destroy it under
    // the lock.
    std::lock_guard lock(stateMutex_);
    const auto found = subscribers_.find(id);
    if (found == subscribers_.end()) return;
    removed.emplace(std::move(found->second));
    subscribers_.erase(found);
}

void AwayHandoffStore::followOwnerStatus(OwnerStatus status, Date date) {
    std::lock_guard operation(operationMutex_);
    Document document = document_;
    if (status == OwnerStatus::away) {
        // A repeated away status keeps the id and start of the open episode, so records made
        // earlier in it still belong to it.
        if (!document.activeEpisode) document.activeEpisode = Episode{UUID::random(), date};
    } else {
        if (!document.activeEpisode) return;
        // Records still preparing are stamped too; a reply can settle them after the owner is
        // back. The stamping comes before the reset because it needs the episode's id.
        for (AwayHandoff& record : document.records) {
            if (record.episodeID == document.activeEpisode->id) record.episodeClosedAt = date;
        }
        document.activeEpisode.reset();
    }
    save(std::move(document));
}

std::optional<AwayHandoff> AwayHandoffStore::prepare(const SessionID& session, const Agent* agent,
                                                     const HarnessIdentity& harness, bool canPrepare,
                                                     Date date) {
    std::lock_guard operation(operationMutex_);
    // Without an open episode nobody is waiting for a report, so no record is made.
    if (!document_.activeEpisode) return std::nullopt;
    Document document = document_;
    const Episode episode = *document.activeEpisode;
    const auto inEpisode = [&](const AwayHandoff& record) {
        return record.episodeID == episode.id && record.session == session;
    };
    const auto earlier = std::find_if(document.records.begin(), document.records.end(), inEpisode);
    AwayHandoff::Fields fields = newRecord(session, agent, harness, episode, date);
    // The id is all that is taken from the earlier record. It has to be read before the erase
    // below, which invalidates the iterator.
    if (earlier != document.records.end()) fields.id = earlier->id;
    fields.state = canPrepare ? AwayHandoff::State::preparing : AwayHandoff::State::unavailable;
    // The agent's last reply stands as the summary meanwhile, so a record that never gets its
    // handoff still has something to show.
    fields.summary = lastAssistantReply(agent);
    if (!canPrepare) fields.unavailableReason = "This session cannot prepare an Away handoff.";
    const AwayHandoff record = AwayHandoff::make(std::move(fields));
    // Erasing before appending keeps one record per session and episode. A session that finishes
    // turns at 10 and at 40 ends with a single record, dated 40, at the end of the list.
    std::erase_if(document.records, inEpisode);
    document.records.push_back(record);
    save(std::move(document));
    return record;
}

std::optional<AwayHandoff> AwayHandoffStore::receiveHandoff(const SessionID& session,
                                                            const OutputEntry& reply, const Agent* agent,
                                                            const HarnessIdentity& harness, Date date) {
    std::lock_guard operation(operationMutex_);
    Document document = document_;
    AwayHandoff* chosen = nullptr;
    for (AwayHandoff& record : document.records) {
        // A record newer than the reply belongs to a later turn: with records at 100 and 200, a
        // reply dated 150 goes to the one at 100. Closed episodes are searched too, so a reply may
        // arrive after the owner's return.
        if (record.session != session || record.completedAt > date) continue;
        if (!chosen || record.completedAt >= chosen->completedAt) chosen = &record;
    }
    if (chosen && (chosen->state == AwayHandoff::State::preparing || chosen->timedOut == true)) {
        chosen->settle(reply.text);
        // Without an agent the owed work noted when the record was made stays.
        if (agent) chosen->owed = agent->owed;
        // Copied before save, since chosen points into the document that is moved away there.
        const AwayHandoff settled = *chosen;
        save(std::move(document));
        return settled;
    }
    // From here on the reply would need a record of its own, which only the open episode can take,
    // and not for a turn dated before it began.
    if (!document.activeEpisode || date < document.activeEpisode->startedAt) return std::nullopt;
    const Episode episode = *document.activeEpisode;
    // The session already has a record here that this reply may not settle, such as one that is
    // ready; a second would break the rule of one per session and episode.
    if (std::any_of(document.records.begin(), document.records.end(), [&](const AwayHandoff& record) {
            return record.episodeID == episode.id && record.session == session;
        })) {
        return std::nullopt;
    }
    // No prepare came before this reply, so the record starts out ready.
    AwayHandoff::Fields fields = newRecord(session, agent, harness, episode, date);
    fields.state = AwayHandoff::State::ready;
    fields.summary = reply.text;
    const AwayHandoff record = AwayHandoff::make(std::move(fields));
    document.records.push_back(record);
    save(std::move(document));
    return record;
}

// All matching replies go into one copy of the document, so a start-up with many of them costs one
// write and one snapshot.
void AwayHandoffStore::receiveHandoffs(const std::map<UUID, OutputEntry>& replies,
                                       const std::vector<AwayHandoff>& records) {
    std::lock_guard operation(operationMutex_);
    Document document = document_;
    for (const AwayHandoff& seen : records) {
        if (seen.state != AwayHandoff::State::preparing || replies.empty()) continue;
        const auto reply = replies.find(seen.id);
        // Only a non-empty assistant reply counts; otherwise the record keeps preparing and can
        // still be settled or expire.
        if (reply == replies.end() || reply->second.kind != OutputEntry::Kind::assistant ||
            reply->second.text.empty())
            continue;
        const auto stored =
            std::find_if(document.records.begin(), document.records.end(), [&](const AwayHandoff& record) {
                // Checked again on the stored record, which may have been settled or given up
                // since the caller looked.
                return record.id == seen.id && record.settlementRevision == seen.settlementRevision &&
                       record.state == AwayHandoff::State::preparing;
            });
        if (stored != document.records.end()) stored->settle(reply->second.text);
    }
    if (document != document_) save(std::move(document));
}

void AwayHandoffStore::expireOverdue(Date now) {
    std::lock_guard operation(operationMutex_);
    Document document = document_;
    for (AwayHandoff& record : document.records) {
        // The limit itself counts as overdue: for a record completed at 1000, 1299 is too early
        // and 1300 expires it.
        if (record.state != AwayHandoff::State::preparing ||
            now.secondsSince(record.completedAt) < overdueSeconds)
            continue;
        record.state = AwayHandoff::State::unavailable;
        // This mark lets receiveHandoff still settle the record if the reply turns up late.
        record.timedOut = true;
        record.unavailableReason = "The handoff didn\u2019t arrive within five minutes.";
    }
    // With nothing overdue the copy is equal, so a repeated check does not rewrite the file.
    if (document != document_) save(std::move(document));
}

void AwayHandoffStore::markReadThrough(Date closedAt) {
    std::lock_guard operation(operationMutex_);
    // The mark only moves forward: with 200 kept, a call with 150 or 200 returns before copying or
    // writing anything.
    if (document_.readThrough && *document_.readThrough >= closedAt) return;
    Document document = document_;
    document.readThrough = closedAt;
    save(std::move(document));
}

std::optional<AwayHandoff> AwayHandoffStore::markUnavailable(const SessionID& session,
                                                             const std::string& reason,
                                                             const std::optional<std::string>& lastReply) {
    std::lock_guard operation(operationMutex_);
    Document document = document_;
    AwayHandoff* chosen = nullptr;
    for (AwayHandoff& record : document.records) {
        if (record.session != session || record.state != AwayHandoff::State::preparing) continue;
        if (!chosen || record.completedAt > chosen->completedAt) chosen = &record;
    }
    if (!chosen) return std::nullopt;
    chosen->state = AwayHandoff::State::unavailable;
    // Without a last reply the summary that prepare stored stays.
    if (lastReply) chosen->summary = normaliseHandoffText(*lastReply);
    // timedOut is left alone, unlike in expireOverdue, so receiveHandoff does not settle this
    // record with a later reply.
    chosen->unavailableReason = reason;
    // A copy for the caller, taken while chosen still points into a live document.
    const AwayHandoff marked = *chosen;
    save(std::move(document));
    return marked;
}

}  // namespace glim
