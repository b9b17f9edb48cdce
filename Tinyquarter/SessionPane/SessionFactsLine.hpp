#pragma once

#include "Tinyquarter/SessionCard/SessionCard.hpp"

#include <map>
#include <set>
#include <string>

class QWidget;

namespace glim::app {

class Colour;
class TextLabel;

using RowsByLabel = std::map<std::string, SessionCard::Row>;

// The card's rows keyed by label, the first row of each label kept.
RowsByLabel rowsByLabel(const SessionCard& card);
// "last event " and the signal row's value up to its first " · ".
std::string signalText(const SessionCard::Row& row);
// The pane's small headings ("SESSION", "ACTIVITY").
TextLabel* sectionTitle(const std::string& text, const Colour& quiet);
// One line of how much context is left, the model and how long ago the last event came.
QWidget* sessionFactsLine(const SessionCard& card, const RowsByLabel& rows,
                          const std::set<std::string>& sheds, const Colour& quiet);

}  // namespace glim::app
