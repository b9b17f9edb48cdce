/*
 * Frames a prose view in a box and turns clicks into calls of the owner's toggle callback. Folded,
 * the prose lets the mouse through and the box itself reacts to the press; unfolded, an event
 * filter on the scrolled text reacts to the release. Both paths, and the prose's own toggle, share
 * one callback, and the fold state stays as constructed.
 */
#include "Tinyquarter/Pane/PinnedSpeechView.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Team/TeamProseView.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"
#include "Tinyquarter/Widgets/PaneBox.hpp"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

namespace glim::app {
namespace {

constexpr int leading = 10;
constexpr int vertical = 7;

}  // namespace

// The prose is built from the members text_ and onToggle_, as the parameters have been moved from
// by then; both members must stay declared before prose_.
PinnedSpeechView::PinnedSpeechView(QString text, bool expanded, std::function<void()> onToggle,
                                   QWidget* parent)
    : QWidget(parent),
      text_(std::move(text)),
      expanded_(expanded),
      onToggle_(std::move(onToggle)),
      prose_(new TeamProseView(text_, expanded, false, 3, false, onToggle_, this)) {
    desktop::forceLightAppearance(*this);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleRole(*this, QAccessible::Grouping);
    setAccessibleName(QStringLiteral("Last said"));
    // Unfolded, a click on the text itself folds the box; the scroll bar and the toggle are other
    // widgets and keep their clicks.
    if (expanded_) prose_->scroll()->widget()->installEventFilter(this);
}

bool PinnedSpeechView::foldedAndFoldable() const {
    return !expanded_ && prose_->isFoldable();
}

// At 240 wide the prose gets 240 - 10 - 18 = 212 folded or 220 unfolded, and 14 is added for the
// margins above and below. resizeEvent must take off the same margins, or the text would not match
// the height asked for.
int PinnedSpeechView::heightForWidth(int width) const {
    return prose_->heightForWidth(std::max(width - leading - trailing(), 1)) + 2 * vertical;
}

QSize PinnedSpeechView::sizeHint() const {
    return {240, heightForWidth(240)};
}

void PinnedSpeechView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    prose_->setGeometry(leading, vertical, std::max(width() - leading - trailing(), 1),
                        std::max(height() - 2 * vertical, 0));
    // Folded, the whole box takes the click.
    prose_->setAttribute(Qt::WA_TransparentForMouseEvents, foldedAndFoldable());
}

void PinnedSpeechView::mousePressEvent(QMouseEvent* event) {
    if (foldedAndFoldable() && event->button() == Qt::LeftButton) {
        event->accept();
        // Nothing of this view is touched after the call, as the owner may replace it in answer.
        if (onToggle_) onToggle_();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool PinnedSpeechView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (onToggle_) onToggle_();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PinnedSpeechView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawPaneBox(painter, QRectF(rect()), this);
    if (!foldedAndFoldable()) return;
    const double right = width();
    const double bottom = height();
    QPainterPath mark;
    // A triangle pointing down, within the 18 points kept free at the right when folded. In a box
    // of 240 by 60 its corners are (226, 48), (234, 48) and (230, 54).
    mark.moveTo(right - 14, bottom - 12);
    mark.lineTo(right - 6, bottom - 12);
    mark.lineTo(right - 10, bottom - 6);
    mark.closeSubpath();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(mark, palette::pixelShade().in(this));
}

}  // namespace glim::app
