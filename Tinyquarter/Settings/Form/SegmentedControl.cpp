/*
 * Lays checkable buttons side by side in equal shares and lets an exclusive button group keep one
 * checked at a time. A segment's id is its index in the titles, and the same number goes to the
 * group, to callers and to onChange. Clicks reach onChange; a selection set from code does not.
 */
#include "Tinyquarter/Settings/Form/SegmentedControl.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

namespace glim::app {

SegmentedControl::SegmentedControl(const std::vector<std::string>& titles, const std::string& accessibleName,
                                   QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)) {
    setAccessibleName(QString::fromStdString(accessibleName));
    group_->setExclusive(true);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    for (std::size_t index = 0; index < titles.size(); ++index) {
        auto* button = new QPushButton(QString::fromStdString(titles[index]));
        button->setCheckable(true);
        button->setAutoDefault(false);
        // The id is given outright: left out, the group would hand out negative ids of its own.
        group_->addButton(button, static_cast<int>(index));
        line->addWidget(button, 1);
    }
    connect(group_, &QButtonGroup::idClicked, this, [this](int segment) {
        if (onChange) onChange(segment);
    });
}

int SegmentedControl::selectedSegment() const {
    // Gives -1 while nothing is checked, as after setSelectedSegment with an id no button has.
    return group_->checkedId();
}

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

void SegmentedControl::setSegmentEnabled(int segment, bool enabled) {
    if (QAbstractButton* button = group_->button(segment)) button->setEnabled(enabled);
}

QAbstractButton& SegmentedControl::segment(int index) const {
    // `index` must run from 0 to count() - 1, since the group has a null button for other ids.
    return *group_->button(index);
}

int SegmentedControl::count() const {
    return static_cast<int>(group_->buttons().size());
}

}  // namespace glim::app
