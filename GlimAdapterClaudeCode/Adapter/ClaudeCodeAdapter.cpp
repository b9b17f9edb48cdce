/*
 * Turns Claude Code's hooks and transcript files into Glim's event stream, and carries Glim's
 * answers back to the hooks that wait for them. The intake thread takes items from the hook source
 * and has the normaliser make events of them, while transcript followers, a registry sweep and a
 * usage poll add what hooks do not tell. They share the session book, and whatever goes onto the
 * event stream is yielded under order_->mutex; tasksMutex_ guards the tasks and the saved output.
 * An answer finds its waiting hook through a correlation key in the book, is sent through the
 * source, and after that the request leaves the book.
 */
#include "GlimAdapterClaudeCode/Adapter/ClaudeCodeAdapter.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

#include "GlimAdapterClaudeCode/Files/TranscriptAnswer.hpp"
#include "GlimAdapterClaudeCode/Files/TranscriptOutput.hpp"
#include "GlimAdapterClaudeCode/Files/TranscriptScan.hpp"
#include "GlimAdapterClaudeCode/Files/TranscriptTitle.hpp"
#include "GlimAdapterClaudeCode/Files/TranscriptUsage.hpp"
#include "GlimAdapterClaudeCode/Hooks/HookTelemetry.hpp"
#include "GlimAdapterClaudeCode/Hooks/SessionFacts.hpp"
#include "GlimAdapterClaudeCode/Hooks/TerminalAnswers.hpp"
#include "GlimAdapterClaudeCode/Hooks/ToolClassification.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Configuration/SettingNumber.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Model/OutputEntry.hpp"
#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "GlimHookTransport/Relay/SessionHostCapture.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimHookTransport/Setup/StatusLineRelayWrap.hpp"
#include "GlimSystem/Files/Exists.hpp"
#include "GlimSystem/Process/CurrentProcess.hpp"
#include "GlimSystem/Time/Seconds.hpp"

