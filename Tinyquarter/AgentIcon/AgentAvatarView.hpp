#pragma once

#include "GlimDesktop/Timers/UiTimers.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/AgentIcon/PixelImageView.hpp"
#include "Tinyquarter/AgentIcon/RecoveryMark.hpp"

#include <memory>
#include <optional>
#include <vector>

#include <QWidget>

namespace glim::app {

// One agent's small self-animating picture: the character, a status badge cycling through its
// frames while shown, grey when nobody watches, the watcher's round badge when somebody does.
// Immutable: a change is shown by a new avatar. Y-up geometry as the art is measured.
class AgentAvatarView : public QWidget {
public:
    struct Look {
        SpriteVariantID variant;
        std::optional<ModelIdentity> model;
        GlyphState state = GlyphState::quiet;
        AgentIconRenderer::Style style = AgentIconRenderer::Style::head;
        bool sleeping = false;
        bool unwatched = false;
        std::optional<WatchBadge> watch;
        std::optional<RecoveryMark> recovery;
    };

    AgentAvatarView(AgentIconRenderer& renderer, Look look,
                    desktop::UiTimers& timers = desktop::UiTimers::system(), QWidget* parent = nullptr);

    // The frame of the recovery badge for a step of 0 to 10, none without one.
    static std::optional<std::size_t> recoveryFrameIndex(std::optional<int> step, std::size_t frames);
    // The words it is spoken as.
    static QString accessibleLabel(const Look& look);

    // Where the character and the badge are drawn, y-up from the bottom left.
    QRectF characterFrame() const { return characterFrame_; }
    QRectF badgeFrame() const { return badgeFrame_; }
    const std::optional<PixelImage>& characterImage() const { return characterImage_; }
    const WatchBadgeImageView* watchBadgeView() const { return watchBadge_; }
    const std::vector<PixelImage>& badgeFrames() const { return badgeFrames_; }
    // The badge frame on show; none when the badge is hidden.
    std::optional<std::size_t> shownFrame() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void restartBadgeTimer();
    void advanceBadge();
    void showFrame(std::size_t index);

    Look look_;
    desktop::UiTimers& timers_;
    QRectF characterFrame_;
    QRectF badgeFrame_;
    std::optional<PixelImage> characterImage_;
    std::optional<std::size_t> shown_;
    WatchBadgeImageView* watchBadge_ = nullptr;
    std::vector<PixelImage> badgeFrames_;
    std::unique_ptr<desktop::UiTimer> timer_;
    std::size_t frameIndex_ = 0;
};

// Places the watcher's badge over a character's lower right corner in `view` (y-up `rect`).
WatchBadgeImageView* addWatchBadge(AgentIconRenderer& renderer, const std::optional<WatchBadge>& watch,
                                   QWidget& view, const QRectF& rect, const QColor& background);

}  // namespace glim::app
