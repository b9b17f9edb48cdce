/*
 * Keeps the office window at a whole scale of the room and brings it back where it was left. The
 * constructor builds the views, takes a first size and reads the stored place; show() centres or
 * corrects that place, and the first show event sets placed_, after which sizes are snapped and
 * moves and resizes restart the save timer. Whole-scale sizes come from fitted(), which works on
 * the content alone, so callers take the menu bar off first and add it back. The views are laid
 * out from the content view's onLayout, not from resizeEvent.
 */
#include "Tinyquarter/Windowed/WindowedModeController.hpp"

#include "GlimDesktop/Screens/ActiveScreen.hpp"
#include "Tinyquarter/Geometry/KeptOnScreen.hpp"
#include "Tinyquarter/Geometry/WhenFramed.hpp"
#include "Tinyquarter/Office/OfficePanelController.hpp"
#include "Tinyquarter/Windowed/FittedContentSize.hpp"
#include "Tinyquarter/Windowed/OfficeWindowPlace.hpp"
#include "Tinyquarter/Windowed/WindowedModeContentView.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace glim::app {

namespace {

constexpr const char* frameKey = "OfficeWindow";

// The room at scale 1, the unit of the size increments and of each whole scale.
sg::Size standardRoom() {
    const auto room = scene::OfficeLayout::standard().roomSize;
    return {room.width, room.height};
}

}  // namespace

WindowedModeController::WindowedModeController(std::shared_ptr<OfficePanelController> office,
                                               AppEdition edition,
                                               std::shared_ptr<desktop::UserDefaults> defaults)
    : office_(std::move(office)), defaults_(std::move(defaults)) {
    setObjectName(QStringLiteral("officeWindow"));
    setTitle(std::string(displayName(edition)) + " Office");
    central_ = new WindowedModeContentView(this);
    // May run before the bar and the banner exist: layoutOffice returns until they do, and
    // snapToWholeScale returns until the first show.
    central_->onLayout = [this] {
        layoutOffice();
        snapToWholeScale();
    };
    setCentralWidget(central_);
    bar_ = new StripBarView(central_);
    bar_->setDraggable(false);
    bar_->setHideButtonShown(false);
    bar_->setLimitsWhileWaiting(false);
    bar_->onHandoff = [this] {
        if (onShowHandoffs) onShowHandoffs();
    };
    pauseBanner_ = new QLabel(QStringLiteral("Paused — resume from the panel"), central_);
    pauseBanner_->setAlignment(Qt::AlignCenter);
    QFont font = pauseBanner_->font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    pauseBanner_->setFont(font);
    pauseBanner_->setStyleSheet(QStringLiteral("color: rgb(235, 235, 235); background: rgba(0, 0, 0, 184);"));
    pauseBanner_->hide();

    const sg::Size room = standardRoom();
    setMinimumSize(static_cast<int>(room.width), static_cast<int>(room.height + StripBarView::height));
    setSizeIncrement(static_cast<int>(room.width), static_cast<int>(room.height));
    const sg::Size initial = fitted(
        QSize(static_cast<int>(room.width * 2), static_cast<int>(room.height * 2 + StripBarView::height)),
        {});
    resize(static_cast<int>(initial.width), static_cast<int>(initial.height));
    restoreWhereLeft();
    const sg::Size snapped = fitted(size(), {});
    resize(static_cast<int>(snapped.width), static_cast<int>(snapped.height));
    // A drag moves the window many times a second: its place is written once it rests.
    placeSave_.setSingleShot(true);
    // Each start() begins the wait again, so the write comes half a second after the last move or
    // resize.
    placeSave_.setInterval(500);
    connect(&placeSave_, &QTimer::timeout, this, [this] { rememberPlace(); });
    // Handed over last, as attachOfficeView needs the content view and the banner to put the room
    // between them.
    if (office_) office_->attachWindow(*this);
}

WindowedModeController::~WindowedModeController() {
    // The program ends: the window is where it was left, however it was closed or not.
    rememberPlace();
    // Null once releaseOffice has run, and then there is nothing left to detach from.
    if (office_) office_->detachHost();
}

