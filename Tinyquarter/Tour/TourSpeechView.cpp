/*
 * Lays out and paints one speech bubble. The constructor measures the text, derives the box and
 * widget sizes from it, and places the child widgets by hand without a layout. Positions are
 * worked out with y growing upwards and turned into widget pixels by down(), so box_.bottom() is
 * the edge drawn at the top and box_.top() the one drawn at the bottom. Painting uses the same
 * box_, with the tail's place read from tip_ each time, so moving the tail needs a repaint but no
 * new layout.
 */
#include "Tinyquarter/Tour/TourSpeechView.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "Tinyquarter/FirstRun/Welcome/WelcomeProgress.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/UiFont.hpp"

#include <cmath>

#include <QAccessible>
#include <QFrame>
#include <QLabel>
#include <QPainter>

namespace glim::app {

namespace {

const QColor ink(0x23, 0x21, 0x3A);
const QColor outline(0x2D, 0x2B, 0x45);
const QColor paper(0xEC, 0xE8, 0xF7);
constexpr int textWidth = 284;

QLabel* label(const std::string& text, double points, QFont::Weight weight, QWidget* parent) {
    auto* shown = new QLabel(QString::fromStdString(text), parent);
    shown->setFont(uiFont(points, weight));
    QPalette palette = shown->palette();
    palette.setColor(QPalette::WindowText, ink);
    shown->setPalette(palette);
    return shown;
}

PaneButton* button(const QString& title, PaneButton::Size size, PaneButton::Tone tone, bool plain,
                   std::function<void()> press, QWidget* parent) {
    auto* made = new PaneButton(title, size, parent);
    made->setTone(tone);
    made->setPlain(plain);
    made->respondsOnFirstClick = true;
    made->onPress = std::move(press);
    // No layout sizes these buttons, and the constructor reads their width and height to place
    // them, so the size must be settled here.
    made->resize(made->sizeHint());
    return made;
}

}  // namespace

TourSpeechView::TourSpeechView(const OfficeTourLine& line, SpeechTail tail, std::function<void()> onShowMe,
                               std::function<void()> onSkip, double tip, QWidget* parent)
    : QWidget(parent), tail_(tail), tip_(tip) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The bubble's colours are its own: neither a dark desktop palette nor a dark appearance
    // reaches its buttons and dots.
    desktop::forceLightAppearance(*this);
    QPalette light;
    light.setColor(QPalette::Window, paper);
    light.setColor(QPalette::WindowText, ink);
    light.setColor(QPalette::ButtonText, ink);
    setPalette(light);

    QLabel* title = label(line.title, 16, QFont::Black, this);
    title->adjustSize();
    QLabel* body = label(line.body, 14, QFont::Medium, this);
    body->setWordWrap(true);
    // The wrapped height is measured with the label's own font at the same width the label gets
    // below; a different font or width would cut the text or leave a gap.
    const int bodyHeight = static_cast<int>(std::ceil(
        body->fontMetrics()
            .boundingRect(QRect(0, 0, textWidth, 200), Qt::TextWordWrap, QString::fromStdString(line.body))
            .height()));

    // A title of 20 and a body of 34, with an action on a line that is not final, give 20 + 16 + 4
    // + 34 + 36 + 49 = 159. The last term is the room for the bottom strip, which a final line
    // does not have.
    const double boxHeight =
        title->height() + 16 + 4 + bodyHeight + (line.action ? 36 : 0) + (line.final ? 10 : 49);
    // The margins around the box hold the tail, which sticks out by 10: 12 at each side, 14 below
    // and about 12 above.
    box_ = QRectF(12, 14, 318, boxHeight);
    // Must come before any use of down(), which subtracts from the widget's height. In the example
    // the height is 185.
    resize(342, static_cast<int>(std::ceil(boxHeight + 26)));

    // Layout in y-up points from the box, placed through `down`.
    const double left = box_.left() + 16;
    const double titleBottom = box_.bottom() - 13 - title->height();
    // move() wants the top edge, so the title's height is added before flipping. In the example
    // titleBottom is 173 - 13 - 20 = 140, and the label goes to 185 - 160 = 25, which is 13 under
    // the drawn top of the box.
    title->move(static_cast<int>(left), static_cast<int>(down(titleBottom + title->height())));
    const double bodyBottom = titleBottom - bodyHeight - 4;
    body->setGeometry(static_cast<int>(left), static_cast<int>(down(bodyBottom + bodyHeight)), textWidth,
                      bodyHeight);

