/*
 * Wraps an exclusive button group whose ids are the segment indices, and passes clicks on to
 * onSelect.
 */
#include "Tinyquarter/Settings/Approvals/SegmentedControl.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

namespace glim::app {

SegmentedControl::SegmentedControl(const std::vector<std::string>& labels, const std::string& accessibleName,
                                   QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)) {
    setAccessibleName(QString::fromStdString(accessibleName));
    group_->setExclusive(true);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    for (const std::string& label : labels) {
        auto* button = new QPushButton(QString::fromStdString(label));
        button->setCheckable(true);
        // The id is the number of buttons already added, which gives 0, 1, 2 in label order.
        group_->addButton(button, static_cast<int>(group_->buttons().size()));
        line->addWidget(button);
    }
    connect(group_, &QButtonGroup::idClicked, this, [this](int segment) {
        if (onSelect) onSelect(segment);
    });
}

// An index without a button changes nothing; otherwise the exclusive group unchecks the previous
// segment.
void SegmentedControl::selectSegment(int segment) {
    if (QAbstractButton* button = group_->button(segment)) button->setChecked(true);
}

int SegmentedControl::selectedSegment() const {
    return group_->checkedId();
}

// The index must belong to a segment: the group returns null for an unknown id, and the result is
// dereferenced here.
QAbstractButton& SegmentedControl::segment(int index) const {
    return *group_->button(index);
}

}  // namespace glim::app
