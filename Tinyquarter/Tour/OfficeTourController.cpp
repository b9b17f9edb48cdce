/*
 * Runs a practice tour as a state machine: clicks, keys, drags and practice answers go through
 * apply() or dragged() to show(), which tears down the last step and lays out the next. The guide
 * then flies to its target, and its landing opens the speech bubble, which in turn schedules a
 * nudge or the final walk. Delayed work shares two timers, flight_ for movement and followUp_ for
 * what comes after speech. An empty screen_ marks the tour as not running, and practiceGeneration_
 * makes late practice results fall away.
 */
#include "Tinyquarter/Tour/OfficeTourController.hpp"

#include "GlimDesktop/Defaults/UserDefaults.hpp"
#include "GlimDesktop/Floating/HudPanel.hpp"
#include "GlimScene/Layout/OfficeLayout.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/Geometry/ScreenSpace.hpp"
#include "Tinyquarter/Geometry/StableScreenIdentifier.hpp"
#include "Tinyquarter/Hud/HudController.hpp"
#include "Tinyquarter/Hud/HudQueueSurface.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "Tinyquarter/Strip/StripTabView.hpp"
#include "Tinyquarter/Tour/GuideHop.hpp"
#include "Tinyquarter/Tour/OfficeTourGeometry.hpp"
#include "Tinyquarter/Tour/OfficeTourGuide.hpp"
#include "Tinyquarter/Tour/OfficeTourPanel.hpp"
#include "Tinyquarter/Tour/OfficeTourPractice.hpp"
#include "Tinyquarter/Tour/OfficeTourTransitions.hpp"
#include "Tinyquarter/Tour/SpeechPlacement.hpp"
#include "Tinyquarter/Tour/TourOfficeSurface.hpp"
#include "Tinyquarter/Tour/TourRoomView.hpp"
#include "Tinyquarter/Tour/TourSpeechView.hpp"
#include "Tinyquarter/Widgets/UiFont.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QWindow>

