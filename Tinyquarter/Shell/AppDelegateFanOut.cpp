/*
 * Carries store snapshots, hand-offs and Watch changes to the surfaces that exist now, and derives
 * what the bars and the status item share: glyph state, animation frame, shown hand-offs and the
 * next age change. A surface may be absent, so its pointer is tested before use. A snapshot's
 * glyph state drives the animation timer, whose ticks redraw the status image. The ages run on a
 * single deadline that is set again by snapshots, by the bar showing or hiding, and by its own
 * tick.
 */
#include "Tinyquarter/Shell/AppDelegate.hpp"

#include "Tinyquarter/AgentIcon/AgentIconPresentation.hpp"
#include "Tinyquarter/Glyph/TrayGlyph.hpp"

#include <array>

#include <QPainter>

namespace glim::app {
namespace {

// Order of the renderer's working frames: five ticks show 0, 1, 2, 2, 3, so frame 2 stays for two
// ticks. At 0.3 s a tick one round takes 1.5 s.
constexpr std::array<std::size_t, 5> artFrames = {0, 1, 2, 2, 3};

}  // namespace

void AppDelegate::applySnapshot(const Snapshot& snapshot) {
    // Stored first: refreshStatusItem and statusGlyphImage read this member, not the argument.
    latestSnapshot_ = snapshot;
    refreshStatusItem();
    if (watch_) watch_->updateAgents(snapshot);
    if (explanation_) explanation_->applySnapshot(snapshot);
    setGlyphState(AgentIconPresentation(snapshot).state);
    // setGlyphState redraws only for a new state, but the owner's dot comes from the snapshot too,
    // so the image is redrawn even when the state stayed the same.
    refreshStatusImage();
    if (office_) office_->update(snapshot);
    refreshWatchCoverage();
    if (popover_) popover_->applySnapshot(snapshot);
    if (hud_) hud_->queue().applySnapshot(snapshot);
    if (strip_) strip_->update(snapshot, std::nullopt);
    if (modeWindow_) modeWindow_->update(snapshot, std::nullopt);
    if (island_) island_->applySnapshot(snapshot);
    scheduleStripAgeTimer(snapshot);
    // Runs after the office's update, so the selection is the one the office holds with this
    // snapshot.
    if (focusPendingRequest && office_) focusPendingRequest(office_->selectedSession());
    if (notifications_) notifications_->applySnapshot(snapshot);
    if (settingsWindow_) settingsWindow_->applySnapshot(snapshot);
}

void AppDelegate::applyHandoffs(const AwayHandoffSnapshot& handoffs) {
    latestHandoffs_ = handoffs;
    returnedHandoffs_ = HandoffIndicator::returned(handoffs, handoffsReadThrough_);
    refreshStatusItem();
    if (popover_) popover_->applyAwayHandoffs(handoffs);
    if (hud_) hud_->queue().applyAwayHandoffs(handoffs);
    if (notifications_) notifications_->applyAwayHandoffs(handoffs);
}

void AppDelegate::handoffsRead(Date closedAt) {
    // The read mark only moves forward: with the mark at 18:00, a period that closed at 17:00 or
    // at 18:00 changes nothing.
    if (handoffsReadThrough_ >= closedAt) return;
    handoffsReadThrough_ = closedAt;
    returnedHandoffs_ = HandoffIndicator::returned(latestHandoffs_, handoffsReadThrough_);
    refreshStatusItem();
}

void AppDelegate::refreshStatusItem() {
    std::optional<HandoffIndicator> shown;
    // Nothing is shown while the owner is away or before the first snapshot. returnedHandoffs_
    // keeps the indicator meanwhile, so the first snapshot with another status brings it out.
    if (latestSnapshot_ && latestSnapshot_->ownerStatus != OwnerStatus::away) shown = returnedHandoffs_;
    // Called with every snapshot, so an unchanged indicator must end here, before the bars, the
    // tooltip and the icon are touched.
    if (shown == visibleHandoffs_) return;
    visibleHandoffs_ = shown;
    if (strip_) strip_->setHandoffIndicator(shown);
    if (modeWindow_) modeWindow_->setHandoffIndicator(shown);
    if (environment_.statusItem) {
        std::string tip(displayName(environment_.edition));
        if (shown) tip += " · " + shown->summary();
        environment_.statusItem->setToolTip(QString::fromStdString(tip));
    }
    refreshStatusImage();
}

StatusGlyph::Image AppDelegate::statusGlyphImage() const {
    std::optional<StatusGlyph::Image> base;
    if (iconRenderer_) {
        // Only the working state moves: counter 8 gives 8 % 5 = 3 and so art frame 2, while the
        // other states ask for frame 0.
        const std::size_t counter =
            glyphState_ == GlyphState::working ? artFrames[frameCounter_ % artFrames.size()] : 0;
        if (auto frame = iconRenderer_->statusGlyphFrame(glyphState_, counter))
            base = StatusGlyph::Image{*frame, false};
    }
    if (!base) {
        StatusGlyph::Frame frame = StatusGlyph::Frame::base;
        if (glyphState_ == GlyphState::working && frameCounter_ > 0) {
            // The blink is tested first, so tick 7 blinks although it is odd. Ticks 1, 3 and 5
            // nod, and 2, 4 and 6 rest on the base frame.
            if (frameCounter_ % 7 == 0)
                frame = StatusGlyph::Frame::blink;
            else if (frameCounter_ % 2 == 1)
                frame = StatusGlyph::Frame::nod;
        }
        base = StatusGlyph::image(glyphState_, frame);
        // Last resort for a state without an image of its own, since the code below dereferences
        // base.
        if (!base) base = StatusGlyph::image(GlyphState::working, StatusGlyph::Frame::base);
    }
    const OwnerStatus owner = latestSnapshot_ ? latestSnapshot_->ownerStatus : OwnerStatus::available;
    const auto dot = StatusGlyph::dotColour(owner);
    const bool local = environment_.edition == AppEdition::local;
    // With nothing to add the base goes out as it is and keeps its template flag; the composite
    // below clears it.
    if (!dot && !visibleHandoffs_ && !local) return *base;
    // A composite is no template; a template base takes its tray look first so it stays readable.
    const PixelImage frame =
        base->isTemplate ? PixelImage::fromImage(TrayGlyph::pixels(*base, 1, false)) : base->image;
    const bool handoff = visibleHandoffs_.has_value();
    PixelImage decorated(
        QSize(StatusGlyph::canvas, StatusGlyph::canvas), [frame, local, dot, handoff](QPainter& painter) {
            StatusGlyph::drawDecorated(painter, frame, QSize(StatusGlyph::canvas, StatusGlyph::canvas), local,
                                       dot, handoff);
        });
    return StatusGlyph::Image{decorated, false};
}

void AppDelegate::refreshStatusImage() {
    if (environment_.statusItem)
        environment_.statusItem->setIcon(TrayGlyph::icon(statusGlyphImage(), paused_));
}

void AppDelegate::setGlyphState(GlyphState state) {
    // An unchanged state leaves the animation alone; otherwise every snapshot would send it back
    // to frame 0.
    if (state == glyphState_) return;
    glyphState_ = state;
    refreshStatusImage();
    updateAnimationTimer();
}

void AppDelegate::updateAnimationTimer() {
    // Dropped before the conditions are tested, so that a state, a hidden bar or a pause that ends
    // the animation leaves no timer running.
    animationTimer_.reset();
    frameCounter_ = 0;
    // Without a tray no glyph is on screen to animate.
    if (!environment_.statusItem || glyphState_ != GlyphState::working || !barVisible_ || paused_) return;
    animationTimer_ =
        environment_.timers->repeating(iconRenderer_ ? 0.3 : 0.9, [this] { advanceGlyphFrame(); });
}

void AppDelegate::advanceGlyphFrame() {
    ++frameCounter_;
    refreshStatusImage();
}

// Sets one deadline for the next visible change of an age: a change due in 5 s wakes the shell
// after 5.01 s.
void AppDelegate::scheduleStripAgeTimer(const Snapshot& snapshot) {
    // Nothing on screen shows an age while the bar is hidden: no timer until it shows again.
    const Date now = environment_.clock->now();
    std::optional<Date> next;
    // Without a bar there is no answer, which counts as true here; the pointer tests below then
    // leave `next` empty and the timer is dropped.
    if (barShowsAges().value_or(true)) {
        if (hostsWindowed()) {
            if (modeWindow_) next = modeWindow_->nextAgeChange(snapshot, now);
        } else if (strip_) {
            next = strip_->nextAgeChange(snapshot, now);
        }
    }
    if (!next) {
        stripAgeTimer_.reset();
        return;
    }
    // Snapshots come often: one that leaves the next change where it was keeps the timer.
    if (stripAgeTimer_ && stripAgeDue_ == next) return;
    stripAgeDue_ = next;
    // Woken only when a shown text changes, 10 ms late (unseen) so that a timer firing a few
    // milliseconds early still finds the texts moved on. The ages follow the wall clock, through
    // a suspend too.
    stripAgeTimer_ =
        environment_.timers->deadline(next->secondsSince(now) + 0.01, [this] { stripAgeTick(); });
}

// None without a bar, false for one that is hidden, minimised or tucked, true otherwise. Only the
// bar of the current mode is asked.
std::optional<bool> AppDelegate::barShowsAges() const {
    if (hostsWindowed()) {
        if (!modeWindow_) return std::nullopt;
        return modeWindow_->isVisible() && !modeWindow_->isMinimised();
    }
    if (!strip_) return std::nullopt;
    return strip_->isVisible() && !strip_->isTucked();
}

void AppDelegate::barShownChanged() {
    if (shutDown_ || paused_ || !latestSnapshot_) return;
    if (island_) island_->officeViewChanged();
    // Noted before rescheduling: no timer before and one after means that the ages stood still and
    // need the tick below.
    const bool wasRunning = stripAgeTimer_ != nullptr;
    scheduleStripAgeTimer(*latestSnapshot_);
    // A bar shown again brings its ages up to date at once, not a second later.
    if (!wasRunning && stripAgeTimer_) stripAgeTick();
}

void AppDelegate::stripAgeTick() {
    // Fired, it is spent, even should the change it was set for still lie ahead.
    stripAgeTimer_.reset();
    if (!latestSnapshot_) return;
    const Date now = environment_.clock->now();
    if (strip_) strip_->update(*latestSnapshot_, now);
    if (modeWindow_) modeWindow_->update(*latestSnapshot_, now);
    // A deadline fires once, so each tick has to set the next.
    scheduleStripAgeTimer(*latestSnapshot_);
}

void AppDelegate::setUnwatched(const UnwatchedHarnesses& harnesses) {
    unwatched_ = harnesses;
    // The witness needs only the ids, each once; the bars get the full entries.
    std::set<HarnessID> blind;
    for (const UnwatchedHarness& harness : harnesses) blind.insert(harness.id);
    hookWitness_->expect(blind);
    if (strip_) strip_->setUnwatched(harnesses);
    if (modeWindow_) modeWindow_->setUnwatched(harnesses);
}

void AppDelegate::watchChanged() {
    refreshWatchCoverage();
    refreshStatusItem();
    if (hud_) hud_->queue().watchChanged();
    if (popover_) popover_->watchChanged();
}

void AppDelegate::refreshWatchCoverage() {
    // Badges need both the office and the Watch. Lacking one, the bars are handed an empty set
    // instead of being left with the last badges.
    const WatchBadges badges = office_ && watch_ ? watch_->badges() : WatchBadges{};
    if (strip_) strip_->setWatchBadges(badges);
    if (modeWindow_) modeWindow_->setWatchBadges(badges);
}

}  // namespace glim::app
