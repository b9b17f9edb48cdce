/*
 * Works out from measured heights alone whether prose folds, how much of it shows and how tall its
 * view should be; it touches no widget and keeps no state.
 */
#include "Tinyquarter/Team/ProseLayout.hpp"

#include <algorithm>

namespace glim::app {

ProseLayout ProseLayout::of(const Input& input) {
    ProseLayout layout;
    const double folded = input.foldedLines * lineHeight;
    // A text up to 6 points taller than the fold still counts as fitting.
    layout.isFoldable = input.fullHeight > foldsAbove(input.foldedLines);
    if (input.expanded) {
        layout.visibleHeight = input.isTask ? input.fullHeight : std::min(input.fullHeight, longestScroll);
        layout.showsToggle = true;
    } else if (!layout.isFoldable) {
        layout.visibleHeight = input.fullHeight;
    } else {
        layout.visibleHeight = folded;
        layout.showsToggle = input.linksWhenFolded;
    }
    double extras = layout.showsToggle ? 21 : 0;
    if (input.noticeHeight > 0) extras += input.noticeHeight + 3;
    layout.scrollHeight = layout.visibleHeight;
    if (input.expanded && !input.isTask) {
        // The text scrolls in what the extras leave: bounds of 100 with a toggle and no notice
        // leave 79, and bounds below the extras give 0, not a negative height.
        layout.scrollHeight = std::min(std::max(input.boundsHeight - extras, 0.0), layout.visibleHeight);
    }
    // Built from the visible height, not the scroll height, so a squeezed view goes on asking for
    // the room it wants.
    layout.measuredHeight = layout.visibleHeight + extras;
    return layout;
}

}  // namespace glim::app