namespace glim::app {

namespace {

using Step = OfficeTourStep;

// The cursor images Qt cannot hand out, drawn as props at twice their size.
constexpr const char* closedHand = "tour/hand-closed";
constexpr const char* pointingHand = "tour/hand-pointing";

// With no home chosen yet both comparisons are false, so the office counts as being in the right
// column.
bool leftColumn(std::optional<FloatingStripPosition> home) {
    return home == FloatingStripPosition::topLeft || home == FloatingStripPosition::bottomLeft;
}

sg::Point centre(const sg::Rect& rect) {
    return {rect.midX(), rect.midY()};
}

// Eases a progress of 0 to 1 with no speed at either end: 0.25 gives 0.156, 0.5 gives 0.5. The
// caller clamps p, as the curve turns back outside that range.
double smoothstep(double p) {
    return p * p * (3 - 2 * p);
}

}  // namespace

// Builds the views and their panels up front but shows none of them; that waits for start(). The
// first cast member lends the guide its sprite, or the neutral one if the cast is empty.
OfficeTourController::OfficeTourController(Setup setup) : setup_(std::move(setup)) {
    std::vector<SpriteVariantID> variants;
    for (const HarnessIdentity& member : setup_.cast) variants.push_back(member.spriteVariant);
    AgentIconRenderer* renderer = setup_.renderer.get();
    room_ = new TourRoomView(variants, setup_.artDirectory, setup_.environment);
    surface_ = new TourOfficeSurface(room_, variants, renderer);
    guide_ = new OfficeTourGuide(variants.empty() ? SpriteVariantID::neutral() : variants.front(), renderer,
                                 setup_.environment);
    tab_ = new StripTabView;
    officePanel_ = new OfficeTourPanel("Practice office", surface_, false, TourOfficeSurface::cornerRadius);
    guidePanel_ = new OfficeTourPanel("Tour guide", guide_, true);
    tabPanel_ = new OfficeTourPanel("Restore practice office", tab_, false, 10);
    speech_ = new OfficeTourPanel("Office tour", nullptr, false);
    card_ = new OfficeTourPanel("Practice request", nullptr, false, 10);
    hint_ = new OfficeTourPanel("Tuck office", nullptr, true);
    guidePanel_->resize(OfficeTourGuide::viewWidth, OfficeTourGuide::viewHeight);

    // The views hold these callbacks, so each one goes through a QPointer, which turns null once
    // the controller is destroyed.
    QPointer<OfficeTourController> self(this);
    surface_->onDrag = [self](QPoint origin, QPointF mouse, bool ended) {
        if (self) self->dragged(origin, mouse, ended);
    };
    surface_->onOpen = [self] {
        if (self) self->advance();
    };
    tab_->onPress = [self] {
        if (self) self->advance();
    };
}

// stop() comes first because it still hides panels and removes filters from them.
OfficeTourController::~OfficeTourController() {
    stop();
    for (OfficeTourPanel* panel : panels()) delete panel;
}

std::vector<OfficeTourPanel*> OfficeTourController::panels() const {
    return {officePanel_, guidePanel_, tabPanel_, speech_, card_, hint_};
}

// Reads screen_ without a check, so every caller must first know that it is set.
sg::Rect OfficeTourController::visibleFrame() const {
    return ScreenSpace::current().yUp(QRectF(screen_->available));
}

// screen_ holds a copied description and no QScreen pointer, so the live screen is found again by
// its geometry. The result is null when no screen matches, for example just after the layout
// changed.
QScreen* OfficeTourController::qtScreen() const {
    for (QScreen* each : QGuiApplication::screens())
        if (screen_ && each->geometry() == screen_->geometry) return each;
    return nullptr;
}

sg::Rect OfficeTourController::frameOf(const QWidget* panel) const {
    return ScreenSpace::current().yUp(QRectF(panel->geometry()));
}

// Converts from y-up to Qt's y-down coordinates and rounds to whole pixels, so reading the frame
// back with frameOf() can differ by a fraction of a point.
void OfficeTourController::place(QWidget* panel, const sg::Rect& frame) const {
    const QRectF qt = ScreenSpace::current().qt(frame);
    panel->setGeometry(static_cast<int>(std::round(qt.x())), static_cast<int>(std::round(qt.y())),
                       static_cast<int>(std::round(qt.width())), static_cast<int>(std::round(qt.height())));
}

// The guide above the other tour windows and the bubble above the guide: X11 has no levels, so
// every placement raises them again. The hint goes on top, as a pointer does: at a screen edge the
// tuck label would otherwise lie half under the guide riding on the office.
void OfficeTourController::raiseOrder() {
    if (guidePanel_->isVisible()) guidePanel_->raise();
    if (speech_->isVisible()) speech_->raise();
    if (hint_->isVisible()) hint_->raise();
}

// A point that lies on no screen falls back to the primary one, but the feet keep their place, so
// the guide's first flight can begin outside the screen.
void OfficeTourController::start(QPoint feet) {
    QScreen* screen = QGuiApplication::screenAt(feet);
    start(screen ? screen : QGuiApplication::primaryScreen(), ScreenSpace::current().yUp(QPointF(feet)));
}

// A controller runs one tour: a second call, or a call after stop(), does nothing. The feet given
// here are where the first flight starts.
void OfficeTourController::start(QScreen* screen, sg::Point feet) {
    if (stopped_ || started_ || !screen) return;
    started_ = true;
    screen_ = ScreenFrame{stableIdentifier(*screen), screen->geometry(), screen->availableGeometry()};
    feet_ = feet;
    const auto changed = [this] { screenChanged(); };
    // Each connection is kept so that stop() can cut it. Screens added later get the same watch
    // through screenAdded.
    const auto watch = [this, changed](QScreen* screen) {
        screenWatch_.push_back(connect(screen, &QScreen::availableGeometryChanged, this, changed));
    };
    screenWatch_.push_back(
        connect(qGuiApp, &QGuiApplication::screenAdded, this, [watch, changed](QScreen* added) {
            watch(added);
            changed();
        }));
    screenWatch_.push_back(connect(qGuiApp, &QGuiApplication::screenRemoved, this, changed));
    screenWatch_.push_back(connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, changed));
    for (QScreen* each : QGuiApplication::screens()) watch(each);
    // Installed on the application, so eventFilter() sees presses and keys of all its windows and
    // must let through what isn't the tour's.
    qApp->installEventFilter(this);
    filtering_ = true;
    show(Step::move);
}

// Ends the tour without calling onFinish. Both flags change before anything is closed, so a
// callback set off on the way finds stopped_ set and screen_ empty and gives up. The destructor
// calls this again after finish(), which is why each step also works when already done.
void OfficeTourController::stop() {
    stopped_ = true;
    screen_.reset();
    flight_.cancel();
    followUp_.cancel();
    closePractice();
    guide_->stopIdle();
    room_->hide();
    if (filtering_) qApp->removeEventFilter(this);
    filtering_ = false;
    for (const auto& connection : screenWatch_) disconnect(connection);
    screenWatch_.clear();
    for (OfficeTourPanel* panel : panels()) panel->hide();
}

// The check on stopped_ lets onFinish run at most once, and it runs last, when windows, timers and
// connections are already down.
void OfficeTourController::finish() {
    if (stopped_) return;
    stop();
    if (onFinish) onFinish();
}

// Raises the window the user has to act on: the HUD if it is up, the tab at restore, the request
// card if visible, else the office. raiseOrder() must follow, or that window would cover the guide
// and bubble.
void OfficeTourController::bringForward() {
    if (!screen_) return;
    if (officePanel_->isVisible()) officePanel_->raise();
    if (hud_ && hud_->isShown()) {
        hud_->show(qtScreen());
    } else {
        OfficeTourPanel* main = step_ == Step::restore ? tabPanel_
                                : card_->isVisible()   ? card_
                                                       : officePanel_;
        main->show();
        main->raise();
        main->makeKey();
    }
    raiseOrder();
}

