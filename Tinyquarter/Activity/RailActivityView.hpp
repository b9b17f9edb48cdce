#pragma once

#include "Tinyquarter/Keys/Key.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"
#include "Tinyquarter/SessionCard/SessionLog.hpp"
#include "Tinyquarter/Widgets/PixelImage.hpp"

#include <optional>
#include <string>

#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace glim::app {

class FollowLogView;
class PaneButton;
class TextLabel;
class TurnCardView;

// One session's activity page: the current turn's card, the follow log below it, what the
// character last said and a footer with the keys and the follow control. It keeps the reader's
// opened rows and hidden call types while it shows the same session.
class RailActivityView : public QWidget {
public:
    explicit RailActivityView(QWidget* parent = nullptr);

    void showSession(const std::optional<SessionLog>& log, const std::optional<SessionCard>& card);
    void setHeadImage(std::optional<PixelImage> head);
    const std::optional<PixelImage>& headImage() const { return head_; }
    // 1–9 toggle chip d − 1, j/k move the log's cursor, ⏎ opens the row under it.
    bool handleKey(const Key& key);

    TurnCardView* turnCard() const { return turnCard_; }
    FollowLogView* log() const { return log_; }
    const SessionLog::Reading& reading() const { return reading_; }
    std::string hintText() const;
    PaneButton* followButton() const { return followButton_; }
    TextLabel* followingLabel() const { return followingLabel_; }
    QWidget* bubbleHost() const { return bubbleHost_; }
    TimeOfDayFormatter& clock() { return clock_; }
    // The time the log's running calls are measured against; the desktop clock when unset.
    std::function<Date()> now;

private:
    void rebuild();
    void toggleFilter(CallType type);
    void updateFollowControl();

    TurnCardView* turnCard_ = nullptr;
    FollowLogView* log_ = nullptr;
    QWidget* bubbleHost_ = nullptr;
    QVBoxLayout* bubbleLayout_ = nullptr;
    TextLabel* hint_ = nullptr;
    QHBoxLayout* trailing_ = nullptr;
    PaneButton* followButton_ = nullptr;
    TextLabel* followingLabel_ = nullptr;
    SessionLog::Reading reading_;
    std::optional<SessionID> session_;
    std::optional<SessionLog> shownLog_;
    std::optional<SessionCard> shownCard_;
    std::optional<std::string> bubbleKey_;
    std::optional<PixelImage> head_;
    TimeOfDayFormatter clock_{};
};

}  // namespace glim::app