namespace glim::claude {

namespace {

using Kind = AgentEventKind;
using Settings = ClaudeCodeAdapter::Settings;

// These two are the events whose hooks wait for a reply, so they are handed to the installer apart
// from observedEvents().
const std::string permissionEvent = "PermissionRequest";
const std::string stopEvent = "Stop";

// Claude Code's folder and its state file in the home.
std::vector<std::string> presencePlaces() {
    const std::string home = homeDirectoryPath();
    return {appendingPathComponent(home, ".claude"), appendingPathComponent(home, ".claude.json")};
}

// The hooks that announce a call whose words may still be on their way to the transcript.
bool announcesCall(const std::string& event) {
    return event == "PreToolUse" || event == permissionEvent;
}

// The hooks after which a session's call is over: what led to it has been written.
bool endsCall(const std::string& event) {
    return event == "PostToolUse" || event == "PostToolUseFailure" || event == "PermissionDenied" ||
           event == stopEvent || event == "StopFailure" || event == "SessionEnd" ||
           event == "UserPromptSubmit";
}

// The pointer reaches into `item` and is valid no longer than the item. Abandoned and malformed
// items have no payload and give null.
const hooks::HookPayload* payloadOf(const hooks::HookSource::Item& item) {
    using Item = hooks::HookSource::Item;
    if (const auto* observed = std::get_if<Item::Observed>(&item.value)) return &observed->envelope.payload;
    if (const auto* requested = std::get_if<Item::Requested>(&item.value)) return &requested->request.payload;
    return nullptr;
}

// A key that is present but empty comes back as an empty string, not as absent. pathSetting()
// treats the two alike, but the configuration directory keeps an empty value as a choice.
std::optional<std::string> text(const std::map<std::string, std::string>& settings, const std::string& key) {
    const auto found = settings.find(key);
    if (found == settings.end()) return std::nullopt;
    return found->second;
}

// A configured path, tilde expanded, or `fallback` when absent or empty.
std::string pathSetting(const std::map<std::string, std::string>& settings, const std::string& key,
                        const std::string& fallback) {
    const std::optional<std::string> value = text(settings, key);
    return value && !value->empty() ? expandingTilde(*value) : fallback;
}

std::string stateDirectoryPath(const Configuration& configuration) {
    try {
        return hooks::HookInstaller::argumentPath(configuration.stateDirectory());
    } catch (const std::exception&) {
        // A state directory that cannot be resolved does not stop the settings from being read:
        // the configured text is used with its tilde expanded.
        return expandingTilde(configuration.stateDirectoryPath);
    }
}

ClaudeCodeAdapter::Environment watchEnvironmentFor(const Configuration& configuration,
                                                   const ClaudeCodeAdapter::Environment& environment,
                                                   const Settings& settings) {
    ClaudeCodeAdapter::Environment watch = environment;
    // The variable is set just where Glim's own configuration names the directory. One inherited
    // from the environment is already in the copy and stays as it was written.
    if (text(configuration.settingsForAdapter(ClaudeCodeAdapter::harnessID()), "claudeConfigDirectory")) {
        watch["CLAUDE_CONFIG_DIR"] = settings.configurationDirectory;
    }
    return watch;
}

TranscriptReaders transcriptReaders() {
    TranscriptReaders readers;
    readers.latestOutput = [](const std::string& path, Date fallback) {
        return TranscriptOutput::latest(path, fallback);
    };
    // Looks at the newest line that mentions the assistant and no further: if that line yields no
    // entry, older ones are not tried.
    readers.latestAssistantText = [](const std::string& path, Date fallback) {
        const std::optional<std::string> line =
            TranscriptScan::newestLine(path, TranscriptOutput::mentionsAssistant);
        return line ? TranscriptOutput::entry(*line, fallback, OutputEntry::maximumLength) : std::nullopt;
    };
    readers.title = [](const std::string& path) { return TranscriptTitle::title(path); };
    readers.telemetry = [](const std::string& path, Date fallback) {
        return TranscriptUsage::telemetry(path, fallback);
    };
    readers.callAnswer = [](const std::string& path, const std::string& callID) {
        return TranscriptAnswer::newest(path, callID);
    };
    readers.recordedCall = [](const std::string& path, const std::string& callID) {
        return TranscriptAnswer::recorded(path, callID);
    };
    readers.refusalStoppedTurn = [](const std::string& path, const std::string& callID) {
        return TranscriptAnswer::stoppedTurn(path, callID);
    };
    return readers;
}

// The native session that begins a request identifier.
std::string sessionOfRequest(const std::string& identifier) {
    std::size_t start = 0;
    while (start <= identifier.size()) {
        const std::size_t colon = identifier.find(':', start);
        const std::size_t end = colon == std::string::npos ? identifier.size() : colon;
        if (end > start) return identifier.substr(start, end - start);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return identifier;
}

// For events that Glim itself finds out or brings about, so the time of the event and the time it
// was observed are the same.
AgentEvent liveEvent(const std::string& native, AgentEventKind kind, Date now) {
    return AgentEvent{.session = SessionID{ClaudeCodeAdapter::harnessID(), native},
                      .kind = std::move(kind),
                      .timestamp = now,
                      .observedAt = now};
}

// Whatever is not a Deny is sent as a plain allow, so a new kind of ApprovalDecision needs its own
// branch here.
hooks::HookDecision hookDecision(const ApprovalDecision& decision) {
    if (const auto* deny = std::get_if<ApprovalDecision::Deny>(&decision.value)) {
        return hooks::HookDecision::deny(deny->reason);
    }
    return hooks::HookDecision::allow();
}

// The root session whose state an item changes; none for an item that touches no session.
std::optional<std::string> rootSessionOf(const hooks::HookSource::Item& item) {
    using Item = hooks::HookSource::Item;
    if (const auto* observed = std::get_if<Item::Observed>(&item.value))
        return observed->envelope.payload.sessionID;
    if (const auto* requested = std::get_if<Item::Requested>(&item.value))
        return requested->request.payload.sessionID;
    return std::nullopt;
}

}  // namespace

Settings ClaudeCodeAdapter::readSettings(const Configuration& configuration, const Environment& environment) {
    const HarnessID harness = ClaudeCodeAdapter::harnessID();
    const std::map<std::string, std::string> own = configuration.settingsForAdapter(harness);
    // The spool and socket paths come from the edition's view of the configuration, as does the
    // state directory they default to. The remaining settings are read from the configuration as
    // given, so they do not vary with the edition.
    const Configuration edition = configuration.forEdition();
    const std::map<std::string, std::string> transport = edition.settingsForAdapter(harness);
    const std::string home = homeDirectoryPath();
    const std::string state = stateDirectoryPath(edition);

    Settings settings;
    settings.executableOverride = text(own, "claudeExecutable");
    settings.spoolPath =
        pathSetting(transport, "spoolPath",
                    appendingPathComponent(appendingPathComponent(state, "events"), "claude-code.jsonl"));
    // The setting wins over CLAUDE_CONFIG_DIR, and that over the .claude folder in the home. An
    // empty value at either of the first two still counts as a choice and keeps the default from
    // being used.
    std::optional<std::string> configured = text(own, "claudeConfigDirectory");
    if (!configured) {
        const auto inherited = environment.find("CLAUDE_CONFIG_DIR");
        if (inherited != environment.end()) configured = inherited->second;
    }
    settings.configurationDirectory =
        configured ? expandingTilde(*configured) : appendingPathComponent(home, ".claude");
    // Zero or less turns the sweep off: no registry directory is set below, so no registry is
    // made.
    settings.registrySweepSeconds =
        settingNumber(own, "registrySweepSeconds").value_or(ClaudeCodeAdapter::defaultRegistrySweepSeconds);
    // An empty configuration directory names no folder of running sessions to watch.
    if (settings.registrySweepSeconds > 0 && !settings.configurationDirectory.empty()) {
        settings.registryDirectory = appendingPathComponent(settings.configurationDirectory, "sessions");
    }
    settings.socketPath =
        pathSetting(transport, "socketPath", appendingPathComponent(state, "claude-code.sock"));
    settings.usagePath = pathSetting(own, "usagePath", appendingPathComponent(home, ".claude.json"));
    // A shorter interval than the minimum is raised to it, so a setting of 0 cannot make the poll
    // spin.
    settings.usagePollSeconds =
        std::max(ClaudeCodeAdapter::minimumUsagePollSeconds,
                 settingNumber(own, "usagePollSeconds").value_or(ClaudeCodeAdapter::defaultUsagePollSeconds));
    // Zero or less replays nothing from before the start; live records come through regardless.
    settings.replayWindowSeconds =
        std::max(
            0.0,
            settingNumber(own, "replayWindowHours").value_or(ClaudeCodeAdapter::defaultReplayWindowHours)) *
        3600;
    settings.decisionChannel = configuration.decisionChannelEnabled;
    return settings;
}

std::shared_ptr<ClaudeCodeAdapter> ClaudeCodeAdapter::make(const Configuration& configuration,
                                                           const Environment& environment,
                                                           std::shared_ptr<Clock> clock,
                                                           hooks::SessionHostLookup hostLookup,
                                                           ClaudeWatchEnvironment watchProfile) {
    return std::make_shared<ClaudeCodeAdapter>(configuration, environment, std::move(clock),
                                               std::move(hostLookup), std::move(watchProfile));
}

// Members are initialised in the order the class declares them, whatever the order written here,
// so settings_ and clock_ must stay declared ahead of source_ and usageReader_, which read them. A
// null clock is replaced by the system clock. With the decision channel off the source gets no
// socket path, so hooks can be observed but not answered.
ClaudeCodeAdapter::ClaudeCodeAdapter(const Configuration& configuration, const Environment& environment,
                                     std::shared_ptr<Clock> clock, hooks::SessionHostLookup hostLookup,
                                     ClaudeWatchEnvironment watchProfile)
    : settings_(readSettings(configuration, environment)),
      environment_(environment),
      watchEnvironment_(watchEnvironmentFor(configuration, environment, settings_)),
      watchProfile_(std::move(watchProfile)),
      clock_(clock ? std::move(clock) : Clock::system()),
      source_(std::make_unique<hooks::HookSource>(
          settings_.spoolPath, settings_.decisionChannel ? std::optional(settings_.socketPath) : std::nullopt,
          settings_.replayWindowSeconds, clock_)),
      book_(std::make_shared<SessionBook>()),
      order_(std::make_shared<StreamOrder>()),
      usageReader_(settings_.usagePath) {
    if (settings_.registryDirectory) registry_ = LiveSessionRegistry{*settings_.registryDirectory};
    // The normaliser gets the same book_ that the answer methods, the followers and the sweep use,
    // so what it notes about a session or a request is what they find.
    HookNormaliser::Surroundings surroundings;
    surroundings.clock = clock_;
    surroundings.transcripts = transcriptReaders();
    surroundings.hostLookup = std::move(hostLookup);
    normaliser_ = std::make_unique<HookNormaliser>(harnessID(), book_, std::move(surroundings));
}

ClaudeCodeAdapter::~ClaudeCodeAdapter() {
    // The source and the followers are stopped before the tasks are dropped, so nothing new
    // arrives while those wind down.
    source_->stop();
    callWords_.stopAll();
    // The tasks join here, or detach when the last owner was dropped on their own thread.
    intake_.reset();
    sweepTask_.reset();
    usagePolls_.clear();
}

HarnessID ClaudeCodeAdapter::harnessID() {
    return HarnessID{"claude-code"};
}

// The returned lookup captures nothing, so it can be kept longer than any adapter.
hooks::SessionHostLookup ClaudeCodeAdapter::processHostLookup() {
    return [](std::int32_t processID, std::optional<double> expectedStart, const Environment& environment) {
        return hooks::SessionHostCapture::capture(processID, expectedStart, environment);
    };
}

HarnessIdentity ClaudeCodeAdapter::claudeIdentity() {
    return HarnessIdentity{harnessID(), "Claude Code", SpriteVariantID{"claude"}, "#d9765a"};
}

// `channel` tells whether decisions can be sent back through the socket. It governs resolving
// approvals and input requests, completion handoffs and passing requests through. What is merely
// reported does not depend on it, so without the channel requests are still shown but cannot be
// answered from here.
AdapterCapabilities ClaudeCodeAdapter::claudeCapabilities(bool channel) {
    AdapterCapabilities c;
    c.resolvesApprovals = channel;
    if (channel) c.resolutionMechanism = ResolutionMechanism::hookDecision;
    c.reportsApprovalRequests = true;
    c.reportsInputRequests = true;
    c.resolvesInputRequests = channel;
    c.reportsToolCalls = true;
    c.reportsToolOutcomes = true;
    c.reportsFilePaths = true;
    c.reportsApprovalDiff = true;
    c.reportsShellApprovalCommands = true;
    // Matches .claude/settings.json, .claude/settings.local.json, .claude/hooks with what lies
    // beneath it, and .claude.json, each at the start of a path or after a slash. So
    // "/srv/app/.claude/hooks/a.sh" matches, while "settings.json.bak" in the same folder does
    // not.
    c.protectedFilePathPatterns =
        std::vector<std::string>{R"((^|/)\.claude(/(settings(\.local)?\.json|hooks)(/|$)|\.json$))"};
    c.readOnlyToolNames = ToolClassification::readOnlyTools();
    c.reportsErrors = true;
    c.reportsTokenUsage = true;
    c.reportsUsageLimits = true;
    c.reportsContextCompaction = true;
    c.reportsSessionTitle = true;
    c.reportsAssistantOutput = true;
    c.reportsToolOutput = false;
    c.reportsResumeCommand = true;
    // Has to agree with existingSessions(), which returns an empty list.
    c.discoversExistingSessions = false;
    c.timingFidelity = TimingFidelity::realtime;
    c.deliversDecisionReason = true;
    c.declinesInputRequests = true;
    c.requestsCompletionHandoffs = channel;
    c.passesThroughRequests = channel;
    c.reportsSubagentTree = true;
    c.explainsScripts = true;
    // Has to agree with interruptTarget() and interrupt(), which throw.
    c.interruptsTurns = false;
    c.supervisable = true;
    return c;
}

HarnessIdentity ClaudeCodeAdapter::identity() const {
    return claudeIdentity();
}

AdapterCapabilities ClaudeCodeAdapter::capabilities() const {
    return claudeCapabilities(settings_.decisionChannel);
}

// PermissionRequest and Stop are missing on purpose: hookSettings() passes them separately as the
// events that wait for a reply.
const std::vector<std::string>& ClaudeCodeAdapter::observedEvents() {
    static const std::vector<std::string> events = {
        "SessionStart",       "SessionEnd",       "UserPromptSubmit", "PreToolUse",    "PostToolUse",
        "PostToolUseFailure", "PermissionDenied", "StopFailure",      "SubagentStart", "SubagentStop",
        "CwdChanged",         "PreCompact",       "PostCompact"};
    return events;
}

// MARK: Availability and installation

ExecutableLocator::Resolution ClaudeCodeAdapter::executableResolution() const {
    return executableResolution(settings_, environment_);
}

// Takes its inputs as arguments so that presence() can resolve the executable without an adapter.
ExecutableLocator::Resolution ClaudeCodeAdapter::executableResolution(const Settings& settings,
                                                                      const Environment& environment) {
    return ExecutableLocator::resolve(
        "claude", settings.executableOverride,
        {fileLocation(
            appendingPathComponent(appendingPathComponent(homeDirectoryPath(), ".claude"), "local") + "/")},
        environment);
}

// An existing spool is enough to be available, however the search for the executable ends, because
// events then arrive in any case. Without a spool, an executable that was found still counts if
// the hooks are installed. What remains is unavailable, with a message that says what was looked
// for.
AdapterAvailability ClaudeCodeAdapter::availability(std::stop_token) {
    const std::string home = homeDirectoryPath();
    const ExecutableLocator::Resolution resolution = executableResolution();
    const bool spool = sys::existsThroughLinks(settings_.spoolPath);
    const std::string& spoolPath = settings_.spoolPath;
    // An install would refuse a settings file it cannot merge into, so that is not the advice then.
    const std::optional<std::string> refused =
        hooks::HookInstaller::refusal(hookSettingsURL(), hookConfigLayout());
    const std::string installAdvice = refused ? hooks::HookInstaller::refusedSettingsAdvice(
                                                    filePath(hookSettingsURL()), harnessID().rawValue)
                                              : "Run `glim hooks install claude-code`";

    // Two branches can leave this chain without returning, the override and the discovered
    // executable, and both set `path` first. The other two return with or without a spool, so the
    // relay check at the end has an executable to name.
    std::string path;
    if (const auto* overridden = std::get_if<ExecutableLocator::Overridden>(&resolution)) {
        path = hooks::HookInstaller::argumentPath(overridden->url);
        if (spool)
            return AdapterAvailability::available("claude at " + path +
                                                  " (claudeExecutable override); spool " + spoolPath);
    } else if (const auto* discovered = std::get_if<ExecutableLocator::Discovered>(&resolution)) {
        path = hooks::HookInstaller::argumentPath(discovered->url);
        if (spool) return AdapterAvailability::available("claude at " + path + "; spool " + spoolPath);
    } else if (const auto* missing = std::get_if<ExecutableLocator::OverrideMissing>(&resolution)) {
        path = hooks::HookInstaller::argumentPath(missing->url);
        if (spool) {
            return AdapterAvailability::available("hook spool present; claudeExecutable override points at " +
                                                  path + ", but nothing executable is there");
        }
        return AdapterAvailability::unavailable("claudeExecutable override points at " + path +
                                                ", but nothing executable is there; no hook spool at " +
                                                spoolPath);
    } else {
        if (spool) {
            return AdapterAvailability::available(
                "hook spool present — events arrive even though no claude executable is findable from here");
        }
        const std::string state = appendingPathComponent(home, ".claude");
        // A state folder shows that Claude Code has been used here, so the message goes on to say
        // how to install the hooks or name the executable. Without that folder it just reports
        // what was not found.
        if (sys::existsThroughLinks(state)) {
            return AdapterAvailability::unavailable(
                "Claude Code has state at " + state +
                " but its executable was not found (searched PATH and "
                "known install directories) and there is no "
                "hook spool. " +
                (refused ? installAdvice + ". To name the executable, set "
                                           "adapterSettings.claude-code.claudeExecutable."
                         : installAdvice + ", or set "
                                           "adapterSettings.claude-code.claudeExecutable."));
        }
        return AdapterAvailability::unavailable(
            "no claude executable found (searched PATH and known install directories) and no hook spool at " +
            spoolPath);
    }
    // Hooks just installed write the spool with the first session's first event.
    if (hooks::HookInstaller::installedRelay(hookSettingsURL(), hookConfigLayout().eventsPath))
        return AdapterAvailability::available("claude at " + path + "; hooks installed, spool " + spoolPath +
                                              " starts with the first session");
    return AdapterAvailability::unavailable("claude at " + path + ", but no hook spool. " + installAdvice +
                                            ".");
}

sys::Url ClaudeCodeAdapter::hookSettingsURL() const {
    return fileLocation(
        appendingPathComponent(appendingPathComponent(homeDirectoryPath(), ".claude"), "settings.json"));
}

nlohmann::ordered_json ClaudeCodeAdapter::hookSettings(const sys::Url& relay) const {
    const sys::Url spool = fileLocation(settings_.spoolPath);
    nlohmann::ordered_json additions = hooks::HookInstaller::hookEntries(
        relay, spool, fileLocation(settings_.socketPath), observedEvents(), permissionEvent, stopEvent,
        hooks::ObservedEntries::asynchronous, hooks::HookEntryStyle::shellCommand, hookConfigLayout(),
        // Only the two waiting events reach the decision socket; the others just append to the spool.
        hooks::ObservedSocket::omitted);
    // Added after the hook entries, and ordered_json keeps that order when the settings are
    // written out.
    additions["statusLine"] = hooks::StatusLineRelay::wrap(relay, spool, hookSettingsURL());
    return additions;
}

bool ClaudeCodeAdapter::answersLive() const {
    return source_->hasDecisionServer();
}

std::optional<hooks::HookTrustState> ClaudeCodeAdapter::hookTrust() const {
    return std::nullopt;
}

std::optional<hooks::HookTrustGuide> ClaudeCodeAdapter::hookTrustGuide() const {
    return std::nullopt;
}

hooks::HookConfigLayout ClaudeCodeAdapter::hookConfigLayout() const {
    return hooks::HookConfigLayout::standard();
}

std::optional<std::string> ClaudeCodeAdapter::setupNote() const {
    return std::nullopt;
}

std::vector<sys::Url> ClaudeCodeAdapter::presencePaths() const {
    std::vector<sys::Url> places;
    for (const std::string& place : presencePlaces()) places.push_back(fileLocation(place));
    // An executable that cannot be found adds no place; the folder and the state file are listed
    // whether or not they exist.
    if (std::optional<sys::Url> executable = ExecutableLocator::url(executableResolution()))
        places.push_back(std::move(*executable));
    return places;
}

// The check captures copies of the settings and the environment, so it does not depend on how long
// the arguments live.
HarnessPresence ClaudeCodeAdapter::presence(const Settings& settings, const Environment& environment) {
    std::vector<std::string> places = presencePlaces();
    places.push_back(settings.configurationDirectory);
    return HarnessPresence(std::move(places), [settings, environment] {
        return ExecutableLocator::url(executableResolution(settings, environment)).has_value();
    });
}

std::vector<SessionInfo> ClaudeCodeAdapter::existingSessions(std::stop_token) {
    return {};
}

// MARK: Intake, sweep and usage poll

AsyncStream<AgentEvent>::Stream ClaudeCodeAdapter::start(std::stop_token) {
    auto [stream, continuation] = AsyncStream<AgentEvent>::make();
    // The tasks hold the adapter weakly and lock it for the moments they need it. A strong
    // reference kept across their waits would let the adapter's own threads keep it alive.
    const std::weak_ptr<ClaudeCodeAdapter> weak = weak_from_this();
    {
        std::lock_guard tasks(tasksMutex_);
        // intake_ is reset nowhere but in the destructor, so an adapter that has been stopped
        // cannot be started again either.
        if (intake_) throw Error("The Claude Code adapter was already started.");
        auto items = std::make_shared<hooks::HookSource::Items>(source_->start());
        // Kept for endRefusedCall(), which runs on the thread of whoever answers and has no output
        // handed to it.
        events_ = continuation;
        intake_.emplace([weak, items, continuation](std::stop_token stop) {
            // The adapter is locked afresh for each item, after the wait for it. The stream is
            // finished below however the loop ends, whether the items ran out, the task was
            // cancelled or the adapter is gone.
            while (std::optional<hooks::HookSource::Item> item = items->next(stop)) {
                std::shared_ptr<ClaudeCodeAdapter> self = weak.lock();
                if (!self) break;
                self->intake(*item, continuation);
            }
            continuation.finish();
        });
        const double interval = settings_.registrySweepSeconds;
        // Without the registry's folder no session can be found gone: Claude Code has not run here.
        HarnessPresence registry(settings_.registryDirectory ? std::vector{*settings_.registryDirectory}
                                                             : std::vector<std::string>{},
                                 nullptr);
        // Only a session seen through its hooks is ever ended: until one is, a sweep has nothing to do.
        sweepTask_.emplace([weak, continuation, interval, registry = std::move(registry), clock = clock_,
                            book = book_](std::stop_token stop) {
            const std::chrono::nanoseconds period = durationFromSeconds(interval);
            for (;;) {
                {
                    // The inner block lets go of this reference before the waits below, which may
                    // last as long as Claude Code stays unused.
                    std::shared_ptr<ClaudeCodeAdapter> self = weak.lock();
                    if (!self || stop.stop_requested() || interval <= 0 || !self->registry_) return;
                }
                if (!registry.waitUntilPresent(clock, stop)) return;
                if (!book->waitForRoot(stop)) return;
                // The sleep comes ahead of the sweep, so a session just seen has a full period
                // before it is first looked for in the registry. A stop during any of the three
                // waits ends the task.
                if (!clock->sleepForContinuous(period, stop)) return;
                // Locked again because the adapter may have gone during the sleep.
                std::shared_ptr<ClaudeCodeAdapter> self = weak.lock();
                if (!self) return;
                self->sweepOnce(continuation);
            }
        });
    }
    // Outside the tasks' lock: a stream that already finished runs the handler at once.
    continuation.onTermination([weak](Termination) {
        if (std::shared_ptr<ClaudeCodeAdapter> self = weak.lock()) {
            // The tasks are cancelled but not reset. They stay in place until the destructor drops
            // them, so a second start still throws.
            std::lock_guard lock(self->tasksMutex_);
            if (self->intake_) self->intake_->cancel();
            if (self->sweepTask_) self->sweepTask_->cancel();
        }
    });
    return std::move(stream);
}

// Leaves the tasks alone: they are cancelled through the stream's termination handler and dropped
// by the destructor.
void ClaudeCodeAdapter::stop(std::stop_token) {
    source_->stop();
    callWords_.stopAll();
}

// Takes one item through four stages: mark its session busy, adjust the transcript followers,
// build the events, then yield them under the order lock. Events for an item with a session are
// built outside that lock because they may read files; the busy mark keeps the sweep from ending
// the session meanwhile.
void ClaudeCodeAdapter::intake(const hooks::HookSource::Item& item, const EventOutput& output) {
    const std::optional<std::string> session = rootSessionOf(item);
    if (session) {
        std::lock_guard hold(order_->mutex);
        order_->busySession = session;
    }
    // Measured before the hook's own reading, so nothing written after it is missed. A call's
    // following ends before its events go out, so no words follow a session's end.
    const hooks::HookPayload* payload = payloadOf(item);
    std::optional<std::uint64_t> followFrom;
    if (payload) {
        const std::string native = HookNormaliser::nativeIdentifier(*payload);
        if (endsCall(payload->hookEventName)) callWords_.stop(native);
        // Handled apart from endsCall() because the follower to stop is the one kept under the
        // agent's own ID.
        if (payload->hookEventName == "SubagentStop" && payload->agentID) callWords_.stop(*payload->agentID);
        const std::optional<std::string> path = SessionFacts::sessionTranscriptPath(*payload, native);
        // A follower already running for the session goes on from where it is, so a second
        // announcement, such as a PermissionRequest after a PreToolUse, does not start another. An
        // event without a transcript path has nothing to follow.
        if (announcesCall(payload->hookEventName) && path && !path->empty() && !callWords_.follows(native))
            followFrom = callWords_.resumePoint(*path);
    }
    // Any other item without a session does no I/O, so it is taken whole in the hold below. An
    // abandoned request's transcript is read before the hold and the request taken within it, so
    // a follower reading the same answer ends the request once, its events in order.
    const auto* abandoned = std::get_if<hooks::HookSource::Item::Abandoned>(&item.value);
    const std::optional<RecordedAnswer> recorded =
        abandoned ? recordedAnswer(abandoned->correlationID) : std::nullopt;
    // Left empty for an item without a session; those are built inside the hold below.
    std::vector<AgentEvent> events = session ? itemEvents(item) : std::vector<AgentEvent>{};
    {
        std::lock_guard hold(order_->mutex);
        if (abandoned) {
            events = abandonment(abandoned->correlationID, recorded);
        } else if (!session) {
            events = itemEvents(item);
        }
        for (AgentEvent& event : events) output.yield(std::move(event));
        // Cleared in the same hold as the yields, so the sweep sees the session either as busy or
        // with its events already out.
        order_->busySession.reset();
    }
    // Starts after the events are out, so the words found by the follower come behind the call
    // that announced them.
    if (followFrom) followCall(*payload, *followFrom, output);
}

// Expects a payload that has a transcript path: intake() calls it with an offset it took from that
// path, and the path is dereferenced here unchecked. The callback holds the book, the order and
// the clock by shared ownership and does not touch the adapter itself.
void ClaudeCodeAdapter::followCall(const hooks::HookPayload& payload, std::uint64_t offset,
                                   const EventOutput& output) {
    const std::string native = HookNormaliser::nativeIdentifier(payload);
    const std::optional<std::string> path = SessionFacts::sessionTranscriptPath(payload, native);
    // The figures of the step's message come with it, often after the hook that read for them.
    callWords_.follow(
        native, *path, offset,
        [book = book_, order = order_, clock = clock_, output, transcript = *path](const std::string& session,
                                                                                   const std::string& line) {
            // Runs for each line the follower hands over. The line is parsed before the order lock
            // is taken, so that reading the transcript for usage does not hold up the intake.
            const Date now = clock->now();
            std::optional<OutputEntry> entry = TranscriptOutput::entry(line, now, OutputEntry::maximumLength);
            // A cheap text test decides whether the transcript is read for its figures, since most
            // of that work would be wasted on lines that carry no usage.
            const std::optional<SessionTelemetry> counted = TranscriptScan::holds(line, R"("usage")")
                                                                ? TranscriptUsage::telemetry(transcript, now)
                                                                : std::nullopt;
            const std::optional<TranscriptAnswer::Answer> answer = TranscriptAnswer::of(line);
            std::lock_guard hold(order->mutex);
            // The order below matters to whoever reads the stream: an answer settles its request
            // first, then a stopped turn ends, then come the figures, and the words last.
            if (answer) {
                for (Kind& kind : TerminalAnswers::answered(*book, session, *answer))
                    output.yield(liveEvent(session, std::move(kind), now));
            }
            // No hook follows a refusal that stopped the turn, and the session waits for a prompt.
            if (TranscriptAnswer::interruptsTurn(line))
                output.yield(
                    liveEvent(session, Kind{Kind::TurnEnded{TurnOutcome{TurnOutcome::Aborted{}}}}, now));
            if (counted) {
                // The transcript's figures are merged with what the book already has for the
                // session, and an event goes out just when the result differs from the last one.
                const SessionTelemetry merged =
                    HookTelemetry::transcriptTelemetry(*counted, book->telemetry(session));
                if (book->telemetryChanged(session, merged))
                    output.yield(liveEvent(session, Kind{Kind::Telemetry{merged}}, now));
            }
            // The book remembers the words last sent for a session. blockedOutput() asks it the
            // same question, so whichever of the two reads a message first sends it and the other
            // stays quiet.
            if (!entry || !book->spokenChanged(session, entry->text)) return;
            output.yield(liveEvent(session, Kind{Kind::Output{std::move(*entry)}}, now));
        });
}

std::vector<AgentEvent> ClaudeCodeAdapter::itemEvents(const hooks::HookSource::Item& item) {
    using Item = hooks::HookSource::Item;
    if (const auto* observed = std::get_if<Item::Observed>(&item.value)) {
        std::vector<AgentEvent> events = normaliser_->normalise(observed->envelope);
        std::vector<AgentEvent> output = blockedOutput(observed->envelope.payload, events);
        events.insert(events.end(), std::make_move_iterator(output.begin()),
                      std::make_move_iterator(output.end()));
        return events;
    }
    if (const auto* requested = std::get_if<Item::Requested>(&item.value)) {
        const hooks::HookRequest& request = requested->request;
        // The Stop hook is answered before its events are built, so Claude Code does not wait for
        // that reading. A PermissionRequest gets no reply here: it stays held until an answer
        // method responds.
        if (request.payload.hookEventName == stopEvent) {
            source_->respond(request.correlationID, normaliser_->stopDecision(request.payload));
        }
        std::vector<AgentEvent> events = normaliser_->normalise(request);
        // The words that led to the request are appended behind its Blocked event, and intake()
        // yields them in that order.
        std::vector<AgentEvent> output = blockedOutput(request.payload, events);
        events.insert(events.end(), std::make_move_iterator(output.begin()),
                      std::make_move_iterator(output.end()));
        return events;
    }
    // Abandoned items must not come this way: std::get would throw on them. intake() sends those
    // to abandonment().
    const auto& malformed = std::get<Item::Malformed>(item.value);
    // Such a line names no session, so it is reported under a fixed native ID with its text kept
    // for inspection.
    return {liveEvent("unparsed",
                      Kind{Kind::Unknown{UnknownEvent::make(
                          std::nullopt, "spool line was not a hook envelope", malformed.line)}},
                      clock_->now())};
}

// Supplies the assistant's latest words when a permission request blocks a session. It goes by the
// Blocked event the normaliser produced, not by the hook's name alone, and takes the session from
// that event. No such event, no transcript path, no entry or words already sent each give an empty
// list.
std::vector<AgentEvent> ClaudeCodeAdapter::blockedOutput(const hooks::HookPayload& payload,
                                                         const std::vector<AgentEvent>& events) {
    if (payload.hookEventName != permissionEvent) return {};
    const auto blocked = std::find_if(events.begin(), events.end(), [](const AgentEvent& event) {
        return std::holds_alternative<Kind::Blocked>(event.kind.value);
    });
    if (blocked == events.end()) return {};
    const std::string& native = blocked->session.native;
    const std::optional<std::string> path = SessionFacts::sessionTranscriptPath(payload, native);
    if (!path || path->empty()) return {};
    const Date now = clock_->now();
    std::optional<OutputEntry> entry = TranscriptOutput::latest(*path, now);
    if (!entry || !book_->spokenChanged(native, entry->text)) return {};
    return {AgentEvent{.session = blocked->session,
                       .kind = Kind{Kind::Output{std::move(*entry)}},
                       .timestamp = now,
                       .observedAt = now}};
}

std::optional<ClaudeCodeAdapter::RecordedAnswer> ClaudeCodeAdapter::recordedAnswer(
    const std::string& correlationID) const {
    // Goes from the correlation to the waiting request, on to the call it asks about, and from
    // there to that call's transcript. An empty result means one of these is unknown; a result
    // with an empty `answer` means the transcript was searched and holds none yet. abandonment()
    // treats the two differently.
    const std::optional<PendingRequestID> request = book_->waitingRequest(correlationID);
    if (!request) return std::nullopt;
    std::optional<SessionBook::AskedCall> asked = book_->askedCall(*request);
    if (!asked || !asked->transcript) return std::nullopt;
    return RecordedAnswer{.request = *request,
                          .asked = *asked,
                          .answer = TranscriptAnswer::newest(*asked->transcript, asked->callID)};
}

// Called with the order lock held, after the transcript was read without it, so the book is asked
// again whether the same request and call are still current. There are three outcomes: still
// asking with no answer, the request is let go and shown again; still asking with an answer, it is
// settled by that answer; otherwise it is closed as relinquished.
std::vector<AgentEvent> ClaudeCodeAdapter::abandonment(const std::string& correlationID,
                                                       const std::optional<RecordedAnswer>& recorded) {
    // The call asked about is still the one the transcript was read for.
    const bool asking = recorded && book_->waitingRequest(correlationID) == recorded->request &&
                        book_->askedCall(recorded->request) == recorded->asked;
    // Let go before the answer is recorded (as a question's answer is), the request is left for
    // the record, which the call's follower reads, or for the call's own hooks. Meanwhile it is
    // shown answered in its terminal: nothing from here reaches it any more.
    if (asking && !recorded->answer) {
        std::optional<PendingRequest> request = book_->letGo(correlationID);
        // Someone else ended the request first, so there is nothing to show again.
        if (!request) return {};
        const std::string native = request->session().native;
        const Date now = clock_->now();
        // The request is sent anew under the same kind of event, in the form the book now gives
        // it.
        if (const ApprovalRequest* approval = request->approvalRequest())
            return {liveEvent(native, Kind{Kind::Blocked{*approval}}, now)};
        return {liveEvent(native, Kind{Kind::InputRequested{*request->inputRequest()}}, now)};
    }
    // Taking removes the request from the book. An empty result means that an answer from here or
    // from the follower has already closed it, and a second closing event must not follow.
    const std::optional<SessionBook::TakenRequest> taken = book_->takeRequest(correlationID);
    if (!taken) return {};
    const Date now = clock_->now();
    if (asking) {
        std::vector<AgentEvent> events;
        for (Kind& kind : TerminalAnswers::answeredOnceLetGo(*book_, recorded->request, recorded->asked,
                                                             *recorded->answer))
            events.push_back(liveEvent(recorded->asked.native, std::move(kind), now));
        return events;
    }
    // No answer is known on this path, so the request is closed without claiming that it was
    // allowed or refused. The session comes from the start of the request's identifier.
    if (const auto* approval = std::get_if<ApprovalID>(&*taken)) {
        return {liveEvent(
            sessionOfRequest(approval->rawValue),
            Kind{Kind::Unblocked{*approval, ApprovalResolution{ApprovalResolution::Relinquished{}}}}, now)};
    }
    const auto& question = std::get<InputRequestID>(*taken);
    return {liveEvent(sessionOfRequest(question.rawValue),
                      Kind{Kind::InputResolved{question, InputResolution{InputResolution::Relinquished{}}}},
                      now)};
}

void ClaudeCodeAdapter::sweepOnce(const EventOutput& output) {
    if (!registry_) return;
    // The registry's files are read and its processes looked up before the lock is taken, so a
    // slow disk does not hold up the intake.
    const std::optional<LiveSessionRegistry::Listing> listing = registry_->read(sys::processExists);
    std::vector<std::string> ended;
    {
        std::lock_guard hold(order_->mutex);
        const Date now = clock_->now();
        std::set<std::string> busy;
        // The intake may be building events for this session right now. Ending it here would let
        // those events arrive after its end.
        if (order_->busySession) busy.insert(*order_->busySession);
        ended = book_->sweepLiveSessions(listing, busy);
        for (const std::string& native : ended) {
            // Open work is settled first, then the session is forgotten and its end goes out last,
            // so no event made here comes after SessionEnded.
            for (AgentEvent& event : normaliser_->settleSession(native, now)) output.yield(std::move(event));
            normaliser_->forgetSession(native);
            output.yield(liveEvent(native, Kind{Kind::SessionEnded{EndReason{EndReason::LostTrack{}}}}, now));
        }
    }
    // Outside the hold, which a follower takes to hand over its words.
    for (const std::string& native : ended) callWords_.stop(native);
}

AsyncStream<UsageSnapshot>::Stream ClaudeCodeAdapter::usageUpdates() {
    auto [stream, continuation] = AsyncStream<UsageSnapshot>::make();
    const std::weak_ptr<ClaudeCodeAdapter> weak = weak_from_this();
    // Cancelling the stream, or the adapter's end, stops the poll.
    auto cancelled = std::make_shared<std::stop_source>();
    continuation.onTermination([cancelled](Termination) { cancelled->request_stop(); });
    std::lock_guard tasks(tasksMutex_);
    // Each call adds a poll of its own, and the finished tasks stay in the list until the
    // destructor clears it.
    usagePolls_.emplace_back([weak, continuation, cancelled](std::stop_token ownerStop) {
        std::stop_callback ownerStopped(ownerStop, [cancelled] { cancelled->request_stop(); });
        const std::stop_token stop = cancelled->get_token();
        // Held for the whole poll: the poll ends when its stream does, not with the runtime's hold.
        std::shared_ptr<ClaudeCodeAdapter> self = weak.lock();
        if (!self) {
            continuation.finish();
            return;
        }
        const std::chrono::nanoseconds period = durationFromSeconds(self->settings_.usagePollSeconds);
        // Claude Code writes the file at its first run; until then the poll waits for it.
        const HarnessPresence usageFile({self->usageReader_.path()}, nullptr);
        // Starts empty, so the first readable snapshot is sent. After that an unchanged one is
        // skipped, and a failed read neither sends anything nor forgets the last one.
        std::optional<UsageSnapshot> last;
        while (!stop.stop_requested() && usageFile.waitUntilPresent(self->clock_, stop)) {
            std::optional<UsageSnapshot> snapshot = self->usageReader_.read();
            if (snapshot && snapshot != last) {
                last = snapshot;
                continuation.yield(std::move(*snapshot));
            }
            // The result can be ignored, because the loop's condition looks at the stop token
            // next.
            self->clock_->sleepForContinuous(period, stop);
        }
        continuation.finish();
    });
    return std::move(stream);
}

// MARK: Answers

void ClaudeCodeAdapter::respondOrFail(const std::string& key, const hooks::HookDecision& decision,
                                      const PendingRequest& request) {
    // False means that no hook took the reply. The throw happens before the caller removes the
    // request from the book, and the error matches the kind of request.
    if (source_->respond(key, decision)) return;
    if (const ApprovalRequest* approval = request.approvalRequest()) {
        throw AdapterError::requestNoLongerPending(approval->id);
    }
    throw AdapterError::inputNoLongerPending(request.inputRequest()->id);
}

// The steps run in a fixed order: find the waiting hook, reply to it, then drop the request. If
// either of the first two fails, this throws and the book is left as it was.
void ClaudeCodeAdapter::resolveApproval(const ApprovalDecision& decision, const ApprovalRequest& request,
                                        std::stop_token) {
    const std::optional<std::string> key = book_->approvalCorrelation(request.id);
    if (!key) throw AdapterError::requestNoLongerPending(request.id);
    respondOrFail(*key, hookDecision(decision), PendingRequest{request});
    book_->removeApproval(request.id);
    const auto* deny = std::get_if<ApprovalDecision::Deny>(&decision.value);
    // A granted call goes on to run and reports its end through its own hooks. A denied one is
    // closed right here instead, and that needs the tool's name to find the started call.
    if (!deny) book_->noteCallGranted(request.session.native);
    if (!deny || !request.toolName) return;
    endRefusedCall(request.session, *request.toolName, TerminalAnswers::deniedSaying(deny->reason));
}

void ClaudeCodeAdapter::endRefusedCall(const SessionID& session, const std::string& toolName,
                                       const std::string& said) {
    // Taking the call removes it from the book, so it cannot be finished twice. If no call of that
    // tool has started in the session, there is nothing to end.
    const std::optional<ToolCall> call = book_->takeStartedCall(session.native, toolName);
    if (!call) return;
    const Date now = clock_->now();
    // The output is copied out under tasksMutex_, and that lock is released before the order lock
    // is taken, so the two are not held together. It is empty until start() has run.
    std::optional<EventOutput> output;
    {
        std::lock_guard tasks(tasksMutex_);
        output = events_;
    }
    if (!output) return;
    std::lock_guard hold(order_->mutex);
    output->yield(
        AgentEvent{.session = session,
                   .kind = Kind{Kind::ToolCallFinished{*call, ToolOutcome{ToolOutcome::Failed{said}}}},
                   .timestamp = now,
                   .observedAt = now});
}

// Sends the answers as an allow that carries the question's original input with an "answers"
// object added. They are gathered in full before anything is sent, so one missing answer throws
// and leaves the whole question pending.
void ClaudeCodeAdapter::answerInput(const InputRequest& request, const InputAnswer& answer, std::stop_token) {
    const std::optional<std::string> key = book_->questionCorrelation(request.id);
    if (!key) throw AdapterError::inputNoLongerPending(request.id);
    hooks::JSONObject payload = book_->questionPayload(request.id).value_or(hooks::JSONObject{});

    nlohmann::json answers = nlohmann::json::object();
    for (const InputRequest::Question& question : request.questions) {
        // Chosen labels take precedence over free text for the same question, and an empty
        // selection counts as none.
        const auto chosen = answer.selections.find(question.id);
        if (chosen != answer.selections.end() && !chosen->second.empty()) {
            std::string joined;
            // Several labels become one string, so "A" and "B" are sent as "A, B".
            for (const std::string& label : chosen->second) joined += (joined.empty() ? "" : ", ") + label;
            answers[question.id] = joined;
            continue;
        }
        const auto written = answer.freeText.find(question.id);
        if (written == answer.freeText.end() || written->second.empty()) {
            throw AdapterError::io("every question needs an answer before it can be sent");
        }
        answers[question.id] = written->second;
    }
    payload["answers"] = hooks::JSONValue{std::move(answers)};
    respondOrFail(*key, hooks::HookDecision::allow(std::move(payload)), PendingRequest{request});
    // Reached after the reply was delivered: a failed send throws above and the question can still
    // be answered.
    book_->removeQuestion(request.id);
    book_->noteCallGranted(request.session.native);
}

void ClaudeCodeAdapter::declineInput(const InputRequest& request, const std::string& reason,
                                     std::stop_token) {
    const std::optional<std::string> key = book_->questionCorrelation(request.id);
    if (!key) throw AdapterError::inputNoLongerPending(request.id);
    respondOrFail(*key, hooks::HookDecision::deny(reason), PendingRequest{request});
    book_->removeQuestion(request.id);
    // The reason goes to the hook alone; in the event stream the call ends as failed with the
    // plain word "declined".
    endRefusedCall(request.session, std::string(TerminalAnswers::questionTool), "declined");
}

// Defers to Claude Code's own prompt. The call is neither noted as granted nor ended here, as its
// outcome is still open; the request just leaves the book, so it can no longer be answered from
// Glim.
void ClaudeCodeAdapter::passThrough(const PendingRequest& request, std::stop_token) {
    if (const ApprovalRequest* approval = request.approvalRequest()) {
        const std::optional<std::string> key = book_->approvalCorrelation(approval->id);
        if (!key) throw AdapterError::requestNoLongerPending(approval->id);
        respondOrFail(*key, hooks::HookDecision::defer(), request);
        book_->removeApproval(approval->id);
        return;
    }
    // A pending request is either an approval or an input request, so once the approval is ruled
    // out the pointer can be dereferenced.
    const InputRequest& question = *request.inputRequest();
    const std::optional<std::string> key = book_->questionCorrelation(question.id);
    if (!key) throw AdapterError::inputNoLongerPending(question.id);
    respondOrFail(*key, hooks::HookDecision::defer(), request);
    book_->removeQuestion(question.id);
}

bool ClaudeCodeAdapter::canAnswer(const PendingRequest& request) {
    // A request read from the spool, as the relay writes one it handed back to Claude Code's own
    // prompt, has nobody waiting for an answer here: only a held one can be answered or passed on.
    if (!request.answerable()) return false;
    // The flag on the request tells how it arrived; the book tells whether it is still waiting
    // now.
    return book_->waitsHere(request);
}

// The same for each session, as the channel is one setting for the whole adapter.
bool ClaudeCodeAdapter::resolvesRequests(const SessionID&) {
    return settings_.decisionChannel;
}

void ClaudeCodeAdapter::setCompletionHandoffPolicy(std::optional<CompletionHandoffPolicy> policy) {
    book_->setHandoffPolicy(std::move(policy));
}

std::optional<SubagentTree> ClaudeCodeAdapter::subagentTree(const SessionID& session, std::stop_token) {
    if (session.harness != harnessID()) return std::nullopt;
    // `session` may itself be a subagent. The tree is built from its root, so any member of a
    // family gets the same tree.
    const SessionBook::RootTranscript root = book_->rootAndTranscript(session.native);
    if (!root.transcript) return std::nullopt;
    std::optional<SubagentTree> tree = subagents_.tree(SessionID{harnessID(), root.root}, *root.transcript);
    if (!tree) return tree;
    tree->rootTitle = root.title;
    // Claude Code marks a subagent finished in its files only after the stop's hooks have run: the
    // stop stands for that mark until then, so a subagent that has just finished reads done.
    for (SubagentRecord& record : tree->subagents) {
        // An ending read from the files stands; the hook's account fills in only where there is
        // none.
        if (record.ending) continue;
        const std::optional<SessionBook::StoppedSubagent> stopped = book_->stoppedSubagent(record.id.native);
        if (!stopped) continue;
        record.ending = SubagentRecord::Ending::finished;
        // A stop without a report still marks the subagent finished, and the reply read from the
        // files is kept.
        if (!stopped->report) continue;
        // A report that is empty once normalised does not overwrite the reply already there.
        if (std::string report = normalizedOutputText(*stopped->report, SubagentTreeReader::replyLength);
            !report.empty())
            record.finalReply = std::move(report);
    }
    return tree;
}

// Throws instead of returning an empty target, in keeping with interruptsTurns being false; the
// message tells the user where the session can be stopped.
SessionInterruptTarget ClaudeCodeAdapter::interruptTarget(const SessionID&, std::stop_token) {
    throw AdapterError::io("Interrupt is unavailable for this session. Open it in its harness.");
}

void ClaudeCodeAdapter::interrupt(const SessionInterruptTarget&, std::stop_token) {
    throw AdapterError::io("Interrupt is unavailable for this session. Open it in its harness.");
}

}  // namespace glim::claude
