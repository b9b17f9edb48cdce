#pragma once

#include <functional>
#include <string>

#include <QWidget>

namespace glim::app {

class TextLabel;

// A session drawn as a small character in the queue list: its avatar or state dot, a caption
// below it in the HUD, and a ring while its session is pinned in the detail rail. Hovering
// previews the session, clicking pins it; what that means is the owner's business.
class RosterCharacterView : public QWidget {
    Q_OBJECT
public:
    // Takes `content` as its child.
    RosterCharacterView(QWidget* content, bool pinned, const std::string& caption, QWidget* parent = nullptr);

    bool isPinned() const { return pinned_; }
    void setPinned(bool pinned);
    // Whether the pointer previews it.
    bool isPreviewed() const { return previewed_; }
    void setPreviewed(bool previewed);
    const TextLabel* caption() const { return caption_; }
    QWidget* content() const { return content_; }

    std::function<void()> onHover;
    std::function<void()> onExit;
    std::function<void()> onClick;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* content_;
    TextLabel* caption_ = nullptr;
    bool pinned_;
    bool previewed_ = false;
};

}  // namespace glim::app
