/*
 * Builds the stores from the options, then starts and stops the tasks that feed them. On start,
 * the observer and checkpoint channels are opened before the adapters, because each adapter's feed
 * takes copies of them when it is made. Each adapter is registered, its existing sessions are
 * applied and its live events then flow through a feed task into the store. Stop takes this apart:
 * port, observer channel, tasks, adapters, history. Shared members are moved or copied under one
 * mutex, and slow calls and joins happen after it is released.
 */
#include "GlimAdapters/Runtime/Runtime.hpp"
#include "GlimCore/Files/FileLocation.hpp"

#include <chrono>
#include <exception>
#include <utility>

#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimAdapters/Runtime/AdapterFeed.hpp"
#include "GlimAdapters/Runtime/AdapterStartRetry.hpp"
#include "GlimAdapters/Runtime/HandoffSettlement.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Files/PathRecheck.hpp"
#include "GlimCore/Files/PathWait.hpp"
#include "GlimCore/History/LocalOutcomePersistence.hpp"
#include "GlimCore/Queue/AdapterApprovalResolver.hpp"
#include "GlimCore/Rules/LocalApprovalRulePersistence.hpp"
#include "GlimHookTransport/Setup/IntegrationProtocols.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"
#include "GlimSystem/Concurrency/ThreadPriority.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Log/Log.hpp"

