#pragma once

#include "Tinyquarter/Activity/LogLineView.hpp"
#include "Tinyquarter/SessionCard/SessionLog.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

class QScrollArea;

namespace glim::app {

class TextLabel;

// The scrolling log of one session, newest at the bottom. While following, every update keeps
// the newest line in view; once the reader scrolls up, the reader's place stays while new lines
// arrive and the new entry lines are counted. Lines are kept by key and rebuilt only when their
// row or open flag changes; heights are cached per width.
class FollowLogView : public QWidget {
public:
    explicit FollowLogView(LogStyle style, QWidget* parent = nullptr);

    std::function<void(const SessionLog::Row&)> onToggle;
    std::function<void()> onFollowingChanged;
    std::function<void(const std::optional<SessionLog::Key>&)> onCursorChanged;
    const Colour* quietColour = nullptr;  // the tertiary label colour when none
    TimeOfDayFormatter clock{};

    // `quote` is what the host already shows in its own speech box: that said line stays hidden.
    void showLog(const std::optional<SessionLog>& log, const std::optional<std::string>& quote,
                 const SessionLog::Reading& reading, Date now);
    void setHeadImage(std::optional<PixelImage> head);

    bool moveCursor(int offset);
    bool selectLine(const SessionLog::Key& key);
    bool openCursorRow();
    void scrollBy(int delta);
    void scrollTo(int y);
    void scrollToBottom();
    void setFollowing(bool following);

    bool isFollowing() const { return following_; }
    int newCount() const { return newCount_; }
    const std::optional<SessionLog::Key>& cursor() const { return cursor_; }
    const std::optional<SessionLog::Key>& hiddenKey() const { return hiddenKey_; }
    const std::vector<SessionLog::Key>& order() const { return order_; }
    LogLineView* lineFor(const SessionLog::Key& key) const;
    QScrollArea* scrollArea() const { return scroll_; }
    TextLabel* noteLabel() const { return note_; }
    bool isAtBottom() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Line {
        SessionLog::Row row;
        bool open = false;
        LogLineView* view = nullptr;
        std::optional<int> height{};
    };
    struct Anchor {
        SessionLog::Key key;
        int distance = 0;
    };

    void clearLines();
    void layoutLines();
    std::optional<Anchor> anchor() const;
    void restore(const std::optional<Anchor>& anchor);
    void setCursor(const std::optional<SessionLog::Key>& key);
    void clipMoved();
    int clipTop() const;
    int clipHeight() const;
    int clampedOffset(int y) const;

    LogStyle style_;
    bool following_ = true;
    int newCount_ = 0;
    std::optional<SessionLog::Key> cursor_;
    std::optional<SessionLog::Key> hiddenKey_;
    std::optional<SessionID> session_;
    std::optional<PixelImage> head_;
    std::map<SessionLog::Key, Line> lines_;
    std::vector<SessionLog::Key> order_;
    int measuredWidth_ = 0;
    bool adjusting_ = false;
    QScrollArea* scroll_ = nullptr;
    QWidget* document_ = nullptr;
    TextLabel* note_ = nullptr;
};

}  // namespace glim::app
