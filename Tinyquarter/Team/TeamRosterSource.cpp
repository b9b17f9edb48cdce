/*
 * Hands out team rosters and decides when a team's tree is fetched again. Sessions are first
 * mapped to their team's root by teamRoot, and the caches are keyed by that root. load starts a
 * fetch, its reply goes through finishLoad, and a changed tree clears the built rosters so that
 * the next call to roster builds from the new one.
 */
#include "Tinyquarter/Team/TeamRosterSource.hpp"

#include <algorithm>

namespace glim::app {

TeamRosterSource::TeamRosterSource(const Clock& clock)
    : clock_(clock), self_(std::make_shared<TeamRosterSource*>(this)) {}

// Cached trees are asked first, as they also know subagents that are no longer live. Otherwise the
// walk climbs live parents and stops at the first id that is not live or has no parent; in a cycle
// it stops before the repeated id.
SessionID TeamRosterSource::teamRoot(const SessionID& session, const Snapshot& snapshot) const {
    for (const auto& [root, tree] : trees_)
        if (root == session || tree.record(session)) return root;
    std::set<SessionID> seen{session};
    SessionID current = session;
    while (true) {
        const auto agent =
            std::ranges::find_if(snapshot.agents, [&](const auto& a) { return a->id == current; });
        if (agent == snapshot.agents.end() || !(*agent)->info.parentSessionID) return current;
        const SessionID parent = *(*agent)->info.parentSessionID;
        if (!seen.insert(parent).second) return current;
        current = parent;
    }
}

std::shared_ptr<const TeamMember> TeamRosterSource::roster(const SessionID& session,
                                                           const Snapshot& snapshot) {
    if (!projectionSnapshot_ || !(*projectionSnapshot_ == snapshot)) {
        projectionSnapshot_ = snapshot;
        rosters_.clear();
    }
    const SessionID root = teamRoot(session, snapshot);
    if (const auto cached = rosters_.find(root); cached != rosters_.end()) return cached->second;
    const auto tree = trees_.find(root);
    auto built = TeamMember::buildRoster(
        root, tree == trees_.end() ? std::nullopt : std::optional<SubagentTree>(tree->second), snapshot);
    // The missing roster is not cached, so the next call tries again.
    if (!built) return nullptr;
    auto shared = std::make_shared<const TeamMember>(std::move(*built));
    rosters_.insert_or_assign(root, shared);
    return shared;
}

void TeamRosterSource::load(const SessionID& session, const Snapshot& snapshot, Date now,
                            std::function<void(bool changed)> onFinished) {
    const SessionID root = teamRoot(session, snapshot);
    if (!provider_ || loading_.contains(root)) {
        onFinished(false);
        return;
    }
    std::set<SessionID> live = liveMembers(root, snapshot);
    const auto loaded = loadedAt_.find(root);
    const auto seen = liveAtFetch_.find(root);
    // Only departures count; a session that joined since the last fetch does not shorten the wait.
    // After a fetch at 100, a call at 103 fetches only if someone has left.
    const bool departed =
        seen != liveAtFetch_.end() &&
        std::ranges::any_of(seen->second, [&](const SessionID& id) { return !live.contains(id); });
    if (loaded != loadedAt_.end() && now.secondsSince(loaded->second) < fetchSpacing && !departed) {
        onFinished(false);
        return;
    }
    // Both entries must be made before the provider is called, since it may answer at once. Marked
    // afterwards, the root would stay in loading_ and block later fetches.
    liveAtFetch_.insert_or_assign(root, std::move(live));
    loading_.insert(root);
    std::weak_ptr<TeamRosterSource*> weak = self_;
    provider_(root, [weak, root, onFinished = std::move(onFinished)](std::optional<SubagentTree> tree) {
        const auto self = weak.lock();
        if (!self) return;
        const bool changed = (*self)->finishLoad(root, std::move(tree));
        onFinished(changed);
    });
}

bool TeamRosterSource::finishLoad(const SessionID& root, std::optional<SubagentTree> tree) {
    const Date finished = clock_.now();
    // Recorded even when no tree came back, so a failed fetch is spaced like any other.
    loadedAt_.insert_or_assign(root, finished);
    const auto cached = trees_.find(root);
    // Losing a cached tree counts as a change; having none before and none now does not.
    const bool changed = cached == trees_.end() ? tree.has_value() : !(tree && *tree == cached->second);
    trees_.erase(root);
    std::optional<SessionID> returnedRoot;
    if (tree) {
        returnedRoot = tree->root;
        // The tree may name another root than the one asked for. It is stored under its own, and
        // both get a load time.
        loadedAt_.insert_or_assign(tree->root, finished);
        trees_.insert_or_assign(tree->root, std::move(*tree));
    }
    // Runs while the root is still in loading_, which keeps its fresh entry from being evicted.
    evict(returnedRoot);
    if (changed) rosters_.clear();
    loading_.erase(root);
    return changed;
}

std::set<SessionID> TeamRosterSource::liveMembers(const SessionID& root, const Snapshot& snapshot) const {
    std::set<SessionID> live;
    for (const auto& agent : snapshot.agents)
        if (teamRoot(agent->id, snapshot) == root) live.insert(agent->id);
    return live;
}

// Counts load times rather than trees, because fetches without a tree leave entries too. Drops the
// oldest first, and gives up above the limit when all that remain are loading or just returned.
void TeamRosterSource::evict(const std::optional<SessionID>& returnedRoot) {
    while (loadedAt_.size() > keptTrees) {
        auto oldest = loadedAt_.end();
        for (auto entry = loadedAt_.begin(); entry != loadedAt_.end(); ++entry) {
            if ((returnedRoot && entry->first == *returnedRoot) || loading_.contains(entry->first)) continue;
            if (oldest == loadedAt_.end() || entry->second < oldest->second) oldest = entry;
        }
        if (oldest == loadedAt_.end()) return;
        trees_.erase(oldest->first);
        rosters_.erase(oldest->first);
        liveAtFetch_.erase(oldest->first);
        loadedAt_.erase(oldest);
    }
}

}  // namespace glim::app
