#include "Tinyquarter/Settings/Form/SettingsPage.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Settings/Form/SettingsForm.hpp"

#include <algorithm>

#include <QHBoxLayout>
#include <QLayoutItem>
#include <QPainter>
#include <QVBoxLayout>

namespace glim::app {
namespace {

// The page's column, painted in the settings background as the appearance is when it paints.
class PageBackground : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette::settingsBackground().in(this));
    }
};

}  // namespace

SettingsPage::SettingsPage(QWidget* parent)
    : QScrollArea(parent), column_(new PageBackground), layout_(new QVBoxLayout(column_)) {
    setFrameShape(QFrame::NoFrame);
    // The page shows no focus of its own: Tab goes from control to control, which it scrolls to.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    setFixedWidth(width);
    viewport()->setAutoFillBackground(false);
    layout_->setContentsMargins(0, 18, 0, 16);
    layout_->setSpacing(14);
    // Blocks go above this stretch, so they keep their own heights at the top of a taller page.
    layout_->addStretch(1);
    setWidget(column_);
}

void SettingsPage::replaceContent(const std::optional<std::string>& readFailure) {
    while (layout_->count() > 1) {
        QLayoutItem* item = layout_->takeAt(0);
        if (QWidget* block = item->widget()) {
            block->hide();
            block->deleteLater();
        }
        delete item;
    }
    if (pageHeading) installContent(settingsForm::pageHeader(pageHeading->title, pageHeading->subtitle));
    if (readFailure) installContent(settingsForm::note(unreadableConfigurationNote(*readFailure)));
}

void SettingsPage::installContent(QWidget* block) {
    auto* container = new QWidget;
    auto* inset = new QHBoxLayout(container);
    inset->setContentsMargins(20, 0, 20, 0);
    inset->addWidget(block);
    layout_->insertWidget(layout_->count() - 1, container);
    // Shown now, not at the next turn of the event loop: the window gives the keyboard back to
    // the control a rebuild made in place of the one that had it.
    if (column_->isVisible()) container->show();
}

int SettingsPage::contentHeight() const {
    return layout_->sizeHint().height();
}

void SettingsPage::measureContent() {
    layout_->activate();
    measured_ = std::clamp(contentHeight(), minimumHeight, maximumHeight);
    if (onMeasuredContentHeightChange) onMeasuredContentHeightChange();
}

std::vector<QWidget*> SettingsPage::tabStops() {
    std::vector<QWidget*> stops;
    for (QWidget* widget = nextInFocusChain(); widget != this; widget = widget->nextInFocusChain()) {
        if (isAncestorOf(widget) && widget->isVisible() && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
            stops.push_back(widget);
    }
    return stops;
}

}  // namespace glim::app
