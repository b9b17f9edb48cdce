#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "GlimAdapterCodex/Adapter/CodexBook.hpp"
#include "GlimAdapterCodex/Rollout/RolloutMapper.hpp"
#include "GlimCore/Files/JSONLTailer.hpp"
#include "GlimCore/Model/AgentEvent.hpp"
#include "GlimSystem/Concurrency/AsyncStream.hpp"
#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::codex {

// The rollout files Codex writes for its sessions, each followed by a tailer and a follower thread
// of its own that maps the file's lines into events. The rollout of an ended session that wrote no
// line for ten minutes of the clock gives its tailer and thread back, and is followed again from
// where it was left once it grows.
//
// Every member may be called from any thread. The lock guards only the followed and given-back
// rollouts; it is never held across I/O, the book, a tailer or a join.
class RolloutFollowers {
public:
    RolloutFollowers(std::shared_ptr<CodexBook> book, std::shared_ptr<Clock> clock, std::string sessionsRoot,
                     double activeWindowSeconds, std::string sessionIndexPath);
    RolloutFollowers(const RolloutFollowers&) = delete;
    RolloutFollowers& operator=(const RolloutFollowers&) = delete;
    // Stops what is still followed and joins its followers.
    ~RolloutFollowers();

    // Gives back the idle rollouts of ended sessions, then follows every rollout modified within the
    // active window: from its end on the first pass, from its beginning on later ones (a rollout
    // found then is new), and a given-back one from where it was left once it is longer.
    void pollOnce(bool firstPass, const AsyncStream<AgentEvent>::Continuation& output);
    // Notes how far each rollout modified within the active window had come before the program
    // started, as its last record's time: a request the relay spooled before that (a copy passed
    // through, one it held until the program quit) was answered in Codex's own prompt, as a
    // rollout line after it shows live. Reads no rollout further than its tail.
    void noteProgressBeforeStart();
    // Whether a rollout of an ended session is still followed: it is given back once idle, which a
    // pass finds out as time passes, with nothing written.
    bool awaitsGivingBack() const;
    // Starts following one rollout file unless it is followed already or was given back.
    void startFollowing(const std::string& file, JSONLTailer::StartPosition start,
                        const AsyncStream<AgentEvent>::Continuation& output);
    // The rollout files followed now, in path order.
    std::vector<std::string> followedRollouts() const;
    // Takes every rollout out of following: its follower is asked to stop and its tailer stopped,
    // which ends the follower once it has mapped what was read. The followers are joined as the
    // returned tasks go, which must be before this does.
    std::vector<Task> stop();

private:
    // How far a followed rollout was read and mapped, and when its last line came.
    struct RolloutProgress {
        std::uint64_t endOffset = 0;
        Date lastLine;
    };
    struct FollowedRollout {
        std::shared_ptr<JSONLTailer> tailer;
        std::optional<Task> follower;
        std::shared_ptr<RolloutProgress> progress;
    };

    void retireIdleRollouts();
    // Stores a tailer for the file unless it is followed already; false when it is.
    bool addFollowed(const std::string& file, const std::shared_ptr<JSONLTailer>& tailer,
                     std::uint64_t startOffset);
    void startFollower(const std::string& file, const std::shared_ptr<JSONLTailer>& tailer,
                       const AsyncStream<AgentEvent>::Continuation& output);
    void resumeFollowing(const std::string& file, std::uint64_t offset,
                         const AsyncStream<AgentEvent>::Continuation& output);

    const std::shared_ptr<CodexBook> book_;
    const std::shared_ptr<Clock> clock_;
    const std::string sessionsRoot_;
    const double activeWindowSeconds_;
    RolloutMapper mapper_;

    mutable std::mutex mutex_;
    std::map<std::string, FollowedRollout> followed_;
    // Rollouts of ended sessions given back while idle, with the offset to follow them again from
    // once they grow.
    std::map<std::string, std::uint64_t> retired_;
};

}  // namespace glim::codex
