/*
 * Builds the tree of members under a lead session from two sources: the kept subagent records and
 * the agents in the current snapshot. The constructor gathers ids and their parents into flat
 * tables, records first, then live agents that no record covers. roster then starts at the lead,
 * and member and children call each other to turn the tables into nested values. Where both
 * sources know a member, each field has its own order of preference.
 */
#include "Tinyquarter/Team/TeamMember.hpp"

#include "GlimSystem/Text/Graphemes.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace glim::app {

namespace {

using Standing = TeamMember::Standing;

const std::string childSuffix = "-child";

// Adds the suffix just once, so a variant that already ends in it comes back unchanged: "x" and
// "x-child" both give "x-child".
SpriteVariantID asChild(SpriteVariantID variant) {
    if (!variant.rawValue.ends_with(childSuffix)) variant.rawValue += childSuffix;
    return variant;
}

// What one roster build reads: the live agents, the records and the remembered parents.
class RosterBuilder {
public:
    // The order matters: live_ must be filled before gatherLiveSubagents walks parents through it,
    // and the records must be in before live agents are checked against them. The tables hold
    // pointers into the tree and the snapshot, so the builder must not outlive either.
    RosterBuilder(const SessionID& lead, const std::optional<SubagentTree>& tree, const Snapshot& snapshot)
        : lead_(lead), snapshot_(snapshot), pending_(snapshot.pendingRequests()) {
        for (const auto& agent : snapshot.agents) live_.try_emplace(agent->id, &agent.get());
        // Used for members that are not live; it stays neutral when the snapshot does not list the
        // lead's harness.
        fallbackVariant_ = SpriteVariantID::neutral();
        for (const auto& harness : snapshot.harnesses) {
            if (harness.identity.id == lead.harness) {
                fallbackVariant_ = harness.identity.spriteVariant;
                break;
            }
        }
        gatherRecords(tree);
        gatherLiveSubagents();
    }

    // A lead with no recorded or live subagents is no team, so there is no roster rather than a
    // roster of one.
    std::optional<TeamMember> roster() const {
        if (order_.empty()) return std::nullopt;
        return member(lead_, {lead_});
    }

private:
    void gatherRecords(const std::optional<SubagentTree>& tree) {
        if (!tree) return;
        leadTitle_ = tree->rootTitle;
        // Records are taken without checking that their parents lead to the lead. One that is not
        // connected stays in order_, but children never arrives at it.
        for (const auto& record : tree->subagents) {
            // A repeated id keeps its first record, as SubagentTree::record reads it.
            if (record.id == lead_ || records_.contains(record.id)) continue;
            parents_.emplace(record.id, record.parent);
            records_.emplace(record.id, &record);
            order_.push_back(record.id);
        }
    }

    void gatherLiveSubagents() {
        for (const auto& shared : snapshot_.agents) {
            const Agent& agent = shared.get();
            if (agent.id == lead_ || parents_.contains(agent.id) || !agent.info.parentSessionID) continue;
            // The check also follows live parents not yet gathered, so a grandchild listed before
            // its parent in the snapshot is still accepted.
            if (reachesLead(*agent.info.parentSessionID)) {
                parents_.emplace(agent.id, *agent.info.parentSessionID);
                order_.push_back(agent.id);
            }
        }
    }

    // Walks up the remembered and live parents; a repeated id is a cycle and fails.
    bool reachesLead(SessionID current) const {
        std::unordered_set<SessionID> seen;
        while (seen.insert(current).second) {
            if (current == lead_) return true;
            // A gathered parent wins over the one the live agent reports. With A under B and B
            // under A, the walk meets A a second time, the insert fails and the loop ends with
            // false.
            if (const auto parent = parents_.find(current); parent != parents_.end()) {
                current = parent->second;
            } else if (const auto* agent = liveAgent(current); agent && agent->info.parentSessionID) {
                current = *agent->info.parentSessionID;
            } else {
                return false;
            }
        }
        return false;
    }

