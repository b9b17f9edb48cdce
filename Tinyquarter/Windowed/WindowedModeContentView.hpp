#pragma once

#include <QWidget>

#include <functional>

namespace glim::app {

// The office window's content: black behind the bar and the room; it lays them out whenever
// its own size changes, which the main window learns of only later.
class WindowedModeContentView : public QWidget {
public:
    explicit WindowedModeContentView(QWidget* parent = nullptr);

    std::function<void()> onLayout;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace glim::app
