#include "Tinyquarter/QueuePopover/PopoverController.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"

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
    const auto paintBackground = [window = window_.get()] {
        QPalette colours = window->palette();
        colours.setColor(QPalette::Window, palette::windowBackground().in(window));
        window->setPalette(colours);
    };
    paintBackground();
    QObject::connect(&desktop::Appearance::shared(), &desktop::Appearance::changed, window_.get(),
                     paintBackground);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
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

PopoverController::~PopoverController() {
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
    if (window_->isVisible()) window_->showAt(anchor_ ? anchor_() : QRect());
}

}  // namespace glim::app
