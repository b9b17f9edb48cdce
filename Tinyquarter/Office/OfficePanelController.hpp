#pragma once

#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimCore/Opening/SessionOpener.hpp"
#include "GlimDesktop/Defaults/UserDefaults.hpp"
#include "GlimDesktop/Floating/FloatingPanel.hpp"
#include "GlimDesktop/Pasteboard/Pasteboard.hpp"
#include "GlimDesktop/Timers/UiTimers.hpp"
#include "GlimScene/Scene/OfficeScene.hpp"
#include "GlimSceneGraph/View/SceneView.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/Office/OfficeBarHost.hpp"
#include "Tinyquarter/Office/OfficeCard.hpp"
#include "Tinyquarter/Office/OfficeContentView.hpp"
#include "Tinyquarter/Office/OfficeHoverCard.hpp"
#include "Tinyquarter/Office/OfficePreferences.hpp"
#include "Tinyquarter/Office/OfficeRenderPacing.hpp"
#include "Tinyquarter/Office/OfficeSessionPane.hpp"
#include "Tinyquarter/Office/OfficeWatch.hpp"
#include "Tinyquarter/Office/OfficeWindowHost.hpp"
#include "Tinyquarter/Office/SceneViewRenderSurface.hpp"
#include "Tinyquarter/Surfaces/ShellSurfaces.hpp"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace glim::app {

// The office as the user sees it: one content view holding the scene, hosted alone in its own
// floating panel at a screen corner, under the floating bar, or in the office window. It keeps
// the office's stored choices and hands every snapshot to the scene. GUI thread only.
class OfficePanelController final : public OfficeSurface {
public:
    struct Dependencies {
        std::shared_ptr<desktop::UserDefaults> defaults;
        std::shared_ptr<const Clock> clock;
        std::function<bool()> systemReducesMotion;
        std::function<void()> playArrivalSound;
        desktop::UiTimers* timers = &desktop::UiTimers::system();
        // None: no character can be hovered or selected.
        std::shared_ptr<const OfficeCardSource> cards = nullptr;
        // None: a selected character is marked in the room, and nothing opens beside it.
        std::shared_ptr<OfficeSessionPane> pane = nullptr;
        desktop::Pasteboard* pasteboard = &desktop::Pasteboard::general();
    };

    OfficePanelController(const Configuration& configuration,
                          const std::optional<std::string>& resourceDirectory, Dependencies dependencies);
    ~OfficePanelController() override;
    OfficePanelController(const OfficePanelController&) = delete;
    OfficePanelController& operator=(const OfficePanelController&) = delete;

    // The shell's office.
    void update(const Snapshot& snapshot) override;
    void select(const std::optional<SessionID>& session) override;
    std::optional<SessionID> selectedSession() const override;
    bool preferredHidden() const override { return preferences_.hidden; }
    void setPreferredHidden(bool hidden) override;
    void hide() override;
    void show() override;
    // None without a pane to show decisions in.
    std::shared_ptr<OfficePane> pane() override;
    void setExplanations(std::shared_ptr<Explanations> explanations) override;

    bool isVisible() const override;
    // After every change that may alter what the scene shows: runs the view for a frame
    // window, continuously while the scene moves, or not at all while it cannot be seen.
    void requestRender();
    // None when the art failed to load.
    OfficeRenderPacing* rendering() { return rendering_.get(); }
    bool jumpPreference() const override { return preferences_.jump; }
    void setJumpPreference(bool jump) override;
    bool arrivalSoundPreference() const override { return preferences_.arrivalSound; }
    void setArrivalSoundPreference(bool play) override;
    scene::Movement sceneMovement() const override;
    // Re-reads the system's motion choice; the appearance source calls it on a change.
    void applyMovement();

    // Chosen with the bar's size button; read from the preferences at launch.
    OfficeViewSize viewSize() const { return preferences_.viewSize; }
    sg::Size roomSize() const;
    // The room, widened by the pane while a session is selected.
    sg::Size contentSize() const;
    FloatingPanelCorner corner() const { return preferences_.corner; }

    // Hosting.
    void embed(OfficeBarHost& bar);
    void attachWindow(OfficeWindowHost& window);
    // A host going away hands the content view back first.
    void detachHost();
    bool isEmbedded() const { return bar_ != nullptr; }
    bool isWindowed() const { return window_ != nullptr; }
    void layoutInWindow(double width, double height);
    void visibilityChanged(bool visible);
    // Snaps the own panel to the corner nearest its centre and remembers it and its screen.
    void settleAfterDrag();

    OfficeContentView& content() { return *content_; }
    desktop::FloatingPanel* panel() { return panel_; }
    const std::shared_ptr<scene::OfficeScene>& scene() const { return scene_; }
    sg::SceneView* sceneView() { return sceneView_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }

    // The owner's status picker for a click at `point` of the content view.
    void showOwnerMenu(std::function<void(OwnerStatus)> choose, QPointF point) override;
    void setHoverCard(std::shared_ptr<OfficeHoverCard> card);
    const std::optional<SessionID>& hoveredSession() const { return hoveredSession_; }
    bool hoveringOwner() const { return hoveringOwner_; }
    // Y-up in the content view; none while no card stands.
    const std::optional<sg::Rect>& placedHoverCardFrame() const { return placedHoverCardFrame_; }
    const Clock& clock() const { return *dependencies_.clock; }
    std::optional<OfficeCard> sessionCard(const SessionID& session) const;

