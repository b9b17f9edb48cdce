/*
 * Shows a recovery's progress as one badge frame beside a line of text. Each update picks the
 * frame from the progress, hides the badge when there is none, and splits the text around its
 * countdown to colour that part. Nothing is remembered between updates beyond what the two child
 * widgets show.
 */
#include "Tinyquarter/Recovery/RecoveryStatusView.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/AgentIcon/PixelImageView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QHBoxLayout>

#include <algorithm>
#include <cmath>

namespace glim::app {

RecoveryStatusView::RecoveryStatusView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    timerIcon_ = new PixelImageView;
    timerIcon_->setFixedSize(26, 30);
    timerIcon_->setObjectName("recoveryTimer");
    layout->addWidget(timerIcon_, 0, Qt::AlignVCenter);
    label_ = new TextLabel("", {.points = 10, .colour = &palette::secondaryLabel(), .lines = {.lineCap = 0}});
    label_->setObjectName("recoveryText");
    label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(label_, 1, Qt::AlignVCenter);
}

std::optional<std::size_t> RecoveryStatusView::frameIndex(double progress, std::size_t count,
                                                          bool reduceMotion) {
    // Tested first, since `count - 1` below would wrap around for zero.
    if (count == 0) return std::nullopt;
    if (reduceMotion) return 0;
    // NaN must not reach the cast to an integer, which would be undefined; it counts as no
    // progress.
    const double clamped = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    // With 8 frames, 0.5 gives frame 4. A progress of 1.0 gives 8, one past the end, and is held
    // at 7.
    return std::min(count - 1, static_cast<std::size_t>(clamped * static_cast<double>(count)));
}

void RecoveryStatusView::update(const RecoveryPresentation& presentation, AgentIconRenderer* renderer) {
    std::vector<PixelImage> frames;
    // Frames are fetched only while waiting and with a renderer; otherwise the list stays empty,
    // frameIndex returns nothing and the badge is hidden.
    if (presentation.isWaiting && renderer) frames = renderer->recoveryBadgeFrames();
    const auto index = frameIndex(presentation.progress, frames.size(),
                                  desktop::Appearance::shared().options().reduceMotion);
    timerIcon_->setVisible(index.has_value());
    timerIcon_->setImage(index ? std::optional<PixelImage>(frames[*index]) : std::nullopt);

    const std::string& text = presentation.text;
    // The countdown is looked up as a substring, and its first occurrence is the one coloured. If
    // it is absent, the whole text becomes a single plain run.
    const std::size_t at = presentation.countdown ? text.find(*presentation.countdown) : std::string::npos;
    if (at == std::string::npos) {
        label_->setRuns({{text}});
    } else {
        const std::size_t end = at + presentation.countdown->size();
        // In "Retry in 4:10 today" the countdown "4:10" starts at 9 and ends at 13, giving the
        // runs "Retry in ", "4:10" and " today".
        label_->setRuns(
            {{text.substr(0, at)}, {*presentation.countdown, &palette::caution()}, {text.substr(end)}});
    }
    label_->setToolTipText(presentation.toolTip);
    setToolTip(plainTextToolTip(presentation.toolTip));
}

}  // namespace glim::app
