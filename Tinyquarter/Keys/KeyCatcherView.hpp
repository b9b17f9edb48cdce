#pragma once

#include "Tinyquarter/Keys/Key.hpp"

#include <functional>
#include <memory>
#include <vector>

#include <QKeyEvent>
#include <QWidget>

namespace glim::app {

// The view that takes a surface's key presses: a command goes to `keyHandler` (and is dropped
// when none is set); a press that is no command travels on to the parent. Tab and Shift+Tab
// are commands here, never focus moves.
class KeyCatcherView : public QWidget {
public:
    explicit KeyCatcherView(QWidget* parent = nullptr);

    std::function<void(Key)> keyHandler;
    // A field of another window that takes what is typed now, or none. While the keyboard is on
    // its way there (the window manager hands it over a moment later), every press that reaches
    // this view goes to the field instead, so nothing typed in that moment is lost.
    std::function<QWidget*()> typingField;
    // Such a field is on its way: presses are held for it, not taken as commands, until
    // `releaseTyping` hands them to it.
    std::function<bool()> holdsTyping;
    // The held presses go to the field, in order; without a field they are dropped.
    void releaseTyping();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    std::vector<std::unique_ptr<QKeyEvent>> held_;
};

}  // namespace glim::app
