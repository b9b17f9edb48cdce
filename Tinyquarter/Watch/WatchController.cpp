#include "Tinyquarter/Watch/WatchController.hpp"

#include "GlimCore/AwayHandoff/AwayHandoffStore.hpp"
#include "GlimDesktop/Timers/UiTimers.hpp"
#include "Tinyquarter/Team/TeamMember.hpp"

#include <set>

namespace glim::app {
namespace {

constexpr double stepSeconds = 1.0;

std::vector<HarnessIdentity> identitiesOf(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters) {
    std::vector<HarnessIdentity> identities;
    for (const auto& adapter : adapters) identities.push_back(adapter->identity());
    return identities;
}

}  // namespace

WatchController::WatchController(Setup setup)
    : setup_(std::move(setup)),
      identities_(setup_.identities ? *setup_.identities : identitiesOf(setup_.adapters)),
      ledger_(WatchLedger::filePath(setup_.stateDirectory), WatchLedger::Options{.clock = setup_.clock}),
      preferences_(setup_.preferences) {
    monitor();
}

WatchController::~WatchController() = default;

std::optional<WatchLedger::Readout> WatchController::readoutOf(const WatchLedger& ledger) {
    try {
        return ledger.readout();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

MainTask WatchController::monitor() {
    const std::uint64_t adoptedBefore = adoptions_;
    auto reading = offMain(this, [ledger = ledger_] { return readoutOf(ledger); });
    std::optional<WatchLedger::Readout> readout = co_await reading;
    if (adoptions_ != adoptedBefore) readout.reset();
    apply(std::move(readout), setup_.inbox ? setup_.inbox->snapshot() : AwayHandoffSnapshot{});
    nextStep_ = setup_.timers->deadline(stepSeconds, [this] { monitor(); });
}

void WatchController::adopt(std::optional<WatchLedger::Readout> readout) {
    if (!readout) return;
    ++adoptions_;
    if (readout_ == readout) return;
    readout_ = std::move(readout);
    recomputeCoverage();
    if (onChange) onChange();
}

void WatchController::apply(std::optional<WatchLedger::Readout> newReadout,
                            const AwayHandoffSnapshot& handoffs) {
    std::optional<AwayHandoff> unread;
    for (const AwayHandoff& record : handoffs.records) {
        if (record.hasUnreadWatchLetter()) {
            unread = record;
            break;
        }
    }
    std::optional<WatchLedger::Readout> current = newReadout ? std::move(newReadout) : readout_;
    std::vector<WatchLetter> letters;
    if (current) {
        for (const WatchLedger::EndNote& note : current->endNotes)
            if (note.letter) letters.push_back(*note.letter);
    }
    for (const AwayHandoff& record : handoffs.records)
        if (record.watchLetter) letters.push_back(*record.watchLetter);
    if (previousLetters_) {
        for (const WatchLetter& letter : letters) {
            if (std::find(previousLetters_->begin(), previousLetters_->end(), letter) ==
                previousLetters_->end())
                pendingDeliveries_.push_back(letter);
        }
    }
    previousLetters_ = std::move(letters);
    const bool changed = readout_ != current || unreadHandoff_ != unread || !pendingDeliveries_.empty();
    readout_ = std::move(current);
    unreadHandoff_ = std::move(unread);
    if (!changed) return;
    recomputeCoverage();
    if (onChange) onChange();
}

void WatchController::recomputeCoverage() {
    coveredBy_.clear();
    if (!readout_ || readout_->selections.empty()) return;
    std::set<SessionID> roots;
    for (const WatchLedger::Selection& selection : readout_->selections) roots.insert(selection.session);
    std::set<HarnessID> linking;
    for (const auto& adapter : setup_.adapters)
        if (adapter->capabilities().reportsSubagentTree) linking.insert(adapter->identity().id);
    for (const auto& [session, agent] : agents_) {
        if (roots.contains(session)) {
            coveredBy_.emplace(session, session);
            continue;
        }
        if (!linking.contains(session.harness)) continue;
        std::set<SessionID> visited{session};
        const Agent* current = &agent.get();
        while (current->info.parentSessionID) {
            const SessionID parent = *current->info.parentSessionID;
            if (parent.harness != session.harness || !visited.insert(parent).second) break;
            if (roots.contains(parent)) {
                coveredBy_.emplace(session, parent);
                break;
            }
            const auto found = agents_.find(parent);
            if (found == agents_.end()) break;
            current = &found->second.get();
        }
    }
}

void WatchController::updateAgents(const Snapshot& snapshot) {
    agents_.clear();
    for (const SharedValue<Agent>& agent : snapshot.agents) agents_.emplace(agent->id, agent);
    recomputeCoverage();
}

std::optional<WatchLedger::Selection> WatchController::selection(const SessionID& covering) const {
    if (!readout_) return std::nullopt;
    for (const WatchLedger::Selection& selection : readout_->selections)
        if (selection.session == covering) return selection;
    return std::nullopt;
}

std::string WatchController::watchMenuTitle(const SessionID& session) const {
    const std::optional<WatchLedger::Selection> covering = selection(session);
    if (!covering) return "Watch…";
    return covering->stopLetterAt ? "Cancel final letter" : "Stop watching";
}

std::optional<WatchBadge> WatchController::badgeFor(const SessionID& session, const SessionID& root) const {
    const std::optional<WatchLedger::Selection> covering = selection(root);
    if (!covering || covering->budgetStoppedAt || covering->stopLetterAt) return std::nullopt;
    for (const auto& adapter : setup_.adapters) {
        const HarnessIdentity identity = adapter->identity();
        if (identity.id != covering->provider.harness) continue;
        const auto post = posts_.find(root);
        return WatchBadge{.name = identity.displayName,
                          .variant = identity.spriteVariant,
                          .isAtPost = post != posts_.end() && post->second == session};
    }
    return std::nullopt;
}

WatchBadges WatchController::badges() const {
    WatchBadges badges;
    for (const auto& [session, root] : coveredBy_)
        if (std::optional<WatchBadge> badge = badgeFor(session, root))
            badges.emplace(session, std::move(*badge));
    return badges;
}

std::optional<WatchBadge> WatchController::badge(const SessionID& session, const TeamMember* members) const {
    const std::optional<WatchSessionInfo> info = sessionInfo(session, members);
    return info ? info->badge : std::nullopt;
}

std::optional<std::string> WatchController::displayName(const HarnessID& harness) const {
    for (const auto& adapter : setup_.adapters) {
        const HarnessIdentity identity = adapter->identity();
        if (identity.id == harness) return identity.displayName;
    }
    return std::nullopt;
}

std::optional<WatchSessionInfo> WatchController::sessionInfo(const SessionID& session,
                                                             const TeamMember* members) const {
    std::optional<SessionID> treeRoot;
    if (members && members->find(session)) treeRoot = members->id;
    // A session the snapshot does not hold is covered by nothing, unless its team places it.
    std::optional<SessionID> covered = treeRoot;
    if (const auto found = coveredBy_.find(session); found != coveredBy_.end()) covered = found->second;
    if (!covered) return std::nullopt;
    const SessionID root = *covered;
    const std::optional<WatchLedger::Selection> covering = selection(root);
    if (!covering) return std::nullopt;
    bool links = false;
    for (const auto& adapter : setup_.adapters)
        if (adapter->identity().id == root.harness && adapter->capabilities().reportsSubagentTree)
            links = true;
    if (session != root && (!links || session.harness != root.harness)) return std::nullopt;

    std::set<SessionID> linked;
    if (links && members && members->id == root) {
        for (const TeamMember* member : members->allDescendants())
            if (member->id.harness == root.harness) linked.insert(member->id);
    }
    for (const auto& [covered, coveringRoot] : coveredBy_)
        if (coveringRoot == root && covered != root) linked.insert(covered);

    WatchSessionInfo info{.selection = *covering,
                          .linkedSubagents = static_cast<std::int64_t>(linked.size())};
    if (const auto post = posts_.find(root); post != posts_.end()) {
        info.post = post->second;
        const TeamMember* member = members ? members->find(post->second) : nullptr;
        if (member) {
            info.postName = member->name;
        } else if (const auto agent = agents_.find(post->second); agent != agents_.end()) {
            info.postName =
                agent->second->info.displayHint ? agent->second->info.displayHint : agent->second->info.title;
        }
    }
    info.badge = badgeFor(session, root);
    info.watcherUnavailable = !covering->budgetStoppedAt && !covering->stopLetterAt && !info.badge;
    if (const auto calls = readout_->callsBySession.find(root); calls != readout_->callsBySession.end())
        info.calls = calls->second;
    info.callLimit = std::max<std::int64_t>(preferences_.callsPerSession, 0);
    info.isRoot = session == root;
    if (!links) info.sourceWithoutLinks = displayName(root.harness);
    return info;
}

std::map<SessionID, SpriteVariantID> WatchController::activeWatchers() const {
    std::map<SessionID, SpriteVariantID> watchers;
    if (!readout_) return watchers;
    std::map<HarnessID, SpriteVariantID> variants;
    for (const auto& adapter : setup_.adapters) {
        const HarnessIdentity identity = adapter->identity();
        variants.emplace(identity.id, identity.spriteVariant);
    }
    for (const WatchLedger::Selection& selection : readout_->selections) {
        if (selection.budgetStoppedAt || selection.stopLetterAt) continue;
        const auto variant = variants.find(selection.provider.harness);
        if (variant != variants.end()) watchers.emplace(selection.session, variant->second);
    }
    return watchers;
}

bool WatchController::updatePosts(const std::map<SessionID, SessionID>& posts) {
    if (posts == posts_) return false;
    posts_ = posts;
    return true;
}

std::vector<WatchLetterDelivery> WatchController::takePendingDeliveries() {
    std::vector<WatchLetterDelivery> deliveries;
    for (const WatchLetter& letter : std::exchange(pendingDeliveries_, {}))
        deliveries.push_back({letter.session, letter.watcher.spriteVariant});
    return deliveries;
}

void WatchController::setPreferences(const WatchPreferences& preferences) {
    if (preferences == preferences_) return;
    preferences_ = preferences;
    if (onChange) onChange();
}

WatchPreferences WatchController::currentPreferences() const {
    return setup_.readPreferences ? setup_.readPreferences() : preferences_;
}

void WatchController::setAssignmentHandler(std::function<void(const SessionID&)> handler) {
    onAssignment = std::move(handler);
}

std::shared_ptr<HarnessAdapter> WatchController::adapter(const HarnessID& harness) const {
    for (const auto& adapter : setup_.adapters)
        if (adapter->identity().id == harness && adapter->capabilities().supervisable.value_or(false))
            return adapter;
    return nullptr;
}

}  // namespace glim::app
