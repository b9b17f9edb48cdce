/*
 * Adapts IslandView to the PreviewIsland interface by forwarding activity, attachment and pose,
 * and by converting rectangles for islandShapeFrame.
 */
#include "Tinyquarter/Settings/General/IslandViewPreview.hpp"

#include "Tinyquarter/IslandPanel/IslandPlacement.hpp"

namespace glim::app {

IslandViewPreview::IslandViewPreview(std::shared_ptr<AgentIconRenderer> renderer,
                                     std::shared_ptr<const Clock> clock)
    : view_(new IslandView(std::move(renderer), std::move(clock))) {}

IslandViewPreview::~IslandViewPreview() {
    // The QPointer turns null once a parent has deleted the view, so it is not deleted twice.
    if (view_ && !view_->parent()) delete view_.data();
}

QWidget& IslandViewPreview::view() {
    return *view_;
}

void IslandViewPreview::setActivity(const IslandActivity& activity) {
    view_->setActivity(activity);
}

void IslandViewPreview::setAttached(bool attached) {
    view_->attached = attached;
}

void IslandViewPreview::setPose(IslandPreferences::Animation animation, std::optional<double> sinceLeaving,
                                bool final, double sinceArriving) {
    // An empty sinceLeaving passes 0 with a true flag, which keeps "not leaving" distinct from
    // "began leaving just now".
    view_->setPose(animation, sinceLeaving.value_or(0), !sinceLeaving, final, sinceArriving);
}

QRectF IslandViewPreview::shapeFrame(double open, const QRectF& base) {
    IslandPlacement placement;
    placement.compact = {{base.x(), base.y()}, {base.width(), base.height()}};
    // Read back from the view, so setAttached has to be called before shapeFrame for the shape to
    // match.
    placement.attached = view_->attached;
    // Compact, never expanded: the preview only opens and closes it.
    const sg::Rect frame = islandShapeFrame(0, open, placement);
    return {frame.origin.x, frame.origin.y, frame.size.width, frame.size.height};
}

}  // namespace glim::app
