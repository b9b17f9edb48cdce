/*
 * Runs pi itself for two jobs, explaining a script and writing a Watch letter, and works out
 * beforehand whether an executable and a model are there for them. Watch models are checked
 * against a catalogue obtained by running pi; checkWatcherReady and validateLetterModel both end
 * in resolveWatcher, whose result carries the endpoint that writeWatchLetter demands. Explaining
 * uses the model stored at construction, while Watch looks its model up on each call. Problems
 * found here are thrown with texts meant for the user.
 */
#include "GlimAdapterPi/Adapter/PiAdapter.hpp"

#include "GlimAdapterPi/Files/PiSessionUsage.hpp"
#include "GlimAdapterPi/Files/WatchTranscript.hpp"
#include "GlimAdapterPi/Runs/PiScriptExplainer.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimSystem/Url/Url.hpp"

#include <algorithm>

namespace glim::pi {
namespace {

// http or https with a host and nothing that could carry a credential or a second destination.
bool isLetterEndpoint(std::string_view endpoint) {
    const std::optional<sys::Url> url = sys::parseUrl(endpoint);
    if (!url || (url->scheme != "http" && url->scheme != "https")) return false;
    // Path and port are not examined, so an endpoint may have either. A user part, query or
    // fragment rules it out, and so does an empty host.
    return url->host && !url->host->empty() && !url->user && !url->query && !url->fragment;
}

}  // namespace

// An empty result does not say why there is no path. Callers that need the reason, such as
// explainScript, look at the resolution themselves.
std::optional<std::string> PiAdapter::executablePath() const {
    const std::optional<sys::Url> url = ExecutableLocator::url(executableResolution());
    return url ? sys::pathFromFileURL(url->text()) : std::nullopt;
}

std::optional<ExplainProvider> PiAdapter::explainProvider() const {
    if (!explainModel_) return std::nullopt;
    const HarnessIdentity pi = identity();
    return ExplainProvider{pi.id, pi.displayName, explainModel_->name()};
}

// The checks run from model to override to executable, and each has its own message, so the user
// is told the first thing to put right before any process is started.
ScriptExplanation PiAdapter::explainScript(const ScriptSource& script, std::stop_token stopToken) {
    if (!explainModel_) throw ScriptExplainError::unavailable(std::string(noExplainModelText));
    const ExecutableLocator::Resolution resolution = executableResolution();
    if (const auto* missing = std::get_if<ExecutableLocator::OverrideMissing>(&resolution)) {
        throw ScriptExplainError::unavailable(
            "The configured pi executable is missing at " + hooks::HookInstaller::argumentPath(missing->url) +
            ". Update adapterSettings.pi.piExecutable, then restart Glimagents.");
    }
    const std::optional<sys::Url> url = ExecutableLocator::url(resolution);
    const std::optional<std::string> executable = url ? sys::pathFromFileURL(url->text()) : std::nullopt;
    if (!executable) {
        throw ScriptExplainError::unavailable(
            "Glimagents cannot find the pi CLI. Set adapterSettings.pi.piExecutable to the path reported by "
            "`command -v pi`, then restart Glimagents.");
    }
    return PiScriptExplainer::explain(script, *executable, environment_, *explainModel_, stopToken,
                                      settings_.versionCheckSeconds);
}

// The harness is compared first, so another harness's native id is never looked up among pi's
// session files.
std::optional<WatchLetterRequest> PiAdapter::watchLetterRequest(const SessionID& session, Date completedAt,
                                                                std::stop_token stopToken) {
    if (session.harness != identity().id) return std::nullopt;
    const std::optional<std::string> file =
        PiSessionUsage::sessionFile(session.native, settings_.sessionsRoot);
    if (!file) return std::nullopt;
    return WatchTranscript::letterRequest(*file, session, completedAt, stopToken);
}

// The provider returned here has no endpoint, so writeWatchLetter would refuse it. It can show
// what is configured, but a letter needs the result of checkWatcherReady or validateLetterModel.
std::optional<WatchProvider> PiAdapter::watchProvider() const {
    const std::optional<PiModel> model = PiModel::configured(environment_);
    if (!model || !executablePath()) return std::nullopt;
    return WatchProvider{identity().id, model->name(), model->provider, std::nullopt};
}

bool PiAdapter::commandLineAvailable() const {
    return executablePath().has_value();
}

PiWatchCatalogue PiAdapter::watchCatalogue(const std::optional<PiModel>& selection,
                                           std::stop_token stopToken) const {
    const std::optional<std::string> executable = executablePath();
    if (!executable) throw AdapterError::io(std::string(noWatchExecutableText));
    return PiScriptExplainer::watchCatalogue(*executable, environment_, selection, stopToken,
                                             settings_.versionCheckSeconds);
}

// Accepts a model only when the catalogue's selection is the one wanted, is in its list, parses as
// a provider and model, and has a usable endpoint. If model A is requested and the catalogue
// selects B, the call throws instead of going on with B. With nothing requested the catalogue's
// default is wanted, and having no default is an error as well.
WatchProvider PiAdapter::resolveWatcher(const std::optional<PiModel>& requested,
                                        std::stop_token stopToken) const {
    const PiWatchCatalogue catalogue = watchCatalogue(requested, stopToken);
    const std::optional<std::string> wanted =
        requested ? std::optional(requested->name()) : catalogue.defaultModel;
    const auto& selected = catalogue.selected;
    const bool listed = selected && std::find(catalogue.models.begin(), catalogue.models.end(),
                                              selected->name) != catalogue.models.end();
    const std::optional<PiModel> model = selected ? PiModel::named(selected->name) : std::nullopt;
    if (!listed || !wanted || *wanted != selected->name || !model || !isLetterEndpoint(selected->endpoint))
        throw AdapterError::io(std::string(unavailableModelText));
    return WatchProvider{identity().id, selected->name, model->provider, selected->endpoint};
}

WatchProvider PiAdapter::checkWatcherReady(std::stop_token stopToken) {
    return resolveWatcher(std::nullopt, stopToken);
}

// A name that does not parse is refused before pi is run for the catalogue.
WatchProvider PiAdapter::validateLetterModel(const std::string& model, std::stop_token stopToken) {
    const std::optional<PiModel> requested = PiModel::named(model);
    if (!requested) throw AdapterError::io(std::string(unparsableModelText));
    return resolveWatcher(requested, stopToken);
}

WatchModelChoices PiAdapter::letterModelChoices(std::stop_token stopToken) {
    // Kept non-const because the list is sorted in place and then moved into the result.
    PiWatchCatalogue catalogue = watchCatalogue(std::nullopt, stopToken);
    std::sort(catalogue.models.begin(), catalogue.models.end());
    return WatchModelChoices{std::move(catalogue.models), std::move(catalogue.defaultModel),
                             std::string(availabilityNote)};
}

// Expects a provider that has already been resolved, and checks it again before any run. beforeRun
// is not called here but passed on to writeLetter.
WatchLetter PiAdapter::writeWatchLetter(const WatchLetterRequest& request,
                                        const std::optional<std::string>& handoff,
                                        const WatchProvider& provider, const std::function<void()>& beforeRun,
                                        std::stop_token stopToken) {
    const std::optional<PiModel> model = PiModel::named(provider.model);
    const HarnessIdentity watcher = identity();
    // The recipient must equal the provider parsed from the model name. If the name parses to
    // provider X but the recipient says Y, nothing is sent, so the recipient on record and the one
    // used cannot differ.
    if (!model || !provider.endpoint || provider.harness != watcher.id ||
        provider.recipient != model->provider)
        throw AdapterError::io(std::string(watchNeedsText));
    const std::optional<std::string> executable = executablePath();
    if (!executable) throw AdapterError::io(std::string(watchNeedsText));

    // Works on a copy, since environment_ is const and shared by all calls. The assignments
    // overwrite inherited values of the same names, and GLIM_WATCH_DESCRIBE is erased in case the
    // adapter's environment carries it.
    PiScriptExplainer::Environment environment = environment_;
    environment["GLIM_WATCH_PROVIDER"] = model->provider;
    environment["GLIM_WATCH_MODEL"] = model->id;
    environment.erase("GLIM_WATCH_DESCRIBE");
    environment["GLIM_WATCH_ENDPOINT"] = *provider.endpoint;
    // The letter is produced inside the callback and has to outlive the isolated run, so it is
    // kept out here. The dereference at the end relies on withIsolatedRun either running the
    // callback or throwing.
    std::optional<WatchLetter> letter;
    PiScriptExplainer::withIsolatedRun(
        *executable, environment, model, PiScriptExplainer::Purpose::watch,
        [&](const PiScriptExplainer::Invocation& invocation) {
            letter = PiScriptExplainer::writeLetter(invocation, request, watcher, handoff, *model, beforeRun,
                                                    stopToken);
        },
        stopToken, settings_.versionCheckSeconds);
    return std::move(*letter);
}

}  // namespace glim::pi
