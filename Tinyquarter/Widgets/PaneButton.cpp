/*
 * Draws a button in one of two looks, a raised pixel face or plain text, from a title that may
 * carry a key hint. The size functions and the painting share titleParts, metrics, hintAllowance
 * and labelLines, so a change there moves both together. Setters that alter the room needed call
 * updateGeometry, so that layouts ask for the size again. Mouse clicks and the Return key both end
 * in the clicked signal, which calls onPress.
 */
#include "Tinyquarter/Widgets/PaneButton.hpp"

#include "Tinyquarter/Keys/KeyStrokeFromQt.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/FocusRing.hpp"
#include "Tinyquarter/Widgets/UiFont.hpp"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace glim::app {
namespace {

constexpr double disabledOpacity = 0.55;

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& colour) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, colour);
}

}  // namespace

// The last pair of spaces divides label from hint: "Allow  Y" gives "Allow" and "Y", and "A  B  C"
// gives "A  B" and "C". Without a pair there is no hint; a title that ends in a pair has an empty
// one, which still gets a plate.
PaneButton::TitleParts PaneButton::titleParts(const QString& title) {
    const qsizetype pair = title.lastIndexOf(QStringLiteral("  "));
    if (pair < 0) return {title, std::nullopt};
    return {title.left(pair), title.mid(pair + 2)};
}

const Colour& PaneButton::toneColour(Tone tone) {
    switch (tone) {
        case Tone::neutral:
            return palette::toneNeutral();
        case Tone::approve:
            return palette::toneApprove();
        case Tone::deny:
            return palette::toneDeny();
        case Tone::caution:
            return palette::toneCaution();
        case Tone::explain:
            return palette::toneExplain();
        case Tone::watch:
            return palette::toneWatch();
    }
    // A value that matches no case falls back to neutral.
    return palette::toneNeutral();
}

PaneButton::PaneButton(const QString& title, Size size, QWidget* parent)
    : QAbstractButton(parent), size_(size) {
    QAbstractButton::setText(title);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_TranslucentBackground);
    // The name read aloud leaves the key hint out.
    setAccessibleName(titleParts(title).label);
    // onPress is looked up at each click, so it can be set or replaced after construction, and an
    // empty one is skipped.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onPress) onPress();
    });
}

PaneButton::Metrics PaneButton::metrics() const {
    // These are matched to the fields of Metrics by position, so both rows have to follow any
    // change in the order of its fields.
    if (size_ == Size::regular) return {11.5, 9.5, 3, 2, 14, 15, 6, 20, 28};
    return {10.5, 9, 2, 1, 12, 13, 5, 12, 22};
}

void PaneButton::setTone(Tone tone) {
    tone_ = tone;
    update();
}

void PaneButton::setTakesFocus(bool takes) {
    // Tab can reach the button, but a click does not take the focus from where it is. The geometry
    // is renewed because plainInset, and so the plain width, depends on this policy.
    setFocusPolicy(takes ? Qt::TabFocus : Qt::NoFocus);
    updateGeometry();
}

double PaneButton::plainInset() const {
    // Room for the ring round a plain title that takes the keyboard.
    return focusPolicy() == Qt::NoFocus ? 0 : 4;
}

