/*
 * Builds the adapter from its configuration and runs its event stream. What the adapter can do is
 * settled once in the constructor, chiefly by whether held calls can be answered, and the later
 * queries read that result. start() launches two tasks that yield into one stream: one turns hook
 * items into events, the other scans the data roots and keeps transcript followers in step with
 * what it finds. Both reach the adapter through weak pointers and drop their reference before they
 * wait, so a waiting task does not keep it alive. stop() ends the parts in a fixed order and
 * finishes the stream last.
 */
#include "GlimAdapterAntigravity/Adapter/AntigravityAdapter.hpp"

#include <unistd.h>

#include "GlimAdapterAntigravity/Adapter/AntigravityLiveSettings.hpp"
#include "GlimAdapterAntigravity/Agy/AgyEnvironment.hpp"
#include "GlimAdapterAntigravity/Hooks/AntigravityHoldPolicy.hpp"
#include "GlimAdapterAntigravity/Plugin/AntigravityPlugin.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimCore/Configuration/ConfigurationLocations.hpp"
#include "GlimCore/Files/ExecutableLocator.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Files/FileCalls.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Time/Seconds.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim::agy {

namespace {

// Shared by interruptTarget() and interrupt(), so the owner reads the same text whichever of the
// two is asked.
constexpr std::string_view interruptUnavailable =
    "Interrupt is unavailable for this session. Open it in its harness.";

// "/x/glim" has its last slash at index 2, so the result starts at index 3: "glim". A path without
// a slash comes back whole.
std::string lastComponent(const std::string& path) {
    const std::string standardized = sys::standardizePath(path);
    const std::size_t slash = standardized.find_last_of('/');
    return slash == std::string::npos ? standardized : standardized.substr(slash + 1);
}

// The plugin files are read only once the cheaper conditions hold.
bool answersHeldCalls(const AntigravitySettings& settings) {
    // Whether the plugin is disabled is looked up by the name of its folder, not by its full path;
    // setupNote() asks in the same way.
    return settings.approvalsOn && settings.decisionChannel &&
           AntigravityPlugin::holdsToolCalls(settings.pluginDirectory) &&
           !AntigravityPlugin::isDisabled(lastComponent(settings.pluginDirectory),
                                          settings.harnessConfiguration);
}

// The configured override and ~/.local/bin are both given to the locator along with the
// environment. The result is empty when nothing is found, and also when the URL found cannot be
// turned into a file path.
std::optional<std::string> agyLocation(const AntigravitySettings& settings,
                                       const AntigravityAdapter::Environment& environment) {
    const std::vector<sys::Url> extra = {
        fileLocation(appendingPathComponent(appendingPathComponent(homeDirectoryPath(), ".local"), "bin"))};
    const std::optional<sys::Url> found =
        ExecutableLocator::url(ExecutableLocator::resolve("agy", settings.agyOverride, extra, environment));
    if (!found) return std::nullopt;
    return sys::pathFromFileURL(found->text());
}

// A host's own function wins and is moved out of the options, which is why they come in by
// reference. Otherwise the settings are read from the configuration file, starting from the ones
// already loaded for this adapter.
AntigravityAdapter::LiveSettings liveSettingsFor(AntigravityAdapter::Options& options,
                                                 const Configuration& configuration) {
    if (options.liveSettings) return std::move(options.liveSettings);
    std::string path = options.configurationPath.value_or(
        sys::pathFromFileURL(defaultConfigurationFileURL().text()).value_or(std::string()));
    // Shared because std::function needs a copyable callable: every copy of the returned lambda
    // reads through this one object and keeps it alive.
    auto live = std::make_shared<AntigravityLiveSettings>(
        std::move(path), configuration.settingsForAdapter(AntigravityAdapter::harnessID()),
        [](const std::string& file) { return ConfigurationLoader::load(fileLocation(file)).configuration; },
        [](const std::string& message) { sys::Log("antigravity").error("{}", message); });
    return [live] { return live->read(); };
}

}  // namespace

HarnessID AntigravityAdapter::harnessID() {
    return HarnessID{"antigravity"};
}

HarnessIdentity AntigravityAdapter::antigravityIdentity() {
    return HarnessIdentity{harnessID(), "Antigravity", SpriteVariantID{"antigravity"}, "#307145"};
}

