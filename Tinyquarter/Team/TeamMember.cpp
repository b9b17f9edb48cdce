/*
 * Answers questions about a team tree by recursing over `children`: finding members, counting
 * them, working out the most urgent standing and writing a key of the tree's shape. Nothing is
 * cached, so each call walks the tree again. Results that are pointers lead into the tree itself
 * and end with it. The standing helpers at the end rely on the enum's numeric order, as does the
 * urgency comparison.
 */
#include "Tinyquarter/Team/TeamMember.hpp"

#include <algorithm>

namespace glim::app {

namespace {

void collectDescendants(const TeamMember& member, std::vector<const TeamMember*>& into) {
    for (const auto& child : member.children) {
        into.push_back(&child);
        collectDescendants(child, into);
    }
}

// Keys join fields with "|", "[", "]" and ","; escaping those in a field keeps two different
// trees from sharing a key.
void appendEscaped(std::string& key, const std::string& field) {
    for (const char c : field) {
        // The backslash is escaped too; otherwise a field ending in one would seem to escape the
        // separator after it. "a|b" becomes "a\|b".
        if (c == '\\' || c == '|' || c == '[' || c == ']' || c == ',') key += '\\';
        key += c;
    }
}

// A childless working member "a1" named "Bo" with sprite "fox" gives "a1|Bo|1||fox||false[]".
// Missing and empty `doing` look the same, and the order of children matters.
void appendKey(const TeamMember& member, std::string& key) {
    appendEscaped(key, member.id.native);
    key += '|';
    appendEscaped(key, member.name);
    key += '|';
    key += std::to_string(rawValue(member.standing));
    key += '|';
    appendEscaped(key, member.doing.value_or(""));
    key += '|';
    appendEscaped(key, member.variant.rawValue);
    key += '|';
    if (member.watchBadge) appendEscaped(key, member.watchBadge->variant.rawValue);
    key += '|';
    key += member.watchBadge && member.watchBadge->isAtPost ? "true" : "false";
    key += '[';
    for (std::size_t i = 0; i < member.children.size(); ++i) {
        if (i > 0) key += ',';
        appendKey(member.children[i], key);
    }
    key += ']';
}

void applyWatchBadges(TeamMember& member,
                      const std::function<std::optional<WatchBadge>(const SessionID&)>& lookup) {
    // Assigned even when the lookup finds nothing, which clears a badge copied from the source
    // tree.
    member.watchBadge = lookup(member.id);
    for (auto& child : member.children) applyWatchBadges(child, lookup);
}

}  // namespace

const TeamMember* TeamMember::find(const SessionID& target) const {
    if (id == target) return this;
    for (const auto& child : children)
        if (const auto* found = child.find(target)) return found;
    return nullptr;
}

// The target yields an empty list and each ancestor puts itself in front on the way back: for
// root, A, B and target B that is {}, {A}, {root, A}. Test the optional, not emptiness, to tell
// "is the root" from "absent".
std::optional<std::vector<const TeamMember*>> TeamMember::path(const SessionID& target) const {
    if (id == target) return std::vector<const TeamMember*>{};
    for (const auto& child : children) {
        if (auto below = child.path(target)) {
            below->insert(below->begin(), this);
            return below;
        }
    }
    return std::nullopt;
}

std::vector<const TeamMember*> TeamMember::allDescendants() const {
    std::vector<const TeamMember*> members;
    collectDescendants(*this, members);
    return members;
}

std::size_t TeamMember::descendantCount() const {
    std::size_t count = 0;
    for (const auto& child : children) count += 1 + child.descendantCount();
    return count;
}

std::optional<TeamMember::Standing> TeamMember::descendantStanding() const {
    std::optional<Standing> most;
    for (const auto& child : children) {
        const Standing standing = child.teamStanding();
        if (!most || standing < *most) most = standing;
    }
    return most;
}

// Works with descendantStanding, each calling the other one level down, so urgency rises from any
// depth: a done member over an ended child over a working one is working.
TeamMember::Standing TeamMember::teamStanding() const {
    const auto below = descendantStanding();
    return below && *below < standing ? *below : standing;
}

TeamMember TeamMember::withWatchBadges(
    const std::function<std::optional<WatchBadge>(const SessionID&)>& lookup) const {
    TeamMember copy = *this;
    applyWatchBadges(copy, lookup);
    return copy;
}

std::string TeamMember::layoutKey() const {
    std::string key;
    appendKey(*this, key);
    return key;
}

std::string standingLabel(TeamMember::Standing standing) {
    using enum TeamMember::Standing;
    switch (standing) {
        case needsYou:
            return "needs you";
        case working:
            return "working";
        case errored:
            return "errored";
        case idle:
            return "idle";
        case unknown:
            return "state unknown";
        case done:
            return "done";
        case stopped:
            return "stopped";
        case ended:
            return "ended · no finish recorded";
    }
    // Reached by a number outside the enum, which a cast can produce.
    return "state unknown";
}

std::optional<TeamMember::Standing> standingFromRawValue(int rawValue) {
    // 7 is `ended`, the last standing; adding one means raising this bound.
    if (rawValue < 0 || rawValue > 7) return std::nullopt;
    return static_cast<TeamMember::Standing>(rawValue);
}

int rawValue(TeamMember::Standing standing) {
    return static_cast<int>(standing);
}

bool isActive(TeamMember::Standing standing) {
    return standing <= TeamMember::Standing::unknown;
}

}  // namespace glim::app
