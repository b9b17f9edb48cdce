#pragma once

#include <functional>

#include <QString>
#include <QWidget>

namespace glim::app {

class TeamProseView;

// The "Last said" box: folded, a click anywhere on it unfolds it; unfolded, a click on its text
// folds it, while its scroll bar and its toggle keep their clicks. It never changes its own
// state: its owner builds it again. Always drawn light.
class PinnedSpeechView : public QWidget {
public:
    PinnedSpeechView(QString text, bool expanded, std::function<void()> onToggle, QWidget* parent = nullptr);

    TeamProseView& prose() const { return *prose_; }
    bool isExpanded() const { return expanded_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int trailing() const { return expanded_ ? 10 : 18; }
    bool foldedAndFoldable() const;

    QString text_;
    bool expanded_;
    std::function<void()> onToggle_;
    TeamProseView* prose_;
};

}  // namespace glim::app