// start() depends on weak_from_this(), which is empty for an object no shared_ptr owns; both tasks
// would then end at their first attempt to lock it.
std::shared_ptr<AntigravityAdapter> AntigravityAdapter::make(const Configuration& configuration,
                                                             const Environment& environment,
                                                             Options options) {
    return std::make_shared<AntigravityAdapter>(configuration, environment, std::move(options));
}

// Members are initialised in the order the header declares them, and later ones read earlier ones:
// resolves_ needs settings_, presence_ and agyFacts_ need agyPath_, and makeCapabilities() needs
// all of these. Moving a declaration can therefore make one read an uninitialised member. The
// presence check captures a plain bool, so a copy of presence_ works without the adapter. The hook
// source gets a socket path only when held calls can be answered.
AntigravityAdapter::AntigravityAdapter(const Configuration& configuration, const Environment& environment,
                                       Options options)
    : settings_(AntigravitySettings::read(configuration)),
      environment_(environment),
      clock_(options.clock ? options.clock : Clock::system()),
      internalRuns_(options.internalRuns ? options.internalRuns : InternalRuns::shared()),
      riskClassifier_(configuration.riskClassifier()),
      agyHome_(homeDirectoryPath(environment)),
      resolves_(answersHeldCalls(settings_)),
      agyPath_(agyLocation(settings_, environment)),
      presence_(settings_.dataRoots, [found = agyPath_.has_value()] { return found; }),
      agyFacts_(AgyFacts::load(agyPath_, agyEnvironment(environment),
                               settings_.stateDirectory + "/antigravity-agy.json", clock_->now())),
      capabilities_(makeCapabilities()),
      liveSettings_(liveSettingsFor(options, configuration)),
      source_(std::make_unique<hooks::HookSource>(
          settings_.spoolPath, resolves_ ? std::optional(settings_.socketPath) : std::nullopt,
          settings_.replayWindowSeconds, clock_)),
      versionCache_(agyFacts_.version) {}

// Takes no lock: the tasks of start() hold weak pointers, and a weak pointer can no longer be
// locked once destruction has begun.
AntigravityAdapter::~AntigravityAdapter() {
    source_->stop();
    for (auto& [path, follower] : followed_) stopFollower(follower);
}

HarnessIdentity AntigravityAdapter::identity() const {
    return antigravityIdentity();
}

AdapterCapabilities AntigravityAdapter::capabilities() const {
    return capabilities_;
}

// Runs inside the constructor's initialiser list, so it may read only members declared before
// capabilities_. What depends on answering a held call follows resolves_; without it the adapter
// reports activity but claims no say in it.
AdapterCapabilities AntigravityAdapter::makeCapabilities() const {
    AdapterCapabilities c;
    c.resolvesApprovals = resolves_;
    if (resolves_) c.resolutionMechanism = ResolutionMechanism::hookDecision;
    c.reportsToolCalls = true;
    c.reportsToolOutcomes = true;
    c.reportsShellApprovalCommands = resolves_;
    // handlePermissionRequest() hands these same patterns to the hold policy, so a change here
    // also changes which calls are held. As regular expressions, the first fits
    // "/home/u/.gemini/config/a.json"; the "$" keeps the second from fitting
    // "/p/.agents/hooks.json.bak".
    c.protectedFilePathPatterns =
        std::vector<std::string>{R"(/\.gemini/config/)", R"(/\.agents/hooks\.json$)"};
    c.reportsErrors = true;
    c.reportsTokenUsage = true;
    c.reportsUsageLimits = agyPath_.has_value();
    c.reportsAssistantOutput = true;
    c.reportsToolOutput = true;
    c.timingFidelity = TimingFidelity::nearRealtime;
    c.deliversDecisionReason = resolves_;
    c.requestsCompletionHandoffs = resolves_;
    c.passesThroughRequests = resolves_;
    c.explainsScripts = explainProvider().has_value();
    c.interruptsTurns = false;
    // One readable data root is enough, and no further root is checked after it. With no roots
    // this stays false. The answer is taken at construction and does not follow later permission
    // changes.
    bool readable = false;
    for (const std::string& root : settings_.dataRoots) readable = readable || sys::access(root, R_OK);
    c.supervisable = readable;
    return c;
}

// Nothing is listed up front; sessions reach the host as events of the stream.
std::vector<SessionInfo> AntigravityAdapter::existingSessions(std::stop_token) {
    return {};
}

