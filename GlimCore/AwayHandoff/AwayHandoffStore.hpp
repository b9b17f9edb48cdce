#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/Agent/Agent.hpp"
#include "GlimCore/AwayHandoff/AwayHandoffDocument.hpp"
#include "GlimCore/AwayHandoff/AwayHandoffSnapshot.hpp"
#include "GlimCore/Model/OutputEntry.hpp"
#include "GlimCore/OwnerStatus/AwayHandoffFollower.hpp"
#include "GlimCore/Watch/WatchLetter.hpp"
#include "GlimSystem/Concurrency/AsyncStream.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim {

// Owns the away hand-off records: one document in memory, written to away-handoffs.json after
// every change, and one snapshot published to every subscriber per change.
//
// Every changing operation holds the operation mutex from copying the document to publishing
// it, so saves never overlap and the file always holds the latest document. A short state mutex
// guards the adopted document and the subscribers: snapshot() never waits for a write, and
// snapshots are yielded under it, so every subscriber sees them in the same order. A change
// that cannot be written is not kept: the document, the file and the subscribers stay as they
// were and the error is thrown.
//
// A file that cannot be read or decoded leaves the store empty; before the first save it is
// moved aside to "away-handoffs.json.unreadable-<UTC time>", never over another file.
class AwayHandoffStore final : public AwayHandoffFollower,
                               public std::enable_shared_from_this<AwayHandoffStore> {
public:
    using Episode = AwayHandoffEpisode;
    using Document = AwayHandoffDocument;
    // Writes the encoded document; throws when it could not.
    using PersistenceWriter = std::function<void(const std::string& bytes, const std::string& path)>;

    static constexpr std::string_view fileName = "away-handoffs.json";
    static constexpr double overdueSeconds = 300;

    // The file in the state directory, written by writeDocument.
    static std::shared_ptr<AwayHandoffStore> make(const std::string& directory,
                                                  std::shared_ptr<const Clock> clock = Clock::system());
    static std::shared_ptr<AwayHandoffStore> make(std::string path, PersistenceWriter writer,
                                                  std::shared_ptr<const Clock> clock = Clock::system());

    // Creates the folder with mode 0700 and writes the file atomically with mode 0600: it holds
    // reports, repository paths and resume commands.
    static void writeDocument(const std::string& bytes, const std::string& path);

    // Whether a finished turn should be prepared: a known agent unless it is a subagent, else the
    // adapter's answer.
    static bool shouldPrepareHandoff(const Agent* agent, bool fallback);

    AwayHandoffSnapshot snapshot() const;
    // Starts with the current snapshot; ends when the consumer drops it.
    AsyncStream<AwayHandoffSnapshot>::Stream updates(BufferingPolicy policy = BufferingPolicy::unbounded());

    // Away opens an episode unless one is open, and saves either way; any other status closes
    // the open one, stamping its records. Nothing open and not away: nothing happens.
    void followOwnerStatus(OwnerStatus status, Date date) override;

    // A session's turn ended during the open episode: its record of this episode (same id)
    // starts over as preparing, or unavailable when the session cannot prepare one.
    std::optional<AwayHandoff> prepare(const SessionID& session, const Agent* agent,
                                       const HarnessIdentity& harness, bool canPrepare, Date date);
    // Settles the session's latest record not newer than `date` when it is preparing or timed
    // out (the latest stored wins a tie); otherwise creates a ready record in the open episode
    // when the session has none there yet.
    std::optional<AwayHandoff> receiveHandoff(const SessionID& session, const OutputEntry& reply,
                                              const Agent* agent, const HarnessIdentity& harness, Date date);
    // Replies gathered at start-up, by record id, for records as the caller saw them.
    void receiveHandoffs(const std::map<UUID, OutputEntry>& replies, const std::vector<AwayHandoff>& records);
    // Preparing records five minutes old or older become unavailable and timed out.
    void expireOverdue(Date now);
    // Gives up the session's latest preparing record (the first stored wins a tie).
    std::optional<AwayHandoff> markUnavailable(const SessionID& session, const std::string& reason,
                                               const std::optional<std::string>& lastReply);

    // The operations on records as the caller saw them; a record prepared again or settled since
    // is left alone. A mismatch is no error: false, or nothing saved.
    bool attachWatchLetter(const WatchLetter& letter, const AwayHandoff& seen);
    void markWatchLetterRead(const AwayHandoff& seen, Date date);
    void markWatchLetterUnavailable(const std::string& reason, const AwayHandoff& seen);
    // The owner read the away period that closed at `closedAt`, and so every earlier one: the file
    // keeps the mark across restarts. An earlier or equal mark changes nothing.
    void markReadThrough(Date closedAt);
    // Settled records of closed episodes only.
    void removeHandoff(const UUID& id);
    void removeEpisode(const UUID& episodeID);
    // A whole returned episode, and only when none of its records changed since `seen`.
    bool clearHandoffs(const std::vector<AwayHandoff>& seen);

private:
    AwayHandoffStore(std::string path, PersistenceWriter writer, std::shared_ptr<const Clock> clock);

    void load();
    // Callers hold the operation mutex.
    void save(Document document);
    void setUnreadableFileAside();
    void removeSubscriber(const UUID& id);
    AwayHandoffSnapshot makeSnapshotLocked() const;

    const std::string path_;
    const PersistenceWriter writer_;
    const std::shared_ptr<const Clock> clock_;

    std::mutex operationMutex_;
    // Set at load, cleared once the file is moved aside; under the operation mutex.
    bool unreadableFileAtPath_ = false;

    // encodedRecord of each adopted record once a save has written them, else empty; under the
    // operation mutex.
    std::vector<std::string> recordTexts_;

    mutable std::mutex stateMutex_;
    Document document_;
    std::map<UUID, AsyncStream<AwayHandoffSnapshot>::Continuation> subscribers_;
};

}  // namespace glim