    // Selects a session that has a card, or clears the selection with none; the shell hears of
    // every change. While the selected session's pane can be seen its card is looked up again
    // every second, and once more at once when it comes back into view; a session whose card
    // vanished is deselected.
    void selectSession(const std::optional<SessionID>& session);
    // A click on a character: deselects the selected one, else selects it.
    void toggleSelection(const SessionID& session);
    bool hasSelection() const { return selectedSession_.has_value(); }
    // Wide for a question, narrow for an approval.
    double paneWidth() const;
    // Focuses a waiting request of the selected session with the answers kept for it; another
    // session's request, or one without a selection, is dropped.
    void showApproval(const std::optional<QueueItem>& item, const std::set<std::string>& answered,
                      const ApprovalQueue::Selections& selections, const ApprovalQueue::FreeText& freeText);
    const std::optional<QueueItem>& selectedItem() const { return selectedApproval_; }
    // Open the pane's editors, only for the request it shows.
    void revealDenyReason(const QueueItem& item);
    void revealAlwaysAllow(const QueueItem& item);
    // None clears the pane's status line.
    void showNotice(const std::optional<std::string>& text, bool failure);
    void copyText(const std::string& text);

    // Watch: its letters are carried to the owner only while the office shows.
    void setWatch(std::shared_ptr<OfficeWatch> watch);
    // The Watch's state changed: the room, the hover card and the pane's Watch line and button.
    void refreshWatch();

private:
    void loadArt(const Configuration& configuration, const std::optional<std::string>& resourceDirectory);
    void showArtFailure(const std::string& description);
    void applyToScene(const Snapshot& snapshot);
    void makePanel();
    void placePanel();
    void layoutContent();
    void setViewSize(OfficeViewSize size);
    void configureBarControls();
    void releaseContent();
    void wireContent();
    std::optional<sg::Point> toScene(QPointF contentPoint) const;
    // A scene rectangle in the content view, y down.
    std::optional<QRectF> fromScene(const sg::Rect& sceneRect) const;
    // The screen's available area around the content, in its y-up terms; none off every screen.
    std::optional<sg::Rect> availableAreaInContent() const;
    void hover(const std::optional<OfficeHoverTarget>& target, QRectF described);
    void updateHoverCard();
    bool adoptHoverCard();
    void placeHoverCard();
    void hideHoverPanel();
    // Where the room stands in the content view, y-up.
    sg::Rect roomRect() const;
    void ownerClicked(QPointF point);
    void refreshPane();
    // Fetches the session's team tree; a tree that changed draws the pane again.
    void loadTeam(const SessionID& session);
    void paneFloor();
    void resizeForPane();
    // Beside the room at `x`, as high as the room; hidden without a selection.
    void layoutPane(int x, int height);
    void wirePane();
    bool showsPane() const { return hasSelection() && dependencies_.pane != nullptr; }
    bool paneCanBeSeen() const;
    // The pane's second runs only while the pane can be seen.
    void followSelectionWhileSeen();
    // What the host last said of the office being on screen; a tucked bar is shown yet hides it.
    void hostShownChanged(bool shown);
    bool paneOnLeft() const;
    PaneCardActions cardActions(const SessionID& session, const OfficeCard& card);
    // The Watch in the room; true when its watchers took other posts, which the pane names.
    bool applyWatchState(const Snapshot& snapshot);
    // The panel that takes the keyboard for the owner's status picker: the floating office's own, or
    // the bar's; none in the window, whose menu takes it by itself.
    desktop::FloatingPanel* keyboardHost() const;
    void takeKeyboardForPicker();
    void returnKeyboardFromPicker();

    Dependencies dependencies_;
    OfficePreferences preferences_;
    scene::OfficeLayout layout_;
    QPointer<OfficeContentView> content_;
    QPointer<desktop::FloatingPanel> panel_;
    std::shared_ptr<scene::OfficeScene> scene_;
    // The bar's heads, drawn from the office's art.
    std::shared_ptr<AgentIconRenderer> iconRenderer_;
    QPointer<sg::SceneView> sceneView_;
    std::unique_ptr<SceneViewRenderSurface> renderSurface_;
    std::unique_ptr<OfficeRenderPacing> rendering_;
    std::optional<Snapshot> latestSnapshot_;
    std::optional<std::string> errorMessage_;
    OfficeBarHost* bar_ = nullptr;
    OfficeWindowHost* window_ = nullptr;
    std::optional<SessionID> selectedSession_;
    std::unique_ptr<desktop::UiTimer> selectionTimer_;
    bool hostShowsOffice_ = true;
    std::optional<QueueItem> selectedApproval_;
    std::set<std::string> selectedAnswered_;
    ApprovalQueue::Selections selectedSelections_;
    ApprovalQueue::FreeText selectedFreeText_;
    std::shared_ptr<OfficePane> paneLink_;
    // Kept for the pane, which only borrows it.
    std::shared_ptr<Explanations> explanations_;
    std::shared_ptr<OfficeWatch> watch_;
    std::shared_ptr<OfficeHoverCard> hoverCard_;
    QPointer<desktop::FloatingPanel> hoverPanel_;
    std::optional<SessionID> hoveredSession_;
    bool hoveringOwner_ = false;
    // What the hover card describes, in the content view, y down.
    QRectF hoverDescribed_;
    std::optional<sg::Rect> placedHoverCardFrame_;
    std::unique_ptr<QObject> observers_;
    // Whether the panel took the keyboard before the picker had it, and which of its widgets.
    struct KeyboardBeforePicker {
        bool accepted = false;
        QPointer<QWidget> focus;
    };
    std::optional<KeyboardBeforePicker> keyboardBeforePicker_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace glim::app
