#pragma once

#include <QRect>
#include <QSize>

#include <optional>

namespace glim::app {

// How far right of the screen's centre the card's centre sits: with the detail rail open the
// card moves left by half the content's width plus 6 points, so card and rail share the middle.
int hudCardOffset(bool detailRailVisible, int contentWidth);

// The card of `size` centred on `screen`, moved `offset` to the right, and kept inside
// `available` (the screen less its panels), its top edge first. A card already shown keeps its
// top, `keptTop` below the screen's, so what lies under the pointer stays there as it resizes.
QRect hudCardRect(const QRect& screen, QSize size, int offset, const QRect& available,
                  std::optional<int> keptTop = std::nullopt);

}  // namespace glim::app
