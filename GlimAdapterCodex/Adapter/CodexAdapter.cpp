/*
 * Turns Codex activity into AgentEvents and carries decisions and answers back. start() launches
 * four tasks that write to one stream: hook intake, rollout polling, an app-server pass and a pass
 * over the owners of asynchronous questions. The hook mapper, the followers and both question
 * clients share one CodexBook, and the answering methods consult it to learn whether somebody can
 * still take a reply. The repeated passes hand back a wait function instead of sleeping
 * themselves, so the adapter is not held between passes. start() succeeds once per adapter, while
 * usageUpdates() opens a separate stream and task on each call.
 */
#include "GlimAdapterCodex/Adapter/CodexAdapter.hpp"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <utility>

#include "GlimAdapterCodex/Adapter/CodexEvents.hpp"
#include "GlimAdapterCodex/Files/RolloutFiles.hpp"
#include "GlimAdapterCodex/Files/RolloutScans.hpp"
#include "GlimAdapterCodex/Files/SessionIndexTitle.hpp"
#include "GlimAdapterCodex/Hooks/CodexTrust.hpp"
#include "GlimAdapterCodex/Questions/DesktopQuestionClient.hpp"
#include "GlimAdapterCodex/Questions/EditorQuestionSetup.hpp"
#include "GlimAdapterCodex/Rollout/RolloutCallFacts.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Files/PathWait.hpp"
#include "GlimCore/Paths/RepositoryRoot.hpp"
#include "GlimHookTransport/Relay/RelayExecutable.hpp"
#include "GlimHookTransport/Relay/SessionHostCapture.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimSystem/Files/Exists.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Process/CurrentProcess.hpp"
#include "GlimSystem/Text/Regex.hpp"
#include "GlimSystem/Time/Seconds.hpp"

