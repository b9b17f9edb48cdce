#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "GlimAdapterCodex/Adapter/CodexBook.hpp"
#include "GlimAdapterCodex/Adapter/CodexSettings.hpp"
#include "GlimAdapterCodex/Adapter/RolloutFollowers.hpp"
#include "GlimAdapterCodex/Channel/AppServerQuestions.hpp"
#include "GlimAdapterCodex/Explain/CodexEndpoints.hpp"
#include "GlimAdapterCodex/Files/SubagentTreeReader.hpp"
#include "GlimAdapterCodex/Hooks/CodexHookMapper.hpp"
#include "GlimAdapterCodex/Questions/AsyncQuestionOwners.hpp"
#include "GlimAdapterCodex/Watch/CodexWatchModels.hpp"
#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/Adapters/HarnessPresence.hpp"
#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimCore/Files/JSONLTailer.hpp"
#include "GlimHookTransport/Setup/IntegrationProtocols.hpp"
#include "GlimHookTransport/Source/HookSource.hpp"
#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Events/FolderTreeEvents.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::codex {

// The harness adapter for the Codex command-line tool. Approvals and the completion hand-off
// arrive through the hooks its installer writes into $CODEX_HOME/hooks.json and are answered on
// the decision socket; turns, tools, output, usage and questions come from the rollout files
// Codex writes for every session, each followed by its own tailer.
//
// Lives in a std::shared_ptr (make it with make()): the tasks refer to it weakly between items.
// Every member may be called from any thread; the book's lock is never held across I/O.
class CodexAdapter final : public HarnessAdapter,
                           public hooks::HookSourceOwning,
                           public hooks::HookConfigurableAdapter,
                           public hooks::HarnessPresenceDetectable,
                           public hooks::IntegrationOptionProviding,
                           public std::enable_shared_from_this<CodexAdapter> {
public:
    using Environment = CodexSettings::Environment;

    static std::shared_ptr<CodexAdapter> make(const Configuration& configuration,
                                              const Environment& environment,
                                              std::shared_ptr<Clock> clock = Clock::system(),
                                              hooks::SessionHostLookup hostLookup = processHostLookup(),
                                              CodexEndpoints endpoints = {});
    CodexAdapter(const Configuration& configuration, const Environment& environment,
                 std::shared_ptr<Clock> clock, hooks::SessionHostLookup hostLookup,
                 CodexEndpoints endpoints = {});
    ~CodexAdapter() override;

    // The host of a payload the relay stamped only with its process, read from /proc.
    static hooks::SessionHostLookup processHostLookup();
    static HarnessIdentity codexIdentity();
    // The configured codex executable when one is set, else "codex" found on the PATH.
    static std::string codexLaunchPath(const CodexSettings& settings);
    static AdapterCapabilities codexCapabilities(bool decisionChannel, const std::string& codexHome);
    // Codex's own settings, hooks and rules under any ".codex" folder and under `codexHome`.
    static std::vector<std::string> protectedPatterns(const std::string& codexHome);
    // The hook events only reported, in the order their entries are written.
    static const std::vector<std::string>& observedEvents();

    const CodexSettings& settings() const { return settings_; }
    const std::shared_ptr<Clock>& clock() const { return clock_; }
    // The codex executable of every run for us (explanations, letters, models), looked up afresh:
    // the override when it exists, else "codex" on the PATH and in the usual places.
    std::optional<std::string> codexExecutable() const;
    static std::optional<std::string> codexExecutable(const CodexSettings& settings,
                                                      const Environment& environment);
    const hooks::HookSource& source() const override { return *source_; }
    // Answering the questions of Codex sessions inside VS Code through our launcher.
    std::optional<hooks::IntegrationOption> integrationOptions(std::stop_token stopToken) override;
    // The launcher resource "codex-question-bridge" in the data folder of the installation this
    // program runs from; none when it is not there.
    static std::optional<std::string> questionBridgeResource();

    HarnessIdentity identity() const override;
    AdapterCapabilities capabilities() const override;
    AdapterAvailability availability(std::stop_token stopToken) override;
    std::vector<SessionInfo> existingSessions(std::stop_token stopToken) override;
    // Throws what the hook source throws when it cannot start, and glim::Error when started twice.
    AsyncStream<AgentEvent>::Stream start(std::stop_token stopToken) override;
    AsyncStream<UsageSnapshot>::Stream usageUpdates() override;
    void stop(std::stop_token stopToken) override;

    void resolveApproval(const ApprovalDecision& decision, const ApprovalRequest& request,
                         std::stop_token stopToken) override;
    // A blocking question held on the app-server channel is answered there, an asynchronous one
    // through whoever holds it (a desktop client or an editor bridge); every other question is
    // answered in Codex.
    void answerInput(const InputRequest& request, const InputAnswer& answer,
                     std::stop_token stopToken) override;
    void declineInput(const InputRequest& request, const std::string& reason,
                      std::stop_token stopToken) override;
    void setCompletionHandoffPolicy(std::optional<CompletionHandoffPolicy> policy) override;
    bool resolvesRequests(const SessionID& session) override;
    std::map<UUID, OutputEntry> handoffReplies(const std::vector<AwayHandoff>& handoffs) override;
    bool canAnswer(const PendingRequest& request) override;
    void passThrough(const PendingRequest& request, std::stop_token stopToken) override;
    std::optional<SubagentTree> subagentTree(const SessionID& session, std::stop_token stopToken) override;
    SessionInterruptTarget interruptTarget(const SessionID& session, std::stop_token stopToken) override;
    void interrupt(const SessionInterruptTarget& target, std::stop_token stopToken) override;

    // Offered whether or not the CLI is installed.
    std::optional<ExplainProvider> explainProvider() const override;
    // Throws ScriptExplainError unavailable "Install the Codex CLI and sign in to use Codex for
    // explanations." without an executable; otherwise the isolated run's failures.
    ScriptExplanation explainScript(const ScriptSource& script, std::stop_token stopToken) override;
    bool commandLineAvailable() const override;

    // The four Watch operations list the catalogue afresh; without an executable they throw
    // AdapterError "The Codex CLI is unavailable for Watch.".
    WatchModelChoices letterModelChoices(std::stop_token stopToken) override;
    WatchProvider checkWatcherReady(std::stop_token stopToken) override;
    WatchProvider validateLetterModel(const std::string& model, std::stop_token stopToken) override;
    // Refuses a provider other than today's watcher for its model, or a missing executable, with
    // AdapterError "The Codex Watch destination changed. Select Watch again.".
    WatchLetter writeWatchLetter(const WatchLetterRequest& request, const std::optional<std::string>& handoff,
                                 const WatchProvider& provider, const std::function<void()>& authorise,
                                 std::stop_token stopToken) override;
    // None for another harness's session, a rollout file shared by two sessions or none, and a
    // subagent's own session.
    std::optional<WatchLetterRequest> watchLetterRequest(const SessionID& session, Date completedAt,
                                                         std::stop_token stopToken) override;
    // The watcher for a letter model: the existing Codex login at the ChatGPT Codex endpoint.
    WatchProvider watcher(const std::string& model) const;

    sys::Url hookSettingsURL() const override;
    nlohmann::ordered_json hookSettings(const sys::Url& relay) const override;
    bool answersLive() const override;
    std::optional<hooks::HookTrustState> hookTrust() const override;
    std::optional<hooks::HookTrustGuide> hookTrustGuide() const override;
    hooks::HookConfigLayout hookConfigLayout() const override;
    std::optional<std::string> setupNote() const override;
    // Codex's home holds its sessions, its login and its configuration.
    std::vector<sys::Url> presencePaths() const override;

    // Starts following one rollout file unless it is followed already or was given back.
    void startFollowing(const std::string& file, JSONLTailer::StartPosition start,
                        const AsyncStream<AgentEvent>::Continuation& output);
    // The rollout files followed now, each by a tailer and a thread of its own.
    std::vector<std::string> followedRollouts();
    // The session of a rollout's first line, as the existing-sessions scan reports it.
    std::optional<SessionInfo> rolloutSessionInfo(const std::string& file);

private:
    CodexWatchModels loadWatchModels(std::stop_token stopToken) const;

    // How a task waits for its next pass, run without holding the adapter; false once stopped.
    using Wait = std::function<bool(const std::stop_token&)>;
    // A poll of the rollouts, or the wait for Codex when it is not there; `firstPass` is cleared
    // once a poll ran or Codex turned out to be absent (its rollouts are new when it comes). After a
    // poll the next one waits `pollSeconds`, then for a change in the sessions root's tree
    // (`rollouts`, kept by the poll's task), where it can be watched and no rollout of an ended
    // session waits to be given back.
    Wait pollPass(bool& firstPass, std::optional<sys::FolderTreeEvents>& rollouts,
                  const AsyncStream<AgentEvent>::Continuation& output);
    // One attempt of the app-server connection, then a wait for the control socket while there is
    // neither a channel nor a socket.
    Wait appServerPass(const AsyncStream<AgentEvent>::Continuation& output);
    // One owner pass, then a wait for a question while none is open.
    Wait ownersPass(const AsyncStream<AgentEvent>::Continuation& output, std::stop_token stop);

    const CodexSettings settings_;
    const Environment environment_;
    // Codex's own files and command: while none is there the rollout and usage polls wait.
    const HarnessPresence presence_;
    const std::shared_ptr<Clock> clock_;
    const CodexEndpoints endpoints_;
    const std::unique_ptr<hooks::HookSource> source_;
    const std::shared_ptr<CodexBook> book_;
    CodexHookMapper hookMapper_;
    RolloutFollowers followers_;
    SubagentTreeReader subagents_;
    AppServerQuestions questions_;
    AsyncQuestionOwners asyncOwners_;

    // Guards only the task handles.
    std::mutex tasksMutex_;
    bool started_ = false;
    std::optional<Task> intake_;
    std::optional<Task> pollTask_;
    std::optional<Task> appServerTask_;
    std::optional<Task> ownersTask_;
    std::vector<Task> usagePolls_;
};

}  // namespace glim::codex
