#pragma once

namespace glim::app {

// How a prose view folds: from the text's measured height and the host's settings, what shows
// and how tall the view asks to be.
struct ProseLayout {
    struct Input {
        double fullHeight = 0;  // the text's height at the view's width, plus 4
        bool expanded = false;
        bool isTask = false;
        int foldedLines = 0;
        bool linksWhenFolded = false;
        double noticeHeight = 0;  // 0 when no notice shows
        double boundsHeight = 0;  // what the host gives the view now
    };

    static constexpr double lineHeight = 15;
    static constexpr double longestScroll = 210;

    bool isFoldable = false;
    double visibleHeight = 0;
    bool showsToggle = false;
    double scrollHeight = 0;
    double measuredHeight = 0;

    static ProseLayout of(const Input& input);
    // A text whose full height is above this folds; how far above changes nothing folded.
    static double foldsAbove(int foldedLines) { return foldedLines * lineHeight + 6; }
    bool operator==(const ProseLayout&) const = default;
};

}  // namespace glim::app
