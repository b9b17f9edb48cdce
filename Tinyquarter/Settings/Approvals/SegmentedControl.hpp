#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QWidget>

class QButtonGroup;
class QAbstractButton;

namespace glim::app {

// A row of exclusive segments; `onSelect` hears the owner's clicks only, never selectSegment.
class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    SegmentedControl(const std::vector<std::string>& labels, const std::string& accessibleName,
                     QWidget* parent = nullptr);

    std::function<void(int segment)> onSelect;

    void selectSegment(int segment);
    // -1 when none is selected.
    int selectedSegment() const;
    QAbstractButton& segment(int index) const;

private:
    QButtonGroup* group_;
};

}  // namespace glim::app