namespace glim::codex {

namespace {

const std::string permissionEvent = "PermissionRequest";
const std::string stopEvent = "Stop";
// A daemon that is not there is looked for at most this often.
constexpr double appServerPassSeconds = 5;
// Owners of asynchronous questions are asked at most once a second.
constexpr double ownerPassSeconds = 1;
const std::string answerBeingSent = "An answer is already being sent to Codex";
const std::string interruptUnavailable = "Interrupt is unavailable for this session. Open it in its harness.";

// A task that runs one pass, then waits as the pass says, until it is stopped or the adapter is
// gone. The adapter is held only during a pass.
template <class Pass>
Task repeatingPasses(std::weak_ptr<CodexAdapter> weak, Pass pass) {
    return Task([weak = std::move(weak), pass = std::move(pass)](std::stop_token stop) {
        for (;;) {
            // Declared outside the block below so that it outlives the strong reference. Were the
            // adapter still held while the wait runs, a sleeping task would keep it alive and its
            // destructor could not run. A wait must therefore own whatever it uses.
            std::function<bool(const std::stop_token&)> wait;
            {
                std::shared_ptr<CodexAdapter> self = weak.lock();
                if (!self || stop.stop_requested()) return;
                wait = pass(*self, stop);
            }
            // A wait that returns false ends the task for good; there is no retry.
            if (!wait(stop)) return;
        }
    });
}

std::function<bool(const std::stop_token&)> sleeping(std::shared_ptr<Clock> clock, double seconds) {
    return [clock = std::move(clock), seconds](const std::stop_token& stop) {
        return clock->sleepForContinuous(durationFromSeconds(seconds), stop);
    };
}

// presencePaths() reports exactly these places, while codexPresence() adds the sessions root to
// them.
std::vector<std::string> presencePlaces(const CodexSettings& settings) {
    return {appendingPathComponent(settings.codexHome, "sessions"),
            appendingPathComponent(settings.codexHome, "auth.json"), settings.configurationPath()};
}

// What shows Codex here, and the folder its rollouts are read from.
HarnessPresence codexPresence(const CodexSettings& settings, const CodexAdapter::Environment& environment) {
    std::vector<std::string> places = presencePlaces(settings);
    places.push_back(settings.sessionsRoot);
    // Settings and environment are captured by copy because pollPass() copies the presence into a
    // wait that may run after the adapter is gone.
    return HarnessPresence(std::move(places), [settings, environment] {
        return CodexAdapter::codexExecutable(settings, environment).has_value();
    });
}

bool isDirectory(const std::string& path) {
    // The error_code overload makes a missing or unreadable path count as "not a directory"
    // instead of throwing.
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

hooks::HookDecision hookDecision(const ApprovalDecision& decision) {
    // Only a denial carries a reason to the hook. Each other alternative ends up as allow, so a
    // new kind of decision needs its own case here.
    if (const auto* deny = std::get_if<ApprovalDecision::Deny>(&decision.value))
        return hooks::HookDecision::deny(deny->reason);
    return hooks::HookDecision::allow();
}

}  // namespace

// The adapter has to be owned by a shared_ptr: start() and usageUpdates() hand weak_from_this() to
// their tasks, and without an owner that pointer is empty and the tasks would end at once.
std::shared_ptr<CodexAdapter> CodexAdapter::make(const Configuration& configuration,
                                                 const Environment& environment, std::shared_ptr<Clock> clock,
                                                 hooks::SessionHostLookup hostLookup,
                                                 CodexEndpoints endpoints) {
    return std::make_shared<CodexAdapter>(configuration, environment, std::move(clock), std::move(hostLookup),
                                          std::move(endpoints));
}

// Members are initialised in the order the class declares them, not the order written here, so
// settings_, clock_, source_ and book_ must be declared before the members built from them. With
// the decision channel off, the source gets no socket path. A negative replay window is raised to
// zero, so -5 becomes 0.
CodexAdapter::CodexAdapter(const Configuration& configuration, const Environment& environment,
                           std::shared_ptr<Clock> clock, hooks::SessionHostLookup hostLookup,
                           CodexEndpoints endpoints)
    : settings_(CodexSettings::read(configuration, environment)),
      environment_(environment),
      presence_(codexPresence(settings_, environment_)),
      clock_(clock ? std::move(clock) : Clock::system()),
      endpoints_(std::move(endpoints)),
      source_(std::make_unique<hooks::HookSource>(
          settings_.spoolPath, settings_.decisionChannel ? std::optional(settings_.socketPath) : std::nullopt,
          std::max(0.0, settings_.replayWindowSeconds), clock_)),
      book_(std::make_shared<CodexBook>()),
      hookMapper_(
          book_, clock_, std::move(hostLookup),
          [source = source_.get()](const std::string& correlation, const hooks::HookDecision& decision) {
              // The source is captured as a raw pointer. That holds because source_ lives as long
              // as the adapter, and the intake task calls the mapper only while it holds the
              // adapter.
              source->respond(correlation, decision);
          }),
      followers_(book_, clock_, settings_.sessionsRoot, settings_.activeWindowSeconds,
                 settings_.sessionIndexPath),
      questions_(book_, clock_, settings_.appServerSocketPath, codexLaunchPath(settings_), environment_),
      asyncOwners_(book_, clock_, settings_.desktopSocketPath, settings_.editorSocketDirectory) {}

CodexAdapter::~CodexAdapter() {
    // Sources are closed first and tasks ended afterwards, so that nothing new arrives while they
    // wind down. No pass can begin by now, since weak.lock() fails once the last owner is gone.
    source_->stop();
    questions_.close();
    std::vector<Task> followers = followers_.stop();
    // The tasks are ended here by hand rather than by member destruction, so the book, the mapper
    // and the other members they use still exist whatever order the class declares them in.
    intake_.reset();
    pollTask_.reset();
    appServerTask_.reset();
    ownersTask_.reset();
    followers.clear();
    usagePolls_.clear();
}

std::string CodexAdapter::codexLaunchPath(const CodexSettings& settings) {
    // An empty override counts as none. "~/bin/codex" has its tilde expanded, while the fallback
    // is the bare name, which leaves finding the executable to whoever launches it.
    if (settings.executableOverride && !settings.executableOverride->empty())
        return expandingTilde(*settings.executableOverride);
    return "codex";
}

hooks::SessionHostLookup CodexAdapter::processHostLookup() {
    return [](std::int32_t processID, std::optional<double> expectedStart, const Environment& environment) {
        return hooks::SessionHostCapture::capture(processID, expectedStart, environment);
    };
}

HarnessIdentity CodexAdapter::codexIdentity() {
    return HarnessIdentity{codexHarness(), "Codex", SpriteVariantID{"codex"}, "#3aa89a"};
}

std::vector<std::string> CodexAdapter::protectedPatterns(const std::string& codexHome) {
    // The first pattern covers a .codex folder at any depth, the second the configured home, which
    // may have another name; it is escaped so that a dot in the path matches only a dot. The
    // closing (/|$) demands a whole path component: "/work/.codex/hooks/run.sh" matches through
    // "hooks/", but "/work/.codex/hooks.json.bak" does not match.
    return {R"((^|/)\.codex/(config\.toml|hooks\.json|hooks|rules)(/|$))",
            "^" + sys::Regex::escaped(sys::standardizePath(codexHome)) +
                "/(config\\.toml|hooks\\.json|hooks|rules)(/|$)"};
}

AdapterCapabilities CodexAdapter::codexCapabilities(bool channel, const std::string& codexHome) {
    AdapterCapabilities c;
    // The channel flag governs approvals, their mechanism and completion handoffs. Input requests
    // stay resolvable without it, because their answers travel through the app-server or the
    // owners' sockets and not through the hook.
    c.resolvesApprovals = channel;
    if (channel) c.resolutionMechanism = ResolutionMechanism::hookDecision;
    c.reportsApprovalRequests = true;
    c.reportsInputRequests = true;
    c.resolvesInputRequests = true;
    c.reportsToolCalls = true;
    c.reportsFilePaths = true;
    c.reportsToolOutcomes = true;
    c.reportsApprovalDiff = false;
    c.reportsShellApprovalCommands = true;
    c.protectedFilePathPatterns = protectedPatterns(codexHome);
    c.readOnlyToolNames = RolloutCallFacts::readOnlyTools();
    c.reportsErrors = true;
    c.reportsTokenUsage = true;
    c.reportsUsageLimits = true;
    c.reportsContextCompaction = true;
    c.reportsSessionTitle = true;
    c.reportsAssistantOutput = true;
    c.reportsToolOutput = true;
    c.reportsResumeCommand = true;
    c.discoversExistingSessions = true;
    c.timingFidelity = TimingFidelity::nearRealtime;
    // Codex hands a denial's reason to the model as the failed call's output.
    c.deliversDecisionReason = true;
    // Must agree with declineInput(), which throws for every request.
    c.declinesInputRequests = false;
    c.requestsCompletionHandoffs = channel;
    c.passesThroughRequests = true;
    c.reportsSubagentTree = true;
    c.explainsScripts = true;
    // Must agree with interruptTarget() and interrupt(), which both throw.
    c.interruptsTurns = false;
    c.supervisable = true;
    return c;
}

const std::vector<std::string>& CodexAdapter::observedEvents() {
    // The permission and stop events are left out because hookSettings() passes them as separate
    // arguments.
    static const std::vector<std::string> events = {"SessionStart", "SessionEnd", "SubagentStart",
                                                    "SubagentStop", "PreCompact", "PostCompact"};
    return events;
}

HarnessIdentity CodexAdapter::identity() const {
    return codexIdentity();
}

AdapterCapabilities CodexAdapter::capabilities() const {
    return codexCapabilities(settings_.decisionChannel, settings_.codexHome);
}

// MARK: Availability, sessions and installation

AdapterAvailability CodexAdapter::availability(std::stop_token) {
    // A missing sessions folder is the one condition that makes the adapter unavailable. The
    // checks that follow only add to the detail text, so missing hooks or unreachable sockets
    // still count as available.
    if (!isDirectory(settings_.sessionsRoot))
        return AdapterAvailability::unavailable("no Codex session logs at " + settings_.sessionsRoot);
    const std::size_t active =
        RolloutFiles::active(settings_.sessionsRoot, clock_->now().advanced(-settings_.activeWindowSeconds))
            .size();
    // Whole minutes are shown, rounded towards zero: a window of 90 seconds gives 1.5 and prints
    // "1m". An infinite or NaN window prints "?", because converting such a value to an integer is
    // undefined.
    const double minutes = std::trunc(settings_.activeWindowSeconds / 60);
    std::string detail = std::to_string(active) + " rollout(s) active in the last " +
                         (std::isfinite(minutes) ? std::to_string(static_cast<long long>(minutes)) : "?") +
                         "m; ";
    detail += sys::entryExists(settings_.hooksPath())
                  ? "hooks configured"
                  : "hooks NOT configured — approvals will not be answerable (`glim hooks install codex`)";
    detail += "; ";
    detail += DesktopQuestionClient::canConnect(settings_.appServerSocketPath, clock_)
                  ? "app-server daemon reachable — synchronous answers require a live request"
                  : "app-server daemon unreachable — synchronous questions observe-only";
    detail += "; ";
    detail += DesktopQuestionClient::canConnect(settings_.desktopSocketPath, clock_)
                  ? "client socket reachable"
                  : "client socket unreachable";
    std::size_t editors = 0;
    for (const std::string& socket : DesktopQuestionClient::editorSockets(settings_.editorSocketDirectory))
        editors += DesktopQuestionClient::canConnect(socket, clock_);
    if (editors > 0) detail += ", VS Code question bridge reachable (" + std::to_string(editors) + ")";
    detail += " — async answers require a live thread owner";
    return AdapterAvailability::available(std::move(detail));
}

std::optional<std::string> CodexAdapter::questionBridgeResource() {
    const auto launch = hooks::RelayExecutable::current(hooks::RelayExecutable::Role::application);
    if (!launch.bundle) return std::nullopt;
    // The bundle's URL is turned into a file path, with its plain path component as the fallback.
    // A bundle at /opt/glim gives /opt/glim/share/glimagents/codex-question-bridge.
    const std::string prefix = sys::pathFromFileURL(launch.bundle->text()).value_or(launch.bundle->path);
    const std::string resource = prefix + "/share/glimagents/codex-question-bridge";
    const std::optional<sys::PathInfo> info = sys::statIfAny(resource);
    // A missing entry or a folder of that name counts as no resource, and the editor setup is then
    // built without one.
    if (!info || info->type != sys::FileType::regular) return std::nullopt;
    return resource;
}

std::optional<hooks::IntegrationOption> CodexAdapter::integrationOptions(std::stop_token stopToken) {
    const EditorQuestionSetup setup(EditorSetupLocations::forEnvironment(environment_),
                                    questionBridgeResource(), settings_.editorSocketDirectory, clock_);
    return setup.integrationOption(stopToken);
}

std::optional<SessionInfo> CodexAdapter::rolloutSessionInfo(const std::string& file) {
    RolloutFiles::SessionMeta meta;
    try {
        meta = RolloutFiles::readSessionMeta(file, clock_->now(), sys::currentDirectoryOrRoot());
    } catch (const std::exception&) {
        // One unreadable rollout yields nothing instead of an error, so existingSessions() skips
        // it and still lists the others.
        return std::nullopt;
    }
    // A side effect to keep in mind: listing sessions also records each of them in the shared book
    // as known.
    book_->noteKnown(meta.sessionID);
    const sys::Url directory = fileLocation(meta.workingDirectory);
    // The resume command names the folder before the subcommand: for folder /w and session s1 it
    // is "codex -C /w resume s1". A rollout without a display hint gets a fixed one, and one
    // without a parent thread gets no parent session.
    return SessionInfo{
        .id = codexSession(meta.sessionID),
        .workingDirectory = directory,
        .repositoryRoot = repositoryRoot(directory),
        .startedAt = meta.startedAt,
        .displayHint = meta.displayHint.value_or("codex rollout"),
        .title = SessionIndexTitle::title(settings_.sessionIndexPath, meta.sessionID),
        .parentSessionID =
            meta.parentThreadID ? std::optional(codexSession(*meta.parentThreadID)) : std::nullopt,
        .resume = ResumeInvocation{"codex", {"-C", meta.workingDirectory, "resume", meta.sessionID}}};
}

std::vector<SessionInfo> CodexAdapter::existingSessions(std::stop_token stopToken) {
    std::vector<SessionInfo> sessions;
    for (const std::string& file : RolloutFiles::active(
             settings_.sessionsRoot, clock_->now().advanced(-settings_.activeWindowSeconds))) {
        // A stop request ends the listing early and returns the sessions gathered so far, not an
        // error.
        if (stopToken.stop_requested()) break;
        if (std::optional<SessionInfo> info = rolloutSessionInfo(file)) sessions.push_back(std::move(*info));
    }
    return sessions;
}

sys::Url CodexAdapter::hookSettingsURL() const {
    return fileLocation(settings_.hooksPath());
}

nlohmann::ordered_json CodexAdapter::hookSettings(const sys::Url& relay) const {
    return hooks::HookInstaller::hookEntries(relay, fileLocation(settings_.spoolPath),
                                             fileLocation(settings_.socketPath), observedEvents(),
                                             permissionEvent, stopEvent, hooks::ObservedEntries::synchronous,
                                             hooks::HookEntryStyle::shellCommand, hookConfigLayout());
}

bool CodexAdapter::answersLive() const {
    // Asks the source whether it has a decision server, unlike capabilities(), which goes by the
    // setting alone.
    return source_->hasDecisionServer();
}

std::optional<hooks::HookTrustState> CodexAdapter::hookTrust() const {
    return CodexTrust::hookTrust(settings_.hooksPath(), settings_.configurationPath());
}

std::optional<hooks::HookTrustGuide> CodexAdapter::hookTrustGuide() const {
    return CodexTrust::trustGuide("libexec/glimagents/glim");
}

hooks::HookConfigLayout CodexAdapter::hookConfigLayout() const {
    return hooks::HookConfigLayout::standard();
}

std::optional<std::string> CodexAdapter::setupNote() const {
    return std::string(CodexTrust::reviewSentence);
}

std::vector<sys::Url> CodexAdapter::presencePaths() const {
    std::vector<sys::Url> paths;
    for (const std::string& place : presencePlaces(settings_)) paths.push_back(fileLocation(place));
    return paths;
}

// MARK: Intake, rollout polling and usage

AsyncStream<AgentEvent>::Stream CodexAdapter::start(std::stop_token) {
    auto [stream, continuation] = AsyncStream<AgentEvent>::make();
    // The tasks get a weak pointer, since a strong one stored in a task that the adapter itself
    // owns would form a cycle and neither would be destroyed.
    const std::weak_ptr<CodexAdapter> weak = weak_from_this();
    {
        std::lock_guard lock(tasksMutex_);
        // stop() does not clear started_, so an adapter that was stopped cannot be started again.
        if (started_) throw Error("The Codex adapter was already started.");
        auto items = std::make_shared<hooks::HookSource::Items>(source_->start());
        // Set only after the source has started: if source_->start() throws, the adapter still
        // counts as not started.
        started_ = true;
        intake_.emplace([weak, items, continuation](std::stop_token stop) {
            // The spool's replayed requests are judged by what the rollouts recorded meanwhile.
            if (std::shared_ptr<CodexAdapter> self = weak.lock()) self->followers_.noteProgressBeforeStart();
            // The adapter is taken anew for each item and let go before the next one is awaited,
            // so an idle intake does not keep it alive.
            while (std::optional<hooks::HookSource::Item> item = items->next(stop)) {
                std::shared_ptr<CodexAdapter> self = weak.lock();
                if (!self) break;
                for (AgentEvent& event : self->hookMapper_.map(*item)) continuation.yield(std::move(event));
            }
        });
        pollTask_.emplace([weak, continuation](std::stop_token stop) {
            bool first = true;
            // Owned by the task and not the adapter, because the wait that pollPass() returns
            // points into it and runs when the adapter is no longer held.
            std::optional<sys::FolderTreeEvents> rollouts;
            for (;;) {
                Wait wait;
                {
                    std::shared_ptr<CodexAdapter> self = weak.lock();
                    if (!self || stop.stop_requested()) break;
                    wait = self->pollPass(first, rollouts, continuation);
                }
                if (!wait(stop)) break;
            }
            // Of the four tasks only this one finishes the stream; the others simply stop
            // yielding.
            continuation.finish();
        });
        appServerTask_.emplace(repeatingPasses(weak, [continuation](CodexAdapter& self, std::stop_token) {
            return self.appServerPass(continuation);
        }));
        ownersTask_.emplace(repeatingPasses(weak, [continuation](CodexAdapter& self, std::stop_token stop) {
            return self.ownersPass(continuation, stop);
        }));
    }
    // When the stream ends, all four tasks are cancelled but not joined; their optionals are reset
    // in the destructor. The weak capture keeps the stream from holding the adapter.
    continuation.onTermination([weak](Termination) {
        if (std::shared_ptr<CodexAdapter> self = weak.lock()) {
            std::lock_guard lock(self->tasksMutex_);
            if (self->pollTask_) self->pollTask_->cancel();
            if (self->intake_) self->intake_->cancel();
            if (self->appServerTask_) self->appServerTask_->cancel();
            if (self->ownersTask_) self->ownersTask_->cancel();
        }
    });
    return std::move(stream);
}

CodexAdapter::Wait CodexAdapter::pollPass(bool& firstPass, std::optional<sys::FolderTreeEvents>& rollouts,
                                          const AsyncStream<AgentEvent>::Continuation& output) {
    if (!presence_.present()) {
        // The first pass counts as over although nothing was polled, so rollouts that turn up once
        // Codex appears are polled as on a later pass. The watch is dropped too and is set up anew
        // then.
        firstPass = false;
        rollouts.reset();
        return [presence = presence_, clock = clock_](const std::stop_token& stop) {
            return presence.waitUntilPresent(clock, stop);
        };
    }
    // Watched before the listing, so that a rollout written during it is a change to wait for.
    if (!rollouts || !rollouts->refresh()) rollouts = sys::FolderTreeEvents::watch(settings_.sessionsRoot);
    // The flag is read before it is cleared, so at most one call to pollOnce() gets true.
    followers_.pollOnce(firstPass, output);
    firstPass = false;
    Wait spacing = sleeping(clock_, settings_.pollSeconds);
    // Without a watch no change could wake the task, and while followers await giving back the
    // next pass must come without a file change. Both cases fall back to plain polling every
    // pollSeconds.
    if (!rollouts || followers_.awaitsGivingBack()) return spacing;
    // The sleep comes first and the wait for a change second. With a spacing of 2 seconds, a
    // rollout written to constantly causes passes at least 2 seconds apart, while a quiet tree
    // causes none. The tree pointer refers to the caller's optional, so this wait must be finished
    // before the next pass may replace the watch.
    return [spacing = std::move(spacing), tree = &*rollouts](const std::stop_token& stop) {
        return spacing(stop) && tree->waitForChange(stop);
    };
}

CodexAdapter::Wait CodexAdapter::appServerPass(const AsyncStream<AgentEvent>::Continuation& output) {
    // Repeated on every pass with the same output, before the choice of wait, which depends on
    // whether a channel is held afterwards.
    questions_.attach(output);
    if (questions_.holdsChannel() || AppServerQuestions::controlSocketPresent(settings_.appServerSocketPath))
        return sleeping(clock_, std::max(settings_.pollSeconds, appServerPassSeconds));
    // With neither a channel nor a socket there is no timed retry; the task waits for the socket
    // to appear. The socket path is copied because the wait runs without the adapter, and the
    // inner lambda refers to that copy.
    return [clock = clock_, socket = settings_.appServerSocketPath](const std::stop_token& stop) {
        return waitForPaths(
            clock, {socket}, [&socket] { return AppServerQuestions::controlSocketPresent(socket); }, stop);
    };
}

CodexAdapter::Wait CodexAdapter::ownersPass(const AsyncStream<AgentEvent>::Continuation& output,
                                            std::stop_token stop) {
    for (AgentEvent& event : asyncOwners_.refresh(stop)) output.yield(std::move(event));
    // Owners are asked again on a timer only while the book has asynchronous questions. Otherwise
    // the task blocks until the book receives one.
    if (book_->hasAsyncQuestions())
        return sleeping(clock_, std::max(settings_.pollSeconds, ownerPassSeconds));
    // Shares ownership of the book, which therefore outlives the adapter if this wait is still
    // running.
    return [book = book_](const std::stop_token& waiting) { return book->waitForAsyncQuestion(waiting); };
}

void CodexAdapter::startFollowing(const std::string& file, JSONLTailer::StartPosition start,
                                  const AsyncStream<AgentEvent>::Continuation& output) {
    followers_.startFollowing(file, start, output);
}

std::vector<std::string> CodexAdapter::followedRollouts() {
    return followers_.followedRollouts();
}

AsyncStream<UsageSnapshot>::Stream CodexAdapter::usageUpdates() {
    auto [stream, continuation] = AsyncStream<UsageSnapshot>::make();
    const std::weak_ptr<CodexAdapter> weak = weak_from_this();
    // A poll can be ended from two sides, by its stream terminating or by its task being stopped.
    // Both are joined into this one stop source, so the loop has a single token to watch.
    auto cancelled = std::make_shared<std::stop_source>();
    continuation.onTermination([cancelled](Termination) { cancelled->request_stop(); });
    std::lock_guard lock(tasksMutex_);
    usagePolls_.emplace_back([weak, continuation, cancelled](std::stop_token ownerStop) {
        // If the task was already asked to stop, the callback runs during its construction, so an
        // early stop is not lost.
        std::stop_callback ownerStopped(ownerStop, [cancelled] { cancelled->request_stop(); });
        const std::stop_token stop = cancelled->get_token();
        std::shared_ptr<CodexAdapter> self = weak.lock();
        if (!self) {
            continuation.finish();
            return;
        }
        const std::chrono::nanoseconds period = durationFromSeconds(self->settings_.usagePollSeconds);
        std::optional<UsageSnapshot> last;
        // The wait for presence returning false also leaves the loop, and the stream is then
        // finished below.
        while (!stop.stop_requested() && self->presence_.waitUntilPresent(self->clock_, stop)) {
            std::optional<UsageSnapshot> snapshot =
                RolloutScans::newestUsage(self->settings_.sessionsRoot, self->clock_->now());
            // Only a snapshot that differs from the last one sent is passed on, so unchanged
            // limits stay silent. The first one found always goes out, as last is still empty.
            if (snapshot && snapshot != last) {
                // Copied before the move on the next line, which leaves the snapshot unfit for
                // later comparison.
                last = snapshot;
                continuation.yield(std::move(*snapshot));
            }
            // The result can be ignored because the loop condition checks the same token right
            // after.
            self->clock_->sleepForContinuous(period, stop);
        }
        continuation.finish();
    });
    return std::move(stream);
}

void CodexAdapter::stop(std::stop_token) {
    {
        // The lock covers only the cancelling. Closing the channel and the source happens after it
        // is released, because the stream's termination callback takes the same mutex. Usage polls
        // are not touched here; they end with their own streams.
        std::lock_guard lock(tasksMutex_);
        if (pollTask_) pollTask_->cancel();
        if (intake_) intake_->cancel();
        if (appServerTask_) appServerTask_->cancel();
        if (ownersTask_) ownersTask_->cancel();
    }
    // Joined as this returns, once the channel and the hook source are closed.
    const std::vector<Task> followers = followers_.stop();
    questions_.close();
    source_->stop();
}

// MARK: Answers

void CodexAdapter::resolveApproval(const ApprovalDecision& decision, const ApprovalRequest& request,
                                   std::stop_token) {
    const std::optional<std::string> correlation = book_->correlation(request.id);
    // A request the book does not know and one whose hook no longer takes a response are reported
    // alike, as no longer pending.
    if (!correlation || !source_->respond(*correlation, hookDecision(decision)))
        throw AdapterError::requestNoLongerPending(request.id);
    // Forgotten only once the response was accepted, so a failed attempt leaves the book's entry
    // in place.
    book_->forgetApproval(*correlation);
}

void CodexAdapter::answerInput(const InputRequest& request, const InputAnswer& answer,
                               std::stop_token stopToken) {
    // The app-server channel is tried first, then the asynchronous owners. What remains is an
    // error, and the two errors below tell a question that is known but cannot be answered here
    // from one that is gone.
    if (questions_.canAnswer(request)) {
        questions_.answer(request, answer);
        return;
    }
    if (book_->holdsAsyncQuestion(request)) {
        // Marks the question as being answered, so that a second answer is refused while the first
        // is under way; passThrough() checks the same mark.
        if (!book_->beginSubmitting(request.id)) throw AdapterError::io(answerBeingSent);
        try {
            asyncOwners_.answer(request, answer, stopToken);
        } catch (...) {
            // The mark has to be cleared on failure as well, or each later answer to this question
            // would be refused as already being sent.
            book_->endSubmitting(request.id);
            throw;
        }
        book_->endSubmitting(request.id);
        return;
    }
    // A question read from the rollout alone has nobody here to take its answer.
    if (book_->holdsQuestion(request.id)) throw AdapterError::resolutionUnavailable(codexHarness());
    throw AdapterError::inputNoLongerPending(request.id);
}

void CodexAdapter::declineInput(const InputRequest&, const std::string&, std::stop_token) {
    throw AdapterError::resolutionUnavailable(codexHarness());
}

void CodexAdapter::setCompletionHandoffPolicy(std::optional<CompletionHandoffPolicy> policy) {
    book_->setHandoffPolicy(std::move(policy));
}

bool CodexAdapter::resolvesRequests(const SessionID& session) {
    // Both are needed: a session seen only through its rollout has no hook waiting, and without
    // the decision channel no hook can be answered.
    return settings_.decisionChannel && book_->isHookBacked(session.native);
}

std::map<UUID, OutputEntry> CodexAdapter::handoffReplies(const std::vector<AwayHandoff>& handoffs) {
    return RolloutScans::handoffReplies(settings_.sessionsRoot, handoffs);
}

bool CodexAdapter::canAnswer(const PendingRequest& request) {
    // A request read from the spool, as the relay writes one it was told to pass through, has
    // nobody waiting for an answer here.
    if (const ApprovalRequest* approval = request.approvalRequest())
        return book_->isLiveApproval(approval->id);
    // A request that is not an approval must hold an input request, since the pointer is
    // dereferenced unchecked. The two tests match the two routes that answerInput() can take.
    return questions_.canAnswer(*request.inputRequest()) ||
           book_->holdsAsyncQuestion(*request.inputRequest());
}

void CodexAdapter::passThrough(const PendingRequest& request, std::stop_token) {
    const ApprovalRequest* approval = request.approvalRequest();
    if (!approval) {
        const InputRequest& input = *request.inputRequest();
        // Questions on the app-server channel are released there first; only those it does not
        // release are looked for in the book.
        if (questions_.release(input)) return;
        // Tested before the release, so a question is not handed back while its answer is on the
        // way.
        if (book_->isSubmitting(input.id)) throw AdapterError::io(answerBeingSent);
        if (!book_->releaseAsyncQuestion(input)) throw AdapterError::inputNoLongerPending(input.id);
        return;
    }
    const std::optional<std::string> correlation = book_->correlation(approval->id);
    if (!correlation) throw AdapterError::requestNoLongerPending(approval->id);
    // Noted before the answer goes: the relay may spool its copy at once.
    const std::optional<std::string> askedFor = book_->notePassedThrough(approval->id);
    if (!source_->respond(*correlation, hooks::HookDecision::defer())) {
        // The defer was not accepted, so the note made above is taken back; left in place, it
        // would announce a spooled copy for a request that was never passed through.
        if (askedFor) book_->takePassedThrough(*askedFor);
        throw AdapterError::requestNoLongerPending(approval->id);
    }
    book_->forgetApproval(*correlation);
}

std::optional<SubagentTree> CodexAdapter::subagentTree(const SessionID& session, std::stop_token) {
    std::optional<SubagentTree> tree =
        subagents_.tree(session, settings_.sessionsRoot, settings_.activeWindowSeconds, clock_->now());
    // The title is looked up by the id of the tree's root, not by the session id that was asked
    // for.
    if (tree) tree->rootTitle = SessionIndexTitle::title(settings_.sessionIndexPath, tree->root.native);
    return tree;
}

SessionInterruptTarget CodexAdapter::interruptTarget(const SessionID&, std::stop_token) {
    throw AdapterError::io(interruptUnavailable);
}

void CodexAdapter::interrupt(const SessionInterruptTarget&, std::stop_token) {
    throw AdapterError::io(interruptUnavailable);
}

}  // namespace glim::codex
