/*
 * Runs readings of the scripts in waiting shell requests and keeps the outcome by request id.
 * availableProvider decides whether a request can be explained and by whom, startReading loads and
 * explains the script on its own task, and finishReading takes the result back on the main thread.
 * A serial finds the task and a revision identifies the reading, so a result arriving after a
 * cancel or a newer reading is dropped. Snapshots supply the session facts and the pending ids the
 * other methods check. Observers are called without details and have to ask for the state again.
 */
#include "Tinyquarter/ExplainController/ExplainController.hpp"

#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "Tinyquarter/ExplainController/ExplainFailureMessage.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"

#include <algorithm>

namespace glim::app {
namespace {

// A command this long is never explained; it is shown cut instead.
bool oversized(const std::string& command) {
    // Counted in bytes; a command of exactly the maximum still passes.
    return command.size() > ScriptSource::maximumCommandBytes;
}

}  // namespace

ExplainController::ExplainController(Setup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)) {
    if (setup_.configuration) overrides_ = setup_.configuration().explainHarnessOverrides;
}

ExplainController::~ExplainController() {
    closeReader(false);
    // Comes after closeReader, which may just have put the open reader here.
    if (handedOver_) handedOver_->deleteLater();
    // All are told to stop before any is joined, so they wind down side by side instead of one
    // after another.
    for (auto& [serial, task] : tasks_) task.cancel();
    // Each thread's runner ends its child on the stop; the map's destruction joins them.
    tasks_.clear();
}

// Empty for a request that isn't an approval with a shell command. The result is compared as a
// whole elsewhere, so a change in any field, the written files included, counts as a new context.
std::optional<ExplainController::SourceContext> ExplainController::sourceContext(
    const QueueItem& item) const {
    const ApprovalRequest* approval = item.request.approvalRequest();
    if (!approval || !approval->shellCommand) return std::nullopt;
    SourceContext context;
    context.command = *approval->shellCommand;
    const auto& location = approval->whereToGo;
    // Root and working directory fall back separately: a location without a repository root takes
    // the session's root but keeps its own working directory.
    if (location && location->repositoryRoot) {
        context.root = location->repositoryRoot;
    } else if (const auto root = repositoryRoots_.find(approval->session); root != repositoryRoots_.end()) {
        context.root = root->second;
    }
    if (location) {
        context.cwd = location->workingDirectory;
    } else if (const auto cwd = workingDirectories_.find(approval->session);
               cwd != workingDirectories_.end()) {
        context.cwd = cwd->second;
    }
    if (const auto written = writtenFiles_.find(approval->session); written != writtenFiles_.end())
        context.written = written->second;
    return context;
}

bool ExplainController::isPending(const PendingRequestID& id) const {
    // Before the first snapshot there is no set, and every request counts as pending. An empty
    // set, as cancelAll leaves, means that none does.
    return !pendingIDs_ || pendingIDs_->contains(id);
}

ExplainState ExplainController::state(const QueueItem& item) const {
    const auto found = states_.find(item.id());
    return found == states_.end() ? State{} : found->second;
}

