#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "Tinyquarter/Tour/OfficeTourStep.hpp"

#include <functional>
#include <optional>
#include <vector>

#include <QPoint>
#include <QPointF>
#include <QWidget>

class QLabel;

namespace glim::app {

class AgentIconRenderer;
class TourRoomView;

// The practice office: a 44-point top bar with a grip, the agents' heads and a summary, over the
// square practice room. It is dragged while the tour teaches moving and tucking, and its bar is
// clicked while a practice request waits. The room below never takes the mouse.
class TourOfficeSurface final : public QWidget {
public:
    static constexpr int barHeight = 44;
    // Of the office's window, which clips the room to it.
    static constexpr double cornerRadius = 12;

    TourOfficeSurface(TourRoomView* room, std::vector<SpriteVariantID> variants, AgentIconRenderer* renderer,
                      QWidget* parent = nullptr);

    // Lays itself out for a step in its current size.
    void show(OfficeTourStep step);

    // The first head's centre in the window's coordinates; none without heads.
    std::optional<QPointF> firstHeadCenter() const;
    // A press is under way.
    bool pressing() const { return start_.has_value(); }
    bool moving() const { return moving_; }
    bool waiting() const { return waiting_; }
    QString summaryText() const;
    int headCount() const;
    bool highlightsFirstHead() const { return highlighted_; }
    QWidget* bar() const { return bar_; }

    // The window origin that follows the pointer, the pointer, and whether the press ended; all
    // in Qt global coordinates.
    std::function<void(QPoint origin, QPointF mouse, bool ended)> onDrag;
    std::function<void()> onOpen;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Press {
        QPointF mouse;
        QPoint origin;
    };
    void follow(QPointF mouse, bool ended);
    QPoint windowOrigin() const;

    TourRoomView* room_;
    std::vector<SpriteVariantID> variants_;
    AgentIconRenderer* renderer_;
    QWidget* bar_;
    QLabel* grip_;
    QLabel* summary_;
    QWidget* heads_;
    bool moving_ = false;
    bool waiting_ = false;
    bool highlighted_ = false;
    std::optional<Press> start_;
    bool didDrag_ = false;
};

}  // namespace glim::app