namespace glim::adapters {
namespace {

const sys::Log& runtimeLog() {
    static const sys::Log log("runtime");
    return log;
}

constexpr int utilityNiceIncrement = 10;
constexpr double storeClockSeconds = 15;

std::string dataDirectory(const Runtime::Options& options) {
    return options.stateDirectory.value_or(filePath(options.configuration.stateDirectory()));
}

// An adapter whose hook source has no decision socket leaves every request to the harness.
void sayChannelFailure(const std::shared_ptr<HarnessAdapter>& adapter) {
    const auto owning = hooks::adopted<hooks::HookSourceOwning>(adapter);
    // Adapters that own no hook source have no socket to report on.
    if (!owning) return;
    if (const std::optional<std::string> failure = owning->source().channelFailure())
        runtimeLog().warning("{}: no decision socket, so its hooks fall back to the harness: {}",
                             adapter->identity().id.rawValue, *failure);
}

// The folder the adapters keep their spools and sockets in, which an adapter's start makes.
std::string stateFolder(const Configuration& configuration) {
    return filePath(configuration.forEdition().stateDirectory());
}

// Holds the sentence to show when the state folder has no home, and nothing when it has one. The
// constructor turns a held sentence into observe-only.
std::optional<std::string> stateFolderWithoutHome(const Runtime::Options& options) {
    return options.configuration.forEdition().stateFolderWithoutHome();
}

std::shared_ptr<AgentStore> makeStore(const Runtime::Options& options) {
    // A store handed in is used as it is; the settings below shape just the one built here.
    if (options.store) return options.store;
    AgentStore::Settings settings;
    // Without persistence the answered history stays in memory, so neither an observing runtime
    // nor one without a home writes the file. The home is asked about here because the options do
    // not carry the constructor's combined flag.
    if (!options.observeOnly && !stateFolderWithoutHome(options))
        settings.historyPersistence = std::make_shared<LocalOutcomePersistence>(dataDirectory(options));
    settings.historyClassifier = options.configuration.riskClassifier();
    settings.circlesThresholds = options.configuration.circles;
    settings.stallThreshold = options.configuration.stallThresholdSeconds;
    settings.clock = options.clock;
    return AgentStore::make(std::move(settings));
}

// Without a home for the state folder every hand-off write fails with the sentence.
std::shared_ptr<AwayHandoffStore> makeHandoffs(const Runtime::Options& options) {
    const std::string directory = dataDirectory(options);
    const std::optional<std::string> withoutHome = stateFolderWithoutHome(options);
    if (!withoutHome) return AwayHandoffStore::make(directory, options.clock);
    return AwayHandoffStore::make(
        directory + "/" + std::string(AwayHandoffStore::fileName),
        [refusal = *withoutHome](const std::string&, const std::string&) { throw Error(refusal); },
        options.clock);
}

// The fallback returns the copy taken at construction, so it gives the same preferences at each
// call.
std::function<WatchPreferences()> preferencesOf(const Runtime::Options& options) {
    if (options.watchPreferences) return options.watchPreferences;
    return [preferences = options.configuration.watch] { return preferences; };
}

// Lets a session that was already running enter the store by the same path as a live one. It is
// dated at its own start, with the time it was found kept apart: started 09:00 and found at 10:00
// gives timestamp 09:00 and observedAt 10:00.
AgentEvent discovered(const SessionInfo& info, Date observedAt) {
    return AgentEvent{.session = info.id,
                      .kind = AgentEventKind{AgentEventKind::SessionStarted{info}},
                      .timestamp = info.startedAt,
                      .observedAt = observedAt,
                      .delivery = Delivery::replayed,
                      .nativeKind = "discovered"};
}

}  // namespace

// The members are initialised in the order the class declares them, and observeOnly_ reads
// withoutHome_, so withoutHome_ must stay declared before it. The options are read up to the last
// initialiser, so none of them may be moved from earlier. With observeOnly false but no home,
// observeOnly_ still becomes true.
Runtime::Runtime(Options options)
    : configuration_(options.configuration),
      stateDirectory_(dataDirectory(options)),
      withoutHome_(stateFolderWithoutHome(options)),
      observeOnly_(options.observeOnly || withoutHome_),
      watchEnabled_(options.watchEnabled && options.configuration.watch.enabled),
      watchPreferences_(preferencesOf(options)),
      eventObserver_(options.eventObserver),
      eventObserverOverflow_(options.eventObserverOverflow),
      observerBufferSize_(options.observerBufferSize),
      clock_(options.clock),
      approvalRules_(std::make_shared<ApprovalRuleStore>(
          std::make_shared<LocalApprovalRulePersistence>(dataDirectory(options)), options.clock)),
      recovery_(options.configuration, AdapterCatalogue::processEnvironment(), options.clock),
      store_(makeStore(options)),
      awayHandoffs_(makeHandoffs(options)),
      standingInstructions_(
          std::make_shared<LiveStandingInstructions>(options.configuration.standingInstructions)) {}

Runtime::~Runtime() {
    bool running = false;
    {
        std::lock_guard lock(mutex_);
        running = started_ && !stopped_;
    }
    // Called after the lock is released, since stop takes the same mutex, which is not recursive.
    if (running) stop();
}

// Hands out a copy, so callers can loop over it and call adapters without the lock, and a stop
// meanwhile does not pull the list from under them.
std::vector<std::shared_ptr<HarnessAdapter>> Runtime::adapters() const {
    std::lock_guard lock(mutex_);
    return adapters_;
}

std::optional<std::string> Runtime::watchAssignmentPath() const {
    std::lock_guard lock(mutex_);
    if (!watchAssignmentHost_) return std::nullopt;
    return watchAssignmentHost_->path();
}

std::optional<hooks::StateFolderProblem> Runtime::stateFolderProblem() const {
    std::lock_guard lock(mutex_);
    return stateFolderProblem_;
}

// Takes the mutex itself, so code that already holds it must append to tasks_ directly.
void Runtime::addTask(Task task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
}

// The order of the steps matters: history before events, channels before feeds, and the check of
// the state folder after the adapters' first attempt to start.
std::vector<AdapterRegistry::Failure> Runtime::start(const AdapterRegistry& registry) {
    {
        std::lock_guard lock(mutex_);
        started_ = true;
    }
    // Ends before the registry makes an adapter. The returned list is empty although nothing runs;
    // the reason is found through stateFolderProblem.
    if (withoutHome_) {
        runtimeLog().error("{}", *withoutHome_);
        std::lock_guard lock(mutex_);
        stateFolderProblem_ =
            hooks::StateFolderProblem{hooks::StateFolderProblem::Kind::withoutHome,
                                      configuration_.forEdition().stateDirectoryPath, *withoutHome_};
        return {};
    }
    if (!observeOnly_) traceRecovery("runtime_starting");
    store_->restoreHistory();
    AdapterRegistry::Built built = registry.makeAdapters(configuration_);
    for (const auto& failure : built.failures)
        runtimeLog().warning("{}: the adapter could not be made: {}", failure.harness.rawValue,
                             failure.description());
    {
        std::lock_guard lock(mutex_);
        // Published before the adapters are started, so the routes and stop can already find one
        // whose start is still under way.
        adapters_ = built.adapters;
    }

    if (!observeOnly_) {
        // Collected before the adapters start, so a record that a live event begins later is not
        // mistaken for one left over from the last run.
        std::vector<AwayHandoff> preparing;
        for (const AwayHandoff& record : awayHandoffs_->snapshot().records)
            if (record.state == AwayHandoff::State::preparing) preparing.push_back(record);
        addTask(Task([adapters = built.adapters, preparing = std::move(preparing), handoffs = awayHandoffs_,
                      clock = clock_](std::stop_token stop) {
            sys::lowerCurrentThreadPriority(utilityNiceIncrement);
            restoreHandoffs(adapters, preparing, *handoffs, *clock, std::move(stop));
        }));
    }

    store_->startClock(storeClockSeconds);
    // Must come before the adapters are started: a feed made without the observer channel would
    // not get it afterwards.
    startObserver();

    if (!observeOnly_ && watchEnabled_) {
        auto host = WatchAssignmentHost::create({.stateDirectory = stateDirectory_,
                                                 .store = store_,
                                                 .adapters = built.adapters,
                                                 .preferences = watchPreferences_,
                                                 .clock = clock_});
        // Declared outside the locked block, so a host that was replaced is destroyed after the
        // mutex is free.
        std::unique_ptr<WatchAssignmentHost> replaced;
        {
            std::lock_guard lock(mutex_);
            replaced = std::exchange(watchAssignmentHost_, std::move(host));
        }
        // Opens the checkpoint channel, which the feeds made below copy.
        startWatchLetters(built.adapters);
    }

    for (const auto& adapter : built.adapters) startAdapter(adapter);
    if (!observeOnly_) {
        // Looked at once the adapters have made what they could in it.
        std::optional<hooks::StateFolderProblem> problem =
            hooks::StateFolderProblem::of(configuration_, built.adapters);
        if (problem) runtimeLog().error("{}", problem->description());
        std::lock_guard lock(mutex_);
        stateFolderProblem_ = std::move(problem);
    }
    if (!observeOnly_) {
        // With no adapter made there is nothing to recover, so no recovery task is added.
        if (!built.adapters.empty()) startRecovery();
        traceRecovery("runtime_started");
    }
    return std::move(built.failures);
}

// Does nothing without an observer, and a channel that is already open is kept.
void Runtime::startObserver() {
    if (!eventObserver_) return;
    std::lock_guard lock(mutex_);
    if (observerFeed_) return;
    auto [stream, continuation] =
        AsyncStream<AgentEvent>::make(BufferingPolicy::bufferingOldest(observerBufferSize_));
    observerFeed_.emplace(continuation);
    // Reads without the stop token: finishing the feed at stop lets it drain what is queued.
    tasks_.emplace_back([events = std::make_shared<AsyncStream<AgentEvent>::Stream>(std::move(stream)),
                         observer = eventObserver_](std::stop_token) {
        while (auto event = events->next()) observer(*event);
    });
}

// Two tasks share one channel. The first takes checkpoints and handles them one at a time; the
// second gets a sending end and polls for stop letters. Another sending end is kept as a member
// for the adapters' feeds.
void Runtime::startWatchLetters(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters) {
    auto [stream, continuation] =
        WatchLetters::Channel::make(BufferingPolicy::bufferingOldest(WatchLetters::channelCapacity));
    const WatchLetters letters(
        {.ledger = WatchLedger(WatchLedger::filePath(stateDirectory_), {.clock = clock_}),
         .preferences = watchPreferences_,
         .adapters = adapters,
         .inbox = awayHandoffs_,
         .clock = clock_});
    std::lock_guard lock(mutex_);
    checkpointFeed_.emplace(continuation);
    tasks_.emplace_back([letters, checkpoints = std::make_shared<WatchLetters::Channel::Stream>(
                                      std::move(stream))](std::stop_token stop) {
        sys::lowerCurrentThreadPriority(utilityNiceIncrement);
        while (auto checkpoint = checkpoints->next(stop)) letters.handle(*checkpoint, stop);
    });
    tasks_.emplace_back([letters, continuation](std::stop_token stop) {
        sys::lowerCurrentThreadPriority(utilityNiceIncrement);
        letters.pollStopLetters(continuation, std::move(stop));
    });
}

// One task runs the recovery itself, the other copies its status into the store.
void Runtime::startRecovery() {
    addTask(Task([recovery = recovery_](std::stop_token stop) { recovery.run(std::move(stop)); }));
    // The status is read again only when one of its files changed, as the shared recheck sees it:
    // a hidden program whose recovery has nothing to do does not wake for it.
    addTask(Task([recovery = recovery_, store = store_, clock = clock_](std::stop_token stop) {
        // The first status is pushed without waiting for a change, and later ones are compared
        // with it.
        RecoverySnapshot pushed = recovery.snapshot();
        if (stop.stop_requested()) return;
        store->updateRecovery(pushed);
        for (;;) {
            RecoverySnapshot next;
            // Fills `next` as it compares, so the snapshot that ended the wait is the very one
            // pushed. If the pushed status is A and a file is rewritten but still reads as A, the
            // wait goes on; when it reads as B, B is pushed.
            const auto changed = [&] {
                next = recovery.snapshot();
                return next != pushed;
            };
            // The list of files is asked for again on each round, so it may differ from the one
            // before.
            if (!waitForPaths(clock, recovery.statusFiles(), changed, stop)) return;
            store->updateRecovery(next);
            pushed = std::move(next);
        }
    }));
}

// Runs on the thread that called start, so a slow discovery or start delays the adapters after it.
// The harness is registered first, then the sessions found are applied, and the live feed comes
// last.
void Runtime::startAdapter(const std::shared_ptr<HarnessAdapter>& adapter) {
    const HarnessIdentity identity = adapter->identity();
    if (!observeOnly_) traceRecovery("adapter_starting_" + identity.id.rawValue);
    const AdapterCapabilities capabilities = adapter->capabilities();
    store_->registerHarness(identity, capabilities);

    if (capabilities.discoversExistingSessions) {
        std::vector<SessionInfo> sessions;
        try {
            sessions = adapter->existingSessions(stopSource_.get_token());
        } catch (const CancellationError&) {
        } catch (const std::exception& failure) {
            runtimeLog().warning("{}: existing sessions could not be read: {}", identity.id.rawValue,
                                 failure.what());
        }
        // Still empty when the discovery failed or was cancelled; the start goes ahead either way.
        for (const SessionInfo& info : sessions) store_->apply(discovered(info, clock_->now()));
    }

    // Added before the start is tried, so usage is followed even while the adapter's start is
    // failing and being retried.
    if (capabilities.reportsUsageLimits)
        addTask(Task([adapter, store = store_](std::stop_token stop) {
            auto updates = adapter->usageUpdates();
            while (auto usage = updates.next(stop)) store->updateUsage(*usage);
        }));

    std::shared_ptr<AsyncStream<AgentEvent>::Stream> events;
    std::string startFailure;
    try {
        events = std::make_shared<AsyncStream<AgentEvent>::Stream>(adapter->start(stopSource_.get_token()));
    } catch (const CancellationError&) {
        // A cancelled start means the runtime is stopping, so it gets neither a feed nor a retry.
        return;
    } catch (const std::exception& failure) {
        // Handed to the retry as the failure already said, so the same text is not logged again at
        // the next round.
        startFailure = failure.what();
        runtimeLog().warning("{}: the adapter could not start: {}; it is tried again every {} seconds",
                             identity.id.rawValue, startFailure, PathRecheck::interval.count());
    }

    if (events) sayChannelFailure(adapter);

    // The resolver is given this adapter alone, so the feed's answers go to the harness the
    // request came from. The observer and the checkpoints are filled in further down, where the
    // mutex is held.
    AdapterFeed feed{.store = store_,
                     .observeOnly = observeOnly_,
                     .adapter = adapter,
                     .identity = identity,
                     .handoffs = awayHandoffs_,
                     .rules = approvalRules_,
                     .resolver = AdapterFeed::resolverFor(std::make_shared<AdapterApprovalResolver>(
                         std::vector<std::shared_ptr<HarnessAdapter>>{adapter}, stopSource_.get_token())),
                     .classifier = configuration_.riskClassifier(),
                     .observer = std::nullopt,
                     .overflow = eventObserverOverflow_,
                     .checkpoints = std::nullopt};
    // Held from copying the channels to appending the task. The task is therefore added directly,
    // since addTask would lock the same mutex a second time.
    std::lock_guard lock(mutex_);
    feed.observer = observerFeed_;
    feed.checkpoints = checkpointFeed_;
    if (events) {
        tasks_.emplace_back(
            [feed = std::move(feed), events](std::stop_token stop) { feed.run(*events, stop); });
        return;
    }
    // Its feed once it starts: a state folder mended while the program runs is used without a restart.
    tasks_.emplace_back([feed = std::move(feed), clock = clock_, folder = stateFolder(configuration_),
                         startFailure](std::stop_token stop) {
        std::optional<AsyncStream<AgentEvent>::Stream> started =
            startOnceItCan(*feed.adapter, clock, folder, startFailure, stop);
        // Nothing comes back when the stop fired or the start was cancelled, and then no feed
        // runs.
        if (!started) return;
        sayChannelFailure(feed.adapter);
        feed.run(*started, stop);
    });
}

// The order keeps each step from waiting on a later one: the observer's channel is finished and
// the tasks are cancelled before they are joined, and the adapters are stopped once no task uses
// them any more.
void Runtime::stop() {
    if (!observeOnly_) traceRecovery("runtime_stopping");
    // These take over the members under the lock, so that releasing the port and finishing the
    // channel happen without it.
    std::unique_ptr<WatchAssignmentHost> host;
    std::optional<AsyncStream<AgentEvent>::Continuation> observerFeed;
    // Not finished: its consumer is cancelled with the other tasks.
    std::optional<WatchLetters::Channel::Continuation> checkpointFeed;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        host = std::move(watchAssignmentHost_);
        observerFeed = std::exchange(observerFeed_, std::nullopt);
        checkpointFeed = std::exchange(checkpointFeed_, std::nullopt);
    }
    host.reset();
    // The observer's task ignores its stop token and ends when its channel does. Without this the
    // join below would wait for it for ever.
    if (observerFeed) observerFeed->finish();