// Both tasks are created under the lock, so two callers cannot both pass the check for an earlier
// start.
AsyncStream<AgentEvent>::Stream AntigravityAdapter::start(std::stop_token) {
    auto [stream, continuation] = AsyncStream<AgentEvent>::make();
    const std::weak_ptr<AntigravityAdapter> weak = weak_from_this();
    {
        std::lock_guard lock(mutex_);
        if (hookTask_) throw Error("The Antigravity adapter was already started.");
        // Comes before anything is stored: if the source throws here, hookTask_ is still empty and
        // a later start() is not refused.
        auto items = std::make_shared<hooks::HookSource::Items>(source_->start());
        output_ = continuation;
        // The strong reference lasts for one item and is gone before next() waits again, so an
        // idle hook task does not hold the adapter.
        hookTask_.emplace([weak, items, continuation](std::stop_token stop) {
            while (std::optional<hooks::HookSource::Item> item = items->next(stop)) {
                std::shared_ptr<AntigravityAdapter> self = weak.lock();
                if (!self) break;
                for (AgentEvent& made : self->handleItem(*item)) continuation.yield(std::move(made));
            }
        });
        const Date started = clock_->now();
        // A pass covers the time since the pass before it. Started at 100 with a poll of 2
        // seconds, the first pass looks back to 98 and the next one to the time of the first.
        pollTask_.emplace([weak, continuation, started](std::stop_token stop) {
            std::optional<Date> since;
            while (!stop.stop_requested()) {
                std::shared_ptr<AntigravityAdapter> self = weak.lock();
                if (!self) return;
                if (!self->presence_.present()) {
                    // The wait may be long, so it runs on copies after the adapter is released. A
                    // false result ends the task; otherwise the loop locks the adapter afresh and
                    // checks presence again.
                    const HarnessPresence presence = self->presence_;
                    const std::shared_ptr<Clock> clock = self->clock_;
                    self.reset();
                    if (!presence.waitUntilPresent(clock, stop)) return;
                    continue;
                }
                // Counted from the start and not from now: if the folders appear at 500 after a
                // start at 100, the first pass still looks back to 98 and covers what was written
                // during the wait.
                if (!since) since = started.advanced(-self->settings_.pollSeconds);
                const Date now = self->clock_->now();
                self->reconcileFollowers(
                    AntigravityTranscript::discover(self->settings_.dataRoots, TranscriptFollowing::scanLimit,
                                                    now, self->settings_.activeWindowSeconds),
                    *since, now, continuation);
                // This is the time read before the scan, so a change made while scanning falls
                // into the next pass and is not skipped.
                since = now;
                // The clock and interval are copied out first because the sleep happens without a
                // reference to the adapter.
                const std::shared_ptr<Clock> clock = self->clock_;
                const auto interval = durationFromSeconds(self->settings_.pollSeconds);
                self.reset();
                clock->sleepForContinuous(interval, stop);
            }
        });
    }
    // Cancels the tasks without joining them; stop() does the joining. It takes mutex_, so the
    // stream must not be finished by code that holds that lock.
    continuation.onTermination([weak](Termination) {
        if (std::shared_ptr<AntigravityAdapter> self = weak.lock()) {
            std::lock_guard lock(self->mutex_);
            if (self->hookTask_) self->hookTask_->cancel();
            if (self->pollTask_) self->pollTask_->cancel();
        }
    });
    // A structured binding is not moved implicitly on return, so the move has to be written out.
    return std::move(stream);
}

// Tasks are moved out under the lock but joined outside it, since the work they finish may need
// the same lock. A second call finds the members empty and has only the source to stop again.
void AntigravityAdapter::stop(std::stop_token) {
    source_->stop();
    std::optional<Task> poll;
    {
        std::lock_guard lock(mutex_);
        poll = std::move(pollTask_);
        pollTask_.reset();
    }
    // Joined first, so no follower is made after the ones taken below.
    poll.reset();
    // Taken together under one lock, so no other thread sees the followers gone while the output
    // is still set.
    std::map<std::string, Followed> followers;
    std::optional<Task> hook;
    std::optional<EventOutput> output;
    {
        std::lock_guard lock(mutex_);
        followers.swap(followed_);
        hook = std::move(hookTask_);
        hookTask_.reset();
        output = std::move(output_);
        output_.reset();
    }
    // The producers end before the stream does: followers, then the hook task, then finish().
    // Finishing earlier could lose events still being yielded, and finishing under the lock could
    // deadlock with the termination callback.
    for (auto& [path, follower] : followers) stopFollower(follower);
    hook.reset();
    if (output) output->finish();
}

