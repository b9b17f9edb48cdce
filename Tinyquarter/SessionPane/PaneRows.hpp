#pragma once

#include "Tinyquarter/Palette/Colour.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"

#include <string>
#include <string_view>
#include <vector>

#include <QWidget>

class QHBoxLayout;

namespace glim::app {

class QuestionRowView;
class TextLabel;

// The colour a row's value takes for its tone.
const Colour& toneColour(SessionCard::Tone tone);

// The pane's small wrapped note: 11 points in the quiet colour, at most two lines. Callers
// restyle it where they need another size, colour or cap.
TextLabel* noteLabel(std::string_view text);

// One fact of a card: its label upper-cased over its value, set by the row's tone (code in a
// fixed-width face over up to three lines, prose up to four, the rest up to two).
QWidget* factRow(const SessionCard::Row& row);

// The keys' legend: the parts joined by middle dots, at `points`.
TextLabel* legendLabel(const std::vector<std::string>& parts, double points);

// A row laid out on `owner` with no margins, its views `spacing` points apart.
QHBoxLayout* lineLayout(QWidget* owner, int spacing);

// A one-pixel rule in the separator colour.
QWidget* separatorBox();

// The selectable row: a 13-point mark beside its contents, stacked 2 points apart, or side by
// side 8 points apart when horizontal; framed in amber when it is the cursor.
QuestionRowView* choiceRow(TextLabel* mark, const std::vector<QWidget*>& contents, bool horizontal);

}  // namespace glim::app