// Enters a step from scratch, also when it is the current one, as after a screen change or a drop
// away from the edges. Without a screen only step_ is recorded.
void OfficeTourController::show(Step step) {
    if (stopped_) return;
    step_ = step;
    if (!screen_) return;
    // Both timers stop before the layout changes; a flight or nudge left over from the last step
    // would go on moving the windows placed below.
    followUp_.cancel();
    flight_.cancel();
    isDragging_ = false;
    demonstrating_ = false;
    // This raises practiceGeneration_, so the value handed to runPractice() further down belongs
    // to the new step alone.
    closePractice();
    const sg::Rect vf = visibleFrame();
    if (step == Step::restore) {
        room_->hide();
        place(tabPanel_, practiceTabFrame(edge_, home_, vf));
        tab_->setEdge(edge_);
        tab_->setWaitingCount(1);
        // The tab is up before the office is hidden, and the other branch works the same way
        // round, so one of the two windows is always on screen.
        tabPanel_->show();
        tabPanel_->raise();
        tabPanel_->makeKey();
        officePanel_->hide();
    } else {
        place(officePanel_, practiceOfficeFrame(step, home_, vf));
        surface_->resize(officePanel_->size());
        surface_->show(step);
        officePanel_->show();
        officePanel_->raise();
        officePanel_->makeKey();
        tabPanel_->hide();
    }
    speech_->hide();
    hint_->hide();
    // Steps with a card or HUD place the guide only once that window exists, because building the
    // practice takes time. The other steps have their anchor already.
    if (step == Step::request || usesPracticeHUD(step))
        runPractice(step, practiceGeneration_);
    else
        placeGuide(vf);
    raiseOrder();
}

// tourMove() decides what an input means at the current step; this only carries it out. An input
// with no meaning there ends as none and leaves the step alone.
void OfficeTourController::apply(TourInput input) {
    if (stopped_) return;
    const TourMove move = tourMove(step_, input, home_);
    // An empty reply keeps the last one, which speak() passes on when it builds the step's line.
    if (!move.reply.empty()) reply_ = move.reply;
    switch (move.kind) {
        case TourMove::Kind::none:
            return;
        case TourMove::Kind::show:
            // home_ must change before show(), which places the office or tab by it.
            if (move.home) home_ = move.home;
            show(move.step);
            return;
        case TourMove::Kind::tuck:
            tuck(move.edge);
            return;
        case TourMove::Kind::finish:
            finish();
            return;
    }
}

void OfficeTourController::advance() {
    apply(TourInput::advance);
}

void OfficeTourController::officeShortcutPressed() {
    apply(TourInput::officeKey);
}

void OfficeTourController::hudShortcutPressed() {
    apply(TourInput::hudKey);
}

void OfficeTourController::practiceDecided(bool approved) {
    apply(approved ? TourInput::approved : TourInput::denied);
}

void OfficeTourController::escapePressed() {
    apply(TourInput::escape);
}

// Takes the home from where the office is now, so it has to run before show() hides that window
// and places the tab by edge_ and home_.
void OfficeTourController::tuck(FloatingPanelTuckEdge edge) {
    if (screen_) {
        edge_ = edge;
        home_ = positionForDrop(edge, centre(frameOf(officePanel_)), visibleFrame());
    }
    show(Step::restore);
}

// Takes down the card or HUD of the last step and does nothing harmful when there is none. Raising
// the generation first disowns a practice still being built and renders still awaited.
void OfficeTourController::closePractice() {
    ++practiceGeneration_;
    practiceSnapshots_.reset();
    afterRender_ = nullptr;
    if (hud_) {
        if (QWidget* container = hud_->cardContainer()) container->removeEventFilter(this);
        if (QWidget* panel = hud_->panel()) panel->removeEventFilter(this);
        // Cleared before hide(), so that closing the HUD here can't come back as the user's own
        // dismissal and move the tour on.
        hud_->onDismiss = nullptr;
        hud_->hide();
        hud_.reset();
    }
    // The HUD goes before its content, and the content before the defaults it was given as a plain
    // pointer and the practice whose queue it shows.
    hudContent_.reset();
    hudDefaults_.reset();
    practice_.reset();
    card_->hide();
}

