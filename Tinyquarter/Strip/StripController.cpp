/*
 * Runs one floating panel that shows either the full bar, with the office view below it, or a
 * small tab tucked at a screen edge. Snapshots, badges and unwatched harnesses meet in rebuild,
 * which hands content to the views only when it differs from the last. A drag or an untuck changes
 * the preferences first, and relayout then derives size and place from them, so state must be set
 * before the layout runs. After events that can lose a tucked tab, redrawTuckedTab repaints it at
 * once and raises it on the next event loop turn.
 */
#include "Tinyquarter/Strip/StripController.hpp"

#include "GlimDesktop/Material/Material.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "Tinyquarter/Geometry/ScreenChanges.hpp"
#include "Tinyquarter/Geometry/ScreenSpace.hpp"
#include "Tinyquarter/Geometry/TuckedTabFrame.hpp"
#include "Tinyquarter/Office/OfficePanelController.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace glim::app {

namespace {

const sys::Log log("strip");

// The y-flip of the placement rules, at the bottom of the first (primary) screen listed.
ScreenSpace flipFor(const std::vector<ScreenFrame>& screens) {
    // With no screens the flip is around 0, so callers still get a usable value.
    if (screens.empty()) return ScreenSpace(0);
    const QRect primary = screens.front().geometry;
    // A primary screen at y 0 with height 1080 gives 1080. QRect::bottom() would give 1079, one
    // pixel short.
    return ScreenSpace(primary.y() + primary.height());
}

}  // namespace

// The preferences are read through `defaults_`, since the parameter has been moved from by then;
// this relies on `defaults_` being declared before `preferences_`.
StripController::StripController(OfficePanelController& office,
                                 std::shared_ptr<desktop::UserDefaults> defaults, ScreenList screens)
    : office_(&office),
      defaults_(std::move(defaults)),
      screens_(std::move(screens)),
      preferences_(StripPreferences::load(*defaults_)) {
    // The panel comes before the office is given this host, because embedOffice and the button
    // code use `panel_` and `bar_` without a check.
    makePanel();
    office.embed(*this);
    observers_ = std::make_unique<QObject>();
    observeScreenChanges(*observers_, [this] { screensChanged(); });
    // Window managers keep the current workspace number in this root window property, so a change
    // of it means a workspace switch.
    workspaceWatch_ = std::make_unique<desktop::RootPropertyWatch>(
        "_NET_CURRENT_DESKTOP", [this] { redrawTuckedTab("workspace change"); });
}

void StripController::screensChanged() {
    relayout();
    // X has no signal for displays waking: a display that comes back arrives as a screen change.
    redrawTuckedTab("screens changed");
}

void StripController::systemDidWake() {
    redrawTuckedTab("system wake");
}

// The one-second limit counts from the last redraw for whatever reason, not just from the last
// exposure. After a redraw at 10.0 s, an exposure at 10.8 s is dropped and one at 11.2 s redraws.
void StripController::occlusionChanged() {
    if (!isTucked() || !panel_ || !ExposureWatch::visible(*panel_)) return;
    if (lastTabRedraw_ && office_->clock().monotonic() - *lastTabRedraw_ <= std::chrono::seconds(1)) return;
    redrawTuckedTab("occlusion visible");
}

void StripController::setAcceptsKey(bool accepts) {
    panel_->setAcceptsKey(accepts);
}

void StripController::makeKeyIfAccepting() {
    if (panel_->acceptsKey()) panel_->makeKey();
}

StripController::~StripController() {
    // `office_` is null once releaseOffice has run. Otherwise the office is told while the panel
    // still exists, because deleting a Qt parent also deletes the children it still has.
    if (office_ != nullptr) office_->detachHost();
    delete panel_.data();
}

