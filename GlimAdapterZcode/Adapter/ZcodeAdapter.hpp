#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "GlimAdapterZcode/Adapter/ZcodeSettings.hpp"
#include "GlimAdapterZcode/Hooks/ZcodeBook.hpp"
#include "GlimAdapterZcode/Rollout/ZcodeRollout.hpp"
#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimHookTransport/Messages/HookPayload.hpp"
#include "GlimHookTransport/Setup/IntegrationProtocols.hpp"
#include "GlimHookTransport/Source/HookSource.hpp"
#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::zcode {

// The harness adapter for ZCode. Its hooks, written into ZCode's config.json by the installer, reach
// it through the relay's spool and decision socket; turn outcomes and titles come from ZCode's SQLite
// database and usage from its model-io files, both read-only and outside the lock. A turn that ZCode
// ends without a Stop hook is found by polling the database for each marked turn.
//
// Lives in a std::shared_ptr (make it with make()): its item and poll tasks refer to it weakly and
// end once it is released or the event stream ends. Every member may be called from any thread; the
// book's one mutex is never held across a file read, a lookup, an answer on the socket or the
// hand-off policy.
class ZcodeAdapter final : public HarnessAdapter,
                           public hooks::HookSourceOwning,
                           public hooks::HookConfigurableAdapter,
                           public hooks::HarnessPresenceDetectable,
                           public std::enable_shared_from_this<ZcodeAdapter> {
public:
    using Environment = std::map<std::string, std::string>;
    using EventSink = std::function<void(AgentEvent)>;

    static constexpr const char* setupNoteText =
        "ZCode ignores configuration-file hooks until hooks.enabled is true, so setup switches it on. That "
        "switch is the prerequisite for every configuration-file hook, so hooks a repository declares in its "
        "own zcode.json start being honoured at the same time; those still wait on ZCode's own trust review "
        "before they run.";

    // Touches no file and never fails. The environment is not consulted.
    static std::shared_ptr<ZcodeAdapter> make(const Configuration& configuration,
                                              const Environment& environment,
                                              std::shared_ptr<Clock> clock = Clock::system(),
                                              hooks::SessionHostLookup hostLookup = processHostLookup());

    ZcodeAdapter(const Configuration& configuration, std::shared_ptr<Clock> clock,
                 hooks::SessionHostLookup hostLookup);
    ~ZcodeAdapter() override;

    // "zcode"
    static HarnessID harnessID();
    static HarnessIdentity zcodeIdentity();
    static AdapterCapabilities zcodeCapabilities(bool decisionChannel, const std::string& settingsPath);
    static hooks::SessionHostLookup processHostLookup();
    // The hook events only reported, in the order their entries are written.
    static const std::vector<std::string>& observedEvents();
    static hooks::HookConfigLayout configLayout();

    const ZcodeSettings& settings() const { return settings_; }
    const hooks::HookSource& source() const override { return *source_; }

    HarnessIdentity identity() const override;
    AdapterCapabilities capabilities() const override;
    AdapterAvailability availability(std::stop_token stopToken) override;
    std::vector<SessionInfo> existingSessions(std::stop_token stopToken) override;
    // Throws what the hook source throws when it cannot start, and glim::Error when started twice.
    AsyncStream<AgentEvent>::Stream start(std::stop_token stopToken) override;
    void stop(std::stop_token stopToken) override;

    void resolveApproval(const ApprovalDecision& decision, const ApprovalRequest& request,
                         std::stop_token stopToken) override;
    // ZCode takes no answers from outside: always resolutionUnavailable.
    void answerInput(const InputRequest& request, const InputAnswer& answer,
                     std::stop_token stopToken) override;
    void declineInput(const InputRequest& request, const std::string& reason,
                      std::stop_token stopToken) override;
    void setCompletionHandoffPolicy(std::optional<CompletionHandoffPolicy> policy) override;
    // Not for a session whose last turn ZCode cancelled, until its next prompt or Stop.
    bool resolvesRequests(const SessionID& session) override;
    // Only a request held on the socket: one known from the spool alone has no one waiting.
    bool canAnswer(const PendingRequest& request) override;
    void passThrough(const PendingRequest& request, std::stop_token stopToken) override;
    // The session's evidence from the spool, read on the caller's thread.
    std::optional<WatchLetterRequest> watchLetterRequest(const SessionID& session, Date completedAt,
                                                         std::stop_token stopToken) override;

    sys::Url hookSettingsURL() const override;
    nlohmann::ordered_json hookSettings(const sys::Url& relay) const override;
    bool answersLive() const override;
    std::optional<hooks::HookTrustState> hookTrust() const override;
    std::optional<hooks::HookTrustGuide> hookTrustGuide() const override;
    hooks::HookConfigLayout hookConfigLayout() const override;
    std::optional<std::string> setupNote() const override;
    // ZCode's db and rollout folders in their default places, whatever the settings say.
    std::vector<sys::Url> presencePaths() const override;

    // The events of one hook-source item, in stream order; answers a Stop held on the socket first.
    std::vector<AgentEvent> events(const hooks::HookSource::Item& item);
    // One poll of the marked turns at `now`; each turnEnded goes to `sink` while its mark is removed.
    void pollTurns(Date now, const EventSink& sink);

private:
    std::vector<AgentEvent> normalisedEvents(const hooks::HookPayload& payload, Date receivedAt, bool live,
                                             const std::optional<std::string>& correlationID);
    std::vector<AgentEvent> mapped(const hooks::HookPayload& payload, const SessionID& session,
                                   Date receivedAt, bool live, const std::string& key);
    std::vector<AgentEvent> permissionEvents(const hooks::HookPayload& payload, const SessionID& session,
                                             Date receivedAt, bool live, const std::string& key);
    std::vector<AgentEvent> settledKey(const std::string& key, Date timestamp);
    std::vector<AgentEvent> settled(const std::vector<ZcodeBook::Taken>& taken, bool approved,
                                    Date timestamp);
    std::vector<AgentEvent> turnBoundary(const hooks::HookPayload& payload, const SessionID& session,
                                         Date timestamp);
    std::vector<AgentEvent> abandonment(const std::string& correlationID);
    std::optional<OutputEntry> assistantMessage(const hooks::HookPayload& payload, Date timestamp);
    void answerStopRequest(const hooks::HookRequest& request);
    // Delivers the decision to the request held under `key` and forgets the request; false when no
    // one waits for it any more.
    bool deliver(const std::optional<std::string>& key, const hooks::HookDecision& decision);

    const ZcodeSettings settings_;
    const std::shared_ptr<Clock> clock_;
    const hooks::SessionHostLookup hostLookup_;
    const std::unique_ptr<hooks::HookSource> source_;
    const ZcodeRollout rollout_;
    ZcodeBook book_;

    // Guards only the task handles.
    std::mutex tasksMutex_;
    std::optional<Task> itemTask_;
    std::optional<Task> pollTask_;
};

}  // namespace glim::zcode
