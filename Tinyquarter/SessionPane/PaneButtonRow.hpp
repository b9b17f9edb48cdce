#pragma once

#include "Tinyquarter/Widgets/PaneButton.hpp"

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace glim::app {

// A regular pane button; one that approves or denies counts only its first click.
PaneButton* paneButton(const std::string& title, PaneButton::Tone tone, std::function<void()> press,
                       const char* name = nullptr);

// A row of views 6 points apart, packed to the leading edge, or sharing the width equally.
QWidget* buttonRow(const std::vector<QWidget*>& views, bool fillEqually, const char* name = nullptr);

// Buttons two to a row within `width`: a button wider than half gets a row of its own and
// leaves an open half row for the next narrow one.
std::vector<std::vector<QWidget*>> pairButtons(const std::vector<QWidget*>& buttons, int width, int spacing);

}  // namespace glim::app