void StripController::makePanel() {
    panel_ = new desktop::FloatingPanel;
    panel_->setObjectName(QStringLiteral("floatingBar"));
    panel_->setWindowTitle(QStringLiteral("Glimagents Bar"));
    // The bar and the office under it paint opaque edge to edge, so the rounded corners are the
    // window's shape, with or without a compositor.
    desktop::Material::apply(*panel_, 10, false);
    bar_ = new StripBarView(panel_);
    bar_->onHide = [this] {
        // Only the bar's own hide button stores the wish to stay hidden; hide() called from
        // elsewhere leaves the preference as it was.
        setPreferredHidden(true);
        hide();
    };
    bar_->onDragEnd = [this] { panelDragEnded(); };
    bar_->onHandoff = [this] {
        if (onShowHandoffs) onShowHandoffs();
    };
    tab_ = new StripTabView(panel_);
    exposureWatch_ = new ExposureWatch(*panel_, [this] { occlusionChanged(); });
    tab_->onPress = [this] { untuck(); };
    bar_->onOfficeSize = [this] {
        // The action is picked at press time, so later calls to configureOfficeSizeButton and
        // setOfficeVisible take effect without wiring the button again.
        const auto& action = officeVisible_ ? officeSizeAction_ : officeShowAction_;
        if (action) action();
    };
    updateOfficeSizeButton();
    layoutContent();
}

// The untucked size. An office of 420 by 300 gives width 420 and 300 plus the bar's height;
// without a visible office the width is `barWidth`. The tab's size comes from tuckedTabSize
// instead.
sg::Size StripController::panelSize() const {
    if (officeVisible_ && officeSize_)
        return {officeSize_->width, officeSize_->height + StripBarView::height};
    return {barWidth, StripBarView::height};
}

// Sets sizes and which children show, but does not choose the panel's place; relayout does that
// after calling this.
void StripController::layoutContent() {
    const bool tucked = isTucked();
    tab_->setVisible(tucked);
    bar_->setVisible(!tucked);
    if (tucked) {
        tab_->setEdge(*preferences_.tuckedEdge);
        tab_->setWaitingCount(content_ ? content_->waitingCount : 0);
        const sg::Size size = tuckedTabSize(*preferences_.tuckedEdge);
        panel_->resize(static_cast<int>(size.width), static_cast<int>(size.height));
        tab_->setGeometry(0, 0, static_cast<int>(size.width), static_cast<int>(size.height));
        // Only the widget is hidden. `officeVisible_` keeps its value, so the office comes back
        // when the bar is untucked.
        if (officeView_) officeView_->hide();
        return;
    }
    const sg::Size size = panelSize();
    panel_->resize(static_cast<int>(size.width), static_cast<int>(size.height));
    bar_->setGeometry(0, 0, static_cast<int>(size.width), StripBarView::height);
    if (officeView_) {
        officeView_->setVisible(officeVisible_);
        if (officeSize_)
            officeView_->setGeometry(0, StripBarView::height, static_cast<int>(officeSize_->width),
                                     static_cast<int>(officeSize_->height));
    }
}

void StripController::relayout() {
    const std::vector<ScreenFrame> screens = screens_();
    const std::optional<ScreenFrame> screen = targetScreen(preferences_.pinnedScreen, screens);
    // Runs before the screen test, so bar and tab switch correctly even when no screen is found
    // and the panel keeps its place. The pinned screen is only read here, never replaced, which
    // lets the bar return to it later.
    layoutContent();
    if (!screen) return;
    const ScreenSpace space = flipFor(screens);
    const sg::Rect visible = space.yUp(QRectF(screen->available));
    if (preferences_.tuckedEdge) {
        panel_->setGeometry(
            space.qt(tuckedTabFrame(*preferences_.tuckedEdge, preferences_.position, visible)).toRect());
        return;
    }
    const sg::Size size = panelSize();
    const sg::Point origin = stripOrigin(preferences_.position, size, visible);
    panel_->setGeometry(space.qt(sg::Rect{origin, size}).toRect());
}

std::optional<Date> StripController::nextAgeChange(const Snapshot& snapshot, Date now) const {
    return StripContent::nextChange(snapshot, now);
}

void StripController::update(const Snapshot& snapshot, std::optional<Date> ageDate) {
    // The same snapshot at the same moment builds the same content: skip building it.
    if (lastSnapshot_ && lastAgeDate_ == ageDate && *lastSnapshot_ == snapshot) return;
    lastSnapshot_ = snapshot;
    lastAgeDate_ = ageDate;
    rebuild();
}