// Not a plain query: it resets a request whose context has changed and may start a file check. For
// a repository file it gives nothing until that check has answered; the check then notifies
// observers, and a later call gets the provider.
std::optional<ExplainProvider> ExplainController::availableProvider(const QueueItem& item) {
    const PendingRequestID id = item.id();
    if (!isPending(id)) return std::nullopt;
    const auto context = sourceContext(item);
    if (!context || oversized(context->command)) return std::nullopt;
    const auto overridden = overrides_.find(item.harness.id.rawValue);
    // An override replaces the request's harness outright. If no provider exists for the one it
    // names, nothing is offered; there is no return to the original harness.
    const HarnessID wanted = overridden == overrides_.end() ? item.harness.id : HarnessID{overridden->second};
    const auto provider = std::ranges::find(setup_.providers, wanted, &ExplainProvider::harness);
    if (provider == setup_.providers.end()) return std::nullopt;

    const auto candidate = candidates_.find(id);
    // The candidate is worked out once per context. When the command, a directory or the written
    // files change, the old job, state and rejection go first, so that no result for the old
    // command is shown for the new one.
    if (candidate == candidates_.end() || candidate->second.source != *context) {
        resetRequest(id);
        candidates_[id] = {*context, ScriptSource::hasScript(context->command, context->root, context->cwd,
                                                             context->written)};
    }
    // A reading has already found no script body for this same context, so offering it again would
    // only repeat that.
    if (const auto rejected = rejectedSources_.find(id);
        rejected != rejectedSources_.end() && rejected->second == *context)
        return std::nullopt;
    switch (candidates_[id].candidate) {
        case ScriptSource::Candidate::none:
            return std::nullopt;
        case ScriptSource::Candidate::embedded:
            return *provider;
        case ScriptSource::Candidate::repositoryFile: {
            const auto checked = fileContexts_.find(id);
            // The context is recorded as soon as a check starts, so repeated calls don't start a
            // second one for the same context.
            if (checked == fileContexts_.end() || checked->second != *context) startFileCheck(id, *context);
            const auto available = fileAvailability_.find(id);
            if (available != fileAvailability_.end() && available->second) return *provider;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool ExplainController::canOpenScriptReader(const QueueItem& item) {
    return isPending(item.id()) && sourceContext(item).has_value();
}

void ExplainController::resetRequest(const PendingRequestID& id) {
    cancelJob(id);
    states_.erase(id);
    revisions_.erase(id);
    fileAvailability_.erase(id);
    fileContexts_.erase(id);
    rejectedSources_.erase(id);
    clearPendingReader(id);
    // The open reader would otherwise go on showing the old command.
    if (readerID_ == id) closeReader(false);
}

void ExplainController::cancelJob(const PendingRequestID& id) {
    const auto job = jobs_.find(id);
    if (job == jobs_.end()) return;
    if (const auto task = tasks_.find(job->second); task != tasks_.end()) task->second.cancel();
    // Dropping the entry lets a new reading start at once, while the cancelled task stays in
    // tasks_ until it reports back.
    jobs_.erase(job);
}

// The file is read on a worker; the answer counts only while the request is still read against
// the same context.
void ExplainController::startFileCheck(const PendingRequestID& id, const SourceContext& context) {
    fileContexts_[id] = context;
    fileAvailability_.erase(id);
    // The lambda captures nothing and takes its values as parameters, because a coroutine keeps
    // copies of its parameters across the wait, whereas captures would go with the temporary
    // lambda.
    [](ExplainController* self, PendingRequestID id, SourceContext context) -> MainTask {
        auto check = offMain(self, [context] {
            try {
                return ScriptSource::load(context.command, context.root, context.cwd, context.written)
                    .hasScriptBody();
            } catch (const std::exception& error) {
                sys::Log("explain").info("a script file could not be read: {}", error.what());
                // A file that can't be read counts as having no script, so no provider is offered
                // for it.
                return false;
            }
        });
        const bool available = co_await check;
        const auto checked = self->fileContexts_.find(id);
        if (checked == self->fileContexts_.end() || checked->second != context) co_return;
        self->fileAvailability_[id] = available;
        self->notifyObservers();
    }(this, id, context);
}

void ExplainController::startReading(const QueueItem& item) {
    // Must come before the jobs_ check: on a changed context it drops the old job, which would
    // otherwise keep the new reading from starting.
    const auto provider = availableProvider(item);
    if (!provider) return;
    const PendingRequestID id = item.id();
    if (jobs_.contains(id)) return;
    const auto context = sourceContext(item);
    if (!context) return;
    const UUID revision = UUID::random();
    revisions_[id] = revision;
    states_[id] = State{State::Reading{}};
    const std::uint64_t serial = nextSerial_++;
    jobs_[id] = serial;
    // The task works on copies of what it needs and touches the controller only through owner, in
    // the callback posted to the main thread. That callback can't run before this method has
    // stored the task, since both belong to the same thread.
    tasks_.emplace(
        serial, Task([owner = QPointer<ExplainController>(this), serial, id, context = *context, revision,
                      run = setup_.run, provider = *provider](std::stop_token stop) {
            Outcome outcome;
            try {
                ScriptSource source =
                    ScriptSource::load(context.command, context.root, context.cwd, context.written);
                // A script without a body is never sent to the provider; the missing explanation
                // tells finishReading so.
                if (source.hasScriptBody() && !stop.stop_requested())
                    outcome.explanation = run(source, provider.harness, stop);
                outcome.source = std::move(source);
            } catch (...) {
                outcome.failure = explainFailureMessage(std::current_exception(), provider.name);
            }
            postToMain(
                [owner, serial, id, revision, provider, context, outcome = std::move(outcome)]() mutable {
                    if (owner)
                        owner->finishReading(serial, id, revision, provider, context, std::move(outcome));
                });
        }));
    notifyObservers();
}

void ExplainController::finishReading(std::uint64_t serial, const PendingRequestID& id, const UUID& revision,
                                      const ExplainProvider& provider, const SourceContext& context,
                                      Outcome outcome) {
    const auto task = tasks_.find(serial);
    // Must be read before the task is erased. The erase comes before any early return, so that
    // cancelled tasks leave tasks_ too.
    const bool cancelled = task == tasks_.end() || task->second.isCancelled();
    if (task != tasks_.end()) tasks_.erase(task);
    const auto current = revisions_.find(id);
    // A request cancelled and read again has a new revision. Without this check the older result
    // would erase the newer job and overwrite its state.
    if (cancelled || current == revisions_.end() || current->second != revision) return;
    jobs_.erase(id);
    if (outcome.failure) {
        states_[id] = State{State::Failed{*outcome.failure}};
        clearPendingReader(id);
        notifyObservers();
        return;
    }
    if (!outcome.explanation) {
        // Neither failed nor explained means there was no script body. The context is remembered
        // so that availableProvider stops offering it until the context changes.
        rejectedSources_[id] = context;
        states_.erase(id);
        revisions_.erase(id);
        clearPendingReader(id);
        notifyObservers();
        return;
    }
    // The source can be dereferenced here: a reading that got an explanation without a failure has
    // also stored its source.
    states_[id] = State{State::Ready{std::move(*outcome.source), std::move(*outcome.explanation), provider}};
    notifyObservers();
    // Checked after the observers have run, since one of them may have cancelled the request. The
    // callback is moved out and the slot cleared first, so present may set a new pending reader.
    if (pendingReader_ && pendingReader_->id == id) {
        auto present = std::move(pendingReader_->present);
        pendingReader_.reset();
        present();
    }
}

// Rebuilds the session facts from scratch, then drops what is held for requests no longer pending.
// If two agents share an id, try_emplace keeps the first one's facts.
void ExplainController::applySnapshot(const Snapshot& snapshot) {
    sessionTitles_.clear();
    repositoryRoots_.clear();
    workingDirectories_.clear();
    writtenFiles_.clear();
    for (const auto& agent : snapshot.agents) {
        if (agent->info.title) sessionTitles_.try_emplace(agent->id, *agent->info.title);
        if (agent->info.repositoryRoot) repositoryRoots_.try_emplace(agent->id, *agent->info.repositoryRoot);
        workingDirectories_.try_emplace(agent->id, agent->info.workingDirectory);
        writtenFiles_.try_emplace(agent->id, agent->writtenFiles);
    }
    std::set<PendingRequestID> pending;
    for (const auto& request : snapshot.pendingRequests()) pending.insert(request.id());
    pendingIDs_ = std::move(pending);

    // Ids are gathered first because the loop below erases from the same maps. File availability,
    // jobs and revisions aren't walked: they are entered alongside a file context or a state.
    std::set<PendingRequestID> stale;
    const auto collect = [&](const auto& map) {
        for (const auto& [id, value] : map)
            if (!pendingIDs_->contains(id)) stale.insert(id);
    };
    collect(states_);
    collect(candidates_);
    collect(fileContexts_);
    collect(rejectedSources_);
    for (const auto& id : stale) {
        clearPendingReader(id);
        cancelJob(id);
        revisions_.erase(id);
        states_.erase(id);
        fileContexts_.erase(id);
        fileAvailability_.erase(id);
        rejectedSources_.erase(id);
        candidates_.erase(id);
    }
    // Checked apart from the stale ids, because a reader can be open for a request that has no
    // entry in those maps.
    if (readerID_ && !pendingIDs_->contains(*readerID_)) closeReader(false);
    if (!stale.empty()) notifyObservers();
}

void ExplainController::reloadConfiguration() {
    if (!setup_.configuration) return;
    auto overrides = setup_.configuration().explainHarnessOverrides;
    if (overrides == overrides_) return;
    // Only the reader waiting to open is dropped; running readings and finished results stay.
    pendingReader_.reset();
    overrides_ = std::move(overrides);
    notifyObservers();
}

// The candidate and the file check are kept, so the request can be offered again without another
// check. With its revision gone, a late result is ignored.
void ExplainController::cancelExplanation(const PendingRequestID& request) {
    clearPendingReader(request);
    cancelJob(request);
    revisions_.erase(request);
    states_.erase(request);
    notifyObservers();
}

void ExplainController::cancelAll() {
    pendingReader_.reset();
    pendingIDs_ = std::set<PendingRequestID>{};
    // Tasks are cancelled but left in the map, as erasing them would make this thread wait for
    // each. finishReading removes them as they report back.
    for (auto& [serial, task] : tasks_) task.cancel();
    fileContexts_.clear();
    fileAvailability_.clear();
    rejectedSources_.clear();
    candidates_.clear();
    jobs_.clear();
    revisions_.clear();
    states_.clear();
    sessionTitles_.clear();
    repositoryRoots_.clear();
    workingDirectories_.clear();
    writtenFiles_.clear();
    closeReader(false);
    notifyObservers();
}

Explanations::Observation ExplainController::observe(std::function<void()> onChange) {
    const std::uint64_t key = nextObserver_++;
    observers_.emplace(key, std::move(onChange));
    // The observation may outlive the controller, hence the guarded pointer.
    return Observation([owner = QPointer<ExplainController>(this), key] {
        if (owner) owner->observers_.erase(key);
    });
}

void ExplainController::notifyObservers() {
    // A reader still without an explanation follows its request's state, falling back to the
    // default state when there is none.
    if (reader_ && readerID_ && !reader_->hasExplanation()) {
        const auto found = states_.find(*readerID_);
        reader_->showExplainState(found == states_.end() ? State{} : found->second);
    }
    // An observer may let go of its observation while being called.
    std::vector<std::uint64_t> keys;
    // Walks a copy of the keys, since callbacks may add or remove observers: a removed one is
    // skipped, and one added meanwhile waits for the next change.
    for (const auto& [key, callback] : observers_) keys.push_back(key);
    for (const auto key : keys)
        if (const auto observer = observers_.find(key); observer != observers_.end()) {
            // Copied because the callback may erase its own entry, which would destroy the
            // function while it runs.
            const auto callback = observer->second;
            callback();
        }
}

void ExplainController::closeReader(bool windowClosing) {
    // The members are cleared and the callbacks removed before close(), so that closing can't call
    // back into a controller that still counts this reader as open.
    QPointer<ScriptReaderController> reader = reader_;
    reader_ = nullptr;
    readerID_.reset();
    if (!reader) return;
    reader->onClose = nullptr;
    reader->onBack = nullptr;
    if (!windowClosing) reader->close();
    if (!reader->handedOverTyping()) {
        reader->deleteLater();
        return;
    }
    // Only one handed-over reader is kept, so the previous one is released first.
    if (handedOver_) handedOver_->deleteLater();
    handedOver_ = reader;
}

void ExplainController::clearPendingReader(const PendingRequestID& id) {
    if (pendingReader_ && pendingReader_->id == id) pendingReader_.reset();
}

// Gives text only for a finished explanation. Deletions are counted and network use is just named:
// two deletes and three network findings give "Read for you · deletes 2 · network". The other
// kinds are left out.
std::optional<std::string> ExplainController::effectSummary(const QueueItem& item) const {
    const auto found = states_.find(item.id());
    if (found == states_.end()) return std::nullopt;
    const auto* ready = std::get_if<State::Ready>(&found->second.value);
    if (!ready) return std::nullopt;
    using Kind = ScriptExplanation::Finding::Kind;
    const auto& findings = ready->explanation.findings;
    const auto deletes = std::ranges::count(findings, Kind::deletes, &ScriptExplanation::Finding::kind);
    const bool network =
        std::ranges::any_of(findings, [](const auto& finding) { return finding.kind == Kind::network; });
    std::string summary = "Read for you";
    if (deletes > 0) summary += " · deletes " + std::to_string(deletes);
    if (network) summary += " · network";
    return summary;
}

}  // namespace glim::app
