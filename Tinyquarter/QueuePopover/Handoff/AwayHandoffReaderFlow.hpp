#pragma once

#include "GlimCore/AwayHandoff/AwayHandoffSnapshot.hpp"
#include "GlimCore/AwayHandoff/AwayHandoffStore.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/Handoff/Seams/HandoffLetterView.hpp"
#include "Tinyquarter/Keys/Key.hpp"
#include "Tinyquarter/QueuePopover/Common/SurfaceModes.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

class QScrollArea;
class QWidget;

namespace glim::app {

class AwayHandoffListView;
class AwayHandoffReaderView;
class Colour;
class PaneButton;
class QueueDetailRail;

// The away hand-offs on the queue surface: the reader in the detail rail with its Close button,
// the popover's list of hand-offs or the HUD's entry to the reader, which record the reader shows,
// its keys, and the letters marked read once shown. Whether the reader or the surface's list has
// the keys beside it is kept here. The queue surface owns it and hands it what it reads and does
// as closures.
class AwayHandoffReaderFlow : public QObject {
public:
    struct Setup {
        // Where the hand-offs are kept; without one the reader clears none and marks no letter read.
        std::shared_ptr<AwayHandoffStore> store{};
        HandoffLetterViewFactory letterView{};
        std::shared_ptr<const Clock> clock{};
        SurfacePresentation presentation = SurfacePresentation::popover;
        bool focusedApproval = false;
        bool watchEnabled = false;

        // What the surface knows now.
        std::function<const Snapshot*()> snapshot;
        // The rail the reader shows in, made after the reader, which is one of its views.
        std::function<QueueDetailRail&()> rail;
        // The surface's list draws a selected request.
        std::function<bool()> listHasSelection;
        // What scrolling content may take of the surface's screen.
        std::function<int()> contentCap;

        // What the surface does for the reader.
        std::function<void(const std::string& text, const Colour& colour)> showMessage;
        std::function<void(const std::string& text)> copy;
        // Renders the surface again, keeping its selection.
        std::function<void()> rerender;
        // The surface's root view takes the keys again.
        std::function<void()> takeKeys;
        // The owner did something: a pending auto-close is off.
        std::function<void()> interacted;
        // The HUD's overview, its rail closed.
        std::function<void()> returnToOverview;
        // Asks the host to close the surface.
        std::function<void()> requestClose;
        // The list's own handling of a key the reader lends it.
        std::function<void(Key)> listKey;
        std::function<void(int step)> cycleRoster;
        // Gives the HUD's entry the height its title takes.
        std::function<void(PaneButton&)> fitEntry;
    };

    explicit AwayHandoffReaderFlow(Setup setup);

    // The reader with its header, for the rail; the popover's list; the HUD's entry below its list.
    QWidget* makeReader();
    QWidget* makeList();
    PaneButton* makeHudEntry();

    AwayHandoffReaderView& reader() const { return *reader_; }
    // Takes the hand-offs; a newly closed period opens the popover's reader.
    void apply(const AwayHandoffSnapshot& handoffs);
    void render(Date now);
    // The reader's scroll view to its content in a rail `railWidth` wide.
    void fitToContent(int railWidth);
    void setVisible(bool visible);

    // The records the reader would show once opened.
    bool hasHandoffsToShow() const;
    // The rail shows the reader and the reader has the keys.
    bool isReading() const;
    // The hand-off the reader shows.
    std::optional<AwayHandoff> selectedHandoff() const;

    // Asks the rail for the reader, which takes the keys.
    void showAwayHandoffs();
    // Shows the reader on `id`, else on what it showed last.
    void showHandoff(const std::optional<UUID>& id);
    void close();
    // The owner chose Away or Session on the popover's switch.
    void modeChosen();
    // The owner turned to a session: an asked clear is dropped, and the reader has the keys when
    // it shows again.
    void leave();
    // A request row was clicked while the reader showed: the list's keys work again beside it.
    void takeQueueFocus();
    void routeKey(Key key);
    // The open surface shows the reader: its hand-off's period is read, `read` is told when.
    void markShownRead(const std::function<void(Date closedAt)>& read);
    void surfaceOpened();
    void surfaceClosed();

private:
    void moveHandoff(int step);
    // The hand-off the reader shows, and its place among the records it was given.
    std::optional<std::size_t> selectedHandoffIndex() const;

    Setup setup_;
    AwayHandoffSnapshot handoffs_;
    bool queueHasFocus_ = false;
    QWidget* content_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    AwayHandoffReaderView* reader_ = nullptr;
    AwayHandoffListView* list_ = nullptr;
    PaneButton* hudEntry_ = nullptr;
};

}  // namespace glim::app
