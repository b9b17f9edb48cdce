#pragma once

#include "GlimSystem/Time/Date.hpp"
#include "Tinyquarter/Office/WatchSessionSource.hpp"
#include "Tinyquarter/Palette/Colour.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"
#include "Tinyquarter/SessionCard/SessionLog.hpp"
#include "Tinyquarter/SessionPane/FollowViews.hpp"
#include "Tinyquarter/SessionPane/SessionFactsLine.hpp"
#include "Tinyquarter/Widgets/PixelImage.hpp"

#include <functional>
#include <optional>
#include <string>

#include <QObject>

class QVBoxLayout;
class QWidget;

namespace glim::desktop {
class UiTimers;
}

namespace glim::app {

class AgentIconRenderer;

// The session pane's second face, following the session live: a compact header, the Watch line,
// the context left, the pinned speech, the current turn's strip and the live log. The avatar and
// the bubble are built again only when what they show changed, and the log gets a new head image
// only when it changed, because a new one rebuilds every line.
class FollowFace : public QObject {
public:
    // What the face shows beside the card and its log, as the pane works it out.
    struct Shown {
        std::optional<WatchSessionInfo> watch;
        std::optional<std::string> spokenText;
        bool bubbleExpanded = false;
        // The speech and the turn's strip are pinned where the room leaves space for them.
        bool pinsSpeech = false;
        std::optional<PixelImage> head;
        Date now{};
        const Colour* quietColour = nullptr;
    };

    // Its views go into `column` from `at` on, hidden, the log taking the column's stretch.
    FollowFace(QVBoxLayout& column, int at, AgentIconRenderer* icons, desktop::UiTimers& timers);

    // The header's button back to the card.
    std::function<void()> onShowCard;
    std::function<void()> onToggleBubble;
    // A row of the log opened or closed.
    std::function<void(const SessionLog::Row&)> onToggleRow;
    // The log started or stopped following its newest line.
    std::function<void()> onFollowingChanged;
    // The shown session's log as it stands now, which the strip marks the log's cursor on.
    std::function<std::optional<SessionLog>()> currentLog;

    const FollowViews& views() const { return views_; }
    int avatarBuildCount() const { return avatarBuildCount_; }
    int bubbleBuildCount() const { return bubbleBuildCount_; }

    void show();
    // Hidden with all it showed; the avatar and the bubble are built again when it comes back.
    void hide();
    void render(const SessionCard& card, const RowsByLabel& rows, const std::optional<SessionLog>& log,
                const SessionLog::Reading& reading, const Shown& shown);
    // Empties the log, for a pane that shows nobody.
    void clear(Date now);
    // The row the next render brings into view.
    void selectOnRender(const SessionLog::Key& key) { pendingTarget_ = key; }
    // Scrolls the log to its newest line and follows it.
    void followNewest();
    // The end of the actions row: "following", or a jump to the newest line with what came since.
    QWidget* jumpControl();

private:
    void fillAvatar(const SessionCard& card, const std::optional<WatchSessionInfo>& watch);
    void fillBubble(const SessionCard& card, const Shown& shown);
    void renderStrip(const std::optional<SessionLog>& log, const Shown& shown);

    QVBoxLayout& column_;
    AgentIconRenderer* icons_;
    desktop::UiTimers& timers_;
    FollowViews views_;
    std::optional<SessionLog::Key> pendingTarget_;
    std::optional<std::string> avatarKey_;
    std::optional<std::string> bubbleKey_;
    int avatarBuildCount_ = 0;
    int bubbleBuildCount_ = 0;
    std::optional<PixelImage> head_;
};

}  // namespace glim::app
