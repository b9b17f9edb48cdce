/*
 * Measures and moves through one routine, place, so the height reported for a width agrees with
 * what setGeometry lays out at that width. The layout owns the items it holds: the destructor
 * deletes them, and takeAt passes ownership of the one it removes to the caller.
 */
#include "Tinyquarter/Widgets/FlowLayout.hpp"

#include <algorithm>
#include <cmath>

#include <QWidget>

namespace glim::app {

FlowLayout::FlowLayout(QWidget* parent, int gap, int lineGap)
    : QLayout(parent), gap_(gap), lineGap_(lineGap) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    for (QLayoutItem* item : items_) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    return item;
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    place(rect, true);
}

// The largest single item decides, hidden ones included; a row that does not fit wraps instead of
// asking for width.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

int FlowLayout::place(const QRect& rect, bool move) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    std::vector<QLayoutItem*> line;
    int y = area.y();
    int x = area.x();
    int lineHeight = 0;
    // Items are moved only once their line is complete, because centring them needs the height of
    // the tallest.
    const auto finishLine = [&] {
        int left = area.x();
        for (QLayoutItem* item : line) {
            const QSize size = item->sizeHint();
            // Centred in the line, halves rounded away from zero.
            const int offset = static_cast<int>(std::lround((lineHeight - size.height()) / 2.0));
            if (move) item->setGeometry(QRect(QPoint(left, y + offset), size));
            left += size.width() + gap_;
        }
        line.clear();
    };
    bool any = false;
    for (QLayoutItem* item : items_) {
        if (item->widget() && item->widget()->isHidden()) continue;
        const QSize size = item->sizeHint();
        // right() is the last column inside the area, hence the + 1. In a width of 100 with a gap
        // of 5, items 40 and 50 wide end at 95 and share a line; a third, 30 wide, would end at
        // 130 and wraps. The first test keeps an overwide item from leaving an empty line above
        // itself.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            finishLine();
            x = area.x();
            y += lineHeight + lineGap_;
            lineHeight = 0;
        }
        line.push_back(item);
        any = true;
        x += size.width() + gap_;
        lineHeight = std::max(lineHeight, size.height());
    }
    finishLine();
    // With no item shown the height is 0, margins left out too.
    if (!any) return 0;
    return y + lineHeight - rect.y() + contentsMargins().bottom();
}

}  // namespace glim::app
