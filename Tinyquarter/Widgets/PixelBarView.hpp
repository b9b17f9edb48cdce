#pragma once

#include "GlimDesktop/Timers/UiTimers.hpp"
#include "Tinyquarter/Widgets/PixelBar.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QWidget>

namespace glim::app {

// A pixel bar of fixed height and any width: parts against an optional capacity, or an
// indeterminate block that slides back and forth while shown (still under reduce motion).
class PixelBarView : public QWidget {
public:
    explicit PixelBarView(pixelbar::Metrics metrics, desktop::UiTimers& timers = desktop::UiTimers::system(),
                          std::function<double()> uptime = {}, QWidget* parent = nullptr);

    const std::vector<pixelbar::Part>& parts() const { return parts_; }
    void setParts(std::vector<pixelbar::Part> parts);
    std::optional<double> capacity() const { return capacity_; }
    void setCapacity(std::optional<double> capacity);
    void setFraction(double fraction, const QColor& colour);
    void showIndeterminate(const QColor& colour);
    bool isAnimating() const { return animation_ != nullptr; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void restartAnimation();
    // One step of the sliding block: the phase moves on and only the block's old and new places repaint.
    void stepIndeterminate();
    double currentPhase() const;

    pixelbar::Metrics metrics_;
    desktop::UiTimers& timers_;
    std::function<double()> uptime_;
    std::vector<pixelbar::Part> parts_;
    std::optional<double> capacity_;
    std::optional<QColor> indeterminate_;
    // Fixed at each step, so a paint draws the block where that step damaged.
    double phase_ = 0.5;
    std::unique_ptr<desktop::UiTimer> animation_;
};

}  // namespace glim::app
