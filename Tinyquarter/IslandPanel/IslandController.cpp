/*
 * Feeds snapshots and preferences into an IslandFeed and shows the resulting activity in a panel,
 * or leaves it to a live notification. applySnapshot() updates the feed; evaluate() then settles
 * eligibility, hold, entrance, departure, placement and hover, and ends by choosing the next wake
 * through schedule() or rest(). Timer, pointer, screen and office-view events lead back to
 * evaluate(), so each pass works from the current time and the marks entered_, leaving_ and
 * eligibleSince_, not from a count of ticks.
 */
#include "Tinyquarter/IslandPanel/IslandController.hpp"

#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/Geometry/ScreenChanges.hpp"
#include "Tinyquarter/IslandPanel/IslandView.hpp"

#include <chrono>
#include <cmath>

namespace glim::app {
namespace {

using Mode = IslandPreferences::Mode;
using Animation = IslandPreferences::Animation;

RevealTarget revealTarget(const IslandActivity& activity) {
    if (const auto* request = std::get_if<IslandActivity::ID::Request>(&activity.id.value)) {
        return {activity.session, request->request};
    }
    return {activity.session, std::nullopt};
}

}  // namespace

IslandController::IslandController(Dependencies dependencies)
    : renderer_(std::move(dependencies.renderer)),
      officeInView_(std::move(dependencies.officeInView)),
      panel_(std::move(dependencies.panel)),
      live_(std::move(dependencies.live)),
      preferences_(std::move(dependencies.preferences)),
      clock_(std::move(dependencies.clock)),
      timers_(dependencies.timers),
      screen_(std::move(dependencies.screen)),
      pointer_(std::move(dependencies.pointer)),
      reduceMotion_(std::move(dependencies.reduceMotion)),
      self_(std::make_shared<IslandController*>(this)),
      screenObservers_(std::make_unique<QObject>()) {
    // Callbacks capture a weak pointer to self_, so one that fires after the destructor has reset
    // it does nothing.
    const std::weak_ptr<IslandController*> weak = self_;
    const auto recheckScreen = [weak] {
        if (const auto self = weak.lock()) (*self)->screensChanged();
    };
    observeScreenChanges(*screenObservers_, recheckScreen);
    // The island shows on the screen of the active window.
    activeWindowWatch_ = std::make_unique<desktop::RootPropertyWatch>("_NET_ACTIVE_WINDOW", recheckScreen);
    IslandView& view = panel_->view();
    view.pointerChanged = [weak] {
        if (const auto self = weak.lock(); self && (*self)->panel_->isShown()) (*self)->evaluate();
    };
    view.open = [weak](const IslandActivity& activity) {
        if (const auto self = weak.lock()) (*self)->openRoutine(activity);
    };
    if (live_) {
        live_->onCoverageChange = [weak](const std::set<PendingRequestID>& covered) {
            const auto self = weak.lock();
            if (self && (*self)->onCoverageChange) (*self)->onCoverageChange(covered);
        };
    }
}

IslandController::~IslandController() {
    // Reset before the members go: a callback fired while the panel or the live notification is
    // being destroyed then finds no controller to call.
    self_.reset();
}

double IslandController::uptime() const {
    return std::chrono::duration<double>(clock_->monotonic()).count();
}

void IslandController::applySnapshot(const Snapshot& snapshot) {
    // Kept so that applyPreferences() can run it again; the turn boundaries are then unchanged, so
    // the replay announces no turn anew.
    snapshot_ = snapshot;
    const bool inView = officeInView_ && officeInView_();
    feed_.update(snapshot, preferences_, inView, uptime());
    if (preferences_.mode == Mode::off || snapshot.ownerStatus != OwnerStatus::available) {
        tearDown();
        return;
    }
    const auto& shown = panel_->view().activity();
    // A kind just switched off goes at once, without its departure.
    if (shown && !preferences_.events.contains(shown->event)) hide();
    if (feed_.activity) {
        evaluate();
    } else if (!panel_->view().activity()) {
        tearDown();
    } else {
        // The feed has nothing left but the view still shows something: evaluate() plays the
        // departure before tearing down.
        evaluate();
    }
}

void IslandController::applyPreferences(const IslandPreferences& preferences) {
    preferences_ = preferences;
    if (snapshot_) applySnapshot(*snapshot_);
}

void IslandController::tearDown() {
    if (live_) live_->stop(false);
    timer_.reset();
    hide();
}

void IslandController::officeViewChanged() {
    if (feed_.activity || panel_->view().activity()) evaluate();
}

void IslandController::screensChanged() {
    nextDisplayCheck_ = 0;
    if (panel_->isShown()) evaluate();
}

void IslandController::openActivityURL(const std::string& url) {
    if (!feed_.activity || !live_ || !live_->matches(url, *feed_.activity)) return;
    panel_->view().open(*feed_.activity);
}

void IslandController::openRoutine(const IslandActivity& activity) {
    if (leaving_) return;
    // The view may still show an activity the feed has since replaced; only the current one opens.
    if (!feed_.activity || feed_.activity->id != activity.id) return;
    if (onOpen) onOpen(revealTarget(*feed_.activity));
}

// Returns the view, hover and reveal to their start for the next entrance. The timer is left as it
// is.
void IslandController::hide() {
    if (panel_->isShown()) panel_->orderOut();
    IslandView& view = panel_->view();
    view.setActivity(std::nullopt);
    hover_ = {};
    reveal_ = {};
    view.setExpansion(0);
    eligibleSince_.reset();
    leaving_.reset();
}

std::function<void()> IslandController::evaluation() const {
    return [weak = std::weak_ptr<IslandController*>(self_)] {
        if (const auto self = weak.lock()) (*self)->evaluate();
    };
}

void IslandController::schedule(double interval) {
    // The same repeating timer is kept, since evaluate() calls this on every moving pass; a new
    // one each time would start its interval over.
    if (timer_ && repeats_ && interval_ == interval) return;
    interval_ = interval;
    repeats_ = true;
    timer_ = timers_->repeating(interval, evaluation());
}

void IslandController::rest(double now, std::optional<double> nextImage) {
    std::optional<double> wake = nextImage;
    const auto sooner = [&](double delay) { wake = std::min(wake.value_or(delay), delay); };
    // A window that opens over the expanded island, such as the HUD its click shows, takes the
    // pointer's events: its leaving is seen only by looking.
    if (hover_.target > 0) sooner(pointerPoll);
    // The soonest wins: with 0.05 s left of a held turn and the pointer over the island, the wake
    // comes after 0.05 s, not after the 0.15 s of pointerPoll.
    if (feed_.turn) sooner(std::max(feed_.turn->until - now, 0.0));
    if (!wake) {
        timer_.reset();
        return;
    }
    interval_ = *wake;
    repeats_ = false;
    timer_ = timers_->once(interval_, evaluation());
}

void IslandController::evaluate() {
    const double now = uptime();
    feed_.refreshTurn(now);
    const bool reduceMotion = reduceMotion_ && reduceMotion_();
    const bool eligible = preferences_.mode == Mode::always ||
                          (preferences_.mode == Mode::automatic && !(officeInView_ && officeInView_()));
    IslandView& view = panel_->view();
    // A turn is dropped for good here, while a request or an error stays in the feed and can show
    // once the island is eligible again.
    if (!eligible) feed_.dismissTurn();
    if (!(eligible && feed_.activity) && live_) {
        // With an activity still waiting and live notifications on, what was dismissed stays
        // dismissed; otherwise it is forgotten.
        live_->stop(preferences_.useLiveActivities && feed_.activity.has_value());
    }

    if (eligible && feed_.activity) {
        const IslandActivity activity = *feed_.activity;
        if (!eligibleSince_) eligibleSince_ = now;
        // The hold applies only to an empty view; polled every 0.12 s, it ends on the pass at
        // about 0.36 s. An activity that replaces another skips it.
        if (!view.activity() && now - *eligibleSince_ < holdSeconds) {
            schedule(holdPoll);
            return;
        }
        if (live_) {
            IslandLiveActivity::Pictures pictures;
            if (renderer_) pictures = IslandLiveActivity::Pictures::of(*renderer_);
            if (live_->sync(activity, renderer_ ? &pictures : nullptr, preferences_.useLiveActivities,
                            clock_->now())) {
                if (view.activity()) {
                    hide();
                    // hide() cleared this mark; setting it again starts a new hold from now.
                    eligibleSince_ = now;
                }
                schedule(holdSeconds);
                return;
            }
        }
        // An activity that returns while it is leaving counts as newly shown, which cancels the
        // departure.
        const bool sameShown = view.activity() && view.activity()->id == activity.id && !leaving_;
        if (!sameShown) {
            animation_ = preferences_.animation;
            const bool isNew = feed_.shown.insert(activity.id).second;
            const double delay = view.activity() ? 0 : 0.24;
            // An entrance into an empty view starts 0.24 s late, and until then enteredFor is 0.
            // An activity that was shown before, or reduced motion, is dated 2 s back instead,
            // which skips that much of the arrival.
            entered_ = isNew && !reduceMotion ? now + delay : now - 2;
            leaving_.reset();
        }
        if (view.activity() != activity) view.setActivity(activity);
    } else {
        eligibleSince_.reset();
        if (!leaving_) {
            // A departure that interrupts the arrival starts partway in. Walking skips 1.5 s;
            // landing skips by the height left: at height 4, 0.3 · 2 + 0.16 = 0.76 s.
            if (animation_ == Animation::walking) {
                leaving_ = now - entered_ < 1.4 ? now - 1.5 : now;
            } else {
                const IslandPose pose = IslandPose::landingArrival(now - entered_);
                leaving_ = pose.frame == IslandPose::Frame::descending && pose.height > 0
                               ? now - (0.3 * std::sqrt(pose.height) + 0.16)
                               : now;
            }
        }
    }

    // Departure has two stages: once its hold is over the reveal closes, and the island is hidden
    // only when that has reached 0.
    const bool departed = leaving_ && (reduceMotion || now - *leaving_ >= previewHold(animation_));
    reveal_.advance(!departed, reduceMotion, now);
    if (!view.activity() || (departed && reveal_.elapsed == 0)) {
        hide();
        // Still held, it waits for the office to leave view, which the shell reports.
        if (feed_.activity) {
            timer_.reset();
        } else {
            tearDown();
        }
        return;
    }
    if (!panel_->isShown() || now >= nextDisplayCheck_) {
        const auto screen = screen_ ? screen_() : std::nullopt;
        if (!screen) {
            tearDown();
            return;
        }
        placement_ = IslandPlacement::forScreen(*screen);
        nextDisplayCheck_ = now + screenCheck;
    }
    const bool inside = panel_->isShown() && !leaving_ && pointer_ && panel_->frame().contains(pointer_());
    hover_.step(inside, reduceMotion, now);
    panel_->setIgnoresMouse(leaving_.has_value());
    // The spring can overshoot 1: the frame follows it, while the expansion given to the view
    // stops at 1.
    view.setExpansion(std::min(hover_.expansion, 1.0));
    view.attached = placement_->attached;
    const sg::Rect frame = islandShapeFrame(hover_.expansion, reveal_.elapsed, *placement_);
    if (panel_->frame() != frame) panel_->setFrame(frame);
    const double enteredFor = std::max(now - entered_, 0.0);
    view.setPose(animation_, leaving_ ? now - *leaving_ : 0, !leaving_, reduceMotion, enteredFor);
    if (!panel_->isShown()) panel_->orderFront();

    const bool moving = !reduceMotion && (reveal_.elapsed < IslandReveal::full ||
                                          enteredFor < previewDuration(animation_) || leaving_.has_value());
    if (moving || !hover_.atRest()) {
        schedule(frameTick);
    } else {
        rest(now, reduceMotion ? std::nullopt : view.nextStillImage(enteredFor));
    }
}

}  // namespace glim::app
