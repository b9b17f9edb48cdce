/*
 * Keeps one notification, under a fixed identifier, in step with the live activity and reports
 * clicks on it through onOpen. request sends or refreshes it, end withdraws it, and a close signal
 * or a failed send changes the state through closed. What was last sent stays in shown_ until end,
 * even after the notification has closed, so that end can still bring the state back to open.
 * Callbacks hold a weak pointer to self_ and leave the driver alone once it is gone.
 */
#include "Tinyquarter/IslandPanel/NotificationIslandDriver.hpp"

#include "GlimSystem/Log/Log.hpp"

#include <algorithm>

namespace glim::app {
namespace {

const sys::Log log("island");

desktop::NotificationImage imageOf(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(rgba.width()) * static_cast<std::size_t>(rgba.height()) * 4);
    // Copied row by row at width * 4 bytes, so the result is tightly packed whatever the image's
    // stride.
    for (int y = 0; y < rgba.height(); ++y) {
        bytes.append(reinterpret_cast<const char*>(rgba.constScanLine(y)),
                     static_cast<std::size_t>(rgba.width()) * 4);
    }
    return {rgba.width(), rgba.height(), std::move(bytes)};
}

// Capabilities that could not be had count as no buttons, which makes request decline.
bool offersButtons(const desktop::Notifications& center) {
    const auto capabilities = center.serverCapabilities();
    return capabilities &&
           std::find(capabilities->begin(), capabilities->end(), "actions") != capabilities->end();
}

}  // namespace

NotificationIslandDriver::NotificationIslandDriver(std::shared_ptr<desktop::Notifications> center,
                                                   desktop::UiTimers& timers, TimeOfDayFormatter times)
    : center_(std::move(center)),
      timers_(timers),
      times_(std::move(times)),
      self_(std::make_shared<NotificationIslandDriver*>(this)) {
    const std::weak_ptr<NotificationIslandDriver*> weak = self_;
    center_->setResponseHandler(identifier, [weak](const desktop::NotificationResponse& response) {
        const auto self = weak.lock();
        if (!self || !(*self)->shown_ || !(*self)->onOpen) return;
        // Both actions that request offers lead to the same route; other identifiers are ignored.
        if (response.actionIdentifier != reviewAction &&
            response.actionIdentifier != desktop::NotificationResponse::defaultAction) {
            return;
        }
        (*self)->onOpen((*self)->shown_->route);
    });
    center_->setCloseHandler(identifier, [weak](desktop::NotificationCloseReason reason) {
        if (const auto self = weak.lock()) (*self)->closed(reason);
    });
}

// The center is shared and may outlive the driver, so its handlers are taken back.
NotificationIslandDriver::~NotificationIslandDriver() {
    center_->setResponseHandler(identifier, nullptr);
    center_->setCloseHandler(identifier, nullptr);
}

IslandLiveState NotificationIslandDriver::currentState() const {
    return state_;
}

bool NotificationIslandDriver::request(const IslandContentState& state) {
    if (!offersButtons(*center_)) return false;
    LiveActivityNotification rendered = LiveActivityNotification::render(state, times_);
    // The route is not part of what is drawn, so a new one is stored without sending again. After
    // a dismissal the state is not open, and even an equal rendering is sent.
    if (state_ == IslandLiveState::open && shown_ && shown_->rendered == rendered) {
        shown_->route = state.url;
        return true;
    }
    desktop::NotificationRequest request{
        .identifier = identifier,
        .title = rendered.summary,
        .body = rendered.body,
        .categoryIdentifier = identifier,
        .sound = false,
        .actions = std::vector<desktop::NotificationAction>{{desktop::NotificationResponse::defaultAction,
                                                             rendered.action},
                                                            {reviewAction, rendered.action}},
        .image = imageOf(rendered.image),
        .resident = true};
    // Set before add, since closed ignores a failure while shown_ is empty.
    state_ = IslandLiveState::open;
    shown_ = Shown{std::move(rendered), state.url};
    const std::weak_ptr<NotificationIslandDriver*> weak = self_;
    center_->add(std::move(request), [weak](std::optional<std::string> error) {
        if (!error) return;
        log.warning("the live notification could not be shown: {}", *error);
        if (const auto self = weak.lock()) (*self)->closed(desktop::NotificationCloseReason::serverLost);
    });
    return true;
}

void NotificationIslandDriver::end() {
    if (!shown_) return;
    shown_.reset();
    // Already closed, by the user or otherwise: there is nothing to remove and no signal to wait
    // for.
    if (state_ != IslandLiveState::open) {
        state_ = IslandLiveState::open;
        return;
    }
    center_->removeDelivered({identifier});
    state_ = IslandLiveState::finishing;
    const std::weak_ptr<NotificationIslandDriver*> weak = self_;
    // The state leaves finishing at the close signal or after this timer, whichever comes first.
    finishing_ = timers_.once(finishingSeconds, [weak] {
        if (const auto self = weak.lock()) (*self)->finished();
    });
}

void NotificationIslandDriver::finished() {
    finishing_.reset();
    if (state_ == IslandLiveState::finishing) state_ = IslandLiveState::open;
}

void NotificationIslandDriver::closed(desktop::NotificationCloseReason reason) {
    using Reason = desktop::NotificationCloseReason;
    // This close answers the removal made by end, so it is not taken for a dismissal.
    if (state_ == IslandLiveState::finishing) {
        finished();
        return;
    }
    if (!shown_) return;
    state_ = reason == Reason::dismissed ? IslandLiveState::dismissed : IslandLiveState::ended;
}

}  // namespace glim::app
