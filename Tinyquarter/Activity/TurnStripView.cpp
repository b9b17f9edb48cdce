/*
 * Shows a turn's calls as equally wide blocks on a track, after a "+N" label when the strip
 * reports overflow. showStrip keeps the last strip and replaces the block widgets when a different
 * one arrives, then applies dimming and selection on each call. Blocks are placed by hand, not by
 * a Qt layout, so layoutBlocks has to run after a rebuild and after a resize. A press runs from
 * the block's onPress to the strip's onSelect, carrying a copy of the block's data.
 */
#include "Tinyquarter/Activity/TurnStripView.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace glim::app {
namespace {

class StripTrackView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), palette::barTrack().in(this)); }
};

}  // namespace

// The parameter is moved into block_, so the body must read block_ and not block.
StripBlockView::StripBlockView(SessionLog::Strip::Block block, int failedEdge, QWidget* parent)
    : QWidget(parent), block_(std::move(block)), failedEdge_(failedEdge) {
    setToolTip(plainTextToolTip(block_.label));
    setAccessibleRole(*this, QAccessible::Button);
    setAccessibleName(QString::fromStdString(block_.label));
}

void StripBlockView::setDimmed(bool dimmed) {
    // showStrip calls this for each block on each refresh; returning early spares a repaint when
    // nothing changed.
    if (dimmed_ == dimmed) return;
    dimmed_ = dimmed;
    update();
}

void StripBlockView::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void StripBlockView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    event->accept();
    // The handler may lead to showStrip with a new strip, which deletes this view and its onPress.
    // The local copy keeps the running function alive, and nothing may touch the view after the
    // call.
    if (const std::function<void()> action = onPress) action();
}

void StripBlockView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double a = dimmed_ ? 0.25 : 1.0;
    const QRectF bounds(rect());
    // Scales the alpha a colour already has, so dimming keeps the layers in proportion: the
    // highlight's 0.35 becomes 0.0875 on a dimmed block.
    const auto tinted = [&](QColor colour, double alpha) {
        colour.setAlphaF(static_cast<float>(colour.alphaF() * alpha));
        return colour;
    };
    painter.fillRect(
        bounds,
        tinted((block_.running ? palette::callRunning() : palette::callTypeColour(block_.type)).in(this), a));
    // The highlight takes a quarter of the height, at most 2: a block 12 high would give 3 and
    // gets 2.
    painter.fillRect(QRectF(0, 0, bounds.width(), std::min(bounds.height() * 0.25, 2.0)),
                     tinted(Qt::white, 0.35 * a));
    if (block_.failed)
        painter.fillRect(QRectF(0, bounds.height() - failedEdge_, bounds.width(), failedEdge_),
                         tinted(palette::callFailed().in(this), a));
    else
        painter.fillRect(QRectF(0, bounds.height() - 2, bounds.width(), 2), tinted(Qt::black, 0.22 * a));
    if (selected_) {
        // Drawn last and without the dimming factor, so the mark stays at full strength on a
        // dimmed block. The inset of 1 keeps the 2 wide pen inside the widget.
        painter.setPen(QPen(palette::selectionMark().in(this), 2));
        painter.drawRect(bounds.adjusted(1, 1, -1, -1));
    }
}

TurnStripView::TurnStripView(int blockHeight, QWidget* parent)
    : QWidget(parent), blockHeight_(blockHeight), failedEdge_(blockHeight >= 14 ? 4 : 3) {
    TextLabel::Style style{.points = 9.5, .weight = QFont::Medium, .colour = &palette::secondaryLabel()};
    overflow_ = new TextLabel("", style, this);
    overflow_->hide();
    track_ = new StripTrackView(this);
    setAccessibleRole(*this, QAccessible::Grouping);
    setAccessibleName(QStringLiteral("Every call this turn, in order. Select one to jump to it."));
    // The fixed height comes from sizeHint: the block height plus 4, for the margin of 2 above and
    // below that layoutBlocks leaves.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TurnStripView::showStrip(const std::optional<SessionLog::Strip>& strip, const std::set<CallType>& dimmed,
                              const std::optional<SessionLog::Key>& selectedRow) {
    if (strip != strip_) {
        strip_ = strip;
        // The blocks are children of the track, so deleting them here also takes them off the
        // screen; the list must be cleared before it is used again.
        for (StripBlockView* view : blockViews_) delete view;
        blockViews_.clear();
        if (strip_) {
            for (const SessionLog::Strip::Block& block : strip_->blocks) {
                auto* view = new StripBlockView(block, failedEdge_, track_);
                const QPointer<TurnStripView> guard(this);
                view->onPress = [guard, block] {
                    if (guard && guard->onSelect) guard->onSelect(block);
                };
                view->show();
                blockViews_.push_back(view);
            }
        }
        const bool overflowing = strip_ && strip_->overflow >= 1;
        overflow_->setText(overflowing ? "+" + std::to_string(strip_->overflow) : "");
        overflow_->setVisible(overflowing);
        // Must follow the change to the label's visibility, which decides where the track starts.
        layoutBlocks();
    }
    // Runs even when the strip is unchanged, since the hidden types or the selection may have
    // moved. Without a selected row, each block is deselected.
    for (StripBlockView* view : blockViews_) {
        view->setDimmed(dimmed.contains(view->block().type));
        view->setSelected(selectedRow && *selectedRow == view->block().row);
    }
}

void TurnStripView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutBlocks();
}

void TurnStripView::layoutBlocks() {
    const int W = width();
    const int H = height();
    int x0 = 0;
    if (!overflow_->isHidden()) {
        const QSize size = overflow_->sizeHint();
        overflow_->setGeometry(0, static_cast<int>(std::lround((H - size.height()) / 2.0)), size.width(),
                               size.height());
        // QRect::right() is one less than the true edge, hence the 1; the 4 is the gap. A label 20
        // wide puts the track at 24.
        x0 = overflow_->geometry().right() + 1 + 4;
    }
    track_->setGeometry(x0, 0, std::max(W - x0, 0), H);
    const std::size_t n = blockViews_.size();
    // Without this, n - 1 would wrap round and the width would be divided by zero.
    if (n == 0) return;
    const QRectF inner = QRectF(track_->rect()).adjusted(2, 2, -2, -2);
    // Shares out the width left after gaps of 2. A track 200 wide has 196 inside, so ten blocks
    // get (196 - 18) / 10 = 17.8 each, with a step of 19.8.
    const double w = std::max((inner.width() - static_cast<double>(n - 1) * 2) / static_cast<double>(n), 1.0);
    const double step = w + 2;
    for (std::size_t i = 0; i < n; ++i) {
        const double left = inner.left() + step * static_cast<double>(i);
        const int x = static_cast<int>(std::floor(left));
        // Both edges are floored, instead of rounding the width, so errors don't add up along the
        // row. In that example the first block spans 2 to 19 and the second 21 to 39: widths 17
        // and 18, with the gap still 2.
        const int width = std::max(static_cast<int>(std::floor(left + w)) - x, 1);
        blockViews_[i]->setGeometry(x, static_cast<int>(inner.top()), width,
                                    static_cast<int>(inner.height()));
    }
}

}  // namespace glim::app
