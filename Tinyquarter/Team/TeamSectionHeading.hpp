#pragma once

#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace glim::app {

// A team section's small upper-case title, with an optional summary kept at least 8 points
// from it on the trailing side. Without a summary the title label is the heading.
QWidget* makeTeamSectionHeading(const std::string& title,
                                const std::optional<std::vector<TextLabel::Run>>& summary);

}  // namespace glim::app
