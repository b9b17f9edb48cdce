#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "GlimAdapterClaudeCode/Files/CallWordsFollower.hpp"
#include "GlimAdapterClaudeCode/Files/ClaudeUsageReader.hpp"
#include "GlimAdapterClaudeCode/Files/LiveSessionRegistry.hpp"
#include "GlimAdapterClaudeCode/Files/SubagentTreeReader.hpp"
#include "GlimAdapterClaudeCode/Files/TranscriptAnswer.hpp"
#include "GlimAdapterClaudeCode/Hooks/HookNormaliser.hpp"
#include "GlimAdapterClaudeCode/Hooks/SessionBook.hpp"
#include "GlimAdapterClaudeCode/Watch/ClaudeWatchEnvironment.hpp"
#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/Adapters/HarnessPresence.hpp"
#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimCore/Files/ExecutableLocator.hpp"
#include "GlimHookTransport/Setup/IntegrationProtocols.hpp"
#include "GlimHookTransport/Source/HookSource.hpp"
#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::claude {

// The harness adapter for Claude Code. Sessions, approvals and questions arrive through the hooks
// its installer writes into Claude Code's settings; a held permission request is answered on the
// decision socket. Beside the hooks it sweeps Claude Code's folder of running sessions, ending
// those whose process has gone, and polls Claude Code's state file for usage limits.
//
// Lives in a std::shared_ptr (make it with make()): the intake and sweep tasks refer to it weakly
// and end once it is released. The usage poll holds it until its stream is cancelled. Every member
// may be called from any thread; the lock of its SessionBook is never held across I/O, a reply or
// a callback.
//
// The intake and the sweep keep the event stream in order: an item's session is busy from its
// normalisation until its events are yielded, and the sweep leaves a busy session alone and
// yields the ends it finds in the same hold in which it ends them. So a session is never ended
// before its start is in the stream, and no hook's events follow an end they preceded.
class ClaudeCodeAdapter final : public HarnessAdapter,
                                public hooks::HookSourceOwning,
                                public hooks::HookConfigurableAdapter,
                                public hooks::HarnessPresenceDetectable,
                                public std::enable_shared_from_this<ClaudeCodeAdapter> {
public:
    using Environment = std::map<std::string, std::string>;

    static constexpr double defaultRegistrySweepSeconds = 15;
    static constexpr double defaultUsagePollSeconds = 30;
    // A shorter usage interval would read the file without pause.
    static constexpr double minimumUsagePollSeconds = 1;
    static constexpr double defaultReplayWindowHours = 12;

    // The paths and intervals the construction settled on.
    struct Settings {
        std::optional<std::string> executableOverride{};
        std::string configurationDirectory{};
        std::string spoolPath{};
        std::string socketPath{};
        std::string usagePath{};
        // Zero when the live-session registry is off.
        double registrySweepSeconds = defaultRegistrySweepSeconds;
        double usagePollSeconds = defaultUsagePollSeconds;
        double replayWindowSeconds = defaultReplayWindowHours * 3600;
        std::optional<std::string> registryDirectory{};
        bool decisionChannel = true;

        bool operator==(const Settings&) const = default;
    };

    // The one reading of the adapter's settings, shared with the quota recovery so both find
    // Claude Code's folders alike. Touches no file and never fails.
    static Settings readSettings(const Configuration& configuration, const Environment& environment);

    // Touches no file and never fails; invalid settings take their defaults. `watchProfile` names
    // the endpoint the Watch runs must use; only tests replace the standard one.
    static std::shared_ptr<ClaudeCodeAdapter> make(const Configuration& configuration,
                                                   const Environment& environment,
                                                   std::shared_ptr<Clock> clock = Clock::system(),
                                                   hooks::SessionHostLookup hostLookup = processHostLookup(),
                                                   ClaudeWatchEnvironment watchProfile = {});

    ClaudeCodeAdapter(const Configuration& configuration, const Environment& environment,
                      std::shared_ptr<Clock> clock, hooks::SessionHostLookup hostLookup,
                      ClaudeWatchEnvironment watchProfile);
    ~ClaudeCodeAdapter() override;

    // "claude-code"
    static HarnessID harnessID();
    static HarnessIdentity claudeIdentity();
    static AdapterCapabilities claudeCapabilities(bool decisionChannel);
    // The host of a payload the relay stamped only with its process, read from /proc. The process
    // must still have the stamped start time: a process id since reused names no host.
    static hooks::SessionHostLookup processHostLookup();

    const Settings& settings() const { return settings_; }
    // The environment for the Watch runs: as passed, with CLAUDE_CONFIG_DIR set when the
    // configuration directory was configured for this adapter.
    const Environment& watchEnvironment() const { return watchEnvironment_; }
    const hooks::HookSource& source() const override { return *source_; }

    HarnessIdentity identity() const override;
    AdapterCapabilities capabilities() const override;

    // The claude command-line tool, looked up afresh on every call by availability, explanations
    // and every Watch run alike: the override, else the search with ~/.claude/local added.
    ExecutableLocator::Resolution executableResolution() const;
    static ExecutableLocator::Resolution executableResolution(const Settings& settings,
                                                              const Environment& environment);
    // The places of presencePaths and the configured configuration folder, with the executable
    // looked up at each ask; the quota recovery waits on them.
    static HarnessPresence presence(const Settings& settings, const Environment& environment);

    // "haiku" through Claude Code, with no probe: the run's flags keep it tool-free.
    std::optional<ExplainProvider> explainProvider() const override;
    // Throws AdapterError "The explanation executable was not found." without an executable, else
    // the runner's failures.
    ScriptExplanation explainScript(const ScriptSource& script, std::stop_token stopToken) override;

    // Claude Code has no fixed destination; every answer below comes from a fresh discovery.
    bool commandLineAvailable() const override;
    // Throws AdapterError "The Claude Code CLI is unavailable for Watch." without an executable,
    // else the discovery's failures.
    WatchModelChoices letterModelChoices(std::stop_token stopToken) override;
    // The destination of the discovered default model; without one, AdapterError "Choose an
    // available Claude Code letter model in Settings › Watch."
    WatchProvider checkWatcherReady(std::stop_token stopToken) override;
    // The destination of `model` while the discovery lists it exactly; otherwise AdapterError
    // "Claude Code no longer lists this model. Choose a letter model in Settings › Watch."
    WatchProvider validateLetterModel(const std::string& model, std::stop_token stopToken) override;
    // Anthropic at the profile's endpoint, writing with `model`.
    WatchProvider watchDestination(const std::string& model) const;
    // Discovers again and refuses, with "Claude Code's Watch destination or model changed.", a
    // provider that is not today's destination for its model; then writes the letter as
    // ClaudeWatchLetter::write does.
    WatchLetter writeWatchLetter(const WatchLetterRequest& request, const std::optional<std::string>& handoff,
                                 const WatchProvider& provider, const std::function<void()>& authorise,
                                 std::stop_token stopToken) override;
    // The evidence of a root session from its transcript and its subagents', read on the caller's
    // thread; none for a subagent or a session whose transcript path never arrived.
    std::optional<WatchLetterRequest> watchLetterRequest(const SessionID& session, Date completedAt,
                                                         std::stop_token stopToken) override;
    AdapterAvailability availability(std::stop_token stopToken) override;
    std::vector<SessionInfo> existingSessions(std::stop_token stopToken) override;
    // Throws what the hook source throws when it cannot start, and glim::Error when started twice.
    AsyncStream<AgentEvent>::Stream start(std::stop_token stopToken) override;
    AsyncStream<UsageSnapshot>::Stream usageUpdates() override;
    void stop(std::stop_token stopToken) override;

    void resolveApproval(const ApprovalDecision& decision, const ApprovalRequest& request,
                         std::stop_token stopToken) override;
    void answerInput(const InputRequest& request, const InputAnswer& answer,
                     std::stop_token stopToken) override;
    void declineInput(const InputRequest& request, const std::string& reason,
                      std::stop_token stopToken) override;
    void setCompletionHandoffPolicy(std::optional<CompletionHandoffPolicy> policy) override;
    bool resolvesRequests(const SessionID& session) override;
    bool canAnswer(const PendingRequest& request) override;
    void passThrough(const PendingRequest& request, std::stop_token stopToken) override;
    std::optional<SubagentTree> subagentTree(const SessionID& session, std::stop_token stopToken) override;
    SessionInterruptTarget interruptTarget(const SessionID& session, std::stop_token stopToken) override;
    void interrupt(const SessionInterruptTarget& target, std::stop_token stopToken) override;

    sys::Url hookSettingsURL() const override;
    nlohmann::ordered_json hookSettings(const sys::Url& relay) const override;
    bool answersLive() const override;
    std::optional<hooks::HookTrustState> hookTrust() const override;
    std::optional<hooks::HookTrustGuide> hookTrustGuide() const override;
    hooks::HookConfigLayout hookConfigLayout() const override;
    std::optional<std::string> setupNote() const override;

    // Claude Code is on this computer when its folder ~/.claude or its state file ~/.claude.json
    // is there, or when its executable is found as availability looks for it; the folder is where
    // the hooks are written, so a setup that finds none of these writes nothing.
    std::vector<sys::Url> presencePaths() const override;

    // The hook events only reported, in the order their entries are written.
    static const std::vector<std::string>& observedEvents();

private:
    // The order of the event stream between the intake and the sweep (see above). Held only to
    // mark a session busy, to yield, and by the sweep around its book operations and yields.
    struct StreamOrder {
        std::mutex mutex;
        std::optional<std::string> busySession;
    };
    using EventOutput = AsyncStream<AgentEvent>::Continuation;

    std::optional<std::string> executablePath() const;
    std::vector<AgentEvent> itemEvents(const hooks::HookSource::Item& item);
    std::vector<AgentEvent> blockedOutput(const hooks::HookPayload& payload,
                                          const std::vector<AgentEvent>& events);
    // Claude Code lets go of its hook once the owner answered in its own prompt; the answer its
    // transcript already records for the request's call ends the request. A request whose call
    // is marked but whose answer is not recorded yet waits for the record.
    struct RecordedAnswer {
        PendingRequestID request;
        SessionBook::AskedCall asked;
        std::optional<TranscriptAnswer::Answer> answer;
    };
    std::optional<RecordedAnswer> recordedAnswer(const std::string& correlationID) const;
    std::vector<AgentEvent> abandonment(const std::string& correlationID,
                                        const std::optional<RecordedAnswer>& recorded);
    void intake(const hooks::HookSource::Item& item, const EventOutput& output);
    // Starts following the transcript of a session whose call is announced, from `offset`, so
    // that the words Claude Code writes for the call after its hook still reach the stream.
    void followCall(const hooks::HookPayload& payload, std::uint64_t offset, const EventOutput& output);
    void sweepOnce(const EventOutput& output);
    // Claude Code reports nothing more of a call refused at its request: the refusal ends the
    // session's open call of that tool, told here.
    void endRefusedCall(const SessionID& session, const std::string& toolName, const std::string& said);
    void respondOrFail(const std::string& key, const hooks::HookDecision& decision,
                       const PendingRequest& request);

    const Settings settings_;
    const Environment environment_;
    const Environment watchEnvironment_;
    const ClaudeWatchEnvironment watchProfile_;
    const std::shared_ptr<Clock> clock_;
    const std::unique_ptr<hooks::HookSource> source_;
    const std::shared_ptr<SessionBook> book_;
    const std::shared_ptr<StreamOrder> order_;
    std::unique_ptr<HookNormaliser> normaliser_;
    std::optional<LiveSessionRegistry> registry_;
    ClaudeUsageReader usageReader_;
    SubagentTreeReader subagents_;
    CallWordsFollower callWords_;

    // Guards only the task handles.
    std::mutex tasksMutex_;
    std::optional<Task> intake_;
    std::optional<Task> sweepTask_;
    // The stream the intake yields to, for the ends of calls that the answers themselves settle.
    std::optional<EventOutput> events_;
    std::vector<Task> usagePolls_;
};

}  // namespace glim::claude
