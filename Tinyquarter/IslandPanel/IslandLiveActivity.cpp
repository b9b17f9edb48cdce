/*
 * Publishes the current activity through a driver as a live notification and tells the caller
 * whether that stands in for the panel. sync() is called repeatedly: it first takes in what became
 * of the last notification, then sends a state only when the activity changed or a refresh is due.
 * current_, route_ and lastSent_ describe what is published and dismissed_ what was put away,
 * while setCovered() reports the requests covered by either.
 */
#include "Tinyquarter/IslandPanel/IslandLiveActivity.hpp"

#include "GlimSystem/Identity/UUID.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"

#include <algorithm>

namespace glim::app {
namespace {

std::string bytes(const QByteArray& data) {
    return data.toStdString();
}

bool fits(const IslandContentState& state) {
    return encodedSize(state) <= IslandContentState::sizeLimit;
}

}  // namespace

IslandLiveActivity::Pictures IslandLiveActivity::Pictures::of(AgentIconRenderer& renderer) {
    // Both functions hold the renderer by reference, so it must outlive the Pictures.
    return {[&renderer](const AgentCharacter& character) { return renderer.pngData(character); },
            [&renderer](IslandEvent event) { return renderer.activityBadgePNG(event); }};
}

IslandLiveActivity::IslandLiveActivity(std::shared_ptr<IslandLiveDriver> driver, std::string scheme,
                                       std::function<std::string()> makeUUID)
    : driver_(std::move(driver)), scheme_(std::move(scheme)), makeUUID_(std::move(makeUUID)) {}

std::string IslandLiveActivity::defaultUUID() {
    return UUID::random().uuidString();
}

void IslandLiveActivity::setCovered(std::set<PendingRequestID> covered) {
    if (covered == covered_) return;
    covered_ = std::move(covered);
    if (onCoverageChange) onCoverageChange(covered_);
}

void IslandLiveActivity::clear() {
    // dismissed_ is left alone: sync() sets it just before calling this.
    current_.reset();
    route_.reset();
    lastSent_.reset();
}

bool IslandLiveActivity::sync(const IslandActivity& activity, const Pictures* pictures, bool enabled,
                              Date now) {
    if (!enabled) {
        stop(false);
        // While the old notification is still finishing, the caller is told to keep the panel
        // back.
        return driver_->currentState() == IslandLiveState::finishing;
    }
    if (driver_->currentState() == IslandLiveState::finishing) return true;
    if (route_) {
        switch (driver_->currentState()) {
            case IslandLiveState::ended:
                // current_ stays, so the same activity isn't published again and goes to the
                // panel; a different id gets a new route.
                route_.reset();
                lastSent_.reset();
                setCovered({});
                break;
            case IslandLiveState::dismissed:
                dismissed_ = current_;
                clear();
                break;
            default:
                break;
        }
    }
    if (dismissed_) {
        // Requests that were all in the dismissed set stay dismissed: after {1, 2}, {2} is still
        // covered, while {2, 3} brings a new notification.
        const bool subset = !activity.requestIDs.empty() &&
                            std::includes(dismissed_->requestIDs.begin(), dismissed_->requestIDs.end(),
                                          activity.requestIDs.begin(), activity.requestIDs.end());
        if (subset) {
            setCovered(activity.requestIDs);
            return true;
        }
        if (activity.requestIDs.empty() && activity.id == dismissed_->id) return true;
        dismissed_.reset();
    }
    const std::optional<IslandActivity> previous = std::exchange(current_, activity);
    if (previous && previous->id == activity.id) {
        if (!route_) return false;
    } else {
        // A new id gets a new route, so matches() refuses the one of an earlier notification.
        route_ = scheme_ + "://review/" + makeUUID_();
    }
    const bool refreshDue =
        !lastSent_ || !lastSent_->updatedAt || now.secondsSince(*lastSent_->updatedAt) >= refreshSeconds;
    if (previous == activity && !refreshDue) return true;

    IslandContentState state = build(activity, pictures);
    // Takes over the last sent time so that the comparison below sees only a change of content.
    state.updatedAt = lastSent_ && lastSent_->updatedAt ? lastSent_->updatedAt : std::optional(now);
    if (lastSent_ == state && !refreshDue) {
        setCovered(activity.requestIDs);
        return true;
    }
    state.updatedAt = now;
    if (driver_->request(state)) {
        lastSent_ = std::move(state);
        setCovered(activity.requestIDs);
        return true;
    }
    // With current_ kept and no route, the same activity isn't tried again and falls to the panel.
    route_.reset();
    lastSent_.reset();
    driver_->end();
    setCovered({});
    return driver_->currentState() == IslandLiveState::finishing;
}

IslandContentState IslandLiveActivity::build(const IslandActivity& activity, const Pictures* pictures) const {
    IslandContentState state{.title = activity.title(),
                             .symbol = std::string(rawValue(islandSymbol(activity.event))),
                             .count = activity.count,
                             .since = activity.requestedAt,
                             .url = *route_,
                             .agentCount = activity.agentCount};
    if (!pictures) return state;
    const std::size_t limit = std::min(activity.characters.size(), characterImages);
    // Pictures are added while the encoded state fits: the first becomes the avatar, the rest
    // companions. One that is missing or too large ends the loop, which keeps the state built so
    // far.
    for (std::size_t index = 0; index < limit && pictures->character; ++index) {
        const auto picture = pictures->character(activity.characters[index]);
        if (!picture) break;
        IslandContentState candidate = state;
        if (!candidate.avatar) {
            candidate.avatar = bytes(*picture);
        } else {
            if (!candidate.companions) candidate.companions.emplace();
            candidate.companions->push_back(bytes(*picture));
        }
        if (!fits(candidate)) break;
        state = std::move(candidate);
    }
    // The badge is tried last, so it gives way to the characters when space is short.
    if (activity.count == 1 && activity.id.isRequest() && pictures->badge) {
        if (const auto badge = pictures->badge(activity.event)) {
            state.bubble = bytes(*badge);
            if (!fits(state)) state.bubble.reset();
        }
    }
    return state;
}

void IslandLiveActivity::stop(bool keepDismissed) {
    if (!keepDismissed) dismissed_.reset();
    if (route_) {
        // Taken before clear() drops current_.
        if (keepDismissed && driver_->currentState() == IslandLiveState::dismissed) dismissed_ = current_;
        driver_->end();
    }
    clear();
    // A remembered dismissal goes on covering its requests; without one, nothing is covered.
    setCovered(dismissed_ ? dismissed_->requestIDs : std::set<PendingRequestID>{});
}

bool IslandLiveActivity::matches(const std::string& url, const IslandActivity& activity) const {
    return driver_->currentState() == IslandLiveState::open && route_ == url && current_ &&
           current_->id == activity.id && current_->session == activity.session;
}

}  // namespace glim::app
