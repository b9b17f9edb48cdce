// The members of CodexAdapter that run codex itself for us: explanations and the Watch side.
#include "GlimAdapterCodex/Adapter/CodexAdapter.hpp"

#include "GlimAdapterCodex/Explain/CodexExplanation.hpp"
#include "GlimAdapterCodex/Watch/CodexWatchLetter.hpp"
#include "GlimAdapterCodex/Watch/CodexWatchTranscript.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimCore/Files/ExecutableLocator.hpp"
#include "GlimSystem/Url/Url.hpp"

#include <set>

namespace glim::codex {

// Instance callers share the static lookup below, so every run made from this adapter resolves
// codex with the same settings and environment.
std::optional<std::string> CodexAdapter::codexExecutable() const {
    return codexExecutable(settings_, environment_);
}

std::optional<std::string> CodexAdapter::codexExecutable(const CodexSettings& settings,
                                                         const Environment& environment) {
    // The locator gives a file URL or nothing, while the runs need a plain path, hence the
    // conversion. An empty result means there is no codex to run, and callers test for it before
    // they start anything.
    const std::optional<sys::Url> url = ExecutableLocator::url(
        ExecutableLocator::resolve("codex", settings.executableOverride, {}, environment));
    return url ? sys::pathFromFileURL(url->text()) : std::nullopt;
}

std::optional<ExplainProvider> CodexAdapter::explainProvider() const {
    const HarnessIdentity own = identity();
    return ExplainProvider{own.id, own.displayName, std::string(CodexExplanation::model)};
}

// The executable is looked up on each call, so installing or removing the CLI takes effect without
// restarting the adapter.
ScriptExplanation CodexAdapter::explainScript(const ScriptSource& script, std::stop_token stopToken) {
    const std::optional<std::string> executable = codexExecutable();
    if (!executable)
        throw ScriptExplainError::unavailable(
            "Install the Codex CLI and sign in to use Codex for explanations.");
    return CodexExplanation::explain(script, *executable, environment_, endpoints_.explanationEndpoint,
                                     stopToken, *clock_);
}

bool CodexAdapter::commandLineAvailable() const {
    return codexExecutable().has_value();
}

// Common gate of the listing operations: a missing executable throws before the catalogue is asked
// for.
CodexWatchModels CodexAdapter::loadWatchModels(std::stop_token stopToken) const {
    const std::optional<std::string> executable = codexExecutable();
    if (!executable) throw AdapterError::io("The Codex CLI is unavailable for Watch.");
    return CodexWatchModels::list(*executable, environment_, endpoints_.chatGPTBase, stopToken);
}

// Pure construction from the model name and the configured endpoint, with no check that the model
// exists. writeWatchLetter compares a chosen provider with this value, so a change to any text
// here makes providers chosen earlier count as changed.
WatchProvider CodexAdapter::watcher(const std::string& model) const {
    return WatchProvider{identity().id, model, "OpenAI · existing Codex login", endpoints_.watchEndpoint()};
}

WatchModelChoices CodexAdapter::letterModelChoices(std::stop_token stopToken) {
    const CodexWatchModels models = loadWatchModels(stopToken);
    WatchModelChoices choices{.defaultModel = models.entry(models.configuredModel)};
    for (const CodexWatchModels::Entry& entry : models.entries) choices.models.push_back(entry.model);
    return choices;
}

// Passing no model leaves the choice to letterModel; validateLetterModel differs only in naming
// one. Both build the provider from the entry that comes back, not from the argument.
WatchProvider CodexAdapter::checkWatcherReady(std::stop_token stopToken) {
    return watcher(loadWatchModels(stopToken).letterModel(std::nullopt).model);
}

WatchProvider CodexAdapter::validateLetterModel(const std::string& model, std::stop_token stopToken) {
    return watcher(loadWatchModels(stopToken).letterModel(model).model);
}

WatchLetter CodexAdapter::writeWatchLetter(const WatchLetterRequest& request,
                                           const std::optional<std::string>& handoff,
                                           const WatchProvider& provider,
                                           const std::function<void()>& authorise,
                                           std::stop_token stopToken) {
    // One error serves both refusals. The comparison comes first because it needs neither a lookup
    // nor a run.
    const AdapterError changed = AdapterError::io("The Codex Watch destination changed. Select Watch again.");
    if (watcher(provider.model) != provider) throw changed;
    const std::optional<std::string> executable = codexExecutable();
    if (!executable) throw changed;
    // The catalogue is listed directly and not through loadWatchModels, whose missing-executable
    // error has another text. This also keeps one executable path for both the listing and the
    // letter.
    const CodexWatchModels models =
        CodexWatchModels::list(*executable, environment_, endpoints_.chatGPTBase, stopToken);
    // The entry is bound by reference, so models has to stay in scope until the run has been
    // filled in.
    const CodexWatchModels::Entry& entry = models.letterModel(provider.model);
    const CodexWatchLetter::Run run{.executable = *executable,
                                    .environment = environment_,
                                    .model = entry.model,
                                    .effort = CodexWatchModels::letterEffort(entry),
                                    .chatGPTBase = endpoints_.chatGPTBase,
                                    .watcher = identity()};
    return CodexWatchLetter::write(request, handoff, run, authorise, stopToken, *clock_);
}

std::optional<WatchLetterRequest> CodexAdapter::watchLetterRequest(const SessionID& session, Date completedAt,
                                                                   std::stop_token stopToken) {
    if (session.harness != identity().id) return std::nullopt;
    std::map<std::string, std::string> filesBySession;
    std::set<std::string> ambiguous;
    // Turns the file-to-session map round. Sessions found twice are only marked here and erased
    // after the loop: with files a, b and c all on session s1, erasing at b would let c enter as
    // if it were the only one.
    for (const auto& [file, native] : book_->sessionsByFile()) {
        if (!filesBySession.emplace(native, file).second) ambiguous.insert(native);
    }
    for (const std::string& native : ambiguous) filesBySession.erase(native);
    const auto file = filesBySession.find(session.native);
    if (file == filesBySession.end()) return std::nullopt;

    std::vector<SubagentRecord> descendants;
    // A tree rooted elsewhere means this session is itself a subagent. Having no tree at all is
    // fine and leaves the descendants empty.
    if (const std::optional<SubagentTree> tree = subagentTree(session, stopToken)) {
        if (tree->root != session) return std::nullopt;
        descendants = tree->descendants(session);
    }
    // The whole map goes along with the descendants; a session with more than one file is absent
    // from it.
    return CodexWatchTranscript::read(file->second, session, completedAt, descendants, filesBySession,
                                      stopToken);
}

}  // namespace glim::codex
