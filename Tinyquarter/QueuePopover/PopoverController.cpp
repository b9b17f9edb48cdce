/*
 * Hosts the queue surface in a popover window. The controller draws and asks to close or for the
 * room it has, while the window reports showing and closing back to it. Both sides talk through
 * closures set in the constructor, and snapshots and hand-offs are passed straight on.
 */
#include "Tinyquarter/QueuePopover/PopoverController.hpp"

#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/Palette/ControlPalette.hpp"

#include <QVBoxLayout>

namespace glim::app {

PopoverController::PopoverController(QueueSurfaceController::Setup setup, const std::string& title,
                                     std::function<QRect()> anchor)
    : window_(std::make_unique<desktop::Popover>()),
      controller_(std::make_unique<QueueSurfaceController>(std::move(setup))),
      anchor_(std::move(anchor)) {
    window_->setObjectName(QStringLiteral("queue-popover"));
    window_->setWindowTitle(QString::fromStdString(title));
    window_->setAutoFillBackground(true);
    // The window's ground and the toolkit's controls on it (the warning cards' buttons, the floor
    // pop-up) in the colours of its appearance.
    followControlPalette(*window_);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // Ties the window's size to the layout's size hint, so it follows the content.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(controller_->view());
    controller_->requestClose = [this] { close(); };
    controller_->onDidRender = [this] { fitWindow(); };
    controller_->heightRoom = [this] { return window_->room(); };
    window_->onWillShow = [this] { controller_->surfaceDidOpen(); };
    window_->onDidShow = [this] { controller_->takeKeyFocus(); };
    // The surface is closed first, so the owner's handler runs after the controller has dealt with
    // it.
    window_->onDidClose = [this] {
        controller_->surfaceDidClose();
        if (onDidClose) onDidClose();
    };
}

PopoverController::~PopoverController() {
    // The closures use the controller through `this`, so they are removed before the members are
    // destroyed and a window closing on its way out calls nothing.
    window_->onDidClose = nullptr;
    window_->onWillShow = nullptr;
    window_->onDidShow = nullptr;
}

void PopoverController::applySnapshot(const Snapshot& snapshot) {
    controller_->applySnapshot(snapshot);
}

void PopoverController::applyAwayHandoffs(const AwayHandoffSnapshot& handoffs) {
    controller_->applyAwayHandoffs(handoffs);
}

void PopoverController::setExplanations(std::shared_ptr<Explanations> explanations) {
    controller_->setExplanations(std::move(explanations));
}

void PopoverController::watchChanged() {
    controller_->watchChanged();
}

bool PopoverController::isShown() const {
    return window_->isVisible();
}

void PopoverController::show() {
    // Handed over at each show, so changes to `callbacks` take effect the next time it opens.
    controller_->useShellCallbacks(callbacks);
    window_->showAt(anchor_ ? anchor_() : QRect());
}

void PopoverController::close() {
    window_->hide();
}

void PopoverController::showAwayHandoffs() {
    controller_->openAwayHandoffs();
}

void PopoverController::fitWindow() {
    // Showing again at the anchor places the window for its new content. The test keeps a render
    // from opening a hidden popover.
    if (window_->isVisible()) window_->showAt(anchor_ ? anchor_() : QRect());
}

}  // namespace glim::app
