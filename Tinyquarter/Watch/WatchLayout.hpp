#pragma once

#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "Tinyquarter/Palette/Colour.hpp"

#include <string>
#include <vector>

#include <QFont>

class QWidget;

namespace glim::app {

class AgentIconRenderer;
class TextLabel;

// The fixed colours of the Watch dialogs and letters.
namespace watchColours {
const Colour& sheetBackground();  // #282A2E
const Colour& letterPaper();      // #F1ECDC
const Colour& letterInk();        // #28231D
const Colour& letterFadedInk();   // #65594B
const Colour& indigo();           // #2D2B45, the finding numbers
const Colour& white();
const Colour& pathBox();  // #3C3730, behind the consent's harness pair
}  // namespace watchColours

// `view` inside a rounded box, `inset` points from each edge; the fill and border at the given
// opacities (no border when none).
QWidget* makeTintedBox(QWidget* view, const Colour& fill, double fillOpacity, const Colour* border,
                       double borderOpacity, int inset);
// The views one under another, each as wide as the column.
QWidget* makeFullWidthColumn(const std::vector<QWidget*>& views, int spacing);
// The harness's character, its head or full figure, `size` wide (the figure 1.6 times as tall);
// empty without a renderer.
QWidget* makeWatcherHeadView(const HarnessIdentity& identity, AgentIconRenderer* renderer, bool fullFigure,
                             int size);
// A label that wraps at words over as many lines as its text needs (`lineCap` 0), giving up
// its width to the layout.
TextLabel* makeWrappingLabel(const std::string& text, double points, QFont::Weight weight,
                             const Colour& colour, int lineCap = 0, bool monospaced = false,
                             Qt::Alignment alignment = Qt::AlignLeft);
// The buttons side by side, 8 apart, all of one width; one above the other when a title would not fit.
QWidget* makeEqualButtonRow(const std::vector<QWidget*>& buttons);
// A date as letters and results show it: abbreviated date, short time; empty for a date the
// calendar cannot place.
std::string watchDateText(Date date);

// `view` in a vertical scroll area without a background, at least 100 points high, its content at
// the top.
QWidget* makeVerticalScrollView(QWidget* view);

}  // namespace glim::app
