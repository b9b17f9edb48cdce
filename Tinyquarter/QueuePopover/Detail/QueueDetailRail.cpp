/*
 * Keeps what the detail rail was asked for and which session it is about, and turns that into a
 * placed panel. Requests such as inspect, report or showHandoffs only change fields; update()
 * passes those through detailRail and stores the result, and placeBeside() acts on the stored
 * result. A caller therefore makes its requests, calls update() and then places the panel, or the
 * panel follows the previous decision.
 */
#include "Tinyquarter/QueuePopover/Detail/QueueDetailRail.hpp"

#include "Tinyquarter/QueuePopover/Detail/QueueDetailPanel.hpp"
#include "Tinyquarter/Widgets/HudSurfaceView.hpp"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace glim::app {

QueueDetailRail::QueueDetailRail(Setup setup)
    : presentation_(setup.presentation),
      modeChosen_(std::move(setup.modeChosen)),
      willPlace_(std::move(setup.willPlace)) {
    auto* pane = new HudSurfaceView;
    pane->setObjectName(QStringLiteral("detailPane"));
    // The rail's own window hands its keys to the same router as the list.
    pane->setKeyHandler(std::move(setup.routeKey));
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    if (presentation_ == SurfacePresentation::popover) column->addWidget(makeModeControl());
    for (QWidget* view : setup.views) column->addWidget(view);
    panel_ = std::make_unique<QueueDetailPanel>(pane, setup.title);
}

// Defined here, where QueueDetailPanel is a complete type: the header only declares it, and the
// unique_ptr needs the whole type to delete it.
QueueDetailRail::~QueueDetailRail() = default;

QWidget* QueueDetailRail::makeModeControl() {
    modeControl_ = new QWidget;
    modeControl_->setObjectName(QStringLiteral("detailModeControl"));
    auto* segments = new QHBoxLayout(modeControl_);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    modeSegments_ = new QButtonGroup(modeControl_);
    modeSegments_->setExclusive(true);
    int index = 0;
    for (const char* title : {"Away", "Session"}) {
        auto* button = new QToolButton;
        button->setText(QString::fromUtf8(title));
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        segments->addWidget(button);
        // The ids, 0 for Away and 1 for Session, are what modeSegmentChosen and update() go by, so
        // the order of the titles matters.
        modeSegments_->addButton(button, index++);
    }
    modeSegments_->button(0)->setChecked(true);
    connect(modeSegments_, &QButtonGroup::idClicked, this,
            [this](int segment) { modeSegmentChosen(segment); });
    modeControl_->hide();
    return modeControl_;
}

void QueueDetailRail::modeSegmentChosen(int segment) {
    mode_ = segment == 1 ? DetailMode::session : DetailMode::away;
    // Otherwise, with a session card, update() would fall straight back from a closed reader to
    // the session.
    if (mode_ == DetailMode::away) readerCollapsed_ = false;
    modeChosen_();
}

void QueueDetailRail::ask(DetailMode mode) {
    mode_ = mode;
    if (presentation_ == SurfacePresentation::hud) hudDetailRequested_ = true;
}

void QueueDetailRail::inspect(const SessionID& session) {
    // subject() prefers a reported subagent, so an old report would hide the session being
    // inspected.
    reported_.reset();
    pin(session);
    ask(DetailMode::session);
}

void QueueDetailRail::pin(const SessionID& session) {
    pinned_ = session;
    hovered_.reset();
}

bool QueueDetailRail::preview(const SessionID& session) {
    if (presentation_ == SurfacePresentation::hud || !pinned_ || *pinned_ == session) return false;
    hovered_ = session;
    return true;
}

bool QueueDetailRail::endPreview(const SessionID& session) {
    // An empty hovered_ equals no session, and a late leave from one session does not end the
    // preview of the next.
    if (hovered_ != session) return false;
    hovered_.reset();
    return true;
}

void QueueDetailRail::unpin() {
    dropInspection();
    mode_ = DetailMode::away;
}

void QueueDetailRail::dropInspection() {
    pinned_.reset();
    hovered_.reset();
}

void QueueDetailRail::keepSessions(const std::function<bool(const SessionID&)>& kept) {
    if (pinned_ && !kept(*pinned_)) pinned_.reset();
    if (hovered_ && !kept(*hovered_)) hovered_.reset();
}

void QueueDetailRail::report(const SessionID& subagent) {
    reported_ = subagent;
    ask(DetailMode::session);
}

void QueueDetailRail::endReport() {
    reported_.reset();
}

void QueueDetailRail::returnToOverview() {
    hudDetailRequested_ = false;
    reported_.reset();
    hovered_.reset();
}

void QueueDetailRail::showHandoffs() {
    readerCollapsed_ = false;
    ask(DetailMode::away);
}

void QueueDetailRail::showUsage() {
    ask(DetailMode::usage);
}

void QueueDetailRail::collapseReader() {
    readerCollapsed_ = true;
}

void QueueDetailRail::update(const Available& available) {
    shown_ = detailRail({
        .presentation = presentation_,
        .mode = mode_,
        .hudDetailRequested = hudDetailRequested_,
        .hasRecords = available.hasRecords,
        .hasSessionCard = available.hasSessionCard,
        .usageAvailable = available.usageAvailable,
        .readerCollapsed = readerCollapsed_,
    });
    // The fallback is kept as the new request. A session asked for without a card, but with
    // records, becomes away, and stays away when the card turns up later.
    mode_ = shown_.mode;
    if (!modeControl_) return;
    modeControl_->setVisible(shown_.modeControl);
    // Checking a button from code emits no idClicked, so this does not come back through
    // modeSegmentChosen.
    modeSegments_->button(shown_.content == RailContent::session ? 1 : 0)->setChecked(true);
}

void QueueDetailRail::placeBeside(QWidget& surface, bool open) {
    if (!isVisible() || !open || !surface.window()->isVisible()) {
        panel_->hide();
        return;
    }
    const QRect frame(surface.mapToGlobal(QPoint(0, 0)), surface.size());
    const int placed = QueueDetailPanel::widthBeside(frame, width());
    // Runs before place(), which measures the panel's height with the views already at this width.
    willPlace_(placed);
    panel_->place(frame, placed);
}

// The pin and the mode stay, so the popover can open again on the pinned session.
void QueueDetailRail::surfaceClosed() {
    collapseReader();
    hovered_.reset();
    panel_->setAcceptsKey(false);
    panel_->hide();
}

}  // namespace glim::app
