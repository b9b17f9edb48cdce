#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/OwnerStatus.hpp"
#include "GlimSceneGraph/Geometry/Rect.hpp"
#include "Tinyquarter/Office/OfficeHoverTarget.hpp"
#include "Tinyquarter/Office/OwnerStatusPicker.hpp"
#include "Tinyquarter/Office/WindowDrag.hpp"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

namespace glim::app {

// The office's content: the scene view below and, later, the session pane. It takes the mouse
// (the scene view does not): it tells what lies under the pointer, turns a press and release on
// the same character or on the owner into a click, and drags the window it sits in, since
// floating panels have no title bar and the window manager must not place them. Children such
// as the pane keep their own clicks. Points are the view's own, y down.
class OfficeContentView : public QWidget {
public:
    explicit OfficeContentView(QWidget* parent = nullptr);

    // Off inside an ordinary window, which the window manager moves.
    bool windowDragEnabled = true;
    // Told when a drag of the window ends.
    std::function<void()> onDragEnd;
    std::function<void(const SessionID&)> onSessionClick;
    std::function<void(QPointF)> onOwnerClick;
    std::function<std::optional<SessionID>(QPointF)> sessionAtPoint;
    // The owner or the Watch envelope.
    std::function<bool(QPointF)> ownerAtPoint;
    // What the hover card of a target describes: its character, the owner or the owner's seat.
    std::function<std::optional<QRectF>(const OfficeHoverTarget&, std::optional<QPointF>)>
        anchorForHoverTarget;
    // Told once per change of what the pointer rests on, with what its card describes (the
    // pointer alone, as an empty rectangle, when there is nothing more); none and an empty
    // rectangle when it left.
    std::function<void(const std::optional<OfficeHoverTarget>&, QRectF)> onHover;
    // Told when an open status picker closes, whatever closed it.
    std::function<void()> onStatusPickerClosed;

    // Opens the owner's status picker for a click at `point` in `room` (y-up, the office's
    // terms); an open one closes first.
    void showStatusPicker(OwnerStatus current, std::function<void(OwnerStatus)> choose, sg::Point point,
                          const sg::Rect& room);
    void closeStatusPicker();
    OwnerStatusPicker* statusPicker() const { return picker_; }
    // Closes the picker and forgets the hover.
    void dismissTransients();
    const std::optional<OfficeHoverTarget>& hovered() const { return hovered_; }
    bool pointingAtCharacter() const { return pointing_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void updateHover(QPointF point);
    void setPointingAtCharacter(bool pointing);
    std::optional<SessionID> sessionAt(QPointF point) const;
    bool ownerAt(QPointF point) const;

    WindowDrag drag_;
    QPointer<OwnerStatusPicker> picker_;
    std::optional<SessionID> pressedSession_;
    bool pressedOwner_ = false;
    std::optional<OfficeHoverTarget> hovered_;
    bool pointing_ = false;
};

}  // namespace glim::app
