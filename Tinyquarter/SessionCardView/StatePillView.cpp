/*
 * Shows a short state word in capitals over a rounded box washed with the same colour. show() sets
 * word and colour together, and paintEvent reads the stored colour again, so the two match.
 */
#include "Tinyquarter/SessionCardView/StatePillView.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QHBoxLayout>
#include <QPainter>

namespace glim::app {

namespace {

// The pill stores the address of the result, so a branch must return a colour that outlives the
// widget, never a temporary.
const Colour& pillColour(SessionCard::Tone tone) {
    switch (tone) {
        case SessionCard::Tone::plain:
            return palette::glyphWorking();
        case SessionCard::Tone::warning:
            return palette::caution();
        case SessionCard::Tone::alert:
            return palette::negative();
        default:
            return palette::secondaryLabel();
    }
}

}  // namespace

StatePillView::StatePillView(QWidget* parent)
    : QWidget(parent),
      label_(new TextLabel("", {.points = 9, .weight = QFont::Bold, .alignment = Qt::AlignHCenter})),
      colour_(&palette::secondaryLabel()) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(label_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StatePillView::show(std::string_view text, SessionCard::Tone tone) {
    label_->setText(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUpper().toStdString());
    colour_ = &pillColour(tone);
    label_->setColour(*colour_);
    // The word changes the size hint, which the Fixed policy turns into the real size, so the
    // layout has to ask again.
    updateGeometry();
    update();
}

QSize StatePillView::sizeHint() const {
    // The 12 and 4 are the layout's margins, 6 + 6 and 2 + 2, and must change with them.
    return label_->sizeHint() + QSize(12, 4);
}

void StatePillView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = colour_->in(this);
    fill.setAlphaF(0.14F);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
}

}  // namespace glim::app
