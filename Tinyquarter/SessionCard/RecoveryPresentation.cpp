/*
 * Words the state of an automatic retry for a session card. forAgent decides whether there is
 * anything to show and whose job counts, the session's own or its parent's, and passes that job to
 * forJob, which picks a text by phase. Jobs still waiting go on to waitingPresentation, which
 * checks what holds the retry back before it works out a countdown and progress. The current time
 * is passed in throughout, so a countdown moves on only when the presentation is built again.
 */
#include "Tinyquarter/SessionCard/RecoveryPresentation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include <QDateTime>
#include <QLocale>

namespace glim::app {
namespace {

using Phase = RecoveryJobSnapshot::Phase;

// The texts for the exhausted phase spell out the 3 themselves, so they must change along with
// this value.
constexpr int attemptsAllowed = 3;

// Phases in which a retry is still to come or its outcome is open. forAgent shows these for an
// idle top-level session too, not only for an errored one.
bool inFlight(Phase phase) {
    return phase == Phase::waiting || phase == Phase::needsReset || phase == Phase::sending ||
           phase == Phase::sent || phase == Phase::uncertain;
}

bool isSavedRetry(Phase phase) {
    return phase == Phase::waiting || phase == Phase::needsReset;
}

// A saved retry no longer applies once the session started a turn after the failure.
bool belongsToAnEarlierTurn(const RecoveryJobSnapshot& job, const Agent& agent) {
    // Only the last start is compared, which relies on turnStarts being in time order. A turn that
    // starts exactly at the scheduled time leaves the retry valid.
    return isSavedRetry(job.phase) && job.scheduledAt && !agent.turnStarts.empty() &&
           agent.turnStarts.back().at > *job.scheduledAt;
}

std::string dueDateText(Date date) {
    const QDateTime local =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(date.unixSeconds() * 1000)));
    const QLocale locale;
    return (locale.toString(local.date(), QLocale::ShortFormat) + ", " +
            locale.toString(local.time(), QLocale::LongFormat))
        .toStdString();
}

std::string toolTipFor(const RecoveryJobSnapshot& job, bool viaParent) {
    std::vector<std::string> items;
    if (viaParent)
        items.emplace_back(
            "The continuation is sent to the parent, which resumes or re-delegates failed work.");
    if (job.kind == RecoveryFailureKind::quota) items.emplace_back("Usage limit.");
    if (job.kind == RecoveryFailureKind::transient) items.emplace_back("Temporary API error.");
    if (job.dueAt) items.push_back("Next send attempt: " + dueDateText(*job.dueAt) + ".");
    if (job.dueIsUpperBound)
        items.emplace_back("Reset time unknown: this is the latest the limit can reset.");
    if (!job.detail.empty()) items.push_back(job.detail);
    std::string tip;
    // Each item gets a line of its own, with the job's own detail last.
    for (const std::string& item : items) tip += (tip.empty() ? "" : "\n") + item;
    return tip;
}

RecoveryPresentation waitingPresentation(const RecoveryJobSnapshot& job, bool enabled, OwnerStatus status,
                                         Date now, bool viaParent, const std::string& attempt,
                                         const std::string& toolTip) {
    // The order of the tests decides which reason is shown when several apply. A job that does not
    // require the switch keeps counting down while recovery is off.
    if (!enabled && job.requiresEnabled) {
        return {viaParent ? "Parent recovery is off" : "Automatic recovery is off", toolTip};
    }
    if (status == OwnerStatus::off) {
        return {viaParent ? "Parent recovery paused \u00b7 status Off" : "Recovery paused \u00b7 status Off",
                toolTip};
    }
    if (job.phase == Phase::needsReset || !job.dueAt) {
        return {viaParent ? "Waiting for reset time \u00b7 via parent" : "Waiting for reset time", toolTip};
    }
    const double left = job.dueAt->secondsSince(now);
    // Rounded up, so 0.2 seconds left still shows as 0:01, and the retry counts as due only when
    // no time is left.
    const double whole = std::ceil(left);
    // The bound is 2 to the power 63. Casting a NaN, an infinity or a value beyond that range to a
    // 64-bit integer is undefined, so these must be turned away before the cast below.
    if (!std::isfinite(whole) || std::fabs(whole) >= 9.223372036854775808e18) {
        return {"Recovery status unavailable", "The saved retry time cannot be displayed."};
    }
    if (whole < 1) {
        return {
            (viaParent ? "Parent retry due \u00b7 awaiting dispatch" : "Retry due \u00b7 awaiting dispatch") +
                attempt,
            toolTip};
    }
    const auto seconds = static_cast<std::int64_t>(whole);
    // 3725 seconds give "1:02:05" and 125 give "2:05"; the leading figure is not padded.
    const std::string countdown =
        seconds >= 3600 ? fmt::format("{}:{:02}:{:02}", seconds / 3600, (seconds % 3600) / 60, seconds % 60)
                        : fmt::format("{}:{:02}", seconds / 60, seconds % 60);
    double progress = 0;
    if (job.scheduledAt) {
        // Progress is the share of the wait that has passed: 60 seconds in all with 15 left give
        // 0.75. A total of zero or less leaves it at 0 and avoids the division, and the clamp
        // covers a current time before the scheduled one.
        const double total = job.dueAt->secondsSince(*job.scheduledAt);
        if (total > 0) progress = std::clamp(1 - left / total, 0.0, 1.0);
    }
    return {.text = (viaParent ? "Retry via parent in " : "Auto-retry in ") + countdown + attempt,
            .toolTip = toolTip,
            .countdown = countdown,
            .isWaiting = true,
            .progress = progress};
}

}  // namespace

