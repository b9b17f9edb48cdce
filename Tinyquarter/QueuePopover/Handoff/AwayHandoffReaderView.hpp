#pragma once

#include "GlimCore/AwayHandoff/AwayHandoffSnapshot.hpp"
#include "GlimCore/AwayHandoff/AwayHandoffStore.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "Tinyquarter/Handoff/AwayHandoffReader.hpp"
#include "Tinyquarter/QueuePopover/Handoff/AwayHandoffClearing.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QWidget>

class QVBoxLayout;

namespace glim::app {

class PaneButton;

// The reader of the hand-offs sessions left while the owner was away: the period's summary and
// its "Clear …" button, a pager, the selected report as a card, and its actions or the clear
// confirmation. It keeps which report is shown across renders and holds back an older period
// after the owner cleared a newer one. GUI thread only.
class AwayHandoffReaderView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(std::vector<TextLabel::Run>)> showMessage;
        // Copies the text and says so.
        std::function<void(const std::string& text)> copyToPasteboard;
        // Shows a local folder in the file manager; the desktop's when empty.
        std::function<bool(const sys::Url& folder, std::stop_token stop)> openFolder;
        // The surface renders again.
        std::function<void()> rerender;
        // How many sessions of the current snapshot still owe work.
        std::function<std::size_t()> sessionsOwingWork;
        std::function<void()> leaveQueueFocus;
        // The Watch letter block of a report; letters are left out without it.
        HandoffLetterViewFactory letterView{};
        // When the owner acts, for the time a letter is marked read.
        std::function<Date()> now{};
    };

    struct Inputs {
        const Snapshot* snapshot = nullptr;
        bool focusedApproval = false;
        bool watchEnabled = false;
        Date now;
    };

    // The HUD's entry to the reader.
    struct Entry {
        std::string title;
        bool hidden = true;

        bool operator==(const Entry&) const = default;
    };

    AwayHandoffReaderView(std::shared_ptr<AwayHandoffStore> store, Actions actions,
                          QWidget* parent = nullptr);

    void applyAwayHandoffs(const AwayHandoffSnapshot& handoffs);
    // Rebuilds the reader from the latest hand-offs.
    void render(const Inputs& inputs);
    // Opens the reader: the held-back period shows again and a confirmation goes.
    void showAwayHandoffs();
    // Pages by `step` records.
    void moveHandoff(int step);
    // The record the next render shows, while it is among them.
    void selectHandoff(const UUID& id) { selectedHandoffID_ = id; }
    void surfaceOpened();
    void surfaceClosed();
    // A newer away period closed: it shows from its first record.
    void newPeriodClosed();

    const std::vector<AwayHandoff>& readerRecords() const { return readerRecords_; }
    const std::optional<UUID>& selectedHandoffID() const { return selectedHandoffID_; }
    const std::optional<UUID>& deferredEpisodeID() const { return deferredEpisodeID_; }
    const Entry& entry() const { return entry_; }
    AwayHandoffClearing& clearing() { return *clearing_; }

    void openFolder(const AwayHandoff& record);

private:
    void fill(const std::vector<AwayHandoff>& records, const Inputs& inputs);
    void addBody(const AwayHandoff& record, const Inputs& inputs);
    void addFooter(const AwayHandoff& record, const std::vector<AwayHandoff>& period, std::size_t clearable,
                   const Inputs& inputs);
    HandoffReaderActions readerActions(const AwayHandoff& record, const Inputs& inputs);
    MainTask runOpenFolder(sys::Url folder, std::string name);

    std::shared_ptr<AwayHandoffStore> store_;
    Actions actions_;
    AwayHandoffClearing* clearing_;
    AwayHandoffSnapshot awayHandoffs_;
    std::vector<AwayHandoff> readerRecords_;
    std::optional<UUID> selectedHandoffID_;
    std::optional<UUID> deferredEpisodeID_;
    Entry entry_;

    TextLabel* title_;
    PaneButton* clearButton_;
    // The header button clears the clearable records of the last render.
    QMetaObject::Connection clearPress_;
    QWidget* navigation_;
    QVBoxLayout* section_;
    QWidget* footer_;
};

}  // namespace glim::app