    std::vector<Task> tasks;
    {
        std::lock_guard lock(mutex_);
        // Moved out so that the join runs without the mutex: an observer that calls adapters()
        // while it drains would otherwise deadlock with this thread.
        tasks = std::move(tasks_);
        tasks_.clear();
    }
    // Each task is told to end before the first is joined, so they wind down side by side and not
    // one after another.
    for (Task& task : tasks) task.cancel();
    // Reaches adapter calls that carry the runtime's token and not a task's, such as those of the
    // approval resolvers. It fires before the join, because a task may be waiting in such a call.
    stopSource_.request_stop();
    tasks.clear();

    std::vector<std::shared_ptr<HarnessAdapter>> adapters;
    {
        std::lock_guard lock(mutex_);
        adapters = std::move(adapters_);
        adapters_.clear();
    }
    // The feeds have been joined by now, so none of them is still using an adapter that is being
    // stopped.
    for (const auto& adapter : adapters) adapter->stop({});
    // Comes after the feeds have ended, so the outcomes they applied are part of what is flushed.
    store_->flushHistory();
    if (!observeOnly_) traceRecovery("runtime_stopped");
}

// The first match answers even when it has no provider to give; a second adapter of the same
// harness is not asked.
std::optional<ExplainProvider> Runtime::explainProvider(const HarnessID& harness) const {
    for (const auto& adapter : adapters())
        if (adapter->identity().id == harness && adapter->capabilities().explainsScripts.value_or(false))
            return adapter->explainProvider();
    return std::nullopt;
}

