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

// The session pane's second face, made once with the pane: a compact header, the Watch line,
// the context left, the pinned speech, the current turn's strip and the live log. The pane owns
// every view; these are its handles.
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
