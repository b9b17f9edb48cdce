#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "GlimCore/Subagents/SubagentTree.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "Tinyquarter/Team/TeamMember.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace glim::app {

// The one place the interface gets team rosters from: the lead's subagent tree, fetched from
// its adapter and cached, with the live sessions of the current snapshot. Rosters are built at
// most once per team and snapshot; fetches of one team never overlap and are at least five
// seconds apart, unless a session the last fetch saw live has ended since: how it ended is in
// the tree, and is shown at once. GUI thread only.
class TeamRosterSource {
public:
    using TreeReply = std::function<void(std::optional<SubagentTree>)>;
    // Fetches a lead's tree and answers on the GUI thread, then or later; no tree when the
    // harness keeps none or cannot be read.
    using Provider = std::function<void(const SessionID& root, TreeReply reply)>;

    static constexpr std::size_t keptTrees = 32;
    static constexpr double fetchSpacing = 5;  // seconds

    explicit TeamRosterSource(const Clock& clock);

    void setProvider(Provider provider) { provider_ = std::move(provider); }
    bool hasProvider() const { return static_cast<bool>(provider_); }

    // The roster of the team the session belongs to, lead or subagent at any depth; the same
    // object while the snapshot and the team's tree stay equal.
    std::shared_ptr<const TeamMember> roster(const SessionID& session, const Snapshot& snapshot);
    // Fetches the team's tree unless one is being fetched, or one was fetched under five seconds
    // ago and every team session live then still is.
    // `onFinished` learns whether the tree changed: at once with false when nothing is fetched,
    // else when the answer came, unless this source is gone by then.
    void load(const SessionID& session, const Snapshot& snapshot, Date now,
              std::function<void(bool changed)> onFinished);
    SessionID teamRoot(const SessionID& session, const Snapshot& snapshot) const;

    bool isLoading(const SessionID& root) const { return loading_.contains(root); }
    std::size_t treeCount() const { return trees_.size(); }
    bool hasTree(const SessionID& root) const { return trees_.contains(root); }
    bool hasLoadTime(const SessionID& root) const { return loadedAt_.contains(root); }

private:
    bool finishLoad(const SessionID& root, std::optional<SubagentTree> tree);
    void evict(const std::optional<SessionID>& returnedRoot);
    // The live sessions of the root's team: the root and the sessions whose parents lead to it.
    std::set<SessionID> liveMembers(const SessionID& root, const Snapshot& snapshot) const;

    const Clock& clock_;
    Provider provider_;
    std::map<SessionID, SubagentTree> trees_;
    std::map<SessionID, Date> loadedAt_;
    std::set<SessionID> loading_;
    // The team's live sessions when its last fetch began.
    std::map<SessionID, std::set<SessionID>> liveAtFetch_;
    std::optional<Snapshot> projectionSnapshot_;
    std::map<SessionID, std::shared_ptr<const TeamMember>> rosters_;
    // Replies that arrive after this source is gone find it expired.
    std::shared_ptr<TeamRosterSource*> self_;
};

}  // namespace glim::app