// Follows the user's drag of the office and ends the step on release. A drop on an edge tucks only
// at the tuck step; at the move step any drop counts as done and leads to tuck.
void OfficeTourController::dragged(QPoint origin, QPointF mouse, bool ended) {
    if ((step_ != Step::move && step_ != Step::tuck) || !screen_) return;
    // The first event of a drag takes over from a running demonstration, nudge or flight, which
    // would otherwise pull the same window.
    if (!isDragging_) {
        isDragging_ = true;
        demonstrating_ = false;
        hint_->hide();
        followUp_.cancel();
        flight_.cancel();
        speech_->hide();
        guide_->stopIdle();
    }
    // The tour moves to the screen under the pointer. Between screens no geometry contains the
    // pointer and the last screen stays.
    for (const ScreenFrame& each : setup_.environment.screens()) {
        if (QRectF(each.geometry).contains(mouse)) {
            screen_ = each;
            break;
        }
    }
    const sg::Rect vf = visibleFrame();
    // Read before the move, as the guide's lean comes from how far the office goes in this one
    // event.
    const double previousMinX = frameOf(officePanel_).minX();
    officePanel_->move(origin);
    const sg::Rect frame = frameOf(officePanel_);
    const sg::Point pointer = ScreenSpace::current().yUp(mouse);
    const std::optional<FloatingPanelTuckEdge> edge = practiceTuckEdge(frame, pointer, vf);
    if (ended) {
        if (step_ == Step::tuck && edge) {
            tuck(*edge);
            return;
        }
        // The drop is rounded to a home by horizontal third and by upper or lower half; show()
        // then snaps the office to it.
        home_ = positionFromThird(horizontalThird(frame.midX(), vf), vf.midY() < frame.midY());
        show(Step::tuck);
        return;
    }
    const GuideTarget target = guideTarget(vf);
    feet_ = target.point;
    // Moving 5.6 points right leans the guide by 0.2; from 7.84 points on it stays at 0.28.
    const double lean =
        setup_.environment.reducesMotion() ? 0 : std::clamp((frame.minX() - previousMinX) / 28, -0.28, 0.28);
    guide_->show(target.pose, ScreenSpace::current().qt(feet_), 3, lean);
    if (step_ == Step::tuck) showTuckHint(edge.has_value(), pointer, vf);
    raiseOrder();
}

// Starts the step again on the changed screen, or ends the tour if that screen is gone. Goodbye is
// left alone, since a restart would break off the walk into the room.
void OfficeTourController::screenChanged() {
    if (!screen_ || step_ == Step::goodbye) return;
    const std::optional<ScreenFrame> found = targetScreen(screen_->identifier, setup_.environment.screens());
    if (!found) {
        finish();
        return;
    }
    screen_ = found;
    show(step_);
}

// Builds the practice data in a separate job, then presents it as a card or a HUD. The job gets
// copies of cast and clock and never touches the controller, which may be gone before the job
// ends.
MainTask OfficeTourController::runPractice(Step step, unsigned generation) {
    QPointer<OfficeTourController> self(this);
    auto building = offMain(this, [cast = setup_.cast, step, clock = setup_.environment.clock] {
        return std::make_shared<OfficeTourPractice>(cast, step, std::const_pointer_cast<Clock>(clock));
    });
    std::shared_ptr<OfficeTourPractice> practice = co_await building;
    // self must be tested before any member is read. A changed generation means that another step
    // began or the tour stopped during the wait.
    if (!self || self->practiceGeneration_ != generation || !self->screen_) co_return;
    practice_ = std::move(practice);
    const sg::Rect vf = visibleFrame();
    if (step == Step::request) {
        presentCard(vf);
        co_return;
    }
    makePracticeHUD();
    // The guide needs the card's final frame, so it waits for the render. Subscribing after that
    // keeps an answer from changing the step before the HUD has been laid out.
    afterHudRender([this, vf, generation, step] {
        if (practiceGeneration_ != generation) return;
        settleHUD(vf);
        if (step != Step::hudRequest) return;
        practiceSnapshots_ = std::make_unique<StreamRelay<Snapshot>>(
            practice_->store()->subscribe(), StreamRelay<Snapshot>::Delivery::each,
            [self = QPointer<OfficeTourController>(this), generation](Snapshot snapshot) {
                if (self) self->practiceSnapshot(snapshot, generation);
            });
    });
}

// Moves from hudRequest to closeHUD once no approval is left open. Until then each snapshot is
// ignored.
void OfficeTourController::practiceSnapshot(const Snapshot& snapshot, unsigned generation) {
    if (practiceGeneration_ != generation || step_ != Step::hudRequest || !practice_ || !screen_) return;
    if (!snapshot.approvals.empty()) return;
    // Answered in the HUD: the practice agent goes back to work and the HUD stays open.
    if (!practice_->items().empty()) {
        const Date now = setup_.environment.clock->now();
        practice_->store()->apply(AgentEvent{.session = practice_->items().front().request.session(),
                                             .kind = AgentEventKind{AgentEventKind::TurnStarted{}},
                                             .timestamp = now,
                                             .observedAt = now});
    }
    // The relay has done its work; a further snapshot must not run this change of step again.
    practiceSnapshots_.reset();
    const Snapshot current = practice_->store()->snapshot();
    // Set directly and not through show(), which would call closePractice() and take away the HUD
    // the user is now asked to close. The generation stays the same for that reason too.
    step_ = Step::closeHUD;
    surface_->show(Step::closeHUD);
    speech_->hide();
    hudContent_->applySnapshot(current);
    const sg::Rect vf = visibleFrame();
    afterHudRender([this, vf, generation] {
        if (practiceGeneration_ == generation) settleHUD(vf);
    });
}

