#pragma once

#include "GlimDesktop/Timers/UiTimers.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/Team/TeamMember.hpp"

#include <cstddef>
#include <memory>
#include <vector>

#include <QWidget>

namespace glim::app {

class WatchBadgeImageView;

// One team member as a pixel character with its status badge: a working member's character
// steps ten times a second and its badge every 0.3 s, an idle body's sleeping badge every 0.8 s;
// finished members are grey. Shows one member in one state for its life, and runs its timer
// only while shown.
class TeamAvatarView : public QWidget {
    Q_OBJECT

public:
    using Style = AgentIconRenderer::Style;

    static constexpr double stepSeconds = 0.1;

    TeamAvatarView(AgentIconRenderer& renderer, const TeamMember& member, Style style, double scale,
                   desktop::UiTimers& timers = desktop::UiTimers::system(), QWidget* parent = nullptr);

    // The character's size: 16 points a side per unit of scale, a body twice as high.
    static QSizeF characterSize(Style style, double scale);
    // Bodies, and heads from scale 2, show a badge and keep room for it.
    static bool hasBadgeRoom(Style style, double scale);
    // Where the badge is drawn, y-up from the bottom left: it overhangs the character's right
    // edge by 40 % of its width.
    static QRectF badgeRect(Style style, double scale);

    void advance();

    std::size_t tick() const { return tick_; }
    bool animates() const { return animates_; }
    bool isRunning() const { return timer_ != nullptr; }
    const std::vector<PixelImage>& characterFrames() const { return characterFrames_; }
    const std::vector<PixelImage>& badgeFrames() const { return badgeFrames_; }
    std::size_t shownCharacterFrame() const { return characterFrame_; }
    std::size_t shownBadgeFrame() const { return badgeFrame_; }
    const WatchBadgeImageView* watchBadgeView() const { return watchBadge_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QRect badgeArea() const;

    desktop::UiTimers& timers_;
    Style style_;
    double scale_;
    std::vector<PixelImage> characterFrames_;
    std::vector<PixelImage> badgeFrames_;
    QRectF characterRect_;  // y-up
    std::unique_ptr<desktop::UiTimer> timer_;
    std::size_t tick_ = 0;
    std::size_t characterFrame_ = 0;
    std::size_t badgeFrame_ = 0;
    bool animates_ = false;
    bool sleeping_ = false;
    WatchBadgeImageView* watchBadge_ = nullptr;
};

}  // namespace glim::app
