#pragma once

#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "GlimDesktop/HotKeys/HotkeySpec.hpp"
#include "GlimSceneGraph/Geometry/Point.hpp"
#include "GlimSceneGraph/Geometry/Rect.hpp"
#include "Tinyquarter/FirstRun/OfficeTour.hpp"
#include "Tinyquarter/Geometry/FloatingPanelTuckEdge.hpp"
#include "Tinyquarter/Geometry/FloatingStripPosition.hpp"
#include "Tinyquarter/Geometry/ScreenFrame.hpp"
#include "Tinyquarter/Tasks/StreamRelay.hpp"
#include "Tinyquarter/Tour/GuideTarget.hpp"
#include "Tinyquarter/Tour/OfficeTourStep.hpp"
#include "Tinyquarter/Tour/OfficeTourTransitions.hpp"
#include "Tinyquarter/Tour/TourEnvironment.hpp"
#include "Tinyquarter/Tour/TourTask.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

class QScreen;

namespace glim::desktop {
class UserDefaults;
}

namespace glim::app {

class AgentIconRenderer;
class HudController;
class HudQueueSurface;
class OfficeTourGuide;
class OfficeTourPanel;
class OfficeTourPractice;
class StripTabView;
class TourOfficeSurface;
class TourRoomView;

// The guided tour of the office in windows of its own beside the real office: a practice office
// that is moved, tucked and brought back, a practice request answered on a card and in a practice
// HUD, and a guide who hops from place to place and says what to do. Nothing of it reaches the
// shell's store, queue or any harness. GUI thread only.
class OfficeTourController final : public QObject, public OfficeTour {
public:
    struct Setup {
        std::vector<HarnessIdentity> cast;
        std::shared_ptr<AgentIconRenderer> renderer;
        std::optional<desktop::HotkeySpec> officeShortcut;
        std::optional<desktop::HotkeySpec> hudShortcut;
        // Where the shipped "art-manifest.json" and "art" lie; none: the room shows a notice.
        std::optional<std::string> artDirectory;
        // The practice HUD's own preferences file.
        std::string practiceDefaultsPath;
        // The practice HUD's window title.
        std::string hudTitle = "Glimagents Practice HUD";
        TourEnvironment environment = TourEnvironment::standard();
        // Whether a compositing manager runs, for the practice HUD's veil; the desktop's when unset.
        std::function<bool()> compositing;
    };

    explicit OfficeTourController(Setup setup);
    ~OfficeTourController() override;

    void start(QPoint feet) override;
    void start(QScreen* screen, sg::Point feet);
    void stop() override;
    void bringForward() override;
    void officeShortcutPressed() override;
    void hudShortcutPressed() override;

    OfficeTourStep step() const { return step_; }
    std::optional<FloatingStripPosition> home() const { return home_; }
    FloatingPanelTuckEdge edge() const { return edge_; }
    const std::string& reply() const { return reply_; }
    bool stopped() const { return stopped_; }
    sg::Point feet() const { return feet_; }
    // The six windows, in the order the tour treats them as a set.
    std::vector<OfficeTourPanel*> panels() const;
    OfficeTourPanel* officePanel() const { return officePanel_; }
    OfficeTourPanel* guidePanel() const { return guidePanel_; }
    OfficeTourPanel* tabPanel() const { return tabPanel_; }
    OfficeTourPanel* speechPanel() const { return speech_; }
    OfficeTourPanel* cardPanel() const { return card_; }
    OfficeTourPanel* hintPanel() const { return hint_; }
    TourOfficeSurface* surface() const { return surface_; }
    TourRoomView* room() const { return room_; }
    OfficeTourGuide* guide() const { return guide_; }
    StripTabView* tab() const { return tab_; }
    HudController* practiceHud() const { return hud_.get(); }
    HudQueueSurface* practiceHudContent() const { return hudContent_.get(); }
    const OfficeTourPractice* practice() const { return practice_.get(); }
    bool flying() const { return flight_.running(); }
    bool followingUp() const { return followUp_.running(); }

    // The bubble's buttons, also for tests.
    void showMe();
    void finish();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    sg::Rect visibleFrame() const;
    // The Qt screen of `screen_`, for the practice HUD; none when it has gone.
    QScreen* qtScreen() const;
    sg::Rect frameOf(const QWidget* panel) const;
    void place(QWidget* panel, const sg::Rect& frame) const;
    void raiseOrder();

    void show(OfficeTourStep step);
    void apply(TourInput input);
    void advance();
    void tuck(FloatingPanelTuckEdge edge);
    void practiceDecided(bool approved);
    void escapePressed();
    void closePractice();
    void dragged(QPoint origin, QPointF mouse, bool ended);
    void screenChanged();

    MainTask runPractice(OfficeTourStep step, unsigned generation);
    void presentCard(const sg::Rect& visibleFrame);
    void makePracticeHUD();
    void settleHUD(const sg::Rect& visibleFrame);
    void afterHudRender(std::function<void()> then);
    void practiceSnapshot(const Snapshot& snapshot, unsigned generation);
    void hudMoved();
    std::optional<sg::Rect> hudCardFrame() const;

    GuideTarget guideTarget(const sg::Rect& visibleFrame) const;
    void placeGuide(const sg::Rect& visibleFrame);
    void fly(sg::Point to, double duration, double endScale, std::function<void()> then);
    void speak();
    void demonstrate();
    void nudge();
    void showTuckHint(bool release, sg::Point mouse, const sg::Rect& visibleFrame);
    void showCursorHint(const char* prop);
    void walkIntoRoom();
    void arrivedInRoom();
    void schedule(double seconds, std::function<void()> action);

    Setup setup_;
    OfficeTourStep step_ = OfficeTourStep::move;
    TourRoomView* room_;
    TourOfficeSurface* surface_;
    OfficeTourGuide* guide_;
    StripTabView* tab_;
    OfficeTourPanel* officePanel_;
    OfficeTourPanel* guidePanel_;
    OfficeTourPanel* tabPanel_;
    OfficeTourPanel* speech_;
    OfficeTourPanel* card_;
    OfficeTourPanel* hint_;
    std::optional<ScreenFrame> screen_;
    std::optional<FloatingStripPosition> home_;
    FloatingPanelTuckEdge edge_ = FloatingPanelTuckEdge::right;
    std::string reply_;
    std::shared_ptr<OfficeTourPractice> practice_;
    // Moves on with every practice closed, so a practice task of an earlier step shows nothing.
    unsigned practiceGeneration_ = 0;
    std::unique_ptr<StreamRelay<Snapshot>> practiceSnapshots_;
    std::unique_ptr<desktop::UserDefaults> hudDefaults_;
    std::shared_ptr<HudQueueSurface> hudContent_;
    std::unique_ptr<HudController> hud_;
    std::function<void()> afterRender_;
    QPointer<QObject> lastPressWindow_;
    bool started_ = false;
    bool stopped_ = false;
    bool filtering_ = false;
    TourTask flight_;
    TourTask followUp_;
    sg::Point feet_;
    bool isDragging_ = false;
    bool demonstrating_ = false;
    std::vector<QMetaObject::Connection> screenWatch_;
};

}  // namespace glim::app
