// The members of CodexAdapter that run codex itself for us: explanations and the Watch side.
#include "GlimAdapterCodex/Adapter/CodexAdapter.hpp"

#include "GlimAdapterCodex/Explain/CodexExplanation.hpp"
#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimCore/Files/ExecutableLocator.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim::codex {

std::optional<std::string> CodexAdapter::codexExecutable() const {
    const std::optional<sys::Url> url =
        ExecutableLocator::url(ExecutableLocator::resolve("codex", settings_.executableOverride, {}, environment_));
    return url ? sys::pathFromFileURL(url->text()) : std::nullopt;
}

std::optional<ExplainProvider> CodexAdapter::explainProvider() const {
    const HarnessIdentity own = identity();
    return ExplainProvider{own.id, own.displayName, std::string(CodexExplanation::model)};
}

ScriptExplanation CodexAdapter::explainScript(const ScriptSource& script, std::stop_token stopToken) {
    const std::optional<std::string> executable = codexExecutable();
    if (!executable)
        throw ScriptExplainError::unavailable("Install the Codex CLI and sign in to use Codex for explanations.");
    return CodexExplanation::explain(script, *executable, environment_, endpoints_.explanationEndpoint, stopToken,
                                     *clock_);
}

bool CodexAdapter::commandLineAvailable() const {
    return codexExecutable().has_value();
}

}  // namespace glim::codex