// Leaves restoredPlace_ false when nothing is stored, the text does not parse or its top edge is
// on no screen; show() then centres the window instead.
void WindowedModeController::restoreWhereLeft() {
    const std::vector<QRect> areas = availableAreas();
    const auto saved = defaults_->text(frameKey);
    const std::optional<OfficeWindowPlace> left = saved ? OfficeWindowPlace::parse(*saved) : std::nullopt;
    if (!left || !left->onScreens(areas)) return;
    setGeometry(left->geometry);
    restoredPlace_ = true;
}

void WindowedModeController::keepOnItsScreen() {
    if (isFullScreen() || isMaximized() || isMinimized()) return;
    // Before the native window exists there is no handle and the frame counts as zero, which is
    // why showEvent asks for this correction again once the window is framed.
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    const std::optional<QRect> area = landingArea(geometry().marginsAdded(frame), availableAreas());
    if (!area) return;
    const QSize menu = chrome();
    // The content must leave space for both menu and frame: with a menu of 25 and frame edges of
    // 30 and 5, an area 1000 high leaves 940 for it.
    const QSize around = menu + QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    const sg::Size content = fitted(size() - menu, around, *area);
    const QSize inside = QSize(static_cast<int>(content.width), static_cast<int>(content.height)) + menu;
    // Moved with its frame on, so that the title bar lands inside the area too, then stripped
    // again because setGeometry takes the rectangle without the frame.
    const QRect placed =
        movedInto(QRect(geometry().topLeft(), inside).marginsAdded(frame), *area).marginsRemoved(frame);
    if (placed != geometry()) setGeometry(placed);
}

void WindowedModeController::centreOnActiveScreen() {
    const QScreen* screen = desktop::activeScreen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    const auto centre = [&] {
        setGeometry(QRect(
            area.topLeft() + QPoint((area.width() - width()) / 2, (area.height() - height()) / 2), size()));
    };
    // Centred once to be on that screen, then at the whole scale that fits it.
    centre();
    resize(snappedSize());
    // resize keeps the top left corner, so a changed size is off centre until this second pass.
    centre();
}

void WindowedModeController::rememberPlace() {
    // This call does the work of a pending save, so the timer need not fire as well.
    placeSave_.stop();
    // A maximised or full-screen window keeps the place it will return to.
    if (!placed_ || !isVisible() || isMinimized() || isMaximized() || isFullScreen()) return;
    const std::string place = OfficeWindowPlace{geometry()}.text();
    // Compared first, so a window that was moved and put back causes no write.
    if (defaults_->text(frameKey) != place) defaults_->setText(frameKey, place);
}

void WindowedModeController::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (placed_) placeSave_.start();
}

// Both `proposed` and the result are content sizes without `chrome`, which is taken off the area
// alone. With no screen at all the scale has no upper limit.
sg::Size WindowedModeController::fitted(QSize proposed, QSize chrome, std::optional<QRect> area) const {
    if (!area) {
        const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        if (screen != nullptr) area = screen->availableGeometry();
    }
    std::optional<sg::Size> visible;
    if (area)
        visible = sg::Size{static_cast<double>(area->width() - chrome.width()),
                           static_cast<double>(area->height() - chrome.height())};
    return fittedContentSize({static_cast<double>(proposed.width()), static_cast<double>(proposed.height())},
                             standardRoom(), paneWidth_, StripBarView::height, visible);
}

void WindowedModeController::attachOfficeView(QWidget* view) {
    officeView_ = view;
    view->setParent(central_);
    // stackUnder works among siblings, so the view must already have its new parent. Above the
    // banner it would cover the pause notice.
    view->stackUnder(pauseBanner_);
    // Qt hides a widget when its parent changes, so it has to be shown again.
    view->show();
    layoutOffice();
}

