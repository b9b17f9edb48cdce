#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "Tinyquarter/Keys/Key.hpp"
#include "Tinyquarter/QueuePopover/Common/SurfaceModes.hpp"
#include "Tinyquarter/QueuePopover/Detail/DetailRail.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

class QButtonGroup;
class QWidget;

namespace glim::app {

class QueueDetailPanel;

// The detail rail beside the queue surface's list: the session it inspects (pinned, previewed
// under the pointer, or the HUD's finished subagent), what it was asked for and what it shows
// (`detailRail`), the popover's Away/Session switch above the views it holds, and the panel of its
// own it shows in, beside the surface's window. The surface renders the views and shows the one
// the rail's content names.
class QueueDetailRail : public QObject {
public:
    struct Setup {
        SurfacePresentation presentation = SurfacePresentation::popover;
        // The name of the rail's own window.
        std::string title;
        // What the rail holds below the popover's switch, in order; it owns them from then on.
        std::vector<QWidget*> views;
        // Takes the keys pressed in the rail's window.
        std::function<void(Key)> routeKey;
        // The owner chose Away or Session on the popover's switch.
        std::function<void()> modeChosen;
        // Before each placing, with the width the panel will have, so that the views fit it.
        std::function<void(int width)> willPlace;
    };

    // What there is to show.
    struct Available {
        bool hasRecords = false;
        // A session is pinned and has a card.
        bool hasSessionCard = false;
        bool usageAvailable = false;
    };

    explicit QueueDetailRail(Setup setup);
    ~QueueDetailRail() override;

    // The session the detail shows: the one the pointer is on, else the pinned one.
    std::optional<SessionID> detailSession() const { return hovered_ ? hovered_ : pinned_; }
    const std::optional<SessionID>& pinnedSession() const { return pinned_; }
    // The HUD's subagent whose report the detail shows in place of a session.
    const std::optional<SessionID>& reportedSubagent() const { return reported_; }
    // What the detail is about: the reported subagent, else the session it shows.
    std::optional<SessionID> subject() const { return reported_ ? reported_ : detailSession(); }

    // Pins `session` and asks for its detail.
    void inspect(const SessionID& session);
    // Pins `session` and leaves what the rail was asked for as it was.
    void pin(const SessionID& session);
    // Previews `session`, which the pointer is on: only the popover does, and only beside another
    // session pinned. False where nothing changed.
    bool preview(const SessionID& session);
    // The pointer left `session`; false when it was not the one previewed.
    bool endPreview(const SessionID& session);
    // Unpins; the rail is for the away hand-offs again.
    void unpin();
    // Forgets the pinned and the previewed session.
    void dropInspection();
    // Forgets the pinned or previewed session that `kept` turns down.
    void keepSessions(const std::function<bool(const SessionID&)>& kept);
    // Asks for the report of a subagent that is no longer live.
    void report(const SessionID& subagent);
    // The reported subagent left its team: the detail is the inspected session's again.
    void endReport();
    // The HUD's overview, its rail closed, the inspected session still pinned.
    void returnToOverview();
    // Asks for the away hand-offs, the reader opened again.
    void showHandoffs();
    void showUsage();
    // The popover's reader stays closed until the owner asks for it again.
    void collapseReader();

    DetailMode mode() const { return mode_; }
    bool hudDetailRequested() const { return hudDetailRequested_; }
    bool readerCollapsed() const { return readerCollapsed_; }

    // Decides what the rail shows from what there is.
    void update(const Available& available);
    bool isVisible() const { return shown_.visible(); }
    RailContent content() const { return shown_.content; }
    int width() const { return shown_.width; }

    QueueDetailPanel& panel() const { return *panel_; }
    // Shows the panel beside `surface`, the surface's root view, while the rail shows and the
    // surface is open on screen; hides it otherwise.
    void placeBeside(QWidget& surface, bool open);
    // The surface closed: the panel hides and gives up the keyboard, the reader and the preview end.
    void surfaceClosed();

private:
    // Asks for `mode`; the HUD's rail opens only once asked.
    void ask(DetailMode mode);
    QWidget* makeModeControl();
    void modeSegmentChosen(int segment);

    SurfacePresentation presentation_;
    std::function<void()> modeChosen_;
    std::function<void(int width)> willPlace_;

    // What the rail was asked for; the popover falls back to what it has content for.
    DetailMode mode_ = DetailMode::away;
    bool hudDetailRequested_ = false;
    // The popover's reader was closed with its Close button; opening it again clears this.
    bool readerCollapsed_ = false;
    // What the last update decided the rail shows.
    DetailRail shown_;
    // The session the detail is about.
    std::optional<SessionID> pinned_;
    std::optional<SessionID> hovered_;
    std::optional<SessionID> reported_;

    QWidget* modeControl_ = nullptr;
    QButtonGroup* modeSegments_ = nullptr;
    std::unique_ptr<QueueDetailPanel> panel_;
};

}  // namespace glim::app
