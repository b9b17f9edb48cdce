#pragma once

#include "GlimDesktop/Timers/UiTimers.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/IslandPanel/IslandActivity.hpp"
#include "Tinyquarter/Settings/General/IslandPreviewLayout.hpp"
#include "Tinyquarter/Widgets/PixelImage.hpp"

#include <memory>
#include <optional>

#include <QWidget>

class QPushButton;

namespace glim::app {

class AgentIconRenderer;

// The island the preview places and poses; drawn by the island's own view.
class PreviewIsland {
public:
    virtual ~PreviewIsland() = default;
    virtual QWidget& view() = 0;
    virtual void setActivity(const IslandActivity& activity) = 0;
    virtual void setAttached(bool attached) = 0;
    virtual void setPose(IslandPreferences::Animation animation, std::optional<double> sinceLeaving,
                         bool final, double sinceArriving) = 0;
    // The island's outline, y-up, grown out of `base`'s top edge for `open` seconds (full at 0.48).
    virtual QRectF shapeFrame(double open, const QRectF& base) = 0;
};

// The top of a screen with an agent alert arriving there, 228 by 112 points: the in-app alert
// played by the island, or a mock of the live notification. The animation runs on a 60 Hz timer
// only while it plays, and stops when it ends, when the preview is hidden and under reduced motion.
class SettingsAlertPreview : public QWidget {
    Q_OBJECT

public:
    SettingsAlertPreview(const std::shared_ptr<AgentIconRenderer>& renderer,
                         std::unique_ptr<PreviewIsland> island, desktop::UiTimers& timers,
                         std::shared_ptr<const Clock> clock, QWidget* parent = nullptr);
    ~SettingsAlertPreview() override;

    // Always plain here: no Linux screen reports a notch or an island.
    static PreviewDisplay styleForScreen(const QScreen* screen);

    void setDisplayStyle(PreviewDisplay display);

    void configure(bool showsLiveActivity, IslandPreferences::Animation animation, bool enabled, bool replay);
    void play();
    void rest();
    bool isPlaying() const { return timer_ != nullptr; }
    QPushButton& replayButton() const { return *replay_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void tick(std::chrono::nanoseconds start);
    void place(const IslandPreviewFrame& frame, bool final);
    void drawLiveActivity(QPainter& painter);

    std::unique_ptr<PreviewIsland> island_;
    desktop::UiTimers& timers_;
    std::shared_ptr<const Clock> clock_;
    QPushButton* replay_;
    std::optional<PixelImage> face_;
    std::optional<PixelImage> bubble_;
    std::unique_ptr<desktop::UiTimer> timer_;
    PreviewDisplay display_ = PreviewDisplay::plain;
    IslandPreferences::Animation animation_ = IslandPreferences::Animation::landing;
    bool showsLiveActivity_ = false;
    bool enabled_ = true;
    QMetaObject::Connection screenWatch_;
};

}  // namespace glim::app
