#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>

class QWidget;

namespace glim::app {

// Asks to close a surface when the user clicks outside its windows or the application loses
// the keyboard to another one. Lives while the surface is open.
class DismissMonitors : public QObject {
public:
    DismissMonitors(std::vector<QPointer<QWidget>> windows, std::function<void()> dismiss);
    ~DismissMonitors() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<QPointer<QWidget>> windows_;
    std::function<void()> dismiss_;
};

}  // namespace glim::app