// No input request can be answered through this adapter, so the call fails whatever it is given.
void AntigravityAdapter::answerInput(const InputRequest&, const InputAnswer&, std::stop_token) {
    throw AdapterError::resolutionUnavailable(harnessID());
}

// Throws before any target exists, in line with interruptsTurns being false in the capabilities.
SessionInterruptTarget AntigravityAdapter::interruptTarget(const SessionID&, std::stop_token) {
    throw AdapterError::io(std::string(interruptUnavailable));
}

void AntigravityAdapter::interrupt(const SessionInterruptTarget&, std::stop_token) {
    throw AdapterError::io(std::string(interruptUnavailable));
}

sys::Url AntigravityAdapter::pluginDirectoryURL() const {
    return fileLocation(settings_.pluginDirectory);
}

// Uses approvalsOn and not resolves_, because resolves_ is true only once the plugin in the
// directory already holds calls. Built from resolves_, a first installation could not include the
// approval hooks it needs.
std::vector<hooks::PluginFile> AntigravityAdapter::pluginFiles(const sys::Url& relay) const {
    return AntigravityPlugin::files(relay, fileLocation(settings_.spoolPath),
                                    fileLocation(settings_.socketPath), settings_.approvalsOn);
}

std::string AntigravityAdapter::pluginSummary() const {
    return AntigravityPlugin::summary(settings_.pluginDirectory, settings_.approvalsOn);
}

// Empty because there is no trust state to report for this plugin.
std::optional<hooks::HookTrustState> AntigravityAdapter::pluginTrust() const {
    return std::nullopt;
}

// Looked up on each call, so it follows a plugin being turned on or off while resolves_ keeps its
// value from construction.
std::optional<std::string> AntigravityAdapter::setupNote() const {
    if (!AntigravityPlugin::isDisabled(lastComponent(settings_.pluginDirectory),
                                       settings_.harnessConfiguration))
        return std::nullopt;
    return std::string(AntigravityPlugin::enableNote);
}

// The keys "approvalScope" and "heldTools" are the ones handlePermissionRequest() reads from the
// live settings, so they must change in both places together. customScope must equal the
// identifier of the scope that uses the custom tool list.
hooks::ApprovalOptIn AntigravityAdapter::approvalOptIn() const {
    return hooks::ApprovalOptIn{
        .toggleTitle = "Approve Antigravity tool calls in Glimagents",
        .enabledKey = "approvals",
        .scopeKey = "approvalScope",
        .scopes = {{"risky", "Risky calls",
                    "Shell commands, browser scripts, MCP tools and edits outside the project."},
                   {"allChanges", "All changes",
                    "Every command and every file edit, inside the project too."},
                   {"custom", "Custom\xE2\x80\xA6", "Only the tools you list."}},
        .customScope = "custom",
        .customKey = "heldTools",
        .holdable = AntigravityHoldPolicy::holdableTools(),
        .customPlaceholder = "run_command, write_file",
        .note = "Antigravity's own prompts still appear in Antigravity.",
    };
}

// Lists the data roots only, although presence_ also counts a found agy executable.
std::vector<sys::Url> AntigravityAdapter::presencePaths() const {
    std::vector<sys::Url> paths;
    for (const std::string& root : settings_.dataRoots) paths.push_back(fileLocation(root));
    return paths;
}

// Rests on setupNote(), so the note and the repair appear and vanish together. The repair is
// manual: it shows the owner instructions and changes nothing itself.
std::vector<hooks::IntegrationRepair> AntigravityAdapter::integrationRepairs(std::stop_token) {
    if (!setupNote()) return {};
    return {hooks::IntegrationRepair::manual("antigravity.enable-plugin",
                                             "The Glimagents plugin is disabled in Antigravity.",
                                             std::string(AntigravityPlugin::enableNote))};
}

// Carries two times: when the thing happened, given by the caller, and when the adapter saw it,
// taken from its own clock.
AgentEvent AntigravityAdapter::event(const std::string& conversation, AgentEventKind kind,
                                     Date timestamp) const {
    return AgentEvent{.session = SessionID{harnessID(), conversation},
                      .kind = std::move(kind),
                      .timestamp = timestamp,
                      .observedAt = clock_->now()};
}

}  // namespace glim::agy
