#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace glim::app {

// Calls `moved` whenever `window` moves or changes size, and whenever a screen comes, goes or
// changes its size, while the watcher lives.
class AnchorWatcher : public QObject {
public:
    AnchorWatcher(QWidget* window, std::function<void()> moved);
    ~AnchorWatcher() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    std::function<void()> moved_;
};

}  // namespace glim::app
