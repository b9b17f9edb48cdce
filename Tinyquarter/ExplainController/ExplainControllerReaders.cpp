/*
 * Builds script readers for waiting requests and ties each one back to the controller and to the
 * view that asked for it. An explained reader needs a ready explanation; without one,
 * explainWithCurrentConfiguration stores itself as the pending reader, starts the reading and
 * returns. A plain reader loads its source off the main thread and then checks that the request is
 * still the one asked for. Both paths end in the same order: readerContent, openReader,
 * wireReader, present. reader_ and readerID_ describe the one reader that is open, and
 * pendingReader_ the one still to come.
 */
#include "Tinyquarter/ExplainController/ExplainController.hpp"

#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimSystem/Text/GraphemeBoundary.hpp"
#include "Tinyquarter/ExplainController/ExplainCardView.hpp"
#include "Tinyquarter/SessionCard/CardInputs.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"

#include <algorithm>

namespace glim::app {
namespace {

// A command too large to load: its first bytes, cut where a character ends, and how many were
// left out.
std::pair<ScriptSource, std::size_t> cutCommand(const std::string& command) {
    const std::size_t limit = ScriptSource::maximumCommandBytes;
    if (command.size() <= limit) return {ScriptSource(command, "Shell command", false), 0};
    // `end` moves only to boundaries at or below the limit, so a character that straddles it is
    // dropped whole: if one runs from limit - 1 to limit + 2, the cut falls at limit - 1. A first
    // character longer than the limit leaves an empty command with every byte counted as omitted.
    std::size_t end = 0;
    for (std::size_t next = 0; next < command.size(); end = next) {
        next = sys::nextGraphemeBoundary(command, end);
        if (next > limit) break;
    }
    return {ScriptSource(command.substr(0, end), "Shell command", false), command.size() - end};
}

}  // namespace

ScriptReaderController::Content ExplainController::readerContent(const QueueItem& item,
                                                                 AgentIconRenderer* icons) const {
    ScriptReaderController::Content content;
    content.item = item;
    content.icons = icons;
    content.clock = setup_.clock;
    content.timers = setup_.timers;
    const SessionID& session = item.request.session();
    if (const auto title = sessionTitles_.find(session); title != sessionTitles_.end())
        content.sessionTitle = title->second;
    // An unknown root, or one that yields no folder name, leaves repositoryName unset rather than
    // blank.
    if (const auto root = repositoryRoots_.find(session); root != repositoryRoots_.end()) {
        const std::string name = folderName(root->second);
        if (!name.empty()) content.repositoryName = name;
    }
    return content;
}

void ExplainController::openReader(const QueueItem& item, ScriptReaderController::Content content,
                                   const std::optional<ExplainProvider>& provider) {
    // One reader at a time: the former one goes before reader_ and readerID_ are overwritten.
    // Closing passes true only when the user leaves the reader, and false when it is replaced,
    // decided or handed over.
    closeReader(false);
    if (provider) {
        const auto identity = std::ranges::find(setup_.identities, provider->harness, &HarnessIdentity::id);
        if (identity != setup_.identities.end()) content.providerIdentity = *identity;
    }
    reader_ = new ScriptReaderController(std::move(content), setup_.placement);
    readerID_ = item.id();
}

void ExplainController::wireReader(const QueueItem& item, AgentIconRenderer* icons,
                                   const ReaderCallbacks& callbacks, bool explained) {
    // The callbacks hold a QPointer, which turns null when the controller is destroyed, so each
    // one checks it before touching the controller.
    const QPointer<ExplainController> owner(this);
    const PendingRequestID id = item.id();
    reader_->typingField = callbacks.typingField;
    reader_->onDecide = [owner, onDecide = callbacks.onDecide](const ApprovalDecision& decision) {
        if (!owner) return;
        owner->closeReader(false);
        if (onDecide) onDecide(decision);
    };
    reader_->onDenyWithReason = [owner, onDeny = callbacks.onDenyWithReason] {
        if (owner && onDeny) onDeny();
    };
    // The reader stays until the reason's field has the keyboard: closed earlier, it would leave
    // the keys typed meanwhile to whatever window the window manager focused in between.
    reader_->onHandedOver = [owner, id] {
        // By the time the field has the keyboard another request's reader may be open; comparing
        // the id keeps that one from being closed.
        if (owner && owner->readerID_ == id) owner->closeReader(false);
    };
    const auto leave = [owner, id, explained, onClose = callbacks.onClose] {
        if (!owner) return;
        // An explained reader still to come for a plain one is not shown once it is left.
        if (!explained) owner->clearPendingReader(id);
        owner->closeReader(true);
        if (onClose) onClose();
    };
    reader_->onBack = leave;
    reader_->onClose = leave;
    if (!explained) {
        // The item and callbacks are copied into the closure because the references passed to
        // wireReader end with the call, long before the button can be pressed.
        reader_->onExplain = [owner, item, icons, callbacks] {
            if (owner) owner->explain(item, icons, callbacks);
        };
    }
}

void ExplainController::explain(const QueueItem& item, AgentIconRenderer* icons, ReaderCallbacks callbacks) {
    reloadConfiguration();
    // The configuration is reloaded here, once per user action. The pending reader calls
    // explainWithCurrentConfiguration directly, so it opens without another reload.
    explainWithCurrentConfiguration(item, icons, std::move(callbacks));
}

void ExplainController::explainWithCurrentConfiguration(const QueueItem& item, AgentIconRenderer* icons,
                                                        ReaderCallbacks callbacks) {
    // Without a provider nothing changes, and a reader already pending stays pending. Past this
    // point the new request replaces it, even if it was for another item.
    if (!availableProvider(item)) return;
    pendingReader_.reset();
    const PendingRequestID id = item.id();
    // `ready` points into this copy, so the state must be kept in a local for as long as the
    // explanation is read from it.
    const State current = state(item);
    const auto* ready = std::get_if<State::Ready>(&current.value);
    if (!ready) {
        // Stored before the reading starts, so the reader is already waiting however soon the
        // result comes.
        pendingReader_ =
            PendingReader{id, [owner = QPointer<ExplainController>(this), item, icons, callbacks] {
                              if (owner) owner->explainWithCurrentConfiguration(item, icons, callbacks);
                          }};
        startReading(item);
        return;
    }
    ScriptReaderController::Content content = readerContent(item, icons);
    content.source = ready->source;
    content.explanation = ready->explanation;
    content.provider = ready->provider;
    content.explainAvailable = false;
    openReader(item, std::move(content), ready->provider);
    // Wired before it is presented, so no key or click can reach a reader without callbacks.
    wireReader(item, icons, callbacks, true);
    reader_->present(callbacks.window ? callbacks.window() : nullptr);
}

void ExplainController::openScriptReader(const QueueItem& item, AgentIconRenderer* icons,
                                         ReaderCallbacks callbacks) {
    reloadConfiguration();
    if (!canOpenScriptReader(item)) return;
    // The provider is checked as well because explainWithCurrentConfiguration returns silently
    // without one; a ready explanation alone would then open no reader, and the plain one is shown
    // instead.
    if (std::holds_alternative<State::Ready>(state(item).value) && availableProvider(item)) {
        explainWithCurrentConfiguration(item, icons, std::move(callbacks));
        return;
    }
    // Asking for the plain reader withdraws an explained one still pending for this request, which
    // would otherwise replace it later.
    clearPendingReader(item.id());
    const auto context = sourceContext(item);
    if (!context) return;
    // The coroutine takes everything as parameters, not captures: parameters are copied into its
    // frame, while captures would live in this temporary lambda, gone once the coroutine first
    // suspends.
    [](ExplainController* self, QueueItem item, AgentIconRenderer* icons, ReaderCallbacks callbacks,
       SourceContext context) -> MainTask {
        auto loading = offMain(self, [context]() -> std::pair<ScriptSource, std::size_t> {
            try {
                return {ScriptSource::load(context.command, context.root, context.cwd, context.written), 0};
            } catch (const std::exception&) {
                // The reader still shows what the agent asked to run, as a plain command.
                return cutCommand(context.command);
            }
        });
        auto [source, omitted] = co_await loading;
        self->showLoadedReader(item, icons, std::move(callbacks), context, std::move(source), omitted);
    }(this, item, icons, std::move(callbacks), *context);
}

void ExplainController::showLoadedReader(const QueueItem& item, AgentIconRenderer* icons,
                                         ReaderCallbacks callbacks, const SourceContext& context,
                                         ScriptSource source, std::size_t omittedBytes) {
    // The request may have been answered or its source changed during the load. Comparing the
    // context taken before with the one now drops a script that no longer matches what is being
    // asked.
    if (!canOpenScriptReader(item) || sourceContext(item) != context) return;
    ScriptReaderController::Content content = readerContent(item, icons);
    content.source = std::move(source);
    content.omittedBytes = omittedBytes;
    content.explainAvailable = availableProvider(item).has_value();
    openReader(item, std::move(content), std::nullopt);
    // A reading may already have been started for this request, so the reader is given its state
    // before it appears.
    reader_->showExplainState(state(item));
    wireReader(item, icons, callbacks, false);
    reader_->present(callbacks.window ? callbacks.window() : nullptr);
}

QWidget* ExplainController::makeCard(const QueueItem& item, const ExplainProvider& provider,
                                     AgentIconRenderer* icons) {
    return new ExplainCardView(item, provider, *this, icons);
}

}  // namespace glim::app
