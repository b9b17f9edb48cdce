/*
 * Frames a listing of one file change between a header and a footer, and keeps the listing's width
 * in step with the scroll area around it. The constructor builds the children, hands the listing
 * to the scroll area and watches its viewport; each viewport resize then reaches fitSourceWidth
 * through eventFilter. The frame, background and separating lines are painted by the box itself,
 * beneath its children.
 */
#include "Tinyquarter/ApprovalDiffView/ApprovalDiffView.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "Tinyquarter/ApprovalDiffView/DiffSourceView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <algorithm>
#include <string>

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace glim::app {
namespace {

bool isContents(const ApprovalFileChange& change) {
    return change.format == ApprovalFileChange::Format::contents;
}

// The label has no parent yet; it gets one when the returned row is added to the column of the
// box.
QHBoxLayout* inset(TextLabel* label) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 0, 8, 0);
    row->addWidget(label);
    return row;
}

}  // namespace

ApprovalDiffView::ApprovalDiffView(const ApprovalFileChange& change, QWidget* parent)
    : QWidget(parent),
      change_(change),
      header_(new TextLabel(
          isContents(change) ? "Proposed contents" : "Proposed change",
          {.points = 10, .monospaced = true, .colour = &palette::secondaryLabel(), .lines = {.lineCap = 1}})),
      scroll_(new QScrollArea),
      footer_(
          new TextLabel({}, {.points = 10, .colour = &palette::secondaryLabel(), .lines = {.lineCap = 1}})),
      source_(new DiffSourceView(change)) {
    setFocusPolicy(Qt::NoFocus);
    // An ignored width keeps a long header or footer text from forcing the box wider than its host
    // wants.
    header_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    footer_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    if (change.note) footer_->setToolTipText(*change.note);

    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);
    // The scroll area must leave the listing's size alone, because fitSourceWidth sets it.
    // Otherwise long lines would be squeezed to the viewport and could not be scrolled to.
    scroll_->setWidgetResizable(false);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The viewport stays transparent along with the scroll area, so the box's own background shows
    // where the listing does not reach.
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll_->setWidget(source_);
    scroll_->viewport()->installEventFilter(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 3, 0, 3);
    column->setSpacing(3);
    column->addLayout(inset(header_));
    column->addWidget(scroll_, 1);
    column->addLayout(inset(footer_));

    setAccessibleName(QString::fromStdString("Proposed change for " + change.path));
    updateFooter(false);
    // Colours are looked up during painting, so a repaint is enough to follow a change of
    // appearance.
    connect(&desktop::Appearance::shared(), &desktop::Appearance::changed, this, [this] { update(); });
}

void ApprovalDiffView::updateFooter(bool expanded) {
    std::string shown;
    // Whole contents take precedence over the note; the note's opening words only tell an excerpt
    // from a full diff.
    if (isContents(change_))
        shown = "Proposed contents";
    else if (change_.note && change_.note->starts_with("Replacement excerpt"))
        shown = "Excerpt shown";
    else
        shown = "Supplied change shown";
    footer_->setText(shown + (expanded ? " · d compact diff" : " · d full diff"));
}

bool ApprovalDiffView::eventFilter(QObject* watched, QEvent* event) {
    // Only watched, never consumed: the event goes on to the base class, and the scroll area still
    // handles its resize.
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) fitSourceWidth();
    return QWidget::eventFilter(watched, event);
}

// Short lines span the visible width; long ones make the listing scroll sideways.
void ApprovalDiffView::fitSourceWidth() {
    // With a viewport of 400 and a content width of 250 the listing is 400 wide; with a content
    // width of 900 it is 900 and scrolls.
    source_->resize(std::max(scroll_->viewport()->width(), source_->contentWidth()),
                    source_->contentHeight());
}

void ApprovalDiffView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // Half a pixel inwards puts the one-pixel outline wholly inside the widget instead of cutting
    // off its outer half.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(box, palette::codeBackground().in(this));
    const QColor separator = palette::separator().in(this);
    painter.setPen(QPen(separator, 1));
    painter.drawPath(box);
    const QRect listing = scroll_->geometry();
    const double hairlineWidth = std::max(0, width() - 2);
    painter.fillRect(QRectF(1, listing.top() - 1, hairlineWidth, 0.5), separator);
    // QRect::bottom() is the last row inside, so the first + 1 reaches the edge and the second
    // leaves a gap. For a listing at 20 with height 100, bottom() is 119 and the line sits at 121,
    // within the column's spacing, where no child covers it.
    painter.fillRect(QRectF(1, listing.bottom() + 1 + 1, hairlineWidth, 0.5), separator);
}

}  // namespace glim::app
