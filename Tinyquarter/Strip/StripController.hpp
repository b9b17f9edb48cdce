#pragma once

#include "GlimDesktop/Defaults/UserDefaults.hpp"
#include "GlimDesktop/Floating/FloatingPanel.hpp"
#include "GlimDesktop/Workspace/RootPropertyWatch.hpp"
#include "Tinyquarter/Geometry/ScreenFrame.hpp"
#include "Tinyquarter/Office/OfficeBarHost.hpp"
#include "Tinyquarter/Strip/ExposureWatch.hpp"
#include "Tinyquarter/Strip/StripBarView.hpp"
#include "Tinyquarter/Strip/StripContent.hpp"
#include "Tinyquarter/Strip/StripPreferences.hpp"
#include "Tinyquarter/Strip/StripTabView.hpp"
#include "Tinyquarter/Surfaces/ShellSurfaces.hpp"

#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace glim::app {

class OfficePanelController;

// The floating bar: one line about the agents at one of six places of a screen, with the office
// embedded below it so that both move as one panel. GUI thread only.
class StripController final : public StripSurface, public OfficeBarHost {
public:
    static constexpr double barWidth = 300;

    // `screens` lists the attached screens; tests give a list of their own.
    StripController(OfficePanelController& office, std::shared_ptr<desktop::UserDefaults> defaults,
                    ScreenList screens = attachedScreens);
    ~StripController() override;
    StripController(const StripController&) = delete;
    StripController& operator=(const StripController&) = delete;

    void update(const Snapshot& snapshot, std::optional<Date> ageDate) override;
    std::optional<Date> nextAgeChange(const Snapshot& snapshot, Date now) const override;
    void setHandoffIndicator(const std::optional<HandoffIndicator>& indicator) override;
    void setWatchBadges(const WatchBadges& badges) override;
    void setUnwatched(const UnwatchedHarnesses& harnesses) override;
    bool isVisible() const override;
    bool isTucked() const override { return preferences_.tuckedEdge.has_value(); }
    bool preferredHidden() const override { return preferences_.hidden; }
    void setPreferredHidden(bool hidden) override;
    void untuck() override;
    void show() override;
    void hide() override;
    void systemDidWake() override;

    void embedOffice(QWidget* view, sg::Size size, bool visible) override;
    void setOfficeSize(sg::Size size) override;
    void setOfficeVisible(bool visible) override;
    bool isOfficeVisible() const override { return officeVisible_; }
    void configureOfficeSizeButton(std::string label, bool contracting, std::function<void()> sizeAction,
                                   std::function<void()> showAction) override;
    void releaseOffice() override;
    void observeOfficeVisibility(std::function<void(bool visible)> observer) override {
        onOfficeVisibilityChanged_ = std::move(observer);
    }
    void setIconRenderer(std::shared_ptr<AgentIconRenderer> renderer) override {
        bar_->setIconRenderer(std::move(renderer));
    }

    // Where a drag of the bar or the office ended decides the bar's new place and screen.
    void panelDragEnded() override;
    // The screens were added, removed, resized or had their panels change: back to the pinned
    // screen when it is attached again, and the tab drawn anew.
    void screensChanged();
    // While the office's pane needs the keyboard the bar may take the focus; clearing gives it back.
    void setAcceptsKey(bool accepts);
    void makeKeyIfAccepting();

    FloatingStripPosition position() const override { return preferences_.position; }
    sg::Size panelSize() const;
    desktop::FloatingPanel* panel() override { return panel_; }
    StripBarView& bar() { return *bar_; }
    StripTabView& tab() { return *tab_; }
    std::optional<FloatingPanelTuckEdge> tuckedEdge() const { return preferences_.tuckedEdge; }
    // Repaints the tucked tab and raises it again: some window managers lose a window that
    // sits mostly past an edge after a wake or a change of workspace.
    void redrawTuckedTab(const std::string& reason);
    // The panel may have come back into view: the tab is redrawn, at most once a second.
    void occlusionChanged();
    const std::optional<StripContent>& content() const { return content_; }
    // How many times a changed content was drawn.
    std::size_t renderCount() const { return renderCount_; }

private:
    void makePanel();
    void layoutContent();
    void relayout();
    void updateOfficeSizeButton();
    void rebuild();
    void render(const StripContent& content);
    void reportOfficeVisibility();
    void reportShown();

    OfficePanelController* office_;
    std::function<void(bool visible)> onOfficeVisibilityChanged_;
    std::shared_ptr<desktop::UserDefaults> defaults_;
    ScreenList screens_;
    StripPreferences preferences_;
    QPointer<desktop::FloatingPanel> panel_;
    QPointer<StripBarView> bar_;
    QPointer<QWidget> officeView_;
    std::optional<sg::Size> officeSize_;
    bool officeVisible_ = false;
    std::string officeSizeLabel_;
    bool officeSizeContracting_ = false;
    std::function<void()> officeSizeAction_;
    std::function<void()> officeShowAction_;
    std::optional<StripContent> content_;
    std::optional<Snapshot> lastSnapshot_;
    std::optional<Date> lastAgeDate_;
    WatchBadges watchBadges_;
    UnwatchedHarnesses unwatched_;
    std::optional<HandoffIndicator> handoffIndicator_;
    std::size_t renderCount_ = 0;
    QPointer<StripTabView> tab_;
    bool tabReorderPending_ = false;
    // Monotonic time of the last redraw of the tucked tab.
    std::optional<std::chrono::nanoseconds> lastTabRedraw_;
    QPointer<ExposureWatch> exposureWatch_;
    std::unique_ptr<QObject> observers_;
    std::unique_ptr<desktop::RootPropertyWatch> workspaceWatch_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace glim::app