// Needs `lastSnapshot_` to be set. Different snapshots can build equal content, so a second
// comparison here saves the views a redraw and leaves `renderCount_` alone.
void StripController::rebuild() {
    StripContent next = StripContent::build(*lastSnapshot_, unwatched_, lastAgeDate_, watchBadges_);
    if (content_ && *content_ == next) return;
    render(next);
}

void StripController::render(const StripContent& content) {
    content_ = content;
    ++renderCount_;
    bar_->setContent(content);
    tab_->setWaitingCount(content.waitingCount);
}

// The indicator is not part of StripContent, so it goes straight to the bar without a rebuild.
void StripController::setHandoffIndicator(const std::optional<HandoffIndicator>& indicator) {
    if (indicator == handoffIndicator_) return;
    handoffIndicator_ = indicator;
    bar_->setHandoffIndicator(indicator);
}

void StripController::setWatchBadges(const WatchBadges& badges) {
    if (badges == watchBadges_) return;
    watchBadges_ = badges;
    // Before the first snapshot the value is only stored; the first update then builds with it.
    if (lastSnapshot_) rebuild();
}

void StripController::setUnwatched(const UnwatchedHarnesses& harnesses) {
    if (harnesses == unwatched_) return;
    unwatched_ = harnesses;
    if (lastSnapshot_) rebuild();
}

bool StripController::isVisible() const {
    return panel_ && panel_->isVisible();
}

void StripController::setPreferredHidden(bool hidden) {
    preferences_.hidden = hidden;
    defaults_->setFlag(stripKeys::hidden, hidden);
}

void StripController::untuck() {
    if (!preferences_.tuckedEdge) return;
    // Cleared before relayout and the reports, which all read it. The position stays, so the bar
    // opens at the place stored when it was tucked.
    preferences_.tuckedEdge.reset();
    defaults_->remove(stripKeys::tuckedEdge);
    relayout();
    reportOfficeVisibility();
    reportShown();
}

void StripController::show() {
    tabReorderPending_ = false;
    relayout();
    panel_->show();
    // Placed again once mapped: a window manager may place a new window itself.
    relayout();
    reportOfficeVisibility();
    reportShown();
}

void StripController::hide() {
    tabReorderPending_ = false;
    panel_->hide();
    if (onOfficeVisibilityChanged_) onOfficeVisibilityChanged_(false);
    reportShown();
}

void StripController::reportShown() {
    if (onShownChanged) onShownChanged();
}

// The office counts as visible only when the panel is shown, the office is switched on and the bar
// is not tucked.
void StripController::reportOfficeVisibility() {
    if (onOfficeVisibilityChanged_) onOfficeVisibilityChanged_(isVisible() && officeVisible_ && !isTucked());
}

void StripController::embedOffice(QWidget* view, sg::Size size, bool visible) {
    officeView_ = view;
    officeSize_ = size;
    officeVisible_ = visible;
    // setParent hides a widget in Qt, and stackUnder works only between siblings, so the parent is
    // set first and relayout at the end shows the view again if it should be seen.
    view->setParent(panel_);
    view->stackUnder(bar_);
    updateOfficeSizeButton();
    relayout();
}

void StripController::setOfficeSize(sg::Size size) {
    if (officeSize_ == size) return;
    officeSize_ = size;
    relayout();
}

void StripController::setOfficeVisible(bool visible) {
    const bool changed = visible != officeVisible_;
    officeVisible_ = visible;
    updateOfficeSizeButton();
    // A real change alters the panel's size and needs a new place. Without one the children are
    // only laid out again and the panel is not moved.
    if (changed)
        relayout();
    else
        layoutContent();
    reportOfficeVisibility();
    if (changed) reportShown();
}

void StripController::configureOfficeSizeButton(std::string label, bool contracting,
                                                std::function<void()> sizeAction,
                                                std::function<void()> showAction) {
    officeSizeLabel_ = std::move(label);
    officeSizeContracting_ = contracting;
    officeSizeAction_ = std::move(sizeAction);
    officeShowAction_ = std::move(showAction);
    updateOfficeSizeButton();
}