RecoveryPresentation RecoveryPresentation::forJob(const RecoveryJobSnapshot& job, bool enabled,
                                                  OwnerStatus status, Date now, bool viaParent) {
    // The clamp keeps the figure within the limit, so a stored 0 reads "attempt 1/3" and a stored
    // 7 reads "attempt 3/3".
    const std::string attempt = fmt::format(
        " \u00b7 attempt {}/{}", std::clamp<std::int64_t>(job.attempt, 1, attemptsAllowed), attemptsAllowed);
    const std::string toolTip = toolTipFor(job, viaParent);
    const auto line = [&](const char* own, const char* parent) {
        return RecoveryPresentation{viaParent ? parent : own, toolTip};
    };
    switch (job.phase) {
        case Phase::waiting:
        case Phase::needsReset:
            return waitingPresentation(job, enabled, status, now, viaParent, attempt, toolTip);
        case Phase::sending: {
            RecoveryPresentation sending = line("Sending retry", "Sending retry to parent");
            sending.text += attempt;
            // Set only for a session's own retry; a subagent's card does not count as sending
            // while its parent's retry goes out.
            sending.isSending = !viaParent;
            return sending;
        }
        case Phase::sent: {
            RecoveryPresentation sent =
                line("Retry sent \u00b7 awaiting activity", "Retry sent to parent \u00b7 awaiting activity");
            sent.isSending = !viaParent;
            return sent;
        }
        case Phase::confirmed:
        case Phase::failed:
            return line("No automatic retry scheduled", "No automatic retry scheduled");
        case Phase::uncertain:
            return line("Retry unconfirmed \u00b7 check session",
                        "Parent retry unconfirmed \u00b7 check session");
        case Phase::exhausted:
            return line("No more automatic retries \u00b7 3 attempts used",
                        "Parent retry limit reached \u00b7 3 attempts used");
        case Phase::cancelled:
            return line("Automatic retry cancelled", "Parent retry cancelled");
        case Phase::expired:
            return line("Automatic retry expired", "Parent retry expired");
        // Leaves the switch for the fallback text after it, which also catches a value outside the
        // enum. With no default case, compilers can warn about a phase that is not handled.
        case Phase::unknown:
            break;
    }
    return line("Recovery status unavailable", "Recovery status unavailable");
}

std::optional<RecoveryPresentation> RecoveryPresentation::forAgent(const Agent& agent,
                                                                   const Snapshot& snapshot, Date now) {
    const RecoverySnapshot& recovery = snapshot.recovery;
    // The shown state decides here, as it does for the card's rows, and not the agent's own state.
    const AgentState shown = snapshot.shownState(agent);
    const auto jobOf = [&](const SessionID& session) -> const RecoveryJobSnapshot* {
        const auto found = recovery.jobs.find(session);
        return found == recovery.jobs.end() ? nullptr : &found->second;
    };
    const RecoveryJobSnapshot* own = jobOf(agent.id);
    const bool errored = std::holds_alternative<AgentState::Errored>(shown.value);
    const bool idleTopLevel =
        std::holds_alternative<AgentState::Idle>(shown.value) && !agent.info.parentSessionID;
    // An idle session gets a text only if it has no parent and its own job is in flight. A
    // subagent has to be errored.
    if (!errored && !(idleTopLevel && own && inFlight(own->phase))) return std::nullopt;
    // Tested before the switch, so a failed read is reported even when the setting is not known.
    if (recovery.readError) return RecoveryPresentation{"Recovery status unavailable", *recovery.readError};
    // An unset switch is not the same as one that is off: it shows nothing. The dereferences of
    // enabled further down rely on this return.
    if (!recovery.enabled) return std::nullopt;
    if (!recovery.supportedHarnesses.contains(agent.harness)) {
        return RecoveryPresentation{"Automatic recovery unavailable",
                                    "This harness has no verified connection for automatic continuation."};
    }
    // From here on a subagent depends on its parent's job alone; a job of its own is not looked
    // at. It must be listed by its native ID among the children that failed, or the parent's retry
    // is not shown as covering it.
    if (const auto& parent = agent.info.parentSessionID) {
        const RecoveryJobSnapshot* parentJob = jobOf(*parent);
        if (!parentJob || std::ranges::find(parentJob->failedChildren, agent.id.native) ==
                              parentJob->failedChildren.end()) {
            return RecoveryPresentation{"No automatic retry scheduled",
                                        "This subagent has no scheduled recovery through its parent."};
        }
        // The parent's agent is needed for its turn starts. If the snapshot does not list it, the
        // check is passed over and the parent's job is shown as it is.
        for (const auto& other : snapshot.agents) {
            if (other->id == *parent && belongsToAnEarlierTurn(*parentJob, *other)) {
                return RecoveryPresentation{"No automatic retry scheduled",
                                            "The parent's saved retry belongs to an earlier turn."};
            }
        }
        return forJob(*parentJob, *recovery.enabled, snapshot.ownerStatus, now, true);
    }
    if (!own) {
        return RecoveryPresentation{
            *recovery.enabled ? "No automatic retry scheduled" : "Automatic recovery is off",
            "Only explicitly retryable failures with a verified connection can be scheduled. See Settings "
            "\u2192 "
            "General \u2192 Recovery status."};
    }
    // An outdated retry means nothing to an idle session, so it shows no text, while an errored
    // one is told why no countdown runs.
    if (belongsToAnEarlierTurn(*own, agent)) {
        if (!errored) return std::nullopt;
        return RecoveryPresentation{
            "No automatic retry scheduled",
            "The saved retry belongs to an earlier turn. Awaiting the recovery worker's next observation."};
    }
    return forJob(*own, *recovery.enabled, snapshot.ownerStatus, now, false);
}

}  // namespace glim::app
