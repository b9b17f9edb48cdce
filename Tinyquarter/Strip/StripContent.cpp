/*
 * Turns a snapshot into the texts and agent marks a strip shows, and works out when passing time
 * alone will change them. `build` makes three passes over requests and agents, with one set of
 * listed sessions shared between them so that no session appears twice. `nextChange` repeats the
 * timing rules behind the wait labels and retry marks, so a change to how either is worded or
 * stepped has to be made in both places. Nothing is kept between calls: the result depends on the
 * arguments and, for due times and midnight, on the local time zone.
 */
#include "Tinyquarter/Strip/StripContent.hpp"

#include "GlimScene/Scene/OwnerStatusTell.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Time/LocalDay.hpp"
#include "Tinyquarter/SessionCard/RecoveryPresentation.hpp"

#include <algorithm>
#include <cmath>

#include <set>

namespace glim::app {

namespace {

// Works on a copy, so the agent keeps its own variant. An agent with a parent gets the suffix
// once: "fox" becomes "fox-child", while "fox-child" stays as it is.
SpriteVariantID shownVariant(const Agent& agent) {
    SpriteVariantID variant = agent.spriteVariant;
    const std::string suffix = "-child";
    const std::string& raw = variant.rawValue;
    const bool marked =
        raw.size() >= suffix.size() && raw.compare(raw.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (agent.info.parentSessionID && !marked) variant.rawValue += suffix;
    return variant;
}

// The values are positional and must follow the field order of `AgentItem`. The two empty ones are
// the watch badge and the recovery mark, which `build` fills in later where they apply.
StripContent::AgentItem itemFor(const Agent& agent, GlyphState state) {
    return {agent.id, shownVariant(agent), agent.modelIdentity(), state, agent.isPassthrough ? 0.8 : 1.0, {},
            {}};
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : separator) + part;
    return text;
}

std::string unwatchedNames(const std::vector<StripContent::UnwatchedItem>& unwatched) {
    std::vector<std::string> names;
    for (const auto& item : unwatched) names.push_back(item.name);
    return joined(names, ", ");
}

// Only the first count above zero is named: 2 working and 3 idle agents give "2 working". With one
// project path and an unwatched "X" the whole text is "2 working · 1 repo · not watching X".
std::string calmTextFor(const Snapshot& snapshot, const std::vector<StripContent::UnwatchedItem>& unwatched) {
    std::vector<std::string> parts;
    if (const auto working = snapshot.workingCount(); working > 0)
        parts.push_back(std::to_string(working) + " working");
    else if (const auto idle = snapshot.idleCount(); idle > 0)
        parts.push_back(std::to_string(idle) + " idle");
    else if (const auto unknown = snapshot.unknownCount(); unknown > 0)
        parts.push_back(std::to_string(unknown) + " unknown");
    if (const auto repos = snapshot.projectPaths().size(); repos == 1)
        parts.push_back("1 repo");
    else if (repos > 1)
        parts.push_back(std::to_string(repos) + " repos");
    // "Quiet" stands in for the missing counts only when nothing precedes it.
    if (!unwatched.empty())
        parts.push_back((parts.empty() ? "Quiet · not watching " : "not watching ") +
                        unwatchedNames(unwatched));
    return parts.empty() ? "All quiet" : joined(parts, " · ");
}

// When `ApprovalWaitAge::since` next gives another label; none for a time that is not a number.
std::optional<Date> nextWaitLabel(Date requestedAt, Date now) {
    const double seconds = now.secondsSince(requestedAt);
    if (std::isnan(seconds)) return std::nullopt;
    // A request dated after `now` has no age yet, so its next change is taken as one second past
    // its own time.
    if (seconds < 0) return requestedAt.advanced(1);
    // Whole seconds count up to a minute, then whole minutes: an age of 59.4 s gives 60 s after
    // the request, and 150 s gives 180 s.
    if (seconds < 60) return requestedAt.advanced(std::trunc(seconds) + 1);
    return requestedAt.advanced((std::trunc(seconds / 60) + 1) * 60);
}

// The moments a waiting retry's mark changes: its next tenth, its due moment, and midnight.
std::vector<Date> retryChanges(const RecoveryJobSnapshot& job, Date now) {
    std::vector<Date> changes;
    if (job.phase != RecoveryJobSnapshot::Phase::waiting || !job.dueAt) return changes;
    const Date due = *job.dueAt;
    if (due > now) changes.push_back(due);
    // Without a scheduled time the total is 0, which skips the tenths below and their division.
    const double total = job.scheduledAt ? due.secondsSince(*job.scheduledAt) : 0;
    if (total > 0 && now < due) {
        // With a 200 s wait and 50 s gone, 2.5 floors to step 2 and the next change falls at 60 s.
        // A `now` before the scheduled time is held at step 0.
        const double step = std::max(std::floor(now.secondsSince(*job.scheduledAt) / total * 10), 0.0);
        if (step < 10) changes.push_back(job.scheduledAt->advanced(total * (step + 1) / 10));
    }
    // The moments gathered above are kept even if the day calculation throws.
    try {
        const TimeZone zone = TimeZone::current();
        // A day lasts 23 to 25 hours: 36 hours past its start lies inside the next one.
        changes.push_back(startOfLocalDay(startOfLocalDay(now, zone).advanced(36 * 3600), zone));
    } catch (const Error&) {
        // A moment past the calendar's range: its due time shows no date to change.
    }
    return changes;
}

}  // namespace

// Requests age only while the owner is available, because `build` fills `waitAges` only then.
std::optional<Date> StripContent::nextChange(const Snapshot& snapshot, Date now) {
    std::vector<Date> changes;
    if (snapshot.ownerStatus == OwnerStatus::available) {
        std::set<SessionID> aged;
        for (const auto& request : snapshot.pendingRequests()) {
            // One label is shown per session, aged by its first request in the list, so later
            // requests from that session add no moment.
            if (!aged.insert(request.session()).second) continue;
            if (const auto next = nextWaitLabel(request.requestedAt(), now)) changes.push_back(*next);
        }
    }
    for (const auto& [session, job] : snapshot.recovery.jobs) {
        const std::vector<Date> more = retryChanges(job, now);
        changes.insert(changes.end(), more.begin(), more.end());
    }
    // A moment equal to `now` goes too, so asking again at the returned moment yields a later one
    // or none.
    std::erase_if(changes, [&](Date change) { return !(change > now); });
    if (changes.empty()) return std::nullopt;
    return *std::min_element(changes.begin(), changes.end());
}

// The plain mark, with the presentation's text and no progress, serves every case where no due
// time can be shown. A waiting retry gets a step and a text such as "API error · retry via parent
// at " followed by the due time.
std::optional<StripContent::RecoveryMark> StripContent::recoveryMark(const Agent& agent,
                                                                     const Snapshot& snapshot, Date now,
                                                                     const DueTimeFormatter& dueTimes) {
    const auto presentation = RecoveryPresentation::forAgent(agent, snapshot, now);
    if (!presentation) return std::nullopt;
    const RecoveryMark plain{std::nullopt, presentation->text};
    if (!presentation->isWaiting) return plain;
    const std::optional<SessionID>& parent = agent.info.parentSessionID;
    // A child agent has its retry looked up under its parent's session, which is also why the text
    // says "via parent".
    const auto job = snapshot.recovery.jobs.find(parent.value_or(agent.id));
    if (job == snapshot.recovery.jobs.end() || !job->second.dueAt) return plain;
    std::string due;
    try {
        due = dueTimes.format(*job->second.dueAt, now);
    } catch (const Error&) {
        // A due time past the calendar's range: the presentation already says it cannot be shown.
        return plain;
    }
    const std::string failure = job->second.kind == RecoveryFailureKind::quota ? "Usage limit" : "API error";
    // Progress is floored to tenths, so 0.37 gives 3; `retryChanges` predicts moments on the same
    // scale.
    return RecoveryMark{static_cast<int>(std::floor(presentation->progress * 10)),
                        failure + " · retry" + (parent ? " via parent" : "") +
                            (job->second.dueIsUpperBound ? " by " : " at ") + due};
}

StripContent StripContent::build(const Snapshot& snapshot, const std::vector<UnwatchedItem>& unwatched,
                                 std::optional<Date> now,
                                 const std::map<SessionID, WatchBadge>& watchBadges) {
    const DueTimeFormatter dueTimes;
    std::map<SessionID, const Agent*> agents;
    // The pointers lead into `snapshot` and are used only during this call.
    for (const auto& agent : snapshot.agents) agents.emplace(agent->id, &*agent);
    const Date when = now.value_or(snapshot.generatedAt);
    const auto pending = snapshot.pendingRequests();

    StripContent content;
    std::set<SessionID> listed;
    for (const auto& request : pending) {
        // The first request of a session sets both its place and its wait age; later ones only
        // raise `waitingCount`.
        if (!listed.insert(request.session()).second) continue;
        if (snapshot.ownerStatus == OwnerStatus::available)
            content.waitAges.emplace(request.session(), ApprovalWaitAge::since(request.requestedAt(), when));
        // A request whose session has no agent in the snapshot still gets a blocked item, with the
        // neutral variant and no model.
        if (const auto found = agents.find(request.session()); found != agents.end())
            content.activeAgents.push_back(itemFor(*found->second, GlyphState::blocked));
        else
            content.activeAgents.push_back({request.session(),
                                            SpriteVariantID::neutral(),
                                            std::nullopt,
                                            GlyphState::blocked,
                                            1.0,
                                            {},
                                            {}});
    }
    // Sessions listed as waiting are skipped, so a pending request outranks an error, and an error
    // outranks working.
    for (const auto& agent : snapshot.agents) {
        if (listed.contains(agent->id) ||
            !std::holds_alternative<AgentState::Errored>(snapshot.shownState(*agent, pending).value))
            continue;
        listed.insert(agent->id);
        auto item = itemFor(*agent, GlyphState::errored);
        item.recovery = recoveryMark(*agent, snapshot, when, dueTimes);
        content.activeAgents.push_back(std::move(item));
    }
    for (const auto& agent : snapshot.agents) {
        if (listed.contains(agent->id) ||
            !std::holds_alternative<AgentState::Working>(snapshot.shownState(*agent, pending).value))
            continue;
        listed.insert(agent->id);
        content.activeAgents.push_back(itemFor(*agent, GlyphState::working));
    }
    // Runs after all three passes so that blocked, errored and working items alike can receive a
    // badge.
    for (auto& item : content.activeAgents)
        if (const auto badge = watchBadges.find(item.session); badge != watchBadges.end())
            item.watch = badge->second;
    // The count comes from the whole snapshot and appears only beside wait ages; 3 working agents
    // give "+3 working".
    if (const auto working = snapshot.workingCount(); !content.waitAges.empty() && working > 0)
        content.workingSummary = "+" + std::to_string(working) + " working";
    content.calmText = calmTextFor(snapshot, unwatched);
    content.ownerStatus = snapshot.ownerStatus;
    if (const auto tell = scene::ownerStatusTellText(snapshot.ownerStatus))
        content.statusTell = std::string(*tell);
    // Counts requests, not sessions: two from one agent make one item but a count of 2.
    content.waitingCount = pending.size();
    content.unwatched = unwatched;
    return content;
}

// The choice rests on `waitAges`, not `waitingCount`, so requests pending while the owner is not
// available leave the calm text in place.
std::string StripContent::headline() const {
    if (waitAges.empty()) return calmText;
    if (unwatched.empty()) return "";
    return "Not watching " + unwatchedNames(unwatched);
}

}  // namespace glim::app