ScriptExplanation Runtime::explainScript(const ScriptSource& script, const HarnessID& harness,
                                         std::stop_token stop) const {
    for (const auto& adapter : adapters()) {
        if (adapter->identity().id != harness || !adapter->capabilities().explainsScripts.value_or(false))
            continue;
        // An adapter that can explain but has no provider now ends in the same error as a harness
        // that cannot explain.
        if (!adapter->explainProvider()) break;
        return adapter->explainScript(script, std::move(stop));
    }
    throw AdapterError::io("This harness cannot explain scripts yet.");
}

// Finds the session in the store, checks its state and then looks for its harness among the
// adapters. Whichever of these fails, the caller gets the one error at the end, so it cannot tell
// an ended session from a harness that does not interrupt.
std::shared_ptr<HarnessAdapter> Runtime::interruptibleAdapter(const SessionID& session) const {
    const Snapshot snapshot = store_->snapshot();
    for (const auto& agent : snapshot.agents) {
        if (agent->id != session) continue;
        // Judged by the state the snapshot shows and not by the agent's own field, so the answer
        // agrees with what the snapshot presents.
        if (!std::holds_alternative<AgentState::Working>(snapshot.shownState(agent.get()).value)) break;
        for (const auto& adapter : adapters()) {
            if (adapter->identity().id != agent->harness) continue;
            if (adapter->capabilities().interruptsTurns.value_or(false)) return adapter;
            // The harness's first adapter decides; the search does not go on to another with the
            // same id.
            break;
        }
        break;
    }
    throw AdapterError::io("This session is no longer working or cannot be interrupted here.");
}