// Opens the request card beside the office, on the side facing the middle of the screen. With a
// visible frame from 0 to 1440 and an office from 900 to 1100, the card starts at 900 - 320 = 580.
void OfficeTourController::presentCard(const sg::Rect& vf) {
    const sg::Rect f = frameOf(officePanel_);
    const double x0 = f.midX() > vf.midX() ? f.minX() - 320 : f.maxX();
    std::unique_ptr<SessionPaneView> pane =
        practice_->makePane(setup_.renderer.get(), 320, static_cast<int>(f.size.width));
    QPointer<OfficeTourController> self(this);
    // The decision stays here: the card never hands it to the practice queue.
    PaneActions& actions = static_cast<OfficeSessionPane&>(*pane).actions;
    // Every decision other than an approval counts as a denial.
    actions.decide = [self](const ApprovalDecision& decision) {
        if (self) self->practiceDecided(std::holds_alternative<ApprovalDecision::Approve>(decision.value));
    };
    actions.close = [self] {
        if (self) self->escapePressed();
    };
    // The clamp keeps the card on screen, even if it then overlaps the office.
    place(card_, {{std::max(vf.minX(), std::min(x0, vf.maxX() - 320)), f.minY()}, {320, f.size.width}});
    SessionPaneView* shown = pane.release();
    card_->setContent(shown);
    card_->show();
    card_->raise();
    card_->makeKey();
    // The pane takes focus after its window is active, because eventFilter() leaves the card's
    // keys, Escape included, to the pane.
    shown->setFocus(Qt::OtherFocusReason);
    placeGuide(vf);
}

// Builds the HUD on the practice queue and connects its callbacks before the first snapshot, so no
// render or dismissal is missed. practice_ must be set.
void OfficeTourController::makePracticeHUD() {
    hudDefaults_ = std::make_unique<desktop::UserDefaults>(setup_.practiceDefaultsPath);
    hudContent_ = std::make_shared<HudQueueSurface>(
        QueueSurfaceController::Setup{.queue = practice_->queue(),
                                      .presentation = SurfacePresentation::hud,
                                      .width = 360,
                                      .timers = setup_.environment.timers,
                                      .clock = setup_.environment.clock,
                                      .defaults = hudDefaults_.get(),
                                      .iconRenderer = setup_.renderer});
    hud_ = std::make_unique<HudController>(hudContent_, setup_.compositing, setup_.hudTitle);
    // The HUD has to outlast its last request, since the closeHUD step asks the user to close it
    // and places the guide by its card.
    hudContent_->setAutoDismissWhenEmptied(false);
    QPointer<OfficeTourController> self(this);
    hudContent_->requestClose = [self] {
        if (!self || !self->hud_) return;
        // A click on the bubble is no wish to close the HUD.
        if (self->lastPressWindow_ && self->lastPressWindow_ == self->speech_->windowHandle()) return;
        self->hud_->hide();
    };
    auto& queue = hudContent_->controller();
    // The hook already in place is kept and runs first. std::exchange empties the slot before the
    // call, so the waiting function runs once and may itself queue another.
    queue.onDidRender = [self, previous = queue.onDidRender] {
        if (previous) previous();
        if (self && self->afterRender_) std::exchange(self->afterRender_, nullptr)();
    };
    // However the HUD is dismissed, it counts as the HUD shortcut, so the tour has one path for
    // closing it.
    hud_->onDismiss = [self] {
        if (self) self->hudShortcutPressed();
    };
    hudContent_->applySnapshot(practice_->snapshot());
    hud_->show(qtScreen());
    // The card moves within its window over a compositor and with its window without one.
    if (QWidget* container = hud_->cardContainer()) container->installEventFilter(this);
    hud_->panel()->installEventFilter(this);
}

// Runs the function now, or after the current refresh if one is under way. There is a single slot:
// a second wait replaces the first, and closePractice() drops it.
void OfficeTourController::afterHudRender(std::function<void()> then) {
    if (hudContent_ && hudContent_->controller().isRefreshing())
        afterRender_ = std::move(then);
    else
        then();
}

void OfficeTourController::settleHUD(const sg::Rect& vf) {
    if (hud_ && hud_->cardContainer()) {
        // Applies pending layout changes now; otherwise hudCardFrame() could read the card's old
        // size.
        if (QLayout* layout = hud_->cardContainer()->window()->layout()) layout->activate();
    }
    placeGuide(vf);
}

// Brings the guide along when the HUD moves or changes size. Before the first placement neither
// bubble nor flight exists, so early moves are ignored and settleHUD() does the placing.
void OfficeTourController::hudMoved() {
    // A HUD that settles while the guide is on its way there is followed as well.
    if ((!speech_->isVisible() && !flight_.running()) || !usesPracticeHUD(step_) || !screen_) return;
    speech_->hide();
    placeGuide(visibleFrame());
}

// Measures the card itself and not the HUD's window, because the card can move inside that window.
// Without a HUD the result is empty and guideTarget() takes the office as anchor.
std::optional<sg::Rect> OfficeTourController::hudCardFrame() const {
    if (!hud_) return std::nullopt;
    const QWidget* container = hud_->cardContainer();
    if (!container || !container->window()) return std::nullopt;
    const QPoint topLeft = container->mapToGlobal(QPoint(0, 0));
    return ScreenSpace::current().yUp(QRectF(QRect(topLeft, container->size())));
}

