#include "Tinyquarter/Widgets/EqualButtonsLayout.hpp"

#include <algorithm>

#include <QWidget>

namespace glim::app {

EqualButtonsLayout::EqualButtonsLayout(QWidget* parent, int spacing) : QLayout(parent), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

EqualButtonsLayout::~EqualButtonsLayout() {
    for (QLayoutItem* item : items_) delete item;
}

void EqualButtonsLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
    invalidate();
}

QLayoutItem* EqualButtonsLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* EqualButtonsLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    invalidate();
    return item;
}

std::vector<QLayoutItem*> EqualButtonsLayout::shownItems() const {
    std::vector<QLayoutItem*> shown;
    for (QLayoutItem* item : items_)
        if (!item->widget() || !item->widget()->isHidden()) shown.push_back(item);
    return shown;
}

bool EqualButtonsLayout::stacksAt(int width) const {
    const std::vector<QLayoutItem*> shown = shownItems();
    if (shown.size() < 2) return false;
    const int count = static_cast<int>(shown.size());
    const int share = (width - spacing_ * (count - 1)) / count;
    return std::any_of(shown.begin(), shown.end(), [&](const QLayoutItem* item) {
        return std::max(item->sizeHint().width(), item->minimumSize().width()) > share;
    });
}

int EqualButtonsLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const std::vector<QLayoutItem*> shown = shownItems();
    int height = 0;
    if (stacksAt(width - margins.left() - margins.right())) {
        for (const QLayoutItem* item : shown) height += item->sizeHint().height();
        height += spacing_ * (static_cast<int>(shown.size()) - 1);
    } else {
        for (const QLayoutItem* item : shown) height = std::max(height, item->sizeHint().height());
    }
    return height + margins.top() + margins.bottom();
}

void EqualButtonsLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    const std::vector<QLayoutItem*> shown = shownItems();
    if (shown.empty()) return;
    const int count = static_cast<int>(shown.size());
    if (stacksAt(area.width())) {
        int y = area.y();
        for (QLayoutItem* item : shown) {
            const int height = item->sizeHint().height();
            item->setGeometry(QRect(area.x(), y, area.width(), height));
            y += height + spacing_;
        }
        return;
    }
    const int share = (area.width() - spacing_ * (count - 1)) / count;
    int x = area.x();
    for (int index = 0; index < count; ++index) {
        // The last item takes what rounding left over, so the row ends at its right edge.
        const int width = index == count - 1 ? area.right() + 1 - x : share;
        shown[static_cast<std::size_t>(index)]->setGeometry(QRect(x, area.y(), width, area.height()));
        x += width + spacing_;
    }
}

QSize EqualButtonsLayout::sizeHint() const {
    const std::vector<QLayoutItem*> shown = shownItems();
    QSize widest;
    for (const QLayoutItem* item : shown) widest = widest.expandedTo(item->sizeHint());
    const int count = static_cast<int>(shown.size());
    const QMargins margins = contentsMargins();
    const int width = count == 0 ? 0 : widest.width() * count + spacing_ * (count - 1);
    return {width + margins.left() + margins.right(), widest.height() + margins.top() + margins.bottom()};
}

QSize EqualButtonsLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : shownItems()) size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

}  // namespace glim::app
