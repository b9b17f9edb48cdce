#pragma once

#include <functional>
#include <string>

#include <QWidget>

namespace glim::app {

class TextLabel;

// The header of one section of the queue surface: a disclosure mark when it can collapse, the
// title in small capitals, and an accessory (a count) at the trailing end. A click outside the
// accessory toggles it.
class SectionHeaderView : public QWidget {
    Q_OBJECT

public:
    SectionHeaderView(const std::string& title, QWidget* accessory, bool collapsed, bool collapsible,
                      std::function<void()> onToggle, QWidget* parent = nullptr);

    bool isCollapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refreshMark();

    TextLabel* disclosure_;
    QWidget* accessory_;
    bool collapsed_;
    bool collapsible_;
    std::function<void()> onToggle_;
};

}  // namespace glim::app
