#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "GlimAdapterAntigravity/Adapter/AntigravitySettings.hpp"
#include "GlimAdapterAntigravity/Adapter/InternalRuns.hpp"
#include "GlimAdapterAntigravity/Agy/AgyFacts.hpp"
#include "GlimAdapterAntigravity/Agy/AgyRunner.hpp"
#include "GlimAdapterAntigravity/Hooks/HeldTranscriptEvents.hpp"
#include "GlimAdapterAntigravity/Transcripts/AntigravityTranscriptEvents.hpp"
#include "GlimAdapterAntigravity/Transcripts/TranscriptFollowing.hpp"
#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/Adapters/HarnessPresence.hpp"
#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimCore/Files/JSONLTailer.hpp"
#include "GlimHookTransport/Setup/IntegrationProtocols.hpp"
#include "GlimHookTransport/Source/HookSource.hpp"
#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::agy {

// What a host or a test may choose about an adapter beyond its configuration.
struct AntigravityAdapterOptions {
    using LiveSettings = std::function<std::map<std::string, std::string>()>;

    std::shared_ptr<Clock> clock = Clock::system();
    std::shared_ptr<InternalRuns> internalRuns = InternalRuns::shared();
    // The current settings for hosts that keep them; else read from the configuration file.
    LiveSettings liveSettings{};
    // Where the configuration file is, for the live settings; the loader's location by default.
    std::optional<std::string> configurationPath{};
};

