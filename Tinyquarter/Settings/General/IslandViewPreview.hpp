#pragma once

#include "Tinyquarter/IslandPanel/IslandView.hpp"
#include "Tinyquarter/Settings/General/SettingsAlertPreview.hpp"

#include <memory>

#include <QPointer>

namespace glim::app {

// The island's own view, placed and posed by the alert preview.
class IslandViewPreview : public PreviewIsland {
public:
    IslandViewPreview(std::shared_ptr<AgentIconRenderer> renderer, std::shared_ptr<const Clock> clock);
    ~IslandViewPreview() override;

    QWidget& view() override;
    void setActivity(const IslandActivity& activity) override;
    void setAttached(bool attached) override;
    void setPose(IslandPreferences::Animation animation, std::optional<double> sinceLeaving, bool final,
                 double sinceArriving) override;
    QRectF shapeFrame(double open, const QRectF& base) override;

private:
    // The preview's child once placed in it, and deleted with it; deleted here only if never placed.
    QPointer<IslandView> view_;
};

}  // namespace glim::app