    const Agent* liveAgent(const SessionID& id) const {
        const auto found = live_.find(id);
        return found == live_.end() ? nullptr : found->second;
    }

    const SubagentRecord* record(const SessionID& id) const {
        if (id == lead_) return nullptr;
        const auto found = records_.find(id);
        return found == records_.end() ? nullptr : found->second;
    }

    // visited holds the path from the lead down to this member, which keeps a member from
    // appearing beneath itself.
    TeamMember member(const SessionID& id, const std::unordered_set<SessionID>& visited) const {
        const SubagentRecord* rec = record(id);
        const Agent* agent = liveAgent(id);
        TeamMember built;
        built.id = id;
        built.standing = standing(rec, agent);
        built.name = name(id, rec, agent);
        // The record lookup gives nothing for the lead, so without a live agent its name would
        // otherwise be the start of its id.
        if (id == lead_ && !agent && leadTitle_) built.name = *leadTitle_;
        // With a record, its role is used even when empty; the live agent's hint counts only when
        // there is no record.
        built.role = rec ? rec->role : (agent ? agent->info.displayHint : std::nullopt);
        if (rec) {
            built.modelName = rec->model;
            built.effort = rec->effort;
            built.task = rec->task;
            built.finalReply = rec->finalReply;
        }
        built.variant = variant(id, agent);
        if (agent) built.model = agent->modelIdentity();
        if (rec && rec->startedAt)
            built.startedAt = rec->startedAt;
        else if (agent)
            built.startedAt = agent->info.startedAt;
        // The last recorded activity stands in for the end time, and only once the member is no
        // longer active. A member without a record gets no end time.
        if (rec && !isActive(built.standing)) built.endedAt = rec->lastActivityAt;
        // Here the live figure comes first, the reverse of the start time above, where the record
        // does.
        if (agent && agent->telemetry && agent->telemetry->contextUsed)
            built.contextUsed = agent->telemetry->contextUsed;
        else if (rec)
            built.contextUsed = rec->contextUsed;
        if (agent) built.doing = doing(*agent);
        built.children = children(id, visited);
        return built;
    }

    std::vector<TeamMember> children(const SessionID& id,
                                     const std::unordered_set<SessionID>& visited) const {
        std::vector<TeamMember> built;
        for (const auto& candidate : order_) {
            const auto parent = parents_.find(candidate);
            if (parent == parents_.end() || !(parent->second == id) || visited.contains(candidate)) continue;
            // Each branch gets its own copy, so what one sibling's subtree visits does not affect
            // the next.
            auto below = visited;
            below.insert(candidate);
            built.push_back(member(candidate, below));
        }
        // Stable, so members that compare equal keep the order of order_: records as the tree
        // lists them, then live agents as the snapshot does.
        std::stable_sort(built.begin(), built.end(), comesFirst);
        return built;
    }

    // Active members come first, ordered among themselves by the order of the Standing
    // enumerators. Ties and all inactive members go by latest start, so a start at 200 precedes
    // one at 100, and a member with no start time goes last in its group.
    static bool comesFirst(const TeamMember& a, const TeamMember& b) {
        const Standing ta = a.teamStanding();
        const Standing tb = b.teamStanding();
        if (isActive(ta) != isActive(tb)) return isActive(ta);
        if (isActive(ta) && ta != tb) return ta < tb;
        const Date distantPast{-1e300};
        return a.startedAt.value_or(distantPast) > b.startedAt.value_or(distantPast);
    }

