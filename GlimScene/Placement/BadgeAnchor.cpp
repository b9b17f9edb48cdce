#include "GlimScene/Placement/BadgeAnchor.hpp"

namespace glim::scene {
namespace {

constexpr double aboveFeet = 24;
constexpr double besideOffset = 8;
// Below the head the frame's bottom hangs under the feet, so a face drawn in the upper part of
// its frame ends about level with them.
constexpr double belowHeadDrop = 8;

}  // namespace

LayoutPoint badgeAnchor(LayoutPoint feet, double pictureHeight) {
    const double above = feet.y - aboveFeet;
    const double bottom = above - pictureHeight < 0 ? feet.y + belowHeadDrop : above;
    return {feet.x + besideOffset, bottom};
}

}  // namespace glim::scene