// Watches the HUD for moves, remembers the last pressed window and turns Escape into a tour input.
// Only a handled Escape is swallowed; all other events go on to their receivers.
bool OfficeTourController::eventFilter(QObject* watched, QEvent* event) {
    if (hud_ && (watched == hud_->cardContainer() || watched == hud_->panel())) {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) hudMoved();
        return false;
    }
    // Qt sends mouse and key events to the native window before the widget inside it. Handling
    // only the window counts each press once, and before the widget reacts to it.
    if (!watched->isWindowType()) return false;
    if (event->type() == QEvent::MouseButtonPress) {
        lastPressWindow_ = watched;
        return false;
    }
    if (event->type() != QEvent::KeyPress || !screen_) return false;
    const QWidget* active = QApplication::activeWindow();
    const auto all = panels();
    // Escape belongs to the tour only while one of its own panels is active, not in the
    // application's other windows.
    if (!active || std::find(all.begin(), all.end(), active) == all.end()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    if (active == card_) return false;
    if (key->key() != Qt::Key_Escape) return false;
    // A held Escape is swallowed but not acted on again, so it can't run through several steps.
    if (!key->isAutoRepeat()) escapePressed();
    return true;
}

// Gathers the present state for the free function of the same name. step_, isDragging_,
// demonstrating_ and the window positions must be up to date, as they decide the pose.
GuideTarget OfficeTourController::guideTarget(const sg::Rect& vf) const {
    GuideSituation situation;
    situation.step = step_;
    situation.visibleFrame = vf;
    situation.edge = edge_;
    situation.dragging = isDragging_;
    situation.demonstrating = demonstrating_;
    const std::optional<sg::Rect> hudCard = hudCardFrame();
    situation.anchor = step_ == Step::restore ? frameOf(tabPanel_)
                       : hudCard              ? *hudCard
                                              : frameOf(officePanel_);
    if (step_ == Step::goodbye) {
        const QPointF landing = room_->mapToGlobal(room_->guidePoint());
        situation.roomLandingX = ScreenSpace::current().yUp(landing).x;
    }
    return app::guideTarget(situation);
}

// Flies the guide to its place and lets it speak on landing. The flight ends at scale 3; the
// target's own pose and scale, such as 2 at a side tab, apply only once it has landed.
void OfficeTourController::placeGuide(const sg::Rect& vf) {
    flight_.cancel();
    const GuideTarget target = guideTarget(vf);
    fly(target.point, step_ == Step::move ? 0.9 : 0.42, 3, [this, target] {
        guide_->show(target.pose, ScreenSpace::current().qt(feet_), target.scale, 0);
        guide_->startIdle();
        speak();
    });
}

// Moves the guide to a point and then calls then(). With reduced motion, no screen or 8 points or
// less to go, it jumps there and calls then() before returning.
void OfficeTourController::fly(sg::Point to, double duration, double endScale, std::function<void()> then) {
    guide_->stopIdle();
    guidePanel_->show();
    raiseOrder();
    const double distance = std::hypot(to.x - feet_.x, to.y - feet_.y);
    if (setup_.environment.reducesMotion() || distance <= 8 || !screen_) {
        feet_ = to;
        then();
        return;
    }
    // Only the walk into the room is low: the flight to the goodbye place also runs at that step,
    // but ends at scale 3.
    const GuideHop hop(feet_, to, endScale, step_ == Step::goodbye && endScale < 3, visibleFrame());
    const double start = setup_.environment.uptime();
    flight_.repeating(*setup_.environment.timers, 0.016,
                      [this, hop, start, duration, then = std::move(then)] {
                          if (!screen_) {
                              flight_.cancel();
                              return;
                          }
                          // Progress comes from the clock and not from counted ticks, so late
                          // ticks skip ahead and the flight keeps its duration.
                          const double v = std::min((setup_.environment.uptime() - start) / duration, 1.0);
                          const GuideHop::Frame frame = hop.at(v);
                          feet_ = frame.feet;
                          guide_->show(frame.pose, ScreenSpace::current().qt(feet_), frame.scale, frame.lean);
                          if (v < 1) return;
                          // Copied out because cancel() may drop the closure that holds it.
                          // Cancelling comes first so that it can't stop a flight the landing
                          // starts.
                          const auto landed = then;
                          flight_.cancel();
                          landed();
                      });
}

void OfficeTourController::speak() {
    if (!screen_) return;
    const sg::Rect vf = visibleFrame();
    const GuideTarget target = guideTarget(vf);
    const bool hanging = target.pose == GuidePose::hanging;
    const OfficeTourLine spoken = line(step_, setup_.officeShortcut, setup_.hudShortcut, reply_);
    QPointer<OfficeTourController> self(this);
    auto* bubble = new TourSpeechView(
        spoken, speechTail(feet_, hanging, vf),
        [self] {
            if (self) self->showMe();
        },
        [self] {
            if (self) self->finish();
        },
        0);
    // Placement needs the bubble's finished size, so the tip's position can only be set
    // afterwards.
    const SpeechPlacement placement =
        placeSpeech(feet_, target.scale, hanging, {double(bubble->width()), double(bubble->height())}, vf);
    bubble->setTip(placement.tip);
    place(speech_, placement.frame);
    speech_->setContent(bubble);
    speech_->show();
    raiseOrder();
    followUp_.cancel();
    if (step_ == Step::goodbye)
        schedule(2.3, [this] { walkIntoRoom(); });
    else if (spoken.showMe)
        schedule(4.5, [this] { nudge(); });
}

