/*
 * Joins two sources into one stream of agent events: a task that drains the hook source, and a
 * task that polls ZCode's database for turns that have ended. start() creates both tasks around
 * one continuation, and stop(), the end of the stream or the destructor winds them down. The rest
 * reports what the adapter can do and whether its hooks are installed, worked out from settings
 * that are read once at construction.
 */
#include "GlimAdapterZcode/Adapter/ZcodeAdapter.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "GlimAdapterZcode/Hooks/ZcodeToolCall.hpp"
#include "GlimAdapterZcode/Watch/ZcodeWatchEvidence.hpp"
#include "GlimCore/Adapters/HarnessPresence.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Relay/SessionHostCapture.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimSystem/Files/Exists.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Text/Regex.hpp"
#include "GlimSystem/Time/Seconds.hpp"

namespace glim::zcode {

namespace {

// These two go to hookEntries as separate arguments, apart from observedEvents(), whose events are
// only reported.
const std::string permissionEvent = "PermissionRequest";
const std::string stopEvent = "Stop";

}  // namespace

std::shared_ptr<ZcodeAdapter> ZcodeAdapter::make(const Configuration& configuration, const Environment&,
                                                 std::shared_ptr<Clock> clock,
                                                 hooks::SessionHostLookup hostLookup) {
    return std::make_shared<ZcodeAdapter>(configuration, std::move(clock), std::move(hostLookup));
}

// Members are initialised in the order the class declares them, so settings_ and clock_ are ready
// when source_ is built. source_ must take clock_ and not the parameter, which has been moved from
// by then. A null clock becomes the system clock, and without a decision channel the source gets
// no socket path.
ZcodeAdapter::ZcodeAdapter(const Configuration& configuration, std::shared_ptr<Clock> clock,
                           hooks::SessionHostLookup hostLookup)
    : settings_(ZcodeSettings::read(configuration)),
      clock_(clock ? std::move(clock) : Clock::system()),
      hostLookup_(std::move(hostLookup)),
      source_(std::make_unique<hooks::HookSource>(
          settings_.spoolPath, settings_.decisionChannel ? std::optional(settings_.socketPath) : std::nullopt,
          settings_.replayWindowSeconds, clock_)),
      rollout_(settings_.rolloutPath) {}

// Each task holds a shared pointer while it handles an item or a poll. If the other owners let go
// meanwhile, that pointer is the last one and this destructor runs on the task's own thread.
// tasksMutex_ is not needed, since no owner is left to compete for the handles.
ZcodeAdapter::~ZcodeAdapter() {
    source_->stop();
    // The tasks join here, or detach when the last owner was dropped on their own thread.
    itemTask_.reset();
    pollTask_.reset();
}

HarnessID ZcodeAdapter::harnessID() {
    return HarnessID{"zcode"};
}

HarnessIdentity ZcodeAdapter::zcodeIdentity() {
    return HarnessIdentity{harnessID(), "ZCode", SpriteVariantID{"zcode"}, "#4c7dd9"};
}

hooks::SessionHostLookup ZcodeAdapter::processHostLookup() {
    return [](std::int32_t processID, std::optional<double> expectedStart, const Environment& environment) {
        return hooks::SessionHostCapture::capture(processID, expectedStart, environment);
    };
}

// `channel` decides four values: approvals, how they are resolved, completion hand-offs and
// passing requests through. Each of them needs a hook waiting on the decision socket. The other
// values are the same with or without it.
AdapterCapabilities ZcodeAdapter::zcodeCapabilities(bool channel, const std::string& settingsPath) {
    AdapterCapabilities c;
    c.resolvesApprovals = channel;
    if (channel) c.resolutionMechanism = ResolutionMechanism::hookDecision;
    c.reportsApprovalRequests = true;
    c.reportsInputRequests = true;
    c.resolvesInputRequests = false;
    c.reportsToolCalls = true;
    c.reportsToolOutcomes = true;
    c.reportsFilePaths = true;
    c.reportsApprovalDiff = true;
    c.reportsShellApprovalCommands = true;
    // The first pattern matches whole path parts: "work/.zcode/cli/config.json", anything below
    // ".zcode/hooks/" and "repo/zcode.json", but not "myzcode.json", which has no slash before
    // "zcode". The second covers the configured settings file wherever it lies, escaped so that
    // its dots match only dots.
    c.protectedFilePathPatterns =
        std::vector<std::string>{R"((^|/)(\.zcode/(cli/)?(config\.json|hooks)|zcode\.json)(/|$))",
                                 "^" + sys::Regex::escaped(sys::standardizePath(settingsPath)) + "$"};
    c.readOnlyToolNames = ZcodeToolCall::readOnlyTools();
    c.reportsErrors = true;
    c.reportsTokenUsage = true;
    c.reportsUsageLimits = false;
    c.reportsContextCompaction = true;
    c.reportsSessionTitle = true;
    c.reportsAssistantOutput = true;
    c.reportsToolOutput = true;
    c.reportsResumeCommand = false;
    c.discoversExistingSessions = false;
    c.timingFidelity = TimingFidelity::realtime;
    c.deliversDecisionReason = false;
    // A question can be turned down although it cannot be answered, hence true here beside the
    // false for resolvesInputRequests.
    c.declinesInputRequests = true;
    c.requestsCompletionHandoffs = channel;
    c.passesThroughRequests = channel;
    c.reportsSubagentTree = false;
    c.explainsScripts = false;
    c.interruptsTurns = false;
    c.supervisable = true;
    return c;
}

// Built once, on the first call, so the returned reference stays valid. hookSettings() writes
// these names, so changing the list also changes what availability() compares with an installed
// configuration.
const std::vector<std::string>& ZcodeAdapter::observedEvents() {
    static const std::vector<std::string> events = {"SessionStart", "UserPromptSubmit", "PreToolUse",
                                                    "PostToolUse", "PostToolUseFailure"};
    return events;
}

// The events lie under hooks.events and the switch is hooks.enabled. The availability check, the
// generated settings and hookConfigLayout() all take the layout from here, so they cannot drift
// apart.
hooks::HookConfigLayout ZcodeAdapter::configLayout() {
    return hooks::HookConfigLayout{{"hooks", "events"}, std::vector<std::string>{"hooks", "enabled"}};
}

HarnessIdentity ZcodeAdapter::identity() const {
    return zcodeIdentity();
}

AdapterCapabilities ZcodeAdapter::capabilities() const {
    return zcodeCapabilities(settings_.decisionChannel, settings_.configPath);
}

// MARK: Availability and installation

AdapterAvailability ZcodeAdapter::availability(std::stop_token) {
    const std::string& state = settings_.statePath;
    const std::string& config = settings_.configPath;
    const std::string& spool = settings_.spoolPath;
    // The evidence is tried from strongest to weakest: a spool, then installed hooks, then any
    // trace of ZCode. Only the spool makes the adapter available. The later steps pick the reason
    // to report.
    const bool stateExists = sys::existsThroughLinks(state);
    const bool configExists = sys::existsThroughLinks(config);
    if (sys::existsThroughLinks(spool)) {
        return AdapterAvailability::available("hook spool at " + spool +
                                              (stateExists ? "; state at " + state : std::string()));
    }
    const sys::Url settingsURL = hookSettingsURL();
    const hooks::HookConfigLayout layout = configLayout();
    if (const std::optional<std::string> relay =
            hooks::HookInstaller::installedRelay(settingsURL, layout.eventsPath)) {
        // The adapter keeps no relay path of its own, so the expected entries are built around the
        // one found in the settings file and then compared with what is installed.
        const hooks::GeneratedIntegrationStatus status =
            hooks::HookInstaller::status(hookSettings(fileLocation(*relay)), settingsURL, layout);
        if (status == hooks::GeneratedIntegrationStatus::current) {
            return AdapterAvailability::unavailable(
                "hooks are configured at " + config +
                " and no session has run since; the spool appears with the "
                "next session's first hook");
        }
        return AdapterAvailability::unavailable(
            "hooks at " + config +
            " no longer match what this build would write (the relay path, or "
            "the hooks.enabled switch) — run `glim hooks install zcode`");
    }
    if (stateExists || configExists) {
        // When both exist, the configuration file is the one named, as that is where the hooks
        // would go.
        return AdapterAvailability::unavailable("ZCode has state at " + (configExists ? config : state) +
                                                " but no hook spool — run `glim hooks install zcode`");
    }
    return AdapterAvailability::unavailable("no ZCode state at " + state + " and no hook spool at " + spool);
}

sys::Url ZcodeAdapter::hookSettingsURL() const {
    return fileLocation(settings_.configPath);
}

nlohmann::ordered_json ZcodeAdapter::hookSettings(const sys::Url& relay) const {
    return hooks::HookInstaller::hookEntries(
        relay, fileLocation(settings_.spoolPath), fileLocation(settings_.socketPath), observedEvents(),
        permissionEvent, stopEvent, hooks::ObservedEntries::synchronous,
        hooks::HookEntryStyle::argumentVector, configLayout(), hooks::ObservedSocket::omitted);
}

bool ZcodeAdapter::answersLive() const {
    return source_->hasDecisionServer();
}

std::optional<hooks::HookTrustState> ZcodeAdapter::hookTrust() const {
    return std::nullopt;
}

std::optional<hooks::HookTrustGuide> ZcodeAdapter::hookTrustGuide() const {
    return std::nullopt;
}

hooks::HookConfigLayout ZcodeAdapter::hookConfigLayout() const {
    return configLayout();
}

std::optional<std::string> ZcodeAdapter::setupNote() const {
    return std::string(setupNoteText);
}

std::vector<sys::Url> ZcodeAdapter::presencePaths() const {
    const std::string zcode = ZcodeSettings::defaultDirectory();
    return {fileLocation(appendingPathComponent(zcode, "db")),
            fileLocation(appendingPathComponent(zcode, "rollout"))};
}

// Empty, in line with discoversExistingSessions being false in zcodeCapabilities().
std::vector<SessionInfo> ZcodeAdapter::existingSessions(std::stop_token) {
    return {};
}

// MARK: The item and turn-poll tasks

AsyncStream<AgentEvent>::Stream ZcodeAdapter::start(std::stop_token) {
    auto [stream, continuation] = AsyncStream<AgentEvent>::make();
    // Empty unless a shared_ptr owns the adapter, in which case both tasks would end at their
    // first lock().
    const std::weak_ptr<ZcodeAdapter> weak = weak_from_this();
    {
        std::lock_guard tasks(tasksMutex_);
        // Tested before the source is touched, so a second call leaves the running one alone. Only
        // the destructor clears the handle, so the adapter cannot be started again after stop().
        // If source_->start() throws, the handle is still empty and a later start() gets past this
        // test.
        if (itemTask_) throw Error("The ZCode adapter was already started.");
        auto items = std::make_shared<hooks::HookSource::Items>(source_->start());
        itemTask_.emplace([weak, items, continuation](std::stop_token stop) {
            while (std::optional<hooks::HookSource::Item> item = items->next(stop)) {
                // Locked after the wait and released after each item. Held across next(), it would
                // keep the adapter alive for as long as no hook arrives.
                std::shared_ptr<ZcodeAdapter> self = weak.lock();
                if (!self) break;
                for (AgentEvent& event : self->events(*item)) continuation.yield(std::move(event));
            }
            // Only this task finishes the stream, whichever way its loop ends. The termination
            // handler below then cancels the poll task.
            continuation.finish();
        });
        const std::chrono::nanoseconds period = durationFromSeconds(settings_.turnPollSeconds);
        // Turns end in ZCode's database: until it is there the poll has nothing to look at.
        HarnessPresence database({settings_.databasePath}, nullptr);
        // The task captures the clock, the period and the database check itself, so it can wait
        // without holding the adapter.
        pollTask_.emplace([weak, continuation, period, database = std::move(database),
                           clock = clock_](std::stop_token stop) {
            while (!stop.stop_requested()) {
                // The first poll comes at least one full period after the database is seen. A
                // false result from either wait ends the task.
                if (!database.waitUntilPresent(clock, stop)) return;
                if (!clock->sleepForContinuous(period, stop)) return;
                std::shared_ptr<ZcodeAdapter> self = weak.lock();
                if (!self) return;
                self->pollTurns(clock->now(),
                                [&continuation](AgentEvent event) { continuation.yield(std::move(event)); });
            }
        });
    }
    // Outside the tasks' lock: a stream that already finished runs the handler at once.
    continuation.onTermination([weak](Termination) {
        if (std::shared_ptr<ZcodeAdapter> self = weak.lock()) {
            // std::mutex is not recursive, so this handler would deadlock if it ran while start()
            // held the lock. It only cancels: the call can come from the item task's own finish(),
            // and a task cannot join itself.
            std::lock_guard lock(self->tasksMutex_);
            if (self->itemTask_) self->itemTask_->cancel();
            if (self->pollTask_) self->pollTask_->cancel();
        }
    });
    // A structured binding is not moved implicitly on return, so std::move is needed to hand the
    // stream over without a copy.
    return std::move(stream);
}

// The item task is not cancelled here. It ends when the stopped source gives no further item, and
// then finishes the stream. The poll task does not depend on the source, so it has to be cancelled
// separately.
void ZcodeAdapter::stop(std::stop_token) {
    source_->stop();
    std::lock_guard lock(tasksMutex_);
    if (pollTask_) pollTask_->cancel();
}

std::optional<WatchLetterRequest> ZcodeAdapter::watchLetterRequest(const SessionID& session, Date completedAt,
                                                                   std::stop_token stopToken) {
    // A session of another harness is turned away before the spool is read.
    if (session.harness != harnessID()) return std::nullopt;
    return ZcodeWatchEvidence::spoolLetterRequest(settings_.spoolPath, session, completedAt, stopToken);
}

}  // namespace glim::zcode
