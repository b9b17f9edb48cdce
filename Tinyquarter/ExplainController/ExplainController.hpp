#pragma once

#include "GlimCore/Adapters/HarnessIdentity.hpp"
#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimCore/Explain/ExplainProvider.hpp"
#include "GlimCore/Explain/ScriptExplanation.hpp"
#include "GlimCore/Explain/ScriptSource.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "Tinyquarter/ExplainController/Explanations.hpp"
#include "Tinyquarter/ScriptReader/ScriptReaderController.hpp"
#include "Tinyquarter/Surfaces/ShellSurfaces.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

namespace glim::app {

// Everything Explain knows about the waiting requests: whether each can be explained and by
// whom, the reading in progress, its result or failure, and the one script reader window.
// GUI thread only. A reading runs on a task of its own, so a slow provider holds up nothing
// else; destroying the controller stops and joins every reading.
class ExplainController : public QObject,
                          public ExplainSurface,
                          public Explanations,
                          public std::enable_shared_from_this<ExplainController> {
    Q_OBJECT

public:
    using State = ExplainState;
    // Explains a loaded script with a harness; called off the GUI thread, it returns once the
    // stop is requested.
    using Run = std::function<ScriptExplanation(const ScriptSource&, const HarnessID&, std::stop_token)>;

    // What a request's command is read against.
    struct SourceContext {
        std::string command;
        std::optional<sys::Url> root;
        std::optional<sys::Url> cwd;
        std::set<std::string> written;
        bool operator==(const SourceContext&) const = default;
    };

    struct Setup {
        // In adapter order: every provider offered, and every adapter's identity.
        std::vector<ExplainProvider> providers;
        std::vector<HarnessIdentity> identities;
        Run run;
        std::function<Configuration()> configuration;
        // Where the reader keeps its position, and the screens it is placed on.
        ScriptReaderController::Placement placement{};
        // The bar's clock and timers: the reader's wait follows them.
        std::shared_ptr<const Clock> clock = Clock::system();
        desktop::UiTimers* timers = &desktop::UiTimers::system();
    };

    explicit ExplainController(Setup setup, QObject* parent = nullptr);
    ~ExplainController() override;

    // ExplainSurface
    void applySnapshot(const Snapshot& snapshot) override;
    void cancelAll() override;
    void reloadConfiguration() override;
    std::vector<ExplainProvider> providers() const override { return setup_.providers; }
    std::vector<HarnessIdentity> identities() const override { return setup_.identities; }
    // Only for a controller a shared pointer owns, as the shell's is.
    std::shared_ptr<Explanations> explanations() override { return shared_from_this(); }

    // Explanations
    ExplainState state(const QueueItem& item) const override;
    std::optional<ExplainProvider> availableProvider(const QueueItem& item) override;
    bool canOpenScriptReader(const QueueItem& item) override;
    void explain(const QueueItem& item, AgentIconRenderer* icons, ReaderCallbacks callbacks) override;
    void openScriptReader(const QueueItem& item, AgentIconRenderer* icons,
                          ReaderCallbacks callbacks) override;
    void cancelExplanation(const PendingRequestID& request) override;
    std::optional<std::string> effectSummary(const QueueItem& item) const override;
    [[nodiscard]] Observation observe(std::function<void()> onChange) override;
    QWidget* makeCard(const QueueItem& item, const ExplainProvider& provider,
                      AgentIconRenderer* icons) override;

    std::optional<SourceContext> sourceContext(const QueueItem& item) const;
    // The open reader, and the request it shows.
    ScriptReaderController* reader() const { return reader_; }
    const std::optional<PendingRequestID>& readerID() const { return readerID_; }
    // Readings whose thread has not yet been joined, cancelled ones included.
    std::size_t runningReadings() const { return tasks_.size(); }

private:
    struct CandidateContext {
        SourceContext source;
        ScriptSource::Candidate candidate = ScriptSource::Candidate::none;
    };
    struct PendingReader {
        PendingRequestID id;
        std::function<void()> present;
    };
    // What a reading's thread hands back.
    struct Outcome {
        std::optional<ScriptSource> source;
        std::optional<ScriptExplanation> explanation;
        std::optional<std::string> failure;
    };

    // The configuration is read once for each thing the user asks: by `explain` and
    // `openScriptReader`, not again by what they call.
    void explainWithCurrentConfiguration(const QueueItem& item, AgentIconRenderer* icons,
                                         ReaderCallbacks callbacks);
    void startReading(const QueueItem& item);
    void finishReading(std::uint64_t serial, const PendingRequestID& id, const UUID& revision,
                       const ExplainProvider& provider, const SourceContext& context, Outcome outcome);
    void startFileCheck(const PendingRequestID& id, const SourceContext& context);
    void resetRequest(const PendingRequestID& id);
    void cancelJob(const PendingRequestID& id);
    void notifyObservers();
    void closeReader(bool windowClosing);
    void clearPendingReader(const PendingRequestID& id);
    bool isPending(const PendingRequestID& id) const;
    void openReader(const QueueItem& item, ScriptReaderController::Content content,
                    const std::optional<ExplainProvider>& provider);
    void wireReader(const QueueItem& item, AgentIconRenderer* icons, const ReaderCallbacks& callbacks,
                    bool explained);
    void showLoadedReader(const QueueItem& item, AgentIconRenderer* icons, ReaderCallbacks callbacks,
                          const SourceContext& context, ScriptSource source, std::size_t omittedBytes);
    ScriptReaderController::Content readerContent(const QueueItem& item, AgentIconRenderer* icons) const;

    Setup setup_;
    std::map<std::string, std::string> overrides_;
    std::map<SessionID, std::string> sessionTitles_;
    std::map<SessionID, sys::Url> repositoryRoots_;
    std::map<SessionID, sys::Url> workingDirectories_;
    std::map<SessionID, std::set<std::string>> writtenFiles_;
    std::map<PendingRequestID, CandidateContext> candidates_;
    std::map<PendingRequestID, SourceContext> fileContexts_;
    std::map<PendingRequestID, bool> fileAvailability_;
    std::map<PendingRequestID, SourceContext> rejectedSources_;
    std::optional<std::set<PendingRequestID>> pendingIDs_;
    std::map<PendingRequestID, State> states_;
    // The running reading of each request, by the serial of its task.
    std::map<PendingRequestID, std::uint64_t> jobs_;
    std::map<PendingRequestID, UUID> revisions_;
    // Every reading thread not yet joined; a cancelled one stays until its result comes back.
    std::map<std::uint64_t, Task> tasks_;
    std::uint64_t nextSerial_ = 0;
    std::map<std::uint64_t, std::function<void()>> observers_;
    std::uint64_t nextObserver_ = 0;
    QPointer<ScriptReaderController> reader_;
    // The last reader closed by r, kept hidden until another takes its place or the controller
    // goes: keys typed right after r may still reach it, and it hands them on to the reason.
    QPointer<ScriptReaderController> handedOver_;
    std::optional<PendingRequestID> readerID_;
    std::optional<PendingReader> pendingReader_;
};

}  // namespace glim::app
