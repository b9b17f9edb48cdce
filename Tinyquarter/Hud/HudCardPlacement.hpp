#pragma once

#include <QRect>
#include <QSize>

namespace glim::app {

// How far right of the screen's centre the card's centre sits: with the detail rail open the
// card moves left by half the content's width plus 6 points, so card and rail share the middle.
int hudCardOffset(bool detailRailVisible, int contentWidth);

// The card of `size` centred on `screen`, moved `offset` to the right.
QRect hudCardRect(const QRect& screen, QSize size, int offset);

}  // namespace glim::app
