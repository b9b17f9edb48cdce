// The members of ClaudeCodeAdapter that run claude itself: explanations and the Watch side.
#include "GlimAdapterClaudeCode/Adapter/ClaudeCodeAdapter.hpp"

#include <algorithm>

#include "GlimAdapterClaudeCode/Explain/ClaudeExplanation.hpp"
#include "GlimAdapterClaudeCode/Watch/ClaudeWatchModels.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim::claude {

std::optional<std::string> ClaudeCodeAdapter::executablePath() const {
    const std::optional<sys::Url> url = ExecutableLocator::url(executableResolution());
    return url ? sys::pathFromFileURL(url->text()) : std::nullopt;
}

std::optional<ExplainProvider> ClaudeCodeAdapter::explainProvider() const {
    const HarnessIdentity own = identity();
    return ExplainProvider{own.id, own.displayName, std::string(ClaudeExplanation::model)};
}

ScriptExplanation ClaudeCodeAdapter::explainScript(const ScriptSource& script, std::stop_token stopToken) {
    const std::optional<std::string> executable = executablePath();
    if (!executable) throw AdapterError::io("The explanation executable was not found.");
    return ClaudeExplanation::explain(*executable, environment_, script, stopToken);
}

bool ClaudeCodeAdapter::commandLineAvailable() const {
    return executablePath().has_value();
}

WatchModelChoices ClaudeCodeAdapter::letterModelChoices(std::stop_token stopToken) {
    const std::optional<std::string> executable = executablePath();
    if (!executable) throw AdapterError::io("The Claude Code CLI is unavailable for Watch.");
    return ClaudeWatchModels(watchProfile_).discover(*executable, watchEnvironment_, stopToken);
}

WatchProvider ClaudeCodeAdapter::checkWatcherReady(std::stop_token stopToken) {
    const WatchModelChoices choices = letterModelChoices(stopToken);
    if (!choices.defaultModel)
        throw AdapterError::io("Choose an available Claude Code letter model in Settings \u203a Watch.");
    return watchDestination(*choices.defaultModel);
}

WatchProvider ClaudeCodeAdapter::validateLetterModel(const std::string& model, std::stop_token stopToken) {
    const WatchModelChoices choices = letterModelChoices(stopToken);
    if (std::ranges::find(choices.models, model) == choices.models.end()) {
        throw AdapterError::io(
            "Claude Code no longer lists this model. Choose a letter model in Settings \u203a Watch.");
    }
    return watchDestination(model);
}

WatchProvider ClaudeCodeAdapter::watchDestination(const std::string& model) const {
    return WatchProvider{identity().id, model, "Anthropic", watchProfile_.endpoint()};
}

}  // namespace glim::claude