void PaneButton::keyPressEvent(QKeyEvent* event) {
    // Return counts only while the button may take focus; other keys go to the base class.
    if (focusPolicy() != Qt::NoFocus && isPlainReturn(keyStrokeFor(*event))) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PaneButton::setPlain(bool plain) {
    plain_ = plain;
    updateGeometry();
    update();
}

void PaneButton::setTitle(const QString& title) {
    QAbstractButton::setText(title);
    // Renewed along with the text, or assistive technology would go on reading the old title.
    setAccessibleName(titleParts(title).label);
    updateGeometry();
    update();
}

// A hint that measures 6.3 is rounded up to 7 and asks for 14; the minimum plate wins when it is
// wider, so very short hints get plates of one width.
double PaneButton::hintPlateWidth(const QString& hint) const {
    const QFontMetricsF measure(uiFont(metrics().hintPoints, QFont::Bold));
    return std::max(std::ceil(measure.horizontalAdvance(hint)) + 7,
                    static_cast<double>(metrics().minimumPlate));
}

double PaneButton::hintAllowance() const {
    const auto parts = titleParts(text());
    return parts.hint ? hintPlateWidth(*parts.hint) + metrics().plateGap : 0.0;
}

void PaneButton::setWrapping(bool wrapping) {
    wrapping_ = wrapping;
    updateGeometry();
    update();
}

// A button 100 wide whose hint takes 20 leaves 72 for the label. Too narrow a button gives 0 and
// not a negative width.
double PaneButton::labelRoom(double buttonWidth) const {
    // The face is 2 in from each side and keeps 2 more clear of the label.
    return std::max(buttonWidth - 8 - hintAllowance(), 0.0);
}

// Breaks only at the middle dots, filling each line as far as it goes. "Read · Write · Run" with
// room for "Read · Write ·" becomes that line and "Run". A piece wider than the room still gets a
// line of its own and is elided when painted. There is at least one line in the result, which
// heightForWidth counts on.
QStringList PaneButton::labelLines(int width) const {
    const QString label = titleParts(text()).label;
    const QFontMetricsF measure(uiFont(metrics().labelPoints, QFont::DemiBold));
    const double room = labelRoom(width);
    if (!wrapping_ || plain_ || measure.horizontalAdvance(label) <= room) return {label};
    const QString separator = QStringLiteral(" \u00b7 ");
    const QStringList pieces = label.split(separator);
    QStringList lines;
    for (qsizetype index = 0; index < pieces.size(); ++index) {
        // The dot stays with the piece before it, so a broken line ends in a dot and none begins
        // with one.
        const QString piece =
            index + 1 < pieces.size() ? pieces[index] + QStringLiteral(" \u00b7") : pieces[index];
        if (!lines.isEmpty() && measure.horizontalAdvance(lines.back() + QStringLiteral(" ") + piece) <= room)
            lines.back() += QStringLiteral(" ") + piece;
        else
            lines.push_back(piece);
    }
    return lines;
}

int PaneButton::heightForWidth(int width) const {
    const auto lines = static_cast<int>(labelLines(width).size());
    const double lineHeight =
        std::ceil(QFontMetricsF(uiFont(metrics().labelPoints, QFont::DemiBold)).height());
    // The base height already holds one line, so only further lines add to it: three lines of 14
    // add 28.
    return metrics().height + static_cast<int>((lines - 1) * lineHeight);
}

// The width is that of the title on one line, even when wrapping is on. The plain branch repeats
// the font sizes of paintPlain, and the two have to change together or the text would be cut or
// padded.
QSize PaneButton::sizeHint() const {
    const auto parts = titleParts(text());
    if (plain_) {
        double width = QFontMetricsF(uiFont(11.5)).horizontalAdvance(parts.label) + 2 * plainInset();
        if (parts.hint)
            width += QFontMetricsF(uiFont(10.5)).horizontalAdvance(QStringLiteral("  ") + *parts.hint);
        return {static_cast<int>(std::ceil(width)), 18};
    }
    const double label = std::ceil(
        QFontMetricsF(uiFont(metrics().labelPoints, QFont::DemiBold)).horizontalAdvance(parts.label));
    return {static_cast<int>(std::ceil(hintAllowance() + label + metrics().margins)), metrics().height};
}

// A width of 0 lets a layout squeeze the button below its title; the pixel face then wraps or
// elides the label.
QSize PaneButton::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

QColor PaneButton::faceColour() const {
    const QColor face = toneColour(tone_).in(this);
    // Being pressed is tested first, so it wins over hovering; a disabled button does not light up
    // under the pointer.
    if (isDown()) return blend(face, palette::pixelShade().in(this), 0.18);
    if (hovering_ && isEnabled()) return blend(face, Qt::white, 0.25);
    return face;
}

void PaneButton::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PaneButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PaneButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt reports a double click's second press here; a request is answered once.
    if (answersRequest) {
        // The base class would take this as a new press and emit clicked again on release.
        // Swallowed here, the button stays up and the release that follows does nothing.
        event->accept();
        return;
    }
    QAbstractButton::mouseDoubleClickEvent(event);
}

void PaneButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A disabled plain button comes this way too, since paintPlain dims its label by choosing
    // another colour.
    if (plain_ || isEnabled()) {
        if (plain_)
            paintPlain(painter);
        else
            paintPixel(painter);
        if (showsFocusRing(*this))
            drawFocusRing(painter, QRectF(rect()), plain_ ? 4 : 5, palette::accent().in(this));
        return;
    }
    // A disabled button fades as one picture.
    const double ratio = devicePixelRatioF();
    // Sized in device pixels to stay sharp: a button 100 by 30 at a ratio of 2 gets an image of
    // 200 by 60, while paintPixel goes on working in widget coordinates.
    QImage layer((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the image is drawn.
        QPainter layerPainter(&layer);
        paintPixel(layerPainter);
    }
    // Applied to each shape in turn, the opacity would let the dark body show through the face.
    painter.setOpacity(disabledOpacity);
    painter.drawImage(QPointF(0, 0), layer);
}

