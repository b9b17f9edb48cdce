#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QWidget>

class QAbstractButton;
class QButtonGroup;

namespace glim::app {

// A row of exclusive segments; one or none selected. `onChange` runs after a click only, never
// when the page sets the selection.
class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    SegmentedControl(const std::vector<std::string>& titles, const std::string& accessibleName,
                     QWidget* parent = nullptr);

    std::function<void(int segment)> onChange;

    // -1 when none is selected.
    int selectedSegment() const;
    void setSelectedSegment(int segment);
    void setSegmentEnabled(int segment, bool enabled);
    QAbstractButton& segment(int index) const;
    int count() const;

private:
    QButtonGroup* group_;
};

}  // namespace glim::app