    // The live state decides when it is one of the four tested here. Otherwise the record's ending
    // does: an agent in another state with a finished record is done. With neither, a live agent
    // is unknown and an absent one has ended.
    Standing standing(const SubagentRecord* rec, const Agent* agent) const {
        if (agent) {
            const auto& shown = snapshot_.shownState(*agent, pending_).value;
            if (std::holds_alternative<AgentState::Blocked>(shown)) return Standing::needsYou;
            if (std::holds_alternative<AgentState::Working>(shown)) return Standing::working;
            if (std::holds_alternative<AgentState::Errored>(shown)) return Standing::errored;
            if (std::holds_alternative<AgentState::Idle>(shown)) return Standing::idle;
        }
        const auto ending = rec ? rec->ending : std::nullopt;
        if (ending == SubagentRecord::Ending::finished) return Standing::done;
        if (ending == SubagentRecord::Ending::stopped) return Standing::stopped;
        return agent ? Standing::unknown : Standing::ended;
    }

    static std::string name(const SessionID& id, const SubagentRecord* rec, const Agent* agent) {
        if (rec && rec->name) return *rec->name;
        if (rec && rec->role) return *rec->role;
        if (agent && agent->info.title) return *agent->info.title;
        if (agent && agent->info.displayHint) return *agent->info.displayHint;
        return sys::prefixGraphemes(id.native, 8);
    }

    SpriteVariantID variant(const SessionID& id, const Agent* agent) const {
        // A live agent's own parent decides whether it looks like a child; for an absent member,
        // being someone other than the lead does.
        if (agent) return agent->info.parentSessionID ? asChild(agent->spriteVariant) : agent->spriteVariant;
        return id == lead_ ? fallbackVariant_ : asChild(fallbackVariant_);
    }

    // Gives text for working and blocked agents only. A blocked agent shows its first question, or
    // else what awaits approval.
    std::optional<std::string> doing(const Agent& agent) const {
        const auto& shown = snapshot_.shownState(agent, pending_).value;
        if (std::holds_alternative<AgentState::Working>(shown)) {
            if (!agent.currentCall) return std::nullopt;
            return agent.currentCall->summary ? agent.currentCall->summary : agent.currentCall->operation;
        }
        const auto* blocked = std::get_if<AgentState::Blocked>(&shown);
        if (!blocked) return std::nullopt;
        if (const auto* input = blocked->request.inputRequest()) {
            if (input->questions.empty()) return std::nullopt;
            return input->questions.front().prompt;
        }
        const auto* approval = blocked->request.approvalRequest();
        if (!approval) return std::nullopt;
        if (reportsFilePaths(agent.harness) && !approval->filePaths.empty()) {
            // The set counts a path once however often the request names it: a, b and a give "2
            // files awaiting approval".
            const std::set<std::string> distinct(approval->filePaths.begin(), approval->filePaths.end());
            return std::to_string(distinct.size()) + " file" + (distinct.size() == 1 ? "" : "s") +
                   " awaiting approval";
        }
        return approval->operation;
    }

    // A harness missing from the snapshot counts as not reporting paths, and the approval then
    // shows its operation instead.
    bool reportsFilePaths(const HarnessID& harness) const {
        return std::ranges::any_of(snapshot_.harnesses, [&](const HarnessStatus& status) {
            return status.identity.id == harness && status.capabilities.reportsFilePaths;
        });
    }

    SessionID lead_;
    // What the harness keeps of the lead's title, for when the lead is no longer live.
    std::optional<std::string> leadTitle_;
    const Snapshot& snapshot_;
    std::vector<PendingRequest> pending_;
    std::unordered_map<SessionID, const Agent*> live_;
    SpriteVariantID fallbackVariant_;
    std::unordered_map<SessionID, SessionID> parents_;
    std::unordered_map<SessionID, const SubagentRecord*> records_;
    std::vector<SessionID> order_;
};

}  // namespace

// The builder lives only for this expression; the roster is returned by value.
std::optional<TeamMember> TeamMember::buildRoster(const SessionID& lead,
                                                  const std::optional<SubagentTree>& tree,
                                                  const Snapshot& snapshot) {
    return RosterBuilder(lead, tree, snapshot).roster();
}

}  // namespace glim::app
