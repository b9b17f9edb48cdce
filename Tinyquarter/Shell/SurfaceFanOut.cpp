/*
 * Passes each snapshot, handoff and Watch change on to whichever surfaces exist, and keeps the
 * latest ones for redrawing between arrivals. The tray glyph is derived from that kept state:
 * agent state, owner status, handoffs and animation frame. Two timers run beside this, one
 * stepping the working glyph and one waking when a shown age is due to change. Surfaces come and
 * go, so each is tested at every use.
 */
#include "Tinyquarter/Shell/SurfaceFanOut.hpp"

#include "Tinyquarter/AgentIcon/AgentIconPresentation.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/Glyph/TrayGlyph.hpp"

#include <array>

#include <QPainter>

namespace glim::app {
namespace {

// Maps the running counter to an art frame, holding frame 2 for two steps: counters 0 to 4 give 0,
// 1, 2, 2, 3, and counter 5 starts again at 0.
constexpr std::array<std::size_t, 5> artFrames = {0, 1, 2, 2, 3};

}  // namespace

SurfaceFanOut::SurfaceFanOut(const LiveSurfaces& surfaces, Shell shell)
    : surfaces_(surfaces), shell_(std::move(shell)) {}

void SurfaceFanOut::applySnapshot(const Snapshot& snapshot) {
    // Stored before anything is refreshed, because the status item and the glyph read the owner
    // status from it.
    latestSnapshot_ = snapshot;
    refreshStatusItem();
    if (surfaces_.watch) surfaces_.watch->updateAgents(snapshot);
    if (surfaces_.explanation) surfaces_.explanation->applySnapshot(snapshot);
    setGlyphState(AgentIconPresentation(snapshot).state);
    // Needed beside setGlyphState, which returns early when the state is the same, while the
    // owner's dot may still have changed.
    refreshStatusImage();
    if (surfaces_.office) surfaces_.office->update(snapshot);
    refreshWatchCoverage();
    if (surfaces_.popover) surfaces_.popover->applySnapshot(snapshot);
    if (surfaces_.hud) surfaces_.hud->queue().applySnapshot(snapshot);
    if (surfaces_.strip) surfaces_.strip->update(snapshot, std::nullopt);
    if (surfaces_.officeWindow) surfaces_.officeWindow->update(snapshot, std::nullopt);
    if (surfaces_.island) surfaces_.island->applySnapshot(snapshot);
    // Follows the updates of the strip and the office window, which are then asked when their next
    // age change is due.
    scheduleStripAgeTimer(snapshot);
    if (surfaces_.office) shell_.officeSelection(surfaces_.office->selectedSession());
    if (surfaces_.notifications) surfaces_.notifications->applySnapshot(snapshot);
    if (surfaces_.settings) surfaces_.settings->applySnapshot(snapshot);
}

void SurfaceFanOut::applyHandoffs(const AwayHandoffSnapshot& handoffs) {
    latestHandoffs_ = handoffs;
    // Only handoffs that count as returned against the read-through mark are kept for the
    // indicator; the surfaces below get the full snapshot.
    returnedHandoffs_ = HandoffIndicator::returned(handoffs, handoffsReadThrough_);
    refreshStatusItem();
    if (surfaces_.popover) surfaces_.popover->applyAwayHandoffs(handoffs);
    if (surfaces_.hud) surfaces_.hud->queue().applyAwayHandoffs(handoffs);
    if (surfaces_.notifications) surfaces_.notifications->applyAwayHandoffs(handoffs);
}

void SurfaceFanOut::handoffsRead(Date closedAt) {
    // The mark only moves forward, so closing times that arrive late or twice change nothing.
    if (handoffsReadThrough_ >= closedAt) return;
    handoffsReadThrough_ = closedAt;
    returnedHandoffs_ = HandoffIndicator::returned(latestHandoffs_, handoffsReadThrough_);
    refreshStatusItem();
}

void SurfaceFanOut::pause() {
    stripAgeTimer_.reset();
    // The handoffs are dropped, but the latest snapshot and the read-through mark stay.
    latestHandoffs_ = {};
    returnedHandoffs_.reset();
    refreshStatusItem();
}

void SurfaceFanOut::stop() {
    // Keeps barShownChanged from starting the age timer again after the stop.
    stopped_ = true;
    stripAgeTimer_.reset();
    animationTimer_.reset();
}

void SurfaceFanOut::refreshStatusItem() {
    std::optional<HandoffIndicator> shown;
    // Returned handoffs stay hidden while the owner is away or before the first snapshot. They are
    // kept, so they appear once a snapshot reports another status.
    if (latestSnapshot_ && latestSnapshot_->ownerStatus != OwnerStatus::away) shown = returnedHandoffs_;
    // An unchanged indicator ends here, which spares the surfaces and the icon a redraw at each
    // snapshot.
    if (shown == visibleHandoffs_) return;
    visibleHandoffs_ = shown;
    if (surfaces_.strip) surfaces_.strip->setHandoffIndicator(shown);
    if (surfaces_.officeWindow) surfaces_.officeWindow->setHandoffIndicator(shown);
    if (shell_.statusItem) {
        std::string tip(displayName(shell_.edition));
        if (shown) tip += " · " + shown->summary();
        shell_.statusItem->setToolTip(QString::fromStdString(tip));
    }
    refreshStatusImage();
}

// Picks a base picture, from the renderer if it has a frame and otherwise from the built-in glyph,
// then draws the owner's dot, the handoff mark and the local edition's mark over it where they
// apply.
StatusGlyph::Image SurfaceFanOut::statusGlyphImage() const {
    std::optional<StatusGlyph::Image> base;
    if (AgentIconRenderer* renderer = shell_.iconRenderer()) {
        // Only the working state is animated; the others use counter 0. While working, a counter
        // of 8 gives position 3 and so art frame 2.
        const std::size_t counter =
            glyphState_ == GlyphState::working ? artFrames[frameCounter_ % artFrames.size()] : 0;
        if (auto frame = renderer->statusGlyphFrame(glyphState_, counter))
            base = StatusGlyph::Image{*frame, false};
    }
    if (!base) {
        StatusGlyph::Frame frame = StatusGlyph::Frame::base;
        if (glyphState_ == GlyphState::working && frameCounter_ > 0) {
            // The blink is tested before the nod, so an odd multiple of 7 blinks: steps 1 to 7
            // give nod, base, nod, base, nod, base, blink.
            if (frameCounter_ % 7 == 0)
                frame = StatusGlyph::Frame::blink;
            else if (frameCounter_ % 2 == 1)
                frame = StatusGlyph::Frame::nod;
        }
        base = StatusGlyph::image(glyphState_, frame);
        // The last resort must exist, since `base` is dereferenced from here on.
        if (!base) base = StatusGlyph::image(GlyphState::working, StatusGlyph::Frame::base);
    }
    const OwnerStatus owner = latestSnapshot_ ? latestSnapshot_->ownerStatus : OwnerStatus::available;
    const auto dot = StatusGlyph::dotColour(owner);
    const bool local = shell_.edition == AppEdition::local;
    // With nothing to add, the base is returned as it is and keeps its template flag.
    if (!dot && !visibleHandoffs_ && !local) return *base;
    // A composite is no template; a template base takes its tray look first so it stays readable.
    const PixelImage frame =
        base->isTemplate ? PixelImage::fromImage(TrayGlyph::pixels(*base, 1, false)) : base->image;
    const bool handoff = visibleHandoffs_.has_value();
    // The drawing callback captures copies, so it does not rely on these locals or on this object
    // when it runs.
    PixelImage decorated(
        QSize(StatusGlyph::canvas, StatusGlyph::canvas), [frame, local, dot, handoff](QPainter& painter) {
            StatusGlyph::drawDecorated(painter, frame, QSize(StatusGlyph::canvas, StatusGlyph::canvas), local,
                                       dot, handoff);
        });
    return StatusGlyph::Image{decorated, false};
}

void SurfaceFanOut::refreshStatusImage() {
    if (shell_.statusItem) shell_.statusItem->setIcon(TrayGlyph::icon(statusGlyphImage(), shell_.paused()));
}

void SurfaceFanOut::setGlyphState(GlyphState state) {
    if (state == glyphState_) return;
    glyphState_ = state;
    refreshStatusImage();
    updateAnimationTimer();
}

void SurfaceFanOut::updateAnimationTimer() {
    // Each change of state starts the animation over from frame 0, and leaving the working state
    // ends it.
    animationTimer_.reset();
    frameCounter_ = 0;
    // Without a tray no glyph is on screen to animate.
    if (!shell_.statusItem || glyphState_ != GlyphState::working || shell_.paused()) return;
    // The renderer's art steps three times as fast as the built-in glyph, at 0.3 against 0.9.
    animationTimer_ =
        shell_.timers->repeating(shell_.iconRenderer() ? 0.3 : 0.9, [this] { advanceGlyphFrame(); });
}

void SurfaceFanOut::advanceGlyphFrame() {
    ++frameCounter_;
    refreshStatusImage();
}

void SurfaceFanOut::scheduleStripAgeTimer(const Snapshot& snapshot) {
    // Nothing on screen shows an age while the bar is hidden: no timer until it shows again.
    const Date now = shell_.clock->now();
    std::optional<Date> next;
    // None means there is no such bar. It passes this test, but the surface checks below then
    // leave `next` empty, so no timer is set.
    if (barShowsAges().value_or(true)) {
        if (shell_.hostsWindowed()) {
            if (surfaces_.officeWindow) next = surfaces_.officeWindow->nextAgeChange(snapshot, now);
        } else if (surfaces_.strip) {
            next = surfaces_.strip->nextAgeChange(snapshot, now);
        }
    }
    if (!next) {
        stripAgeTimer_.reset();
        return;
    }
    // Snapshots come often: one that leaves the next change where it was keeps the timer.
    if (stripAgeTimer_ && stripAgeDue_ == next) return;
    // Compared only while a timer exists, so a value left over from an earlier one has no effect.
    // A change due in 12 seconds gives a wait of 12.01.
    stripAgeDue_ = next;
    // Woken only when a shown text changes, 10 ms late (unseen) so that a timer firing a few
    // milliseconds early still finds the texts moved on. The ages follow the wall clock, through
    // a suspend too.
    stripAgeTimer_ = shell_.timers->deadline(next->secondsSince(now) + 0.01, [this] { stripAgeTick(); });
}

// Asks the office window when windowed and the strip otherwise. A minimised window or a tucked
// strip counts as hidden.
std::optional<bool> SurfaceFanOut::barShowsAges() const {
    if (shell_.hostsWindowed()) {
        if (!surfaces_.officeWindow) return std::nullopt;
        return surfaces_.officeWindow->isVisible() && !surfaces_.officeWindow->isMinimised();
    }
    if (!surfaces_.strip) return std::nullopt;
    return surfaces_.strip->isVisible() && !surfaces_.strip->isTucked();
}

void SurfaceFanOut::barShownChanged() {
    if (stopped_ || shell_.paused() || !latestSnapshot_) return;
    if (surfaces_.island) surfaces_.island->officeViewChanged();
    // Read before scheduling, which may create or drop the timer: only a timer that is newly
    // started calls for an immediate update.
    const bool wasRunning = stripAgeTimer_ != nullptr;
    scheduleStripAgeTimer(*latestSnapshot_);
    // A bar shown again brings its ages up to date at once, not a second later.
    if (!wasRunning && stripAgeTimer_) stripAgeTick();
}

void SurfaceFanOut::stripAgeTick() {
    // Fired, it is spent, even should the change it was set for still lie ahead.
    stripAgeTimer_.reset();
    if (!latestSnapshot_) return;
    const Date now = shell_.clock->now();
    if (surfaces_.strip) surfaces_.strip->update(*latestSnapshot_, now);
    if (surfaces_.officeWindow) surfaces_.officeWindow->update(*latestSnapshot_, now);
    // Sets the timer for the following change, so the ticks carry themselves on until no age is
    // due or the bar is hidden.
    scheduleStripAgeTimer(*latestSnapshot_);
}

void SurfaceFanOut::setUnwatched(const UnwatchedHarnesses& harnesses) {
    unwatched_ = harnesses;
    std::set<HarnessID> blind;
    for (const UnwatchedHarness& harness : harnesses) blind.insert(harness.id);
    // The witness gets only the set of identifiers, with duplicates merged, while the surfaces get
    // the full entries.
    shell_.hookWitness->expect(blind);
    if (surfaces_.strip) surfaces_.strip->setUnwatched(harnesses);
    if (surfaces_.officeWindow) surfaces_.officeWindow->setUnwatched(harnesses);
}

void SurfaceFanOut::watchChanged() {
    refreshWatchCoverage();
    refreshStatusItem();
    if (surfaces_.hud) surfaces_.hud->queue().watchChanged();
    if (surfaces_.popover) surfaces_.popover->watchChanged();
}

void SurfaceFanOut::refreshWatchCoverage() {
    // Badges need both an office and a Watch. Otherwise an empty set is passed on, which replaces
    // badges set earlier.
    const WatchBadges badges =
        surfaces_.office && surfaces_.watch ? surfaces_.watch->badges() : WatchBadges{};
    if (surfaces_.strip) surfaces_.strip->setWatchBadges(badges);
    if (surfaces_.officeWindow) surfaces_.officeWindow->setWatchBadges(badges);
}

}  // namespace glim::app
