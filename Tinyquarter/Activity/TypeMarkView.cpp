/*
 * Paints a small fixed-size mark for a call type, as a plain square or as a rounded tag with
 * lettering. The form and state are set at construction, and paintEvent draws from them in layers:
 * fill, shading, outline, then the letters on a tag.
 */
#include "Tinyquarter/Activity/TypeMarkView.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"
#include "Tinyquarter/Widgets/UiFont.hpp"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace glim::app {

std::string TypeMarkView::spokenName(CallType type) {
    if (type == CallType::unknown) return "not recognised";
    std::string name = label(type);
    // The cast to unsigned char is needed because std::tolower is undefined for negative char
    // values.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

TypeMarkView::TypeMarkView(CallType type, bool spelled, bool running, QWidget* parent)
    : QWidget(parent), type_(type), spelled_(spelled), running_(running) {
    setFixedSize(spelled ? QSize(42, 14) : QSize(8, 8));
    // Lets presses through to the widget beneath, so a mark does not block a click on what it sits
    // in.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleRole(*this, QAccessible::Graphic);
    setAccessibleName(QString::fromStdString(spokenName(type)));
}

void TypeMarkView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    // Running changes the colour of the square alone; a tag keeps its type's colour.
    const QColor fill =
        (running_ && !spelled_ ? palette::callRunning() : palette::callTypeColour(type_)).in(this);
    QPainterPath shape;
    // The half-pixel inset centres the 1 wide outline on whole pixels, which keeps straight edges
    // sharp.
    const QRectF inset = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    if (spelled_)
        shape.addRoundedRect(inset, 3, 3);
    else
        shape.addRect(inset);
    painter.fillPath(shape, fill);
    painter.fillRect(QRectF(bounds.left() + 1, bounds.bottom() - 2.5, bounds.width() - 2, 2),
                     QColor(0, 0, 0, 51));
    if (spelled_)
        painter.fillRect(QRectF(bounds.left() + 2, bounds.top() + 1, bounds.width() - 4, 1),
                         QColor(255, 255, 255, 89));
    painter.setPen(QPen(QColor(0, 0, 0, 115), 1));
    painter.drawPath(shape);
    if (!spelled_) return;
    QFont font = uiFont(8.5, QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    painter.setFont(font);
    painter.setPen(palette::markLetter().in(this));
    const QString text = QString::fromStdString(label(type_));
    const QFontMetricsF metrics(font);
    // Snapped to a whole pixel: text 25.3 wide in 42 leaves 8.35 on each side and starts at 8.
    const double x = std::round((bounds.width() - metrics.horizontalAdvance(text)) / 2);
    const double y = std::floor((bounds.height() - metrics.height()) / 2);
    // drawText takes the baseline, not the top, so the ascent is added.
    painter.drawText(QPointF(x, y + metrics.ascent()), text);
}

}  // namespace glim::app
