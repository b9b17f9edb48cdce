#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace glim::app {

// Asks to close a surface when the user clicks outside its windows or the application loses
// the keyboard to another one. Lives while the surface is open. Without `focusNowCounts` the
// keyboard counts as held only once it comes to one of the windows after the monitors start.
class DismissMonitors : public QObject {
public:
    DismissMonitors(std::vector<QPointer<QWidget>> windows, std::function<void()> dismiss,
                    bool focusNowCounts);
    ~DismissMonitors() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool holdsKey(const QWindow* window) const;

    std::vector<QPointer<QWidget>> windows_;
    std::function<void()> dismiss_;
    // One of the windows has had the keyboard since the monitors started.
    bool keyHeld_ = false;
};

}  // namespace glim::app
