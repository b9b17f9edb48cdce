/*
 * Lays out a section's header and turns clicks into calls of onToggle. The header does not fold
 * itself on a click: its owner reacts to the call, and setCollapsed() then changes the mark.
 */
#include "Tinyquarter/QueuePopover/Common/SectionHeaderView.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace glim::app {

SectionHeaderView::SectionHeaderView(const std::string& title, QWidget* accessory, bool collapsed,
                                     bool collapsible, std::function<void()> onToggle, QWidget* parent)
    : QWidget(parent),
      disclosure_(
          new TextLabel("", {.points = 9, .weight = QFont::Bold, .colour = &palette::tertiaryLabel()}, this)),
      accessory_(accessory),
      collapsed_(collapsed),
      collapsible_(collapsible),
      onToggle_(std::move(onToggle)) {
    setFocusPolicy(Qt::NoFocus);
    auto* titleLabel = new TextLabel(
        title, {.points = 11, .weight = QFont::Bold, .colour = &palette::secondaryLabel()}, this);
    titleLabel->setObjectName(QStringLiteral("section-title"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(5);
    row->addWidget(disclosure_);
    row->addWidget(titleLabel);
    row->addStretch(1);
    // The layout makes the accessory a child of this header, which from then on owns it.
    if (accessory_) row->addWidget(accessory_);
    // A hidden mark takes no room in the layout, so the title of a fixed section starts at the
    // leading edge.
    disclosure_->setVisible(collapsible_);
    setAccessibleRole(*this, collapsible_ ? QAccessible::ButtonDropDown : QAccessible::StaticText);
    setAccessibleName(QString::fromStdString(title));
    refreshMark();
}

// Does not call onToggle_, so the owner can use it from within that callback without a loop.
void SectionHeaderView::setCollapsed(bool collapsed) {
    if (collapsed == collapsed_) return;
    collapsed_ = collapsed;
    refreshMark();
}

// Keeps the visible mark and the accessible description in step; the constructor calls it for the
// initial state.
void SectionHeaderView::refreshMark() {
    disclosure_->setText(collapsed_ ? "▸" : "▾");
    setAccessibleDescription(collapsed_ ? QStringLiteral("collapsed") : QStringLiteral("expanded"));
}

void SectionHeaderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), 1), palette::separator().in(this));
}

void SectionHeaderView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // A press that the accessory leaves unhandled arrives here as its parent, and must not fold
    // the section.
    if (accessory_ && accessory_->geometry().contains(event->position().toPoint())) return;
    if (collapsible_ && onToggle_) onToggle_();
}

}  // namespace glim::app
