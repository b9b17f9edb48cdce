#pragma once

#include <functional>
#include <string>

#include <QAbstractButton>

namespace glim::app {

// One page's row in the settings sidebar: painted whole, moved through with Up and Down, with an
// amber dot while its page needs attention (the dot follows the tooltip).
class SidebarRow : public QAbstractButton {
    Q_OBJECT

public:
    explicit SidebarRow(const std::string& title, QWidget* parent = nullptr);

    // Called with -1 for Up and +1 for Down.
    std::function<void(int step)> onMove;

    // The tooltip naming what needs attention; an empty one clears the dot.
    void setRepairNotice(const std::string& notice);
    bool hasRepairNotice() const { return repairNotice_; }

    QSize sizeHint() const override { return {155, 29}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool repairNotice_ = false;
};

}  // namespace glim::app
