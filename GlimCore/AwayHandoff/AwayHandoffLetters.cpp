/*
 * Changes or removes single records, or a whole returned group of them, on request of someone who
 * looked at an earlier snapshot. Each method takes the operation mutex, searches a copy of the
 * document, edits the copy and hands it to save, which writes and publishes it. Leaving before
 * save therefore drops the copy and changes nothing, neither in memory nor on disk.
 */
#include <algorithm>
#include <set>

#include "GlimCore/AwayHandoff/AwayHandoffStore.hpp"

// The operations on records as a caller saw them in a snapshot: each applies only while the
// stored record is still that one, by id and settlement revision, or for clearing by equality.
namespace glim {
namespace {

// The id alone would not do: prepare gives a session's new record the id of the one it replaces.
bool sameSettlement(const AwayHandoff& stored, const AwayHandoff& seen) {
    return stored.id == seen.id && stored.settlementRevision == seen.settlementRevision;
}

// A preparing record still waits for its reply. Once its episode is closed, receiveHandoff could
// not create it anew, so removing it would lose that reply.
bool isSettledAndClosed(const AwayHandoff& record) {
    return record.episodeClosedAt.has_value() && record.state != AwayHandoff::State::preparing;
}

}  // namespace

bool AwayHandoffStore::attachWatchLetter(const WatchLetter& letter, const AwayHandoff& seen) {
    // Compares the arguments with each other only, so it needs no lock: the letter must be about
    // the very turn the caller saw.
    if (seen.state != AwayHandoff::State::ready || letter.session != seen.session ||
        letter.completedAt != seen.completedAt)
        return false;
    std::lock_guard operation(operationMutex_);
    Document document = document_;
    const auto stored =
        std::find_if(document.records.begin(), document.records.end(), [&](const AwayHandoff& record) {
            return sameSettlement(record, seen) && record.state == AwayHandoff::State::ready;
        });
    if (stored == document.records.end()) return false;
    stored->watchLetter = letter;
    // The read time and the failure reason belonged to the state before this letter; kept, they
    // would show a new letter as already read or as unavailable.
    stored->watchLetterReadAt.reset();
    stored->watchUnavailableReason.reset();
    save(std::move(document));
    return true;
}

void AwayHandoffStore::markWatchLetterRead(const AwayHandoff& seen, Date date) {
    std::lock_guard operation(operationMutex_);
    Document document = document_;
    const auto stored =
        std::find_if(document.records.begin(), document.records.end(), [&](const AwayHandoff& record) {
            // Comparing the letters keeps one that was replaced since the snapshot unread. The
            // last condition keeps the first read time when the call is repeated.
            return sameSettlement(record, seen) && record.watchLetter &&
                   record.watchLetter == seen.watchLetter && !record.watchLetterReadAt;
        });
    if (stored == document.records.end()) return;
    stored->watchLetterReadAt = date;
    save(std::move(document));
}

void AwayHandoffStore::markWatchLetterUnavailable(const std::string& reason, const AwayHandoff& seen) {
    std::lock_guard operation(operationMutex_);
    Document document = document_;
    // A letter already attached wins over a failure reported late.
    const auto stored = std::find_if(
        document.records.begin(), document.records.end(),
        [&](const AwayHandoff& record) { return sameSettlement(record, seen) && !record.watchLetter; });
    if (stored == document.records.end()) return;
    stored->watchUnavailableReason = reason;
    save(std::move(document));
}

void AwayHandoffStore::removeHandoff(const UUID& id) {
    std::lock_guard operation(operationMutex_);
    Document document = document_;
    std::erase_if(document.records,
                  [&](const AwayHandoff& record) { return record.id == id && isSettledAndClosed(record); });
    // An unknown id, or a record still preparing or in an open episode, leaves the copy equal, and
    // then nothing is written or published.
    if (document != document_) save(std::move(document));
}

void AwayHandoffStore::removeEpisode(const UUID& episodeID) {
    std::lock_guard operation(operationMutex_);
    Document document = document_;
    // Works record by record: of three records in a closed episode with one still preparing, two
    // go and one stays.
    std::erase_if(document.records, [&](const AwayHandoff& record) {
        return record.episodeID == episodeID && isSettledAndClosed(record);
    });
    if (document != document_) save(std::move(document));
}

bool AwayHandoffStore::clearHandoffs(const std::vector<AwayHandoff>& seen) {
    if (seen.empty()) return false;
    const UUID episode = seen.front().episodeID;
    if (!std::all_of(seen.begin(), seen.end(), [&](const AwayHandoff& record) {
            return isSettledAndClosed(record) && record.episodeID == episode;
        }))
        return false;
    std::set<UUID> ids;
    for (const AwayHandoff& record : seen) ids.insert(record.id);

    std::lock_guard operation(operationMutex_);
    Document document = document_;
    // Points into the copied document, so the pointers hold only until the erase below.
    std::vector<const AwayHandoff*> stored;
    for (const AwayHandoff& record : document.records) {
        if (ids.contains(record.id)) stored.push_back(&record);
    }
    // With three records seen and one removed since, two are found and the call refuses. A record
    // listed twice in seen fails the same way, as ids holds it once.
    if (stored.size() != seen.size()) return false;
    // Full equality, not just the settlement: a letter attached or read in the meantime also
    // refuses the whole request.
    if (!std::all_of(stored.begin(), stored.end(), [&](const AwayHandoff* record) {
            return std::find(seen.begin(), seen.end(), *record) != seen.end();
        }))
        return false;
    std::erase_if(document.records, [&](const AwayHandoff& record) { return ids.contains(record.id); });
    save(std::move(document));
    return true;
}

}  // namespace glim
