#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace glim::app {

// X11 tells nothing of occlusion: a window counts as visible while it is shown, exposed and not
// minimised. Calls back whenever that may have changed for the watched widget's window.
class ExposureWatch final : public QObject {
public:
    ExposureWatch(QWidget& widget, std::function<void()> changed);

    static bool visible(const QWidget& widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow();

    QPointer<QWidget> widget_;
    QPointer<QWindow> window_;
    std::function<void()> changed_;
};

}  // namespace glim::app
