/*
 * Hosts the shared queue controller's view in a tray popover and ties the two together through
 * callbacks. The window tells the controller when it is about to open, has opened or has closed;
 * the controller asks the window to close, for the room it has, and to fit again after a render.
 * Snapshots and hand-offs pass straight on to the controller, while showing, placing and hiding go
 * to the window.
 */
#include "Tinyquarter/QueuePopover/PopoverQueueSurface.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"

#include <QVBoxLayout>

namespace glim::app {

PopoverQueueSurface::PopoverQueueSurface(QueueSurfaceController::Setup setup, const std::string& title,
                                         std::function<QRect()> anchor)
    : window_(std::make_unique<desktop::Popover>()),
      controller_(std::make_unique<QueueSurfaceController>(std::move(setup))),
      anchor_(std::move(anchor)) {
    window_->setObjectName(QStringLiteral("queue-popover"));
    window_->setWindowTitle(QString::fromStdString(title));
    window_->setAutoFillBackground(true);
    const auto paintBackground = [window = window_.get()] {
        QPalette colours = window->palette();
        colours.setColor(QPalette::Window, palette::windowBackground().in(window));
        window->setPalette(colours);
    };
    // Painted once now and again at each appearance change; the window as context object ends the
    // connection when it is destroyed.
    paintBackground();
    QObject::connect(&desktop::Appearance::shared(), &desktop::Appearance::changed, window_.get(), paintBackground);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // Holds the window at its layout's size hint, so it grows and shrinks with the controller's
    // view.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(controller_->view());
    controller_->requestClose = [this] { close(); };
    controller_->onDidRender = [this] { fitWindow(); };
    controller_->heightRoom = [this] { return window_->room(); };
    window_->onWillShow = [this] { controller_->surfaceDidOpen(); };
    window_->onDidShow = [this] { controller_->takeKeyFocus(); };
    window_->onDidClose = [this] {
        controller_->surfaceDidClose();
        if (onDidClose) onDidClose();
    };
}

PopoverQueueSurface::~PopoverQueueSurface() {
    // These callbacks capture `this`. They go first, so a window that hides while the members are
    // destroyed cannot call into a half-destroyed object.
    window_->onDidClose = nullptr;
    window_->onWillShow = nullptr;
    window_->onDidShow = nullptr;
}

void PopoverQueueSurface::applySnapshot(const Snapshot& snapshot) { controller_->applySnapshot(snapshot); }

void PopoverQueueSurface::applyAwayHandoffs(const AwayHandoffSnapshot& handoffs) {
    controller_->applyAwayHandoffs(handoffs);
}

void PopoverQueueSurface::setExplanations(std::shared_ptr<Explanations> explanations) {
    controller_->setExplanations(std::move(explanations));
}

void PopoverQueueSurface::watchChanged() { controller_->watchChanged(); }

bool PopoverQueueSurface::isShown() const { return window_->isVisible(); }

void PopoverQueueSurface::show() {
    // Handed over at each show, so the controller works with the callbacks as they stand now.
    controller_->useShellCallbacks(callbacks);
    window_->showAt(anchor_ ? anchor_() : QRect());
}

void PopoverQueueSurface::close() { window_->hide(); }

void PopoverQueueSurface::showAwayHandoffs() { controller_->openAwayHandoffs(); }

void PopoverQueueSurface::fitWindow() {
    // Only a visible popover is placed again: `showAt` also opens the window, so a render while it
    // is hidden would pop it up.
    if (window_->isVisible()) window_->showAt(anchor_ ? anchor_() : QRect());
}

}  // namespace glim::app
