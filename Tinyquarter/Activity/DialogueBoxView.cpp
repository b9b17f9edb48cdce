/*
 * Places and paints a speech box by hand, without a Qt layout. The constructor makes the labels
 * and the optional head; heightForWidth and resizeEvent work from the same margins and the same
 * wordsX(), so they must change together. paintEvent draws the box, the name's plate and the
 * arrow, over which the child widgets then paint.
 */
#include "Tinyquarter/Activity/DialogueBoxView.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "Tinyquarter/AgentIcon/PixelImageView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"
#include "Tinyquarter/Widgets/PaneBox.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

namespace glim::app {
DialogueBoxView::DialogueBoxView(const std::string& name, const std::string& text,
                                 const std::optional<PixelImage>& head, int maximumLines, QWidget* parent)
    : QWidget(parent), text_(text) {
    desktop::forceLightAppearance(*this);
    TextLabel::Style words{.points = 11.5, .colour = &palette::pixelInk()};
    // A cap of zero or less still leaves one line of words.
    words.lines.lineCap = std::max(maximumLines, 1);
    words_ = new TextLabel(text, words, this);
    QString upper = QString::fromStdString(name).toUpper();
    nameTag_ = new TextLabel(upper.toStdString(),
                             {.points = 9, .weight = QFont::Bold, .colour = &palette::pixelPaper()}, this);
    // Without a head head_ stays null, and wordsX() starts the words at 12 instead of 54.
    if (head) {
        head_ = new PixelImageView(this);
        head_->setImage(head);
    }
    setAccessibleRole(*this, QAccessible::Grouping);
    setAccessibleName(QString::fromStdString(name + " said: " + text));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// The words have 16 above and 10 below. With a head, width 280 leaves 280 - 20 - 54 = 206 for
// them; if they wrap to 45 high, the box is 71. The floor of 56 keeps room for the head, which
// ends at 48.
int DialogueBoxView::heightForWidth(int width) const {
    const int wordsWidth = std::max(width - 20 - wordsX(), 1);
    return std::max(56, 16 + words_->heightForWidth(wordsWidth) + 10);
}

QSize DialogueBoxView::sizeHint() const {
    return {280, heightForWidth(280)};
}

void DialogueBoxView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize tag = nameTag_->sizeHint();
    nameTag_->setGeometry(16, 1, tag.width(), tag.height());
    if (head_) head_->setGeometry(12, 16, 32, 32);
    const int wordsWidth = std::max(width() - 20 - wordsX(), 1);
    // The 26 is the same 16 above and 10 below: in a box lower than it asked for, the words are
    // cut rather than run over the edge.
    words_->setGeometry(wordsX(), 16, wordsWidth,
                        std::min(words_->heightForWidth(wordsWidth), std::max(height() - 26, 0)));
}

void DialogueBoxView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    // The box starts 6 pixels down, so that the name's plate straddles its top edge.
    drawPaneBox(painter, QRectF(bounds.left(), bounds.top() + 6, bounds.width(), bounds.height() - 6), this);
    const QRectF tag(nameTag_->geometry());
    QPainterPath plate;
    plate.addRoundedRect(QRectF(tag.left() - 6, tag.top() + 1, tag.width() + 12, tag.height() + 2), 3, 3);
    painter.fillPath(plate, palette::pixelInk().in(this));
    QPainterPath arrow;
    arrow.moveTo(bounds.right() - 14, bounds.bottom() - 12);
    arrow.lineTo(bounds.right() - 6, bounds.bottom() - 12);
    arrow.lineTo(bounds.right() - 10, bounds.bottom() - 6);
    arrow.closeSubpath();
    painter.fillPath(arrow, palette::pixelShade().in(this));
}

}  // namespace glim::app
