#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "GlimAdapterPi/Adapter/PiEventMapping.hpp"
#include "GlimAdapterPi/Adapter/PiSessionBook.hpp"
#include "GlimAdapterPi/Adapter/PiSettings.hpp"
#include "GlimAdapterPi/Runs/PiModel.hpp"
#include "GlimAdapterPi/Runs/PiWatchCatalogue.hpp"
#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimCore/Files/ExecutableLocator.hpp"
#include "GlimCore/Risk/RiskClassifier.hpp"
#include "GlimHookTransport/Setup/IntegrationProtocols.hpp"
#include "GlimHookTransport/Source/HookSource.hpp"
#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::pi {

// The harness adapter for pi. pi has no hooks and no permission system: the generated extension
// glim.ts appends its lifecycle to the spool and holds destructive bash commands on the decision
// socket, and keeps session reports and inboxes for continuations and interrupts in "recovery/pi"
// beside the socket.
//
// Lives in a std::shared_ptr (make it with make()): the intake task refers to it weakly. Every
// member may be called from any thread; the book's lock is never held across I/O or a reply.
class PiAdapter final : public HarnessAdapter,
                        public hooks::HookSourceOwning,
                        public hooks::ExtensionInstallableAdapter,
                        public hooks::HarnessPresenceDetectable,
                        public std::enable_shared_from_this<PiAdapter> {
public:
    using Environment = std::map<std::string, std::string>;

    static std::shared_ptr<PiAdapter> make(const Configuration& configuration, const Environment& environment,
                                           std::shared_ptr<Clock> clock = Clock::system(),
                                           hooks::SessionHostLookup hostLookup = {});
    PiAdapter(const Configuration& configuration, const Environment& environment,
              std::shared_ptr<Clock> clock, hooks::SessionHostLookup hostLookup);
    ~PiAdapter() override;

    static HarnessID harnessID();
    static HarnessIdentity piIdentity();
    // The protected file patterns: pi's own settings and extensions, and this extension file.
    static std::vector<std::string> protectedPatterns(const std::string& extensionPath);

    const PiSettings& settings() const { return settings_; }
    PiEventMapping& mapping() { return *mapping_; }
    const hooks::HookSource& source() const override { return *source_; }

    HarnessIdentity identity() const override;
    AdapterCapabilities capabilities() const override;
    ExecutableLocator::Resolution executableResolution() const;

    AdapterAvailability availability(std::stop_token stopToken) override;
    std::vector<SessionInfo> existingSessions(std::stop_token stopToken) override;
    // Throws what the hook source throws when it cannot start, and glim::Error when started twice.
    AsyncStream<AgentEvent>::Stream start(std::stop_token stopToken) override;
    void stop(std::stop_token stopToken) override;

    void resolveApproval(const ApprovalDecision& decision, const ApprovalRequest& request,
                         std::stop_token stopToken) override;
    // pi has no questions and no prompt of its own to hand a request back to.
    void answerInput(const InputRequest& request, const InputAnswer& answer,
                     std::stop_token stopToken) override;
    void declineInput(const InputRequest& request, const std::string& reason,
                      std::stop_token stopToken) override;
    void passThrough(const PendingRequest& request, std::stop_token stopToken) override;
    void setCompletionHandoffPolicy(std::optional<CompletionHandoffPolicy> policy) override;
    bool resolvesRequests(const SessionID& session) override;

    static constexpr std::string_view noExplainModelText =
        "Set a default provider and model in pi before using it for explanations.";
    static constexpr std::string_view noWatchExecutableText =
        "Glimagents could not find the pi executable for Watch.";
    static constexpr std::string_view unavailableModelText =
        "This model is unavailable in pi’s isolated Watch profile. Choose a listed model in Settings › "
        "Watch. "
        "Providers supplied by user extensions are unavailable here.";
    static constexpr std::string_view unparsableModelText = "Select a pi Watch model from this profile.";
    static constexpr std::string_view watchNeedsText =
        "Watch needs a pi executable and a configured pi provider and model.";
    static constexpr std::string_view availabilityNote =
        "Providers added by pi extensions are unavailable in tool-free Watch runs.";

    // pi's default model when the adapter was made; Explain keeps it for the adapter's life.
    std::optional<ExplainProvider> explainProvider() const override;
    ScriptExplanation explainScript(const ScriptSource& script, std::stop_token stopToken) override;
    // Read on the caller's thread; none for another harness's session or one without a log.
    std::optional<WatchLetterRequest> watchLetterRequest(const SessionID& session, Date completedAt,
                                                         std::stop_token stopToken) override;
    // pi's configured model, read anew, without an endpoint.
    std::optional<WatchProvider> watchProvider() const override;
    WatchProvider checkWatcherReady(std::stop_token stopToken) override;
    bool commandLineAvailable() const override;
    WatchModelChoices letterModelChoices(std::stop_token stopToken) override;
    WatchProvider validateLetterModel(const std::string& model, std::stop_token stopToken) override;
    WatchLetter writeWatchLetter(const WatchLetterRequest& request, const std::optional<std::string>& handoff,
                                 const WatchProvider& provider, const std::function<void()>& beforeRun,
                                 std::stop_token stopToken) override;

    SessionInterruptTarget interruptTarget(const SessionID& session, std::stop_token stopToken) override;
    void interrupt(const SessionInterruptTarget& target, std::stop_token stopToken) override;

    sys::Url extensionURL() const override;
    // Throws glim::Error when a path or pattern is not UTF-8.
    std::string extensionSource() const override;
    // The agent folder's "sessions", "settings.json" and "auth.json".
    std::vector<sys::Url> presencePaths() const override;

    // The events of one item; a held settlement ask is answered here.
    std::vector<AgentEvent> itemEvents(const hooks::HookSource::Item& item);

private:
    // What availability says before a problem with pi's settings file is added to it.
    AdapterAvailability toolAvailability();

    std::optional<std::string> executablePath() const;
    PiWatchCatalogue watchCatalogue(const std::optional<PiModel>& selection, std::stop_token stopToken) const;
    WatchProvider resolveWatcher(const std::optional<PiModel>& requested, std::stop_token stopToken) const;

    const Configuration configuration_;
    // Judges what the extension asks about, as the queue does.
    const RiskClassifier classifier_;
    const PiSettings settings_;
    const Environment environment_;
    const std::shared_ptr<Clock> clock_;
    const std::unique_ptr<hooks::HookSource> source_;
    const std::shared_ptr<PiSessionBook> book_;
    const std::optional<PiModel> explainModel_;
    std::unique_ptr<PiEventMapping> mapping_;

    // Guards only the task handle.
    std::mutex taskMutex_;
    std::optional<Task> intake_;
};

}  // namespace glim::pi
