#pragma once

#include <functional>

#include <QWidget>

#include "Tinyquarter/Settings/IntegrationWatch/UnwatchedWarningCopy.hpp"

class QPushButton;

namespace glim::app {

// The amber card of one blind harness in the popover, with its set-up and turn-off buttons.
class UnwatchedWarningView : public QWidget {
    Q_OBJECT

public:
    UnwatchedWarningView(const UnwatchedWarningCopy& copy, std::function<void()> onSetUp,
                         std::function<void()> onTurnOff, QWidget* parent = nullptr);

    // None when the texts offer no set-up.
    QPushButton* setUpButton() const { return setUp_; }
    QPushButton* turnOffButton() const { return turnOff_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* setUp_ = nullptr;
    QPushButton* turnOff_ = nullptr;
};

}  // namespace glim::app
