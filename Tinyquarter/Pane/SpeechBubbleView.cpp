/*
 * Lays out a prose view inside a painted bubble and leaves folding to it: the toggle callback is
 * handed on to the prose and not kept here. The margins used to compute the height are the ones
 * the resize applies, so the two must change together.
 */
#include "Tinyquarter/Pane/SpeechBubbleView.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Team/TeamProseView.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"
#include "Tinyquarter/Widgets/PaneBox.hpp"

#include <QPainter>
#include <QPainterPath>

namespace glim::app {
namespace {

// The prose sits 16 in from the left (past the tail), 8 from the right and 7 from top and bottom.
constexpr int leading = 16;
constexpr int trailing = 8;
constexpr int vertical = 7;

}  // namespace

SpeechBubbleView::SpeechBubbleView(QString text, bool expanded, std::function<void()> onToggle,
                                   QWidget* parent)
    : QWidget(parent),
      text_(std::move(text)),
      prose_(new TeamProseView(text_, expanded, false, 4, true, std::move(onToggle), this)) {
    desktop::forceLightAppearance(*this);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleRole(*this, QAccessible::Grouping);
    setAccessibleName(QStringLiteral("Last said"));
}

// At 240 wide the prose gets 240 - 16 - 8 = 216. Below 25 the width is held at 1, so that it never
// reaches zero or less.
int SpeechBubbleView::heightForWidth(int width) const {
    return prose_->heightForWidth(std::max(width - leading - trailing, 1)) + 2 * vertical;
}

QSize SpeechBubbleView::sizeHint() const {
    return {240, heightForWidth(240)};
}

void SpeechBubbleView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    prose_->setGeometry(leading, vertical, std::max(width() - leading - trailing, 1),
                        std::max(height() - 2 * vertical, 0));
}

void SpeechBubbleView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // After the adjustment the box runs from x = 7 to the right edge and over the full height,
    // leaving 7 points at the left for the tail.
    const double w = width() - 9;
    const double h = height() - 2;
    drawPaneBox(painter, QRectF(8, 1, w, h).adjusted(-1, -1, 1, 1), this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath tail;
    tail.moveTo(9, 18);
    tail.lineTo(1, 24);
    tail.lineTo(9, 28);
    // The path stays open: filling closes it by itself, while the stroke follows just the two
    // slanted edges.
    painter.fillPath(tail, palette::pixelPaper().in(this));
    painter.setPen(QPen(palette::pixelShade().in(this), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(tail);
    // Painted last, to cover the box's edge between the tail's ends so that bubble and tail join
    // as one sheet.
    painter.fillRect(QRectF(7, 19, 3, 8), palette::pixelPaper().in(this));
}

}  // namespace glim::app