// The harness adapter for Antigravity. Its plugin's hooks reach it through the spool and the
// decision socket: they place conversations as sessions, end turns, and (with approvals on) hold
// tool calls at Antigravity's gate until the owner answers. A session is a conversation.
//
// Lives in a std::shared_ptr (make it with make()): its tasks refer to it weakly. One lock guards
// every table below; it is never held across a socket reply, a file read, the hold policy or a
// callback. The event stream finishes after stop(), once the hook task, the transcript poll and
// every follower have ended.
class AntigravityAdapter final : public HarnessAdapter,
                                 public hooks::HookSourceOwning,
                                 public hooks::PluginInstallableAdapter,
                                 public hooks::ApprovalOptInAdapter,
                                 public hooks::HarnessPresenceDetectable,
                                 public hooks::IntegrationRepairing,
                                 public std::enable_shared_from_this<AntigravityAdapter> {
public:
    using Environment = std::map<std::string, std::string>;
    using SettingsMap = std::map<std::string, std::string>;
    using LiveSettings = AntigravityAdapterOptions::LiveSettings;

    using Options = AntigravityAdapterOptions;

    static std::shared_ptr<AntigravityAdapter> make(const Configuration& configuration,
                                                    const Environment& environment, Options options = {});
    AntigravityAdapter(const Configuration& configuration, const Environment& environment, Options options);
    ~AntigravityAdapter() override;

    // "antigravity"
    static HarnessID harnessID();
    static HarnessIdentity antigravityIdentity();

    const AntigravitySettings& settings() const { return settings_; }
    // Held calls can really be answered here: approvals on, a decision channel, the plugin holding
    // calls and not turned off in Antigravity. Fixed at construction.
    bool resolves() const { return resolves_; }
    const hooks::HookSource& source() const override { return *source_; }
    // The agy executable found at construction, if any.
    const std::optional<std::string>& agyPath() const { return agyPath_; }
    // The agy version as `agy --version` tells it; asked again after a failed run.
    std::optional<std::string> agyVersion(std::stop_token stopToken);

    HarnessIdentity identity() const override;
    AdapterCapabilities capabilities() const override;
    AdapterAvailability availability(std::stop_token stopToken) override;
    std::vector<SessionInfo> existingSessions(std::stop_token stopToken) override;
    // Throws what the hook source throws when it cannot start, and glim::Error when started twice.
    AsyncStream<AgentEvent>::Stream start(std::stop_token stopToken) override;
    void stop(std::stop_token stopToken) override;
    // `agy usage --json` now and every usage poll interval on the continuous clock; a snapshot only
    // when the limits changed. Ends when its consumer drops it.
    AsyncStream<UsageSnapshot>::Stream usageUpdates() override;
    // One usage report; nothing without agy or when its run fails or says nothing readable.
    std::optional<UsageSnapshot> fetchUsage(Date time, std::stop_token stopToken);

    void resolveApproval(const ApprovalDecision& decision, const ApprovalRequest& request,
                         std::stop_token stopToken) override;
    void answerInput(const InputRequest& request, const InputAnswer& answer,
                     std::stop_token stopToken) override;
    void declineInput(const InputRequest& request, const std::string& reason,
                      std::stop_token stopToken) override;
    void setCompletionHandoffPolicy(std::optional<CompletionHandoffPolicy> policy) override;
    bool canAnswer(const PendingRequest& request) override;
    void passThrough(const PendingRequest& request, std::stop_token stopToken) override;
    SessionInterruptTarget interruptTarget(const SessionID& session, std::stop_token stopToken) override;
    void interrupt(const SessionInterruptTarget& target, std::stop_token stopToken) override;

    // A tool-free agy run budget and the facts agy gave about itself at construction.
    static constexpr double agyRunBudget = 30;
    const AgyFacts& agyFacts() const { return agyFacts_; }
    // A runner for this adapter's own agy runs; none without agy.
    std::optional<AgyRunner> makeAgyRunner() const;

    // The first saved "-low" model explains, behind the version gate.
    std::optional<ExplainProvider> explainProvider() const override;
    ScriptExplanation explainScript(const ScriptSource& script, std::stop_token stopToken) override;
    // The watcher with the first saved "-high" model, behind the version gate.
    std::optional<WatchProvider> watchProvider() const override;
    bool commandLineAvailable() const override;
    WatchProvider checkWatcherReady(std::stop_token stopToken) override;
    WatchModelChoices letterModelChoices(std::stop_token stopToken) override;
    WatchProvider validateLetterModel(const std::string& model, std::stop_token stopToken) override;
    WatchLetter writeWatchLetter(const WatchLetterRequest& request, const std::optional<std::string>& handoff,
                                 const WatchProvider& provider, const std::function<void()>& authorise,
                                 std::stop_token stopToken) override;

    // The evidence of a conversation from its transcript, read on the caller's thread; none when no
    // data root has the transcript.
    std::optional<WatchLetterRequest> watchLetterRequest(const SessionID& session, Date completedAt,
                                                         std::stop_token stopToken) override;

    sys::Url pluginDirectoryURL() const override;
    std::vector<hooks::PluginFile> pluginFiles(const sys::Url& relay) const override;
    std::string pluginSummary() const override;
    std::optional<hooks::HookTrustState> pluginTrust() const override;
    std::optional<std::string> setupNote() const override;
    hooks::ApprovalOptIn approvalOptIn() const override;
    std::vector<sys::Url> presencePaths() const override;
    std::vector<hooks::IntegrationRepair> integrationRepairs(std::stop_token stopToken) override;

    // The transcripts followed now, with the offset just past the last line handled of each (absent
    // while unknown); for inspection.
    std::map<std::string, std::optional<std::uint64_t>> followedTranscripts() const;

    // The events of one hook-source item, in the order they are yielded.
    std::vector<AgentEvent> handleItem(const hooks::HookSource::Item& item);

private:
    struct Pending {
        ApprovalID approval;
        SessionID session;
    };
    // One conversation's transcript pairing state, parsed one line at a time under its own lock.
    struct Conversation {
        std::mutex mutex;
        AntigravityTranscript::SessionState state;
    };
    struct Followed {
        std::string id;
        std::uint64_t generation = 0;
        std::shared_ptr<JSONLTailer> tailer;
        std::shared_ptr<Task> task;
        AntigravityTranscript::FileIdentity identity{};
        std::optional<std::uint64_t> offset;
    };
    // Which follower a line comes from; a line of a replaced follower is dropped.
    struct FollowerToken {
        std::string path;
        std::uint64_t generation = 0;
    };
    using EventOutput = AsyncStream<AgentEvent>::Continuation;

    void reconcileFollowers(const std::vector<AntigravityTranscript::Found>& found, Date since, Date now,
                            const EventOutput& output);
    void handleTranscriptLine(const std::string& line, const std::string& conversation,
                              const FollowerToken& token, std::uint64_t endOffset, const EventOutput& output);
    bool isCurrent(const FollowerToken& token, const std::string& conversation) const;
    std::vector<AgentEvent> admitTranscriptEvents(std::vector<AgentEvent> events,
                                                  const std::string& conversation);
    static void stopFollower(Followed& follower);

    std::vector<AgentEvent> hookEvents(const hooks::HookPayload& payload, Date receivedAt);
    std::optional<std::vector<AgentEvent>> placeConversation(const hooks::HookPayload& payload,
                                                             Date receivedAt);
    bool isOwnRun(const hooks::HookPayload& payload);
    bool claimHandoff(const std::string& conversation);
    std::optional<std::uint64_t> takeHandoffOffset(const std::string& conversation);

    std::vector<AgentEvent> handlePermissionRequest(const hooks::HookRequest& request);
    void handleStopRequest(const hooks::HookRequest& request);
    std::optional<Pending> takePending(const std::string& correlationID);
    std::vector<AgentEvent> releaseSessionApprovals(const SessionID& session, Date time);
    std::optional<std::string> handoffReply(const std::string& conversation, std::uint64_t offset) const;
    std::string correlationOf(const ApprovalRequest& request);
    void respondAndForget(const ApprovalRequest& request, const hooks::HookDecision& decision);

    AgentEvent event(const std::string& conversation, AgentEventKind kind, Date timestamp) const;
    AdapterCapabilities makeCapabilities() const;
    std::string pluginPiece() const;

    const AntigravitySettings settings_;
    const Environment environment_;
    const std::shared_ptr<Clock> clock_;
    const std::shared_ptr<InternalRuns> internalRuns_;
    const RiskClassifier riskClassifier_;
    const std::string agyHome_;
    const bool resolves_;
    const std::optional<std::string> agyPath_;
    // Its data folders and agy: while none is there the transcript poll waits for the folders.
    const HarnessPresence presence_;
    const AgyFacts agyFacts_;
    const AdapterCapabilities capabilities_;
    const LiveSettings liveSettings_;
    const std::unique_ptr<hooks::HookSource> source_;

    mutable std::mutex mutex_;
    std::map<std::string, Pending> pending_;
    std::map<ApprovalID, std::string> correlationByApproval_;
    std::optional<CompletionHandoffPolicy> handoffPolicy_;
    std::map<std::string, std::uint64_t> handoffRequested_;
    std::map<std::string, std::uint64_t> handoffTaken_;
    std::map<std::string, Date> announced_;
    HeldTranscriptEvents held_;
    std::optional<Task> hookTask_;
    std::optional<Task> pollTask_;
    std::vector<Task> usagePolls_;
    std::optional<EventOutput> output_;
    std::map<std::string, Followed> followed_;
    std::map<std::string, std::shared_ptr<Conversation>> conversations_;
    TranscriptFollowing::RecentOffsets resumeOffsets_;
    std::uint64_t nextGeneration_ = 0;
    std::optional<std::string> versionCache_;
};

}  // namespace glim::agy
