/*
 * Paints a finding's frame from the border that `setSelected` keeps; the fill depends on the kind
 * alone.
 */
#include "Tinyquarter/ScriptReader/ReaderFindingButton.hpp"

#include "Tinyquarter/ScriptReader/ReaderBox.hpp"
#include "Tinyquarter/ScriptReader/ReaderColours.hpp"

namespace glim::app {
namespace {

using Kind = ScriptExplanation::Finding::Kind;

}  // namespace

ReaderFindingButton::ReaderFindingButton(QWidget* parent, Kind kind) : QAbstractButton(parent), kind_(kind) {
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    // Gives `border_` its first valid colour; it reads `kind_`, which the initialiser list has
    // already set.
    setSelected(false);
}

void ReaderFindingButton::setSelected(bool selected) {
    if (selected) {
        border_ = readerColour(findingKindValue(kind_), 0.8);
        borderWidth_ = 2;
    } else {
        border_ = kind_ == Kind::deletes ? readerColour(0xF08A7A, 0.55) : readerColour(0xFFFFFF, 0.09);
        borderWidth_ = 1;
    }
    update();
}

void ReaderFindingButton::paintEvent(QPaintEvent*) {
    const QColor fill = kind_ == Kind::deletes ? readerColour(0xF08A7A, 0.12) : readerColour(0xFFFFFF, 0.04);
    ReaderBox::paint(*this, fill, border_, borderWidth_, 6);
}

}  // namespace glim::app