    // The callback is copied here, not moved, because "Show me" below may need it too.
    if (line.action) {
        action_ = button(QString::fromStdString(*line.action), PaneButton::Size::regular,
                         PaneButton::Tone::approve, false, onShowMe, this);
        action_->move(static_cast<int>(left), static_cast<int>(down(bodyBottom - 36 + action_->height())));
    }
    // A final line has no strip, so skip_ and showMe_ stay null and line.showMe has no effect
    // there.
    if (!line.final) {
        auto* separator = new QFrame(this);
        separator->setFrameShape(QFrame::HLine);
        separator->setGeometry(static_cast<int>(left), static_cast<int>(down(box_.top() + 38 + 1)), textWidth,
                               1);
        auto* progress = new WelcomeProgress(line.progress, 5, this);
        progress->resize(progress->sizeHint());
        progress->move(static_cast<int>(left), static_cast<int>(down(box_.top() + 15 + progress->height())));
        skip_ = button("Skip", PaneButton::Size::regular, PaneButton::Tone::neutral, true, std::move(onSkip),
                       this);
        skip_->setAccessibleName("Skip tutorial");
        // The centre of the 38 points below the separator; both buttons are centred on it whatever
        // their heights.
        const double middle = box_.top() + 19;
        skip_->move(static_cast<int>(box_.right() - 16 - skip_->width()),
                    static_cast<int>(std::round(down(middle + skip_->height() / 2.0))));
        if (line.showMe) {
            showMe_ = button("Show me", PaneButton::Size::small, PaneButton::Tone::approve, false,
                             std::move(onShowMe), this);
            // Placed leftwards from "Skip", so that button must already have its final position.
            showMe_->move(skip_->x() - 10 - showMe_->width(),
                          static_cast<int>(std::round(down(middle + showMe_->height() / 2.0))));
        }
    }

    std::string spoken = line.title + " " + line.body;
    if (line.action) spoken += " " + *line.action;
    setAccessibleName(QString::fromStdString(spoken));
    // The bubble is read out as one text, and the event tells assistive tools about it. It has to
    // follow setAccessibleName(), or they would fetch the old name.
    QAccessibleEvent announcement(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&announcement);
}

void TourSpeechView::setTip(double tip) {
    tip_ = tip;
    update();
}

// base is the point on the box's edge, out the way to the tip, and half is half the tail's width
// along the edge. tip_ is a y-up height for the side tails and an x for the other two. For a left
// tail with tip_ 60 the first three points are (12, 51), (2, 60) and (12, 69) before the flip.
QPainterPath TourSpeechView::tailOutline() const {
    QPointF base;
    QPointF out;
    QPointF half;
    switch (tail_) {
        case SpeechTail::left:
            base = {box_.left(), tip_};
            out = {-10, 0};
            half = {0, 9};
            break;
        case SpeechTail::right:
            base = {box_.right(), tip_};
            out = {10, 0};
            half = {0, 9};
            break;
        case SpeechTail::above:
            base = {tip_, box_.bottom()};
            out = {0, 10};
            half = {9, 0};
            break;
        case SpeechTail::below:
            base = {tip_, box_.top()};
            out = {0, -10};
            half = {9, 0};
            break;
    }
    const auto flip = [this](QPointF p) { return QPointF(p.x(), down(p.y())); };
    QPainterPath path(flip(base - half));
    path.lineTo(flip(base + out));
    path.lineTo(flip(base + half));
    // Back under the box by 4 points, so the fill hides the body's outline below the tail.
    path.lineTo(flip(base + half - 0.4 * out));
    path.lineTo(flip(base - half - 0.4 * out));
    return path;
}

void TourSpeechView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The flipped box_.bottom() becomes the top of the drawn rectangle. The copy 3 pixels lower
    // goes first, so only its lower rim shows.
    const QRectF body(box_.left(), down(box_.bottom()), box_.width(), box_.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(outline);
    painter.drawRoundedRect(body.translated(0, 3), 15, 15);
    painter.setPen(QPen(outline, 2));
    painter.setBrush(paper);
    painter.drawRoundedRect(body, 15, 15);

    const QPainterPath whole = tailOutline();
    // Depends on the point order in tailOutline(): elements 0 to 2 are the two outer sides. Only
    // these are stroked, since a closed outline would draw a line between tail and box.
    QPainterPath stroke(whole.elementAt(0));
    stroke.lineTo(whole.elementAt(1));
    stroke.lineTo(whole.elementAt(2));
    painter.setPen(Qt::NoPen);
    painter.setBrush(paper);
    painter.drawPath(whole);
    painter.setPen(QPen(outline, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(stroke);
}

}  // namespace glim::app
