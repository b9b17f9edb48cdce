/*
 * Draws a row of joined buttons of which a button group keeps at most one checked; each button
 * paints itself from its place in the row and its state. The group's ids are the indexes of the
 * titles, and the control's methods find their button through them. A click goes through the
 * group, which then runs `onChange`; a selection set from code takes the toggle signal alone,
 * which does no more than repaint.
 */
#include "Tinyquarter/Widgets/SegmentedControl.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/FocusRing.hpp"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace glim::app {
namespace {

constexpr double radius = 5;

// One segment, painted by us: the toolkit's style shades a checked button only a little, and
// lighter in one appearance and darker in the other. The chosen segment is filled blue in both.
class Segment final : public QAbstractButton {
public:
    Segment(const QString& title, bool first, bool last) : first_(first), last_(last) {
        setText(title);
        setCheckable(true);
        setAccessibleName(title);
        // The keyboard reaches it by Tab; a click does not leave a ring behind.
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        // A title 50 wide asks for 74. Painting keeps 6 free on each side, so at that width the
        // text has room for 62 and is not elided.
        return {metrics.horizontalAdvance(text()) + 24, metrics.height() + 10};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-unit inset puts the 1-wide border on whole pixels; on the bare rectangle half
        // of it would fall outside the widget and be clipped.
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath outline = outlineOf(shape);
        // A disabled choice keeps its title readable on the plain face and shows it by its frame.
        const bool filled = isChecked() && isEnabled();
        QColor face = (filled ? palette::segmentChosenFace() : palette::segmentFace()).in(this);
        if (isDown()) face = blend(face, palette::label().in(this), 0.12);
        painter.fillPath(outline, face);
        painter.setPen(QPen(palette::segmentBorder().in(this), 1));
        painter.drawPath(outline);
        // The segment before draws the line between the two.
        if (!first_) painter.fillRect(QRectF(0, 1, 1, height() - 2), face);
        if (isChecked() && !isEnabled()) {
            // This path runs 1.5 in from the widget's edge, so the 2-wide pen covers 0.5 to 2.5
            // and none of the frame is clipped.
            painter.setPen(QPen(palette::segmentChosenFace().in(this), 2));
            painter.drawPath(outlineOf(shape.adjusted(1, 1, -1, -1)));
        }
        const Colour& ink = !isEnabled() ? palette::disabledText()
                            : filled     ? palette::selectedText()
                                         : palette::label();
        painter.setPen(ink.in(this));
        painter.setFont(font());
        const int room = width() - 12;
        painter.drawText(QRect(6, 0, room, height()), Qt::AlignCenter,
                         painter.fontMetrics().elidedText(text(), Qt::ElideRight, room));
        if (showsFocusRing(*this))
            drawFocusRing(painter, shape.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1,
                          (filled ? palette::selectedText() : palette::accent()).in(this));
    }

private:
    // Rounded only at the control's two ends; the corners between segments are square.
    QPainterPath outlineOf(const QRectF& r) const {
        // The path runs clockwise from the top left, hence the negative sweeps. A radius of 0
        // gives its arcs an empty square, so the straight sides simply meet in a corner.
        const double left = first_ ? radius : 0;
        const double right = last_ ? radius : 0;
        QPainterPath path;
        path.moveTo(r.left() + left, r.top());
        path.lineTo(r.right() - right, r.top());
        path.arcTo(QRectF(r.right() - 2 * right, r.top(), 2 * right, 2 * right), 90, -90);
        path.lineTo(r.right(), r.bottom() - right);
        path.arcTo(QRectF(r.right() - 2 * right, r.bottom() - 2 * right, 2 * right, 2 * right), 0, -90);
        path.lineTo(r.left() + left, r.bottom());
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * left, 2 * left, 2 * left), 270, -90);
        path.lineTo(r.left(), r.top() + left);
        path.arcTo(QRectF(r.left(), r.top(), 2 * left, 2 * left), 180, -90);
        path.closeSubpath();
        return path;
    }

    bool first_;
    bool last_;
};

}  // namespace

SegmentedControl::SegmentedControl(const std::vector<std::string>& titles, const std::string& accessibleName,
                                   QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)) {
    setAccessibleName(QString::fromStdString(accessibleName));
    group_->setExclusive(true);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    for (std::size_t index = 0; index < titles.size(); ++index) {
        auto* button =
            new Segment(QString::fromStdString(titles[index]), index == 0, index + 1 == titles.size());
        // The id is given explicitly so that it equals the index in `titles`; selectedSegment,
        // setSelectedSegment and `onChange` all speak in these ids.
        group_->addButton(button, static_cast<int>(index));
        // Equal stretch shares out spare width evenly among the segments, whatever the lengths of
        // their titles.
        line->addWidget(button, 1);
    }
    // idClicked also comes when the segment already chosen is clicked again, so `onChange` may run
    // with an unchanged selection. It is looked up at each click and may be set, replaced or left
    // empty at any time.
    connect(group_, &QButtonGroup::idClicked, this, [this](int segment) {
        if (onChange) onChange(segment);
    });
    connect(group_, &QButtonGroup::idToggled, this, [this](int segment, bool) {
        if (QAbstractButton* button = group_->button(segment)) button->update();
    });
}

int SegmentedControl::selectedSegment() const {
    return group_->checkedId();
}

// An id without a button, such as the -1 that selectedSegment returns for no selection, clears the
// selection; so a value read from one call can be handed back to the other.
void SegmentedControl::setSelectedSegment(int segment) {
    if (QAbstractButton* button = group_->button(segment)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group keeps one checked; clearing needs it open for a moment.
    group_->setExclusive(false);
    for (QAbstractButton* button : group_->buttons()) button->setChecked(false);
    group_->setExclusive(true);
}

// An unknown id is ignored. Disabling the chosen segment leaves it chosen, and it then shows its
// state by the frame instead of the fill.
void SegmentedControl::setSegmentEnabled(int segment, bool enabled) {
    if (QAbstractButton* button = group_->button(segment)) button->setEnabled(enabled);
}

// `index` must lie from 0 to count() - 1, as the button found is dereferenced unchecked. The
// control keeps ownership of it.
QAbstractButton& SegmentedControl::segment(int index) const {
    return *group_->button(index);
}

int SegmentedControl::count() const {
    return static_cast<int>(group_->buttons().size());
}

}  // namespace glim::app
