#pragma once

#include "GlimCore/AwayHandoff/AwayHandoff.hpp"
#include "GlimCore/Watch/WatchLetter.hpp"

#include <functional>
#include <string>

class QWidget;

namespace glim::app {

// The Watch letter block of a hand-off report, made by the Watch views: the letter, its record,
// whether the letter has an action, and the copy and letter actions. The reader owns the widget.
using HandoffLetterViewFactory = std::function<QWidget*(
    const WatchLetter& letter, const AwayHandoff& record, bool hasLetterAction,
    std::function<void(const std::string&)> copyText, std::function<void()> letterAction)>;

}  // namespace glim::app
