#pragma once

#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/Agent/Agent.hpp"
#include "GlimCore/AwayHandoff/AwayHandoff.hpp"
#include "GlimCore/AwayHandoff/AwayHandoffSnapshot.hpp"
#include "GlimCore/Store/SharedValue.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "GlimCore/Watch/WatchLedger.hpp"
#include "GlimCore/Watch/WatchPreferences.hpp"
#include "GlimCore/Watch/WatchProvider.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/Office/OfficeWatch.hpp"
#include "Tinyquarter/Office/PaneWatch.hpp"
#include "Tinyquarter/Office/WatchSessionSource.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"
#include "Tinyquarter/Watch/Answered.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

class QWidget;

namespace glim {
class AgentStore;
class AwayHandoffStore;
}  // namespace glim

namespace glim::desktop {
class Dialogs;
class UiTimer;
class UiTimers;
}  // namespace glim::desktop

namespace glim::app {

class AgentIconRenderer;
struct TeamMember;

// The application's side of Watch. It follows the Watch ledger and the away hand-off store, which
// other processes and the runtime change behind its back, once a second off the GUI thread, and the
// agent snapshots the shell hands it; from those it answers, from memory, who watches which session,
// what badge and status lines a session shows, which watchers the office places and which letters
// it carries. It is also where the owner starts and stops a Watch and reads the letters: one dialog
// of it at a time. GUI thread only.
class WatchController final : public QObject,
                              public OfficeWatch,
                              public WatchSessionSource,
                              public PaneWatch {
public:
    struct Setup {
        std::vector<std::shared_ptr<HarnessAdapter>> adapters;
        std::string stateDirectory;
        std::shared_ptr<AgentStore> store;
        std::shared_ptr<AwayHandoffStore> inbox;
        WatchPreferences preferences;
        std::shared_ptr<AgentIconRenderer> iconRenderer{};
        // The harnesses offered as watchers, in order; none: the adapters' own.
        std::optional<std::vector<HarnessIdentity>> identities{};
        // The preferences as saved now; a flow reads them afresh at each step that needs them.
        // None: those last handed in.
        std::function<WatchPreferences()> readPreferences{};
        std::shared_ptr<Clock> clock = Clock::system();
        desktop::UiTimers* timers = nullptr;
        desktop::Dialogs* alerts = nullptr;
        // Plain text onto the clipboard.
        std::function<void(const std::string&)> copyText{};
    };

    // A harness offered as a watcher, and why it cannot watch now.
    struct Candidate {
        HarnessIdentity identity{};
        std::shared_ptr<HarnessAdapter> adapter{};
        std::optional<std::string> reason{};
        std::int64_t remaining = 0;
    };

    // Starts following the ledger at once.
    explicit WatchController(Setup setup);
    ~WatchController() override;

    // WatchSurface.
    void updateAgents(const Snapshot& snapshot) override;
    WatchBadges badges() const override;
    std::optional<std::string> unreadLetterTitle() const override;
    void showUnreadLetter() override;
    void setAssignmentHandler(std::function<void(const SessionID&)> handler) override;
    std::vector<std::shared_ptr<HarnessAdapter>> adapters() const override { return setup_.adapters; }
    std::vector<HarnessIdentity> identities() const override { return identities_; }
    void setPreferences(const WatchPreferences& preferences) override;
    void presentWatch(const SessionID& session, QWidget* window,
                      std::function<void(const std::string&)> report) override;

    // OfficeWatch.
    std::vector<WatchLetterDelivery> takePendingDeliveries() override;
    std::map<SessionID, SpriteVariantID> activeWatchers() const override;
    bool updatePosts(const std::map<SessionID, SessionID>& posts) override;

    // WatchSessionSource and PaneWatch.
    std::optional<WatchSessionInfo> sessionInfo(const SessionID& session,
                                                const TeamMember* members) const override;

    // PaneWatch.
    bool canWatch(const HarnessID& harness) const override { return adapter(harness) != nullptr; }
    std::string watchMenuTitle(const SessionID& session) const override;

    std::optional<WatchBadge> badge(const SessionID& session, const TeamMember* members) const;
    std::optional<WatchLedger::Selection> selection(const SessionID& covering) const;
    // The supervisable adapter of a harness.
    std::shared_ptr<HarnessAdapter> adapter(const HarnessID& harness) const;
    // Opens the waiting letter or result over `window`.
    void showUnreadLetter(QWidget* window);
    // Shows what a watcher would be sent about the session, in a dialog over `window`, while
    // `isCurrent` says the caller still shows the session; `setStatus` shows the progress or the
    // failure, none hiding it.
    void showEvidencePreview(const SessionID& session, QWidget* window, std::function<bool()> isCurrent,
                             std::function<void(const std::optional<std::string>&)> setStatus) override;
    // The harnesses that could watch a session of `source` now, in the identities' order. Throws
    // the ledger's failures.
    std::vector<Candidate> candidates(const HarnessID& source, const WatchPreferences& preferences,
                                      std::int64_t spentOnSession, std::int64_t dailyLimit) const;

    // Called after the Watch state changed; every second while deliveries wait untaken.
    std::function<void()> onChange;
    // Called once for each session a Watch was assigned to.
    std::function<void(const SessionID&)> onAssignment;

    const std::optional<WatchLedger::Readout>& readout() const { return readout_; }
    const std::map<SessionID, SessionID>& coveredBy() const { return coveredBy_; }
    bool isShowing() const { return showing_; }
    const WatchLedger& ledger() const { return ledger_; }

private:
    using Report = std::function<void(const std::string&)>;

    MainTask monitor();
    void apply(std::optional<WatchLedger::Readout> readout, const AwayHandoffSnapshot& handoffs);
    // The ledger as it reads now; none when it cannot be read.
    static std::optional<WatchLedger::Readout> readoutOf(const WatchLedger& ledger);
    // Takes the ledger as read just after one of this controller's own writes, so every view shows
    // the write before its flow reports; a monitoring read begun earlier is then dropped as older.
    void adopt(std::optional<WatchLedger::Readout> readout);
    void recomputeCoverage();
    std::optional<WatchBadge> badgeFor(const SessionID& session, const SessionID& root) const;
    std::optional<std::string> displayName(const HarnessID& harness) const;
    WatchPreferences currentPreferences() const;

    MainTask runWatch(SessionID session, QPointer<QWidget> window, Report report);
    // runWatch's work off the GUI thread: the watchers offered for the session, and the write that
    // starts the Watch while the session is live (the ledger as read straight after it).
    std::function<std::vector<Candidate>()> listingCandidates(const SessionID& session,
                                                              const WatchPreferences& preferences,
                                                              std::int64_t dailyLimit) const;
    std::function<std::optional<WatchLedger::Readout>()> selectingWatcher(
        const SessionID& session, const WatchProvider& provider, const WatchPreferences& preferences,
        bool consent, const std::optional<std::string>& ruleRepository) const;
    MainTask runStop(WatchLedger::Selection selection, QPointer<QWidget> window, Report report);
    MainTask runLetter(std::optional<AwayHandoff> handoff, std::optional<WatchLedger::EndNote> endNote,
                       QPointer<QWidget> window);
    MainTask runEvidence(SessionID session, QPointer<QWidget> window, std::function<bool()> isCurrent,
                         std::function<void(const std::optional<std::string>&)> setStatus);
    MainTask acknowledge(WatchLedger::EndNote endNote, QPointer<QWidget> window);
    // An alert of `message` alone, answered when it closes.
    Answered<std::size_t> alerted(QWidget* window, std::string message);

    Setup setup_;
    std::vector<HarnessIdentity> identities_;
    WatchLedger ledger_;
    WatchPreferences preferences_;
    std::map<SessionID, SharedValue<Agent>> agents_;
    std::map<SessionID, SessionID> coveredBy_;
    std::map<SessionID, SessionID> posts_;
    bool showing_ = false;
    std::optional<WatchLedger::Readout> readout_;
    std::optional<AwayHandoff> unreadHandoff_;
    std::optional<std::vector<WatchLetter>> previousLetters_;
    std::vector<WatchLetter> pendingDeliveries_;
    // Bumped by every adoption, so the monitor knows a read it began is older than the state.
    std::uint64_t adoptions_ = 0;
    // The next monitoring step; released with the controller, which ends the loop.
    std::unique_ptr<desktop::UiTimer> nextStep_;
};

}  // namespace glim::app