void StripController::updateOfficeSizeButton() {
    // The button needs both an embedded view and a way to show it. A missing size action does not
    // remove it; the press then does nothing.
    if (!officeView_ || !officeShowAction_) {
        bar_->setOfficeSizeButton(std::nullopt, "");
        return;
    }
    if (officeVisible_)
        bar_->setOfficeSizeButton(officeSizeLabel_, officeSizeContracting_ ? "⤡" : "⤢");
    else
        bar_->setOfficeSizeButton(std::string("Show Office"), "+");
}

void StripController::releaseOffice() {
    // Unparented first, so that deleting the panel later does not delete a view the office still
    // uses.
    if (officeView_) officeView_->setParent(nullptr);
    officeView_ = nullptr;
    office_ = nullptr;
    officeSize_.reset();
    officeVisible_ = false;
    officeShowAction_ = nullptr;
    officeSizeAction_ = nullptr;
    // Dropped before the last layout, so the office gets no further visibility reports from here.
    onOfficeVisibilityChanged_ = nullptr;
    updateOfficeSizeButton();
    layoutContent();
}

void StripController::panelDragEnded() {
    const std::vector<ScreenFrame> screens = screens_();
    const QRect placed = panel_->placedGeometry();
    // The panel's centre decides the screen. Dropped with its centre on none, the bar keeps its
    // stored place and nothing is saved.
    const std::optional<ScreenFrame> screen = screenAt(placed.center(), screens);
    if (!screen) return;
    const ScreenSpace space = flipFor(screens);
    const sg::Rect visible = space.yUp(QRectF(screen->available));
    const sg::Rect frame = space.yUp(QRectF(placed));
    const sg::Point centre{frame.midX(), frame.midY()};
    const std::optional<FloatingPanelTuckEdge> edge = crossedEdge(frame, visible);
    if (edge)
        preferences_.position = positionForDrop(*edge, centre, visible);
    else
        preferences_.position =
            positionFromThird(horizontalThird(centre.x, visible), centre.y > visible.midY());
    defaults_->setText(stripKeys::position, std::string(rawValue(preferences_.position)));
    preferences_.tuckedEdge = edge;
    if (edge)
        defaults_->setText(stripKeys::tuckedEdge, std::string(rawValue(*edge)));
    else
        defaults_->remove(stripKeys::tuckedEdge);
    // A screen without an identifier clears the stored key, so an earlier screen is not pinned by
    // mistake.
    preferences_.pinnedScreen = screen->identifier;
    if (preferences_.pinnedScreen)
        defaults_->setText(stripKeys::screen, *preferences_.pinnedScreen);
    else
        defaults_->remove(stripKeys::screen);
    relayout();
    if (!edge) return;
    redrawTuckedTab("tucked");
    if (onOfficeVisibilityChanged_) onOfficeVisibilityChanged_(false);
    reportShown();
}

void StripController::redrawTuckedTab(const std::string& reason) {
    if (!isTucked() || !isVisible()) return;
    log.notice("tucked tab redraw: {}", reason);
    // Stamped before painting, as occlusionChanged measures its pause from here.
    lastTabRedraw_ = office_->clock().monotonic();
    // repaint() draws the panel immediately, while update() queues the children, nested ones
    // included, for the next paint.
    panel_->repaint();
    for (QWidget* child : panel_->findChildren<QWidget*>()) child->update();
    // Raised on the next turn rather than unmapped and mapped again, which would hand the
    // placement back to the window manager; a show or hide in between cancels it.
    tabReorderPending_ = true;
    std::weak_ptr<bool> alive = alive_;
    // The panel is the timer's context, so the call is dropped if the panel is deleted, and
    // `alive` covers the controller itself. Two redraws in one turn raise the panel once: the
    // first callback clears the flag and the second returns.
    QTimer::singleShot(0, panel_, [this, alive] {
        if (alive.expired() || !tabReorderPending_) return;
        tabReorderPending_ = false;
        relayout();
        panel_->raise();
        if (!isTucked()) reportOfficeVisibility();
    });
}

}  // namespace glim::app
