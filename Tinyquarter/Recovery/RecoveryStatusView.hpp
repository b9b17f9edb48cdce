#pragma once

#include "Tinyquarter/SessionCard/RecoveryPresentation.hpp"

#include <cstddef>
#include <vector>

#include <QWidget>

namespace glim::app {

class AgentIconRenderer;
class PixelImageView;
class TextLabel;

// A stopped session's automatic recovery beside it: the timer badge, filled as far as the wait
// has passed, and the line with its countdown in amber. Moves only when given a newer
// presentation; it runs no timer of its own. GUI thread only.
class RecoveryStatusView : public QWidget {
public:
    explicit RecoveryStatusView(QWidget* parent = nullptr);

    void update(const RecoveryPresentation& presentation, AgentIconRenderer* renderer);

    // The badge frame shown for a progress among `count` frames; none without frames.
    static std::optional<std::size_t> frameIndex(double progress, std::size_t count, bool reduceMotion);

    PixelImageView* timerIcon() const { return timerIcon_; }
    TextLabel* label() const { return label_; }

private:
    PixelImageView* timerIcon_;
    TextLabel* label_;
};

}  // namespace glim::app