// Plays the action for the user where there is a drag to show; at other steps, or with reduced
// motion, it goes straight on.
void OfficeTourController::showMe() {
    if (stopped_) return;
    followUp_.cancel();
    hint_->hide();
    if ((step_ != Step::move && step_ != Step::tuck) || setup_.environment.reducesMotion() || !screen_) {
        advance();
        return;
    }
    demonstrate();
}

// Drags the office by itself to the place the step asks for, with the guide riding along, then
// advances as if the user had done it.
void OfficeTourController::demonstrate() {
    const sg::Rect f = frameOf(officePanel_);
    const sg::Rect vf = visibleFrame();
    const bool tucking = step_ == Step::tuck;
    const bool leanLeft = leftColumn(home_);
    // A tuck ends with the office half outside the screen: at a right edge of 1440 and a width of
    // 200 it stops at x = 1340, its middle on the edge.
    const sg::Point target = tucking
                                 ? sg::Point{(leanLeft ? vf.minX() : vf.maxX()) - f.size.width / 2, f.minY()}
                                 : stripOrigin(FloatingStripPosition::bottomRight, f.size, vf);
    demonstrating_ = true;
    speech_->hide();
    guide_->stopIdle();
    showCursorHint(closedHand);
    const double start = setup_.environment.uptime();
    flight_.repeating(*setup_.environment.timers, 0.016, [this, f, vf, target, tucking, leanLeft, start] {
        // show() and a drag by the user both clear demonstrating_, which ends the loop here
        // without advancing.
        if (!demonstrating_ || !screen_) {
            flight_.cancel();
            return;
        }
        const double elapsed = setup_.environment.uptime() - start;
        // The office rests for 0.18 seconds, then moves for 0.77. The step ends at 1.02, or at
        // 1.36 when tucking, which leaves time to read the release label that appears after about
        // 0.85.
        const double p = std::clamp((elapsed - 0.18) / 0.77, 0.0, 1.0);
        const double s = smoothstep(p);
        // Worked out from the starting frame each time, so rounding in place() doesn't add up.
        const sg::Rect moved{{f.minX() + (target.x - f.minX()) * s, f.minY() + (target.y - f.minY()) * s},
                             f.size};
        place(officePanel_, moved);
        const GuideTarget guide = guideTarget(vf);
        feet_ = guide.point;
        guide_->show(guide.pose, ScreenSpace::current().qt(feet_), 3,
                     (leanLeft ? -0.2 : 0.2) * std::sin(std::numbers::pi * p));
        const sg::Point cursor{moved.minX() + moved.size.width / 2, moved.maxY() - 22};
        double duration = tucking ? 1.36 : 1.02;
        if (tucking && p > 0.87) {
            showTuckHint(true, cursor, vf);
            duration = 1.36;
        } else {
            place(hint_, {{cursor.x - 14, cursor.y - 14}, {28, 28}});
            hint_->show();
        }
        raiseOrder();
        if (elapsed < duration) return;
        // Cancelled before advance(), because the next step starts its own flight on the same
        // timer.
        flight_.cancel();
        advance();
    });
}

