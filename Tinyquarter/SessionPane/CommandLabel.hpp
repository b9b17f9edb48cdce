#pragma once

#include "GlimCore/Queue/QueueItem.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <string>
#include <vector>

namespace glim::app {

// A long shell command shows its first four lines and how many more there are; up to eight
// lines show whole.
std::string commandExcerpt(const std::string& text, bool isShell);

// The command in runs: the risk's matched text, where the excerpt holds it, in red semibold;
// otherwise a destructive command all in red.
std::vector<TextLabel::Run> commandRuns(const std::string& excerpt, const QueueItem& item);

// The pane's command label: fixed-width 11 points, wrapped anywhere over at most ten lines,
// the whole text as its tooltip.
TextLabel* commandLabel(const std::string& text, const QueueItem& item, bool isShell, bool asTitle);

}  // namespace glim::app