void WindowedModeController::releaseOffice() {
    // Without a parent the view is no longer deleted along with the content view.
    if (officeView_) officeView_->setParent(nullptr);
    officeView_ = nullptr;
    office_.reset();
}

void WindowedModeController::setPaneWidth(double width) {
    const int change = static_cast<int>(width - paneWidth_);
    // Stored before the geometry changes, because the resize leads to snapToWholeScale, which
    // reads it.
    paneWidth_ = width;
    const sg::Size room = standardRoom();
    setMinimumWidth(static_cast<int>(width + room.width));
    // Size increments count from the base size, so it holds all that does not scale: menu bar,
    // pane and bar line.
    setBaseSize(chrome() + QSize(static_cast<int>(width), StripBarView::height));
    if (change != 0 && !isFullScreen() && !isMaximized()) {
        QRect frame = geometry();
        // The window grows by the pane, so the room keeps its scale: with a 320 wide room at scale
        // 2, a pane going from 0 to 240 takes the width from 640 to 880, and (880 - 240) / 320 is
        // still 2.
        frame.setWidth(frame.width() + change);
        if (const QScreen* screen = this->screen(); screen != nullptr && isVisible()) {
            // A wider pane may push the right edge past the screen; the window then moves left by
            // that much.
            const int excess = frame.right() - screen->availableGeometry().right();
            if (excess > 0) frame.moveLeft(frame.left() - excess);
        }
        setGeometry(frame);
    }
    // Called directly because a maximised or full-screen window keeps its size here and gets no
    // resize event.
    layoutOffice();
}

void WindowedModeController::layoutOffice() {
    if (!bar_ || !pauseBanner_) return;
    const int width = central_->width();
    // Never negative, even while the content is lower than the bar.
    const int officeHeight = std::max(0, central_->height() - StripBarView::height);
    bar_->setGeometry(0, 0, width, StripBarView::height);
    if (officeView_) {
        officeView_->setGeometry(0, StripBarView::height, width, officeHeight);
        if (office_) office_->layoutInWindow(width, officeHeight);
    }
    const QSize text = pauseBanner_->sizeHint();
    // Leaves 14 pixels on each side of the text and 7 above and below; a text 200 wide in a window
    // of 640 gives a banner 228 wide at x 206, centred on the room and not on the whole content.
    const QSize banner(text.width() + 28, text.height() + 14);
    pauseBanner_->setGeometry((width - banner.width()) / 2,
                              StripBarView::height + (officeHeight - banner.height()) / 2, banner.width(),
                              banner.height());
}

void WindowedModeController::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (placed_) placeSave_.start();
}

QSize WindowedModeController::chrome() const {
    const QWidget* menu = menuWidget();
    // isHidden, not isVisible: before the window is shown its menu bar is not visible yet, but its
    // height must already count.
    return {0, menu != nullptr && !menu->isHidden() ? menu->sizeHint().height() : 0};
}

QSize WindowedModeController::snappedSize() const {
    // The shell may add a menu bar: the whole scale is of the content, not of the window.
    const QSize around = chrome();
    const sg::Size snapped = fitted(size() - around, around);
    return QSize(static_cast<int>(snapped.width), static_cast<int>(snapped.height)) + around;
}

// The corrective resize comes back here through onLayout and ends there, once the size equals its
// own snapped size.
void WindowedModeController::snapToWholeScale() {
    if (!placed_ || isFullScreen() || isMaximized()) return;
    const QSize target = snappedSize();
    // A window manager that ignores the size increments leaves an in-between size: correct it
    // on the next turn, once the resize it is doing has landed.
    if (target != size())
        QTimer::singleShot(0, this, [this] {
            // Worked out afresh, as size, screen or window state may have changed since the timer
            // was posted.
            if (const QSize again = snappedSize(); again != size() && !isFullScreen() && !isMaximized())
                resize(again);
        });
}

std::optional<Date> WindowedModeController::nextAgeChange(const Snapshot& snapshot, Date now) const {
    return StripContent::nextChange(snapshot, now);
}

