#pragma once

#include <functional>

#include <QWidget>

#include "Tinyquarter/Diagnostics/SettingsDiagnostics.hpp"
#include "Tinyquarter/Settings/IntegrationWatch/UnwatchedWarningCopy.hpp"

class QPushButton;

namespace glim::app {

class AgentIconRenderer;

// The amber card of one blind harness in the popover, with its set-up and turn-off buttons and, when
// `icons` is given, the harness's character drawn as not watched.
class UnwatchedWarningView : public QWidget {
    Q_OBJECT

public:
    UnwatchedWarningView(const SettingsDiagnostics::WatchFact& fact, AgentIconRenderer* icons,
                         std::function<void()> onSetUp, std::function<void()> onTurnOff,
                         QWidget* parent = nullptr);

    // None when the texts offer no set-up.
    QPushButton* setupButton() const { return setup_; }
    QPushButton* turnOffButton() const { return turnOff_; }
    // None without an icon renderer.
    QWidget* avatar() const { return avatar_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* setup_ = nullptr;
    QPushButton* turnOff_ = nullptr;
    QWidget* avatar_ = nullptr;
};

}  // namespace glim::app