// Hints at the next action if the user hasn't acted: it rocks the office at the move and tuck
// steps, and at agent and restore only points. It does nothing once the bubble is gone or a drag
// or demonstration runs.
void OfficeTourController::nudge() {
    if (!screen_ || !speech_->isVisible() || isDragging_ || demonstrating_) return;
    const sg::Rect f = frameOf(officePanel_);
    const sg::Point unit = nudgeOffset(home_);
    const QPoint guideOrigin = guidePanel_->pos();
    const QPoint speechOrigin = speech_->pos();
    sg::Point target;
    const char* cursor = pointingHand;
    bool pointerOnly = true;
    if (step_ == Step::move || step_ == Step::tuck) {
        target = {f.midX(), f.maxY() - 22};
        cursor = closedHand;
        pointerOnly = false;
    } else if (step_ == Step::agent) {
        const std::optional<QPointF> head = surface_->firstHeadCenter();
        if (!head) return;
        target = ScreenSpace::current().yUp(QPointF(officePanel_->mapToGlobal(head->toPoint())));
    } else if (step_ == Step::restore) {
        const sg::Rect tab = frameOf(tabPanel_);
        const sg::Rect vf = visibleFrame();
        // A tab can lie partly off screen, so the pointer aims at the middle of the part that
        // shows.
        const double minX = std::max(tab.minX(), vf.minX());
        const double maxX = std::min(tab.maxX(), vf.maxX());
        const double minY = std::max(tab.minY(), vf.minY());
        const double maxY = std::min(tab.maxY(), vf.maxY());
        target = {(minX + maxX) / 2, (minY + maxY) / 2};
    } else {
        return;
    }
    showCursorHint(cursor);
    struct Progress {
        double elapsed = 0;
        double last = 0;
    };
    // Shared, so that the time counted so far lives outside the closure and carries over from tick
    // to tick.
    auto progress = std::make_shared<Progress>(Progress{0, setup_.environment.uptime()});
    followUp_.repeating(
        *setup_.environment.timers, 0.016,
        [this, f, unit, guideOrigin, speechOrigin, target, pointerOnly, progress] {
            if (!screen_) {
                followUp_.cancel();
                return;
            }
            const double now = setup_.environment.uptime();
            // While the user presses the office the hint hides and its time returns to 0, so it
            // plays from the start after the release. Updating last keeps the length of the press
            // from being counted.
            if (surface_->pressing()) {
                hint_->hide();
                progress->elapsed = 0;
                progress->last = now;
                return;
            }
            progress->elapsed += now - progress->last;
            progress->last = now;
            const double m = setup_.environment.reducesMotion() ? 0 : nudgeCurve(progress->elapsed);
            const bool done = progress->elapsed >= 2.4;
            if (!pointerOnly) {
                const double dx = std::round(m * unit.x);
                const double dy = std::round(m * unit.y);
                place(officePanel_, {{f.minX() + dx, f.minY() + dy}, f.size});
                // Guide and bubble follow a vertical nudge only. dy is y-up and Qt's y runs down,
                // hence the minus.
                if (unit.y != 0) {
                    guidePanel_->move(guideOrigin.x(), guideOrigin.y() - static_cast<int>(dy));
                    speech_->move(speechOrigin.x(), speechOrigin.y() - static_cast<int>(dy));
                }
                if (!done) place(hint_, {{target.x + dx - 14, target.y + dy - 14}, {28, 28}});
            } else if (!done) {
                // The 28-point image starts with its top 4 points above the target and bobs up by
                // as much as 9 * m.
                place(hint_, {{target.x - 14, target.y - 24 + 9 * m}, {28, 28}});
            }
            if (done) {
                hint_->hide();
                followUp_.cancel();
                return;
            }
            if (!hint_->isVisible()) hint_->show();
            raiseOrder();
        });
}

// Moves the hint beside the pointer and picks its wording. It runs on every drag event, so a label
// with the right text is reused and only a change of text or a cursor image leads to a new one.
void OfficeTourController::showTuckHint(bool release, sg::Point mouse, const sg::Rect& vf) {
    place(hint_, tuckHintFrame(mouse, vf, frameOf(guidePanel_)));
    const QString text = release ? QStringLiteral("Release to tuck") : QStringLiteral("Drag to any edge");
    if (const auto* shown = qobject_cast<const QLabel*>(hint_->content()); shown && shown->text() == text) {
        hint_->show();
        return;
    }
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(uiFont(13, QFont::Bold));
    label->setStyleSheet(QStringLiteral("QLabel { color: white; border-radius: 9px; background: %1; }")
                             .arg(release ? "#166857" : "#2D2B45"));
    hint_->setContent(label);
    hint_->show();
}

// Puts a cursor image into the hint panel but doesn't show it; callers place and show it. Without
// a renderer or image the label stays blank.
void OfficeTourController::showCursorHint(const char* prop) {
    auto* view = new QLabel;
    if (setup_.renderer) {
        if (std::optional<QImage> image = setup_.renderer->propImage(prop))
            view->setPixmap(
                QPixmap::fromImage(image->scaled(28, 28, Qt::KeepAspectRatio, Qt::FastTransformation)));
    }
    view->setAlignment(Qt::AlignCenter);
    hint_->setContent(view);
    hint_->resize(28, 28);
}

// Shrinks the guide on the way to the room's own drawing scale, the room's width over the standard
// layout's. A value below 3 makes fly() use the low arc.
void OfficeTourController::walkIntoRoom() {
    speech_->hide();
    const sg::Point target = ScreenSpace::current().yUp(room_->mapToGlobal(room_->guidePoint()));
    const double endScale = room_->width() / scene::OfficeLayout::standard().roomSize.width;
    fly(target, 0.7, endScale, [this] { arrivedInRoom(); });
}

// The floating guide disappears as the room takes over drawing it, so that there aren't two. The
// tour ends after a pause, shorter when no motion is wanted.
void OfficeTourController::arrivedInRoom() {
    guidePanel_->hide();
    room_->admitGuide();
    schedule(setup_.environment.reducesMotion() ? 0.5 : 3.0, [this] { finish(); });
}

// Uses the same timer as the nudge, so cancelling followUp_ stops whichever is waiting. An action
// that still comes due after stop() finds no screen and does nothing.
void OfficeTourController::schedule(double seconds, std::function<void()> action) {
    followUp_.once(*setup_.environment.timers, seconds, [this, action = std::move(action)] {
        if (screen_) action();
    });
}

}  // namespace glim::app