void WindowedModeController::update(const Snapshot& snapshot, std::optional<Date> ageDate) {
    // The setters below pass lastSnapshot_'s own value in, so it must not be cleared before this
    // assignment.
    lastSnapshot_ = snapshot;
    bar_->setContent(
        StripContent::build(snapshot, unwatched_, ageDate, watchBadges_.value_or(WatchBadges{})));
}

void WindowedModeController::setHandoffIndicator(const std::optional<HandoffIndicator>& indicator) {
    bar_->setHandoffIndicator(indicator);
}

void WindowedModeController::setWatchBadges(const WatchBadges& badges) {
    if (watchBadges_ == badges) return;
    watchBadges_ = badges;
    // Before the first snapshot there is nothing to rebuild; the stored badges are used when
    // update() first runs.
    if (lastSnapshot_) update(*lastSnapshot_, std::nullopt);
}

void WindowedModeController::setUnwatched(const UnwatchedHarnesses& harnesses) {
    if (unwatched_ == harnesses) return;
    unwatched_ = harnesses;
    if (lastSnapshot_) update(*lastSnapshot_, std::nullopt);
}

void WindowedModeController::setTitle(const std::string& title) {
    setWindowTitle(QString::fromStdString(title));
}

void WindowedModeController::setPaused(bool paused) {
    pauseBanner_->setVisible(paused);
    // Keeps the notice above the room, whatever was stacked since.
    pauseBanner_->raise();
}

void WindowedModeController::show() {
    // The window manager reads the hints when the window maps; the menu bar is known by now.
    setBaseSize(chrome() + QSize(static_cast<int>(paneWidth_), StripBarView::height));
    // Snapped again because the constructor's size was found without the menu bar's height.
    if (!isVisible() && !isFullScreen() && !isMaximized()) resize(snappedSize());
    // These two checks must come before the window is shown, since its show event sets placed_.
    if (!placed_ && !restoredPlace_) centreOnActiveScreen();
    // The screens may have changed since it was left there.
    if (!placed_ && restoredPlace_) keepOnItsScreen();
    // A plain show() would leave a minimised window minimised.
    if (isMinimized())
        showNormal();
    else
        QMainWindow::show();
    raise();
    activateWindow();
    setRoomOnScreen(isOnScreen());
}

void WindowedModeController::close() {
    QMainWindow::close();
}

bool WindowedModeController::isOnScreen() const {
    // Qt still calls a minimised window visible, so both are asked.
    return QMainWindow::isVisible() && !isMinimized();
}

void WindowedModeController::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A place from an earlier run may reach past a screen that changed since; a centred window
    // lies within its screen already.
    if (!placed_ && restoredPlace_) whenFramed(*this, [this] { keepOnItsScreen(); });
    // Set after the check above, so the stored place is corrected at the first show and not at
    // later ones. From here on places are saved and sizes snapped.
    placed_ = true;
    setRoomOnScreen(isOnScreen());
    if (onShownChanged) onShownChanged();
}

void WindowedModeController::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    setRoomOnScreen(false);
    if (onShownChanged) onShownChanged();
}

void WindowedModeController::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Minimising or restoring changes whether the room can be seen; activation does not, but
    // onShownChanged is told of both.
    if (event->type() == QEvent::WindowStateChange)
        setRoomOnScreen(isOnScreen());
    else if (event->type() != QEvent::ActivationChange)
        return;
    if (onShownChanged) onShownChanged();
}

void WindowedModeController::closeEvent(QCloseEvent* event) {
    // Must come while the window is still visible, as rememberPlace writes nothing for a hidden
    // one.
    rememberPlace();
    QMainWindow::closeEvent(event);
    setRoomOnScreen(false);
}

void WindowedModeController::setRoomOnScreen(bool onScreen) {
    // Show, hide, state and close events overlap, so the office hears of a change once and not of
    // repeats.
    if (onScreen == roomOnScreen_) return;
    roomOnScreen_ = onScreen;
    if (office_) office_->visibilityChanged(onScreen);
}

}  // namespace glim::app
