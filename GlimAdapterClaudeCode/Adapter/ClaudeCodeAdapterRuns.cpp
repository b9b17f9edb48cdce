// The members of ClaudeCodeAdapter that run claude itself: explanations and the Watch side.
#include "GlimAdapterClaudeCode/Adapter/ClaudeCodeAdapter.hpp"

#include <algorithm>

#include "GlimAdapterClaudeCode/Explain/ClaudeExplanation.hpp"
#include "GlimAdapterClaudeCode/Watch/ClaudeWatchLetter.hpp"
#include "GlimAdapterClaudeCode/Watch/ClaudeWatchModels.hpp"
#include "GlimAdapterClaudeCode/Watch/WatchTranscript.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim::claude {

// Gives nothing both when the lookup finds no executable and when the URL it found has no file
// path, so callers test one optional. The lookup runs again at each call, so two calls within one
// operation may differ.
std::optional<std::string> ClaudeCodeAdapter::executablePath() const {
    const std::optional<sys::Url> url = ExecutableLocator::url(executableResolution());
    return url ? sys::pathFromFileURL(url->text()) : std::nullopt;
}

// Looks up no executable, so the provider is named even where claude is not installed;
// explainScript is what reports that.
std::optional<ExplainProvider> ClaudeCodeAdapter::explainProvider() const {
    const HarnessIdentity own = identity();
    return ExplainProvider{own.id, own.displayName, std::string(ClaudeExplanation::model)};
}

// Runs with the environment as passed, while the Watch members use watchEnvironment_.
ScriptExplanation ClaudeCodeAdapter::explainScript(const ScriptSource& script, std::stop_token stopToken) {
    const std::optional<std::string> executable = executablePath();
    if (!executable) throw AdapterError::io("The explanation executable was not found.");
    return ClaudeExplanation::explain(*executable, environment_, script, stopToken);
}

bool ClaudeCodeAdapter::commandLineAvailable() const {
    return executablePath().has_value();
}

// checkWatcherReady and validateLetterModel both go through here, so the error for a missing
// executable and the discovery's own failures reach their callers too.
WatchModelChoices ClaudeCodeAdapter::letterModelChoices(std::stop_token stopToken) {
    const std::optional<std::string> executable = executablePath();
    if (!executable) throw AdapterError::io("The Claude Code CLI is unavailable for Watch.");
    return ClaudeWatchModels(watchProfile_).discover(*executable, watchEnvironment_, stopToken);
}

WatchProvider ClaudeCodeAdapter::checkWatcherReady(std::stop_token stopToken) {
    const WatchModelChoices choices = letterModelChoices(stopToken);
    // A discovery can succeed and still name no default, so this is checked apart from its
    // failures.
    if (!choices.defaultModel)
        throw AdapterError::io("Choose an available Claude Code letter model in Settings \u203a Watch.");
    return watchDestination(*choices.defaultModel);
}

WatchProvider ClaudeCodeAdapter::validateLetterModel(const std::string& model, std::stop_token stopToken) {
    const WatchModelChoices choices = letterModelChoices(stopToken);
    // The comparison is exact: a name that differs in case or is only part of a listed one is
    // refused.
    if (std::ranges::find(choices.models, model) == choices.models.end()) {
        throw AdapterError::io(
            "Claude Code no longer lists this model. Choose a letter model in Settings \u203a Watch.");
    }
    return watchDestination(model);
}

// Runs no discovery: the result depends only on the model and the fixed profile. That lets
// writeWatchLetter compare a provider chosen earlier with one built now.
WatchProvider ClaudeCodeAdapter::watchDestination(const std::string& model) const {
    return WatchProvider{identity().id, model, "Anthropic", watchProfile_.endpoint()};
}

WatchLetter ClaudeCodeAdapter::writeWatchLetter(const WatchLetterRequest& request,
                                                const std::optional<std::string>& handoff,
                                                const WatchProvider& provider,
                                                const std::function<void()>& authorise,
                                                std::stop_token stopToken) {
    const AdapterError changed = AdapterError::io("Claude Code's Watch destination or model changed.");
    const std::optional<std::string> executable = executablePath();
    if (!executable) throw changed;
    // This discovers afresh, and the comparison covers the whole provider. With the model still
    // listed but another endpoint in the provider, the destinations differ and the letter is
    // refused as changed. A model no longer listed fails inside the call, with that member's own
    // message. Both happen before the write starts, so no letter run is made for a stale choice.
    if (validateLetterModel(provider.model, stopToken) != provider) throw changed;
    const ClaudeWatchLetter::Run run{*executable, watchProfile_.letter(watchEnvironment_), provider.model,
                                     identity()};
    return ClaudeWatchLetter::write(request, handoff, run, watchProfile_, authorise, stopToken);
}

std::optional<WatchLetterRequest> ClaudeCodeAdapter::watchLetterRequest(const SessionID& session,
                                                                        Date completedAt,
                                                                        std::stop_token stopToken) {
    // The book is asked by native identifier alone, so a session of another harness must be turned
    // away first.
    if (session.harness != harnessID()) return std::nullopt;
    const std::optional<std::string> transcript = book_->transcriptForWatch(session.native);
    if (!transcript) return std::nullopt;
    const SessionID root{harnessID(), session.native};
    // No tree is no failure: the request is then made from the root's transcript with an empty
    // list of subagents.
    const std::optional<SubagentTree> tree = subagents_.tree(root, *transcript);
    return WatchTranscript::letterRequest(*transcript, session, completedAt,
                                          tree ? tree->descendants(root) : std::vector<SubagentRecord>{},
                                          stopToken);
}

}  // namespace glim::claude
