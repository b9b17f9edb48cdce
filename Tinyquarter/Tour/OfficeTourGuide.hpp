#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimDesktop/Timers/UiTimers.hpp"
#include "Tinyquarter/Tour/GuidePose.hpp"
#include "Tinyquarter/Tour/TourEnvironment.hpp"

#include <map>
#include <memory>
#include <vector>

#include <QImage>
#include <QPointF>
#include <QWidget>

namespace glim::app {

class AgentIconRenderer;

// The tour guide: one agent of the office art standing, running, sitting or hanging from a window
// edge, drawn whole pixels at a scale and leaning by an angle. Its window follows its feet.
class OfficeTourGuide final : public QWidget {
public:
    static constexpr int viewWidth = 92;
    static constexpr int viewHeight = 114;

    OfficeTourGuide(const SpriteVariantID& variant, AgentIconRenderer* renderer, TourEnvironment environment,
                    QWidget* parent = nullptr);

    // Puts the feet on `feet` (Qt global coordinates) and redraws; the window moves only when the
    // view is in one.
    void show(GuidePose pose, QPointF feet, double scale, double lean);
    // Redraws every 0.22 s (0.08 s while hanging) while visible; nothing with reduced motion.
    void startIdle();
    void stopIdle();

    GuidePose pose() const { return pose_; }
    double scale() const { return scale_; }
    double lean() const { return lean_; }
    bool idles() const { return idle_ != nullptr; }
    // The frame drawn now for a pose's list, by the clock; none without frames.
    std::optional<std::size_t> frameIndex() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const std::vector<QImage>& chosenFrames() const;

    TourEnvironment environment_;
    std::map<GuidePose, std::vector<QImage>> frames_;
    GuidePose pose_ = GuidePose::standing;
    double scale_ = 3;
    double lean_ = 0;
    std::unique_ptr<desktop::UiTimer> idle_;
    // The environment's uptime at the last show or idle tick, which picks the frame.
    double clock_ = 0;
};

}  // namespace glim::app
