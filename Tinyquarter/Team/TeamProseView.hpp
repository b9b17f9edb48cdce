#pragma once

#include "Tinyquarter/Team/ProseLayout.hpp"

#include <functional>
#include <map>

#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace glim::app {

class PaneButton;

// One piece of prose about a session or a subagent: selectable, word-wrapped 12-point text
// folded to a few lines with a "Show all of it" toggle. It measures itself (height for width)
// and never changes its own folding: the toggle calls `onToggle` and the host builds it anew.
class TeamProseView : public QWidget {
public:
    TeamProseView(QString text, bool expanded, bool isTask, int foldedLines, bool linksWhenFolded,
                  std::function<void()> onToggle, QWidget* parent = nullptr);

    bool isFoldable() const { return layout_.isFoldable; }
    double measuredHeight() const { return measuredHeight_; }
    const ProseLayout& layout() const { return layout_; }
    QScrollArea* scroll() const { return scroll_; }
    PaneButton* toggle() const { return toggle_; }
    QLabel* notice() const { return notice_; }
    const QString& text() const { return text_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static constexpr const char* noticeText = "The opening of the prompt. The rest was not kept.";

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Text colours follow the appearance this view has when shown and when the program's changes.
    void refreshColours();
    double fullHeight(double width) const;
    double noticeHeight(double width) const;
    ProseLayout layoutFor(double width, double boundsHeight) const;
    void place();

    QString text_;
    bool expanded_;
    bool isTask_;
    int foldedLines_;
    bool linksWhenFolded_;
    std::function<void()> onToggle_;
    QScrollArea* scroll_;
    QLabel* field_;
    PaneButton* toggle_;
    QLabel* notice_;
    ProseLayout layout_{};
    double measuredHeight_ = 60;
    mutable std::map<double, double> fullHeights_;
};

}  // namespace glim::app
