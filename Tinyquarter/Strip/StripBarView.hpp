#pragma once

#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/Handoff/HandoffIndicator.hpp"
#include "Tinyquarter/Office/WindowDrag.hpp"
#include "Tinyquarter/Strip/StripContent.hpp"
#include "Tinyquarter/Strip/StripRoster.hpp"
#include "Tinyquarter/Widgets/PaintedAccessibles.hpp"

#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace glim::app {

// The bar's 44-point line: the grip, the owner-status tell, the calm text, one mark per shown
// agent with its wait, the hand-off entry, and the office size and hide buttons. Dragging
// anywhere but a button moves the window it sits in.
class StripBarView : public QWidget {
public:
    static constexpr int height = 44;

    explicit StripBarView(QWidget* parent = nullptr);

    // Content equal to what shows lays out and repaints nothing.
    void setContent(const StripContent& content);
    const std::optional<StripContent>& content() const { return content_; }
    void setHandoffIndicator(const std::optional<HandoffIndicator>& indicator);
    // None hides the office size button.
    void setOfficeSizeButton(const std::optional<std::string>& title, const std::string& symbol);
    void setDraggable(bool draggable) { draggable_ = draggable; }
    void setHideButtonShown(bool shown);
    // Heads for the roster; without one, status marks stand in.
    void setIconRenderer(std::shared_ptr<AgentIconRenderer> renderer);
    // The floating bar shows one agent fewer while requests wait; the office window's does not.
    void setLimitsWhileWaiting(bool limits);
    // What the line holds at the bar's current width; none without content.
    std::optional<StripRoster> roster() const;
    // The tip of the head drawn under `point` at the last paint: its recovery mark's label.
    std::optional<std::string> toolTipAt(QPoint point) const;
    // The heads drawn at the last paint, as assistive technology is told them.
    const PaintedAccessibles& accessibles() const { return accessibles_; }

    std::function<void()> onOfficeSize;
    std::function<void()> onHide;
    std::function<void()> onDragEnd;
    // A press on the hand-off entry, shown while hand-offs wait to be read.
    std::function<void()> onHandoff;

    QToolButton& handoffButton() { return *handoffButton_; }
    QToolButton& officeSizeButton() { return *officeSizeButton_; }
    QToolButton& hideButton() { return *hideButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Right of the grip.
    static constexpr int rosterStart = 34;

    // Places the buttons and the hand-off entry the roster leaves room for, and draws again.
    void layoutButtons();
    int buttonsLeft() const;
    StripRoster currentRoster() const;
    int paintRosterItem(QPainter& painter, const StripRoster::Item& item, int x);
    void paintWaitHead(QPainter& painter, const StripRoster::WaitHead& wait, const QRectF& frame);
    void paintHead(QPainter& painter, const StripContent::AgentItem& agent, const QRectF& frame);

    std::optional<StripContent> content_;
    std::optional<HandoffIndicator> handoff_;
    QToolButton* handoffButton_;
    QToolButton* officeSizeButton_;
    QToolButton* hideButton_;
    std::shared_ptr<AgentIconRenderer> iconRenderer_;
    bool limitsWhileWaiting_ = true;
    bool draggable_ = true;
    WindowDrag drag_;
    std::vector<std::pair<QRect, std::string>> toolTips_;
    std::vector<PaintedAccessibles::Element> painted_;
    PaintedAccessibles accessibles_{*this};
};

}  // namespace glim::app
