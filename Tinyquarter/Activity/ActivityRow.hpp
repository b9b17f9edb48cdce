#pragma once

#include "GlimSystem/Time/Date.hpp"
#include "Tinyquarter/Palette/Colour.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"
#include "Tinyquarter/Widgets/ActivityRowView.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <functional>
#include <string>

namespace glim::app {

class TextLabel;

// The glyph of an activity's row: what it said, returned, or the kind of call it made.
std::string activitySymbolName(const SessionCard::Activity& activity);

// One line of a row: collapsed, a call shows its first line and " …" on one line and other
// kinds wrap to two; expanded, it wraps anywhere up to `lines`.
TextLabel* makeActivityLabel(const std::string& text, double points, bool monospaced, const Colour& colour,
                             int lines, TextLabel::Truncation truncation, bool expanded,
                             const SessionCard::Activity& activity);

// The compact row of one activity on a session card or pane: its glyph, its text lines and a
// status ("running", or the outcome with the call's age at `now`). The owner rebuilds the row
// when the activity or its expanded state changes.
ActivityRowView* makeActivityRow(const SessionCard::Activity& activity, bool expanded, const Colour& quiet,
                                 std::function<void()> onClick, Date now);

}  // namespace glim::app