SessionInterruptTarget Runtime::interruptTarget(const SessionID& session, std::stop_token stop) const {
    return interruptibleAdapter(session)->interruptTarget(session, std::move(stop));
}

// Looks the adapter up again and does not rely on the earlier target, since the session may have
// stopped working between the two calls. In that case it throws before the harness is called.
void Runtime::interrupt(const SessionInterruptTarget& target, std::stop_token stop) const {
    interruptibleAdapter(target.session)->interrupt(target, std::move(stop));
}

// The adapters are copied into the resolver here, so a queue made before start has none to answer
// through. The Busy text is looked up at each call through the shared object, so a text set later
// reaches queues that already exist. The callback holds that object and not the runtime.
std::shared_ptr<ApprovalQueue> Runtime::makeApprovalQueue() const {
    return std::make_shared<ApprovalQueue>(
        store_, std::make_shared<AdapterApprovalResolver>(adapters(), stopSource_.get_token()),
        configuration_.riskClassifier(),
        [instructions = standingInstructions_](OwnerStatus status) {
            return instructions->busyInstruction(status);
        },
        approvalRules_, clock_);
}

void Runtime::setStandingInstructions(std::map<std::string, StandingInstructions> instructions) {
    standingInstructions_->set(std::move(instructions));
}

std::shared_ptr<OwnerStatusController> Runtime::makeOwnerStatusController(
    std::shared_ptr<ApprovalQueue> queue) const {
    OwnerStatusController::PersistenceWriter writer = &OwnerStatusController::writeStatus;
    // The controller words its own sentence around the reason, so the reason ends without a stop.
    if (withoutHome_)
        writer = [refusal = withoutHome_->substr(0, withoutHome_->size() - 1)](
                     OwnerStatus, const std::string&) { throw Error(refusal); };
    auto controller = std::make_shared<OwnerStatusController>(store_, std::move(queue), configuration_,
                                                              filePath(configuration_.stateDirectory()),
                                                              awayHandoffs_, writer, clock_);
    // Reaches the adapters made so far, so this belongs after start; one made later would have no
    // hand-off prompt from this controller.
    for (const auto& adapter : adapters())
        if (adapter->capabilities().requestsCompletionHandoffs)
            adapter->setCompletionHandoffPolicy(CompletionHandoffPolicy(controller->handoffPromptProvider()));
    return controller;
}

// Checks just for the home. The calls within this class test observeOnly_ themselves, and a new
// one has to do the same to keep an observing runtime from writing traces.
void Runtime::traceRecovery(std::string_view event) const {
    if (withoutHome_) return;
    recovery_.original().trace().record(event, nlohmann::json::object(), false);
}

}  // namespace glim::adapters