void PaneButton::paintPlain(QPainter& painter) {
    const auto parts = titleParts(text());
    const QFont labelFont = uiFont(11.5);
    const QFont hintFont = uiFont(10.5);
    const QColor labelColour = (isEnabled() ? palette::secondaryLabel() : palette::tertiaryLabel()).in(this);
    const QFontMetricsF measure(labelFont);
    const double x = plainInset();
    const double y = (height() - measure.height()) / 2;
    painter.setFont(labelFont);
    painter.setPen(labelColour);
    painter.drawText(QPointF(x, y + measure.ascent()), parts.label);
    if (parts.hint) {
        painter.setFont(hintFont);
        painter.setPen(palette::secondaryLabel().in(this));
        // The hint sits on the label's baseline, not its own, so the two sizes of text line up.
        painter.drawText(QPointF(x + measure.horizontalAdvance(parts.label), y + measure.ascent()),
                         QStringLiteral("  ") + *parts.hint);
    }
}

void PaneButton::paintPixel(QPainter& painter) {
    const Metrics m = metrics();
    const bool pressed = isDown();
    QRectF body(rect());
    // A pressed button loses height at the top while its bottom edge stays put. With the lower
    // shade gone as well, the centre worked out below sinks by exactly the depth.
    if (pressed) body.setTop(body.top() + m.depth);
    fillRounded(painter, body, 5, palette::pixelShade().in(this));
    const QRectF face = body.adjusted(2, 2, -2, -2);
    const double shade = pressed ? 0 : m.depth;
    const QColor faceColour = this->faceColour();
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(face, 3, 3);
    // The bands below are square, so the clip gives them the face's rounded corners; restore lifts
    // it before the text is drawn.
    painter.setClipPath(clip);
    painter.fillRect(face, faceColour);
    if (!pressed) {
        painter.fillRect(QRectF(face.left(), face.top(), face.width(), m.highlight),
                         blend(faceColour, Qt::white, 0.45));
        painter.fillRect(QRectF(face.left(), face.bottom() - shade, face.width(), shade),
                         blend(faceColour, palette::pixelShade().in(this), 0.32));
    }
    painter.restore();

    const auto parts = titleParts(text());
    const QFont labelFont = uiFont(m.labelPoints, QFont::DemiBold);
    const QFontMetricsF labelMeasure(labelFont);
    const double allowance = hintAllowance();
    const QStringList lines = labelLines(width());
    const double room = labelRoom(width());
    double blockWidth = 0;
    for (const QString& line : lines)
        blockWidth = std::max(blockWidth, std::ceil(labelMeasure.horizontalAdvance(line)));
    // A line too long for the room is held to it here and elided below.
    blockWidth = std::min(blockWidth, room);
    // Hint and label are centred as one group. In a button 100 wide with an allowance of 20 and a
    // block of 40, the plate starts at 20 and the label at 40.
    double x = std::round(body.center().x() - (allowance + blockWidth) / 2);
    const double centre = face.top() + (face.height() - shade) / 2;
    if (parts.hint) {
        const QRectF plate(x, std::round(centre - m.plateHeight / 2.0), hintPlateWidth(*parts.hint),
                           m.plateHeight);
        fillRounded(painter, plate, 3, palette::pixelInk().in(this));
        painter.setFont(uiFont(m.hintPoints, QFont::Bold));
        painter.setPen(palette::pixelPaper().in(this));
        painter.drawText(plate, Qt::AlignCenter, *parts.hint);
        x += allowance;
    }
    const double labelHeight = std::ceil(labelMeasure.height());
    // The lines are centred as a block on the face above its shade, and each one is then centred
    // within the block's width.
    double top = centre - labelHeight * static_cast<double>(lines.size()) / 2;
    painter.setFont(labelFont);
    painter.setPen(palette::pixelInk().in(this));
    for (const QString& line : lines) {
        const double lineWidth = std::min(blockWidth, std::ceil(labelMeasure.horizontalAdvance(line)));
        const QRectF labelRect(x + std::round((blockWidth - lineWidth) / 2), top, lineWidth, labelHeight);
        painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
                         labelMeasure.elidedText(line, Qt::ElideRight, lineWidth));
        top += labelHeight;
    }
}

}  // namespace glim::app
