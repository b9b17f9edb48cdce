#pragma once

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace glim::app {

class FollowLogView;
class PaneButton;
class PillView;
class PixelBarView;
class TextLabel;
class TurnStripView;

// The views of the session pane's follow face: a compact header, the Watch line, the context
// left, the pinned speech, the current turn's strip and the live log. They sit in the pane's
// column, which owns them; these are their handles.
struct FollowViews {
    QWidget* header = nullptr;
    QWidget* avatar = nullptr;
    QHBoxLayout* avatarLayout = nullptr;
    TextLabel* name = nullptr;
    PillView* pill = nullptr;
    TextLabel* pillLabel = nullptr;
    PaneButton* cardButton = nullptr;
    TextLabel* watch = nullptr;
    QWidget* context = nullptr;
    PixelBarView* bar = nullptr;
    TextLabel* left = nullptr;
    QWidget* bubbleBand = nullptr;
    QVBoxLayout* bubbleLayout = nullptr;
    QWidget* stripLine = nullptr;
    TextLabel* stripLabel = nullptr;
    TurnStripView* strip = nullptr;
    TextLabel* stripFailed = nullptr;
    FollowLogView* log = nullptr;
};

}  // namespace glim::app
