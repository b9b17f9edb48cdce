#pragma once

#include "Tinyquarter/Keys/Key.hpp"

#include <functional>

#include <QWidget>

namespace glim::app {

// The view that takes a surface's key presses: a command goes to `keyHandler` (and is dropped
// when none is set); a press that is no command travels on to the parent. Tab and Shift+Tab
// are commands here, never focus moves.
class KeyCatcherView : public QWidget {
public:
    explicit KeyCatcherView(QWidget* parent = nullptr);

    std::function<void(Key)> keyHandler;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
};

}  // namespace glim::app
