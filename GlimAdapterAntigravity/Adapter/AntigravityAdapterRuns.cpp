/*
 * Runs agy to explain scripts and to write Watch letters, and reports which models serve each
 * purpose. The provider queries answer from the stored agyFacts_ without starting a process, while
 * letterModelChoices asks agy for its present list. explainScript and writeWatchLetter both send a
 * prompt, a JSON schema and a model name through an AgyRunner and parse the reply. Replies that
 * cannot be used are turned into the error type that the respective caller deals with.
 */
#include <algorithm>

#include "GlimAdapterAntigravity/Adapter/AntigravityAdapter.hpp"
#include "GlimAdapterAntigravity/Agy/AgyEnvironment.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimCore/Explain/ScriptExplainRunner.hpp"
#include "GlimCore/Watch/WatchLetterRequestFailure.hpp"

namespace glim::agy {

namespace {

// Models are picked by the end of their name: "x-low" would serve explanations and "x-high"
// letters.
constexpr std::string_view explanationSuffix = "-low";
constexpr std::string_view letterSuffix = "-high";
constexpr std::string_view recipient = "Google (Antigravity subscription)";
constexpr double modelListTimeLimit = 5;

// The reply is read by ScriptExplanation::parse, so a change to the field names or kinds here has
// to agree with what that parser accepts.
constexpr std::string_view explanationSchema =
    R"({"type":"object","properties":{"summary":{"type":"string"},"findings":{"type":"array","items":{"type":"object","properties":{"kind":{"type":"string","enum":["deletes","network","writes","runs","reads"]},"lines":{"type":"array","items":{"type":"integer"}},"text":{"type":"string"}},"required":["kind","lines","text"]}},"couldntTell":{"type":"array","items":{"type":"string"}}},"required":["summary","findings","couldntTell"]})";
// Allows three findings at most, and an empty array also satisfies it.
// WatchLetterRequest::parseReply reads the result.
constexpr std::string_view letterSchema =
    R"({"type":"object","properties":{"findings":{"type":"array","maxItems":3,"items":{"type":"object","properties":{"title":{"type":"string"},"why":{"type":"string"},"evidenceID":{"type":"integer"}},"required":["title","why","evidenceID"]}}},"required":["findings"]})";

// List order decides between several matches: for a-high, b-low, c-low and the suffix "-low" the
// result is b-low.
std::optional<std::string> firstWithSuffix(const std::vector<std::string>& models, std::string_view suffix) {
    const auto found = std::find_if(models.begin(), models.end(),
                                    [suffix](const std::string& model) { return model.ends_with(suffix); });
    if (found == models.end()) return std::nullopt;
    return *found;
}

// Watch providers are built here so that harness and recipient are the same each time;
// writeWatchLetter relies on this when it compares a provider with a rebuilt one.
WatchProvider watcher(const std::string& model) {
    return WatchProvider{
        .harness = AntigravityAdapter::harnessID(), .model = model, .recipient = std::string(recipient)};
}

}  // namespace

std::optional<AgyRunner> AntigravityAdapter::makeAgyRunner() const {
    if (!agyPath_) return std::nullopt;
    // The runner receives internalRuns_, which the hook and transcript handling also consult to
    // leave out the adapter's own runs.
    return AgyRunner(*agyPath_, agyEnvironment(environment_), agyHome_, internalRuns_, agyRunBudget);
}

bool AntigravityAdapter::commandLineAvailable() const {
    // Looks at the stored version and not at agyPath_, so callers that need to run agy still have
    // to check the result of makeAgyRunner.
    return AgyRunner::isSupportedVersion(agyFacts_.version);
}

std::optional<ExplainProvider> AntigravityAdapter::explainProvider() const {
    if (!commandLineAvailable()) return std::nullopt;
    const std::optional<std::string> model = firstWithSuffix(agyFacts_.models, explanationSuffix);
    if (!model) return std::nullopt;
    return ExplainProvider{.harness = harnessID(), .name = "Antigravity", .model = *model};
}

ScriptExplanation AntigravityAdapter::explainScript(const ScriptSource& script, std::stop_token stopToken) {
    const std::optional<AgyRunner> runner = makeAgyRunner();
    // Checked before the provider, so a missing executable leads to advice on installing it and
    // not to the message about versions.
    if (!runner) {
        throw ScriptExplainError::unavailable(
            "Glimagents cannot find agy. Install it, or set adapterSettings.antigravity.agyPath, then "
            "restart "
            "Glimagents.");
    }
    const std::optional<ExplainProvider> provider = explainProvider();
    if (!provider) throw ScriptExplainError::unavailable(AgyRunner::versionRequirementMessage());
    const std::string reply =
        runner->run(script.explainPrompt(), std::string(explanationSchema), provider->model, {}, stopToken);
    // The run itself stays outside the try, so its errors and cancellation reach the caller
    // unchanged. Only a reply that fails to parse becomes invalidResponse.
    try {
        return ScriptExplanation::parse(reply, script.segmentTexts().size());
    } catch (const std::exception&) {
        throw ScriptExplainError::invalidResponse();
    }
}

std::optional<WatchProvider> AntigravityAdapter::watchProvider() const {
    if (!commandLineAvailable()) return std::nullopt;
    const std::optional<std::string> model = firstWithSuffix(agyFacts_.models, letterSuffix);
    if (!model) return std::nullopt;
    return watcher(*model);
}

WatchModelChoices AntigravityAdapter::letterModelChoices(std::stop_token stopToken) {
    const std::optional<AgyRunner> runner = commandLineAvailable() ? makeAgyRunner() : std::nullopt;
    if (!runner) throw AdapterError::io(AgyRunner::versionRequirementMessage());
    ScriptExplainRunner list(modelListTimeLimit, AgyRunner::outputLimit);
    // This starts a process and can take up to modelListTimeLimit seconds, unlike watchProvider,
    // which uses stored facts.
    std::vector<std::string> models = AgyRunner::parseModelList(
        list.run(runner->executable(), {"models"}, runner->environment(), "", {}, stopToken));
    // A returned result therefore holds at least one model, but defaultModel may still be empty if
    // none ends in "-high".
    if (models.empty()) throw AdapterError::io("agy lists no models for this account.");
    std::optional<std::string> preferred = firstWithSuffix(models, letterSuffix);
    return WatchModelChoices{.models = std::move(models), .defaultModel = std::move(preferred)};
}

WatchProvider AntigravityAdapter::checkWatcherReady(std::stop_token stopToken) {
    const WatchModelChoices choices = letterModelChoices(stopToken);
    // A list without a "-high" model is not enough here, since no choice by the user is passed in
    // to fall back on.
    if (!choices.defaultModel)
        throw AdapterError::io("Choose an Antigravity letter model in Settings \xE2\x80\xBA Watch.");
    return watcher(*choices.defaultModel);
}

WatchProvider AntigravityAdapter::validateLetterModel(const std::string& model, std::stop_token stopToken) {
    const WatchModelChoices choices = letterModelChoices(stopToken);
    // Needs an exact name from the present list; the suffix plays no part, so a model without
    // "-high" can be accepted too.
    if (std::find(choices.models.begin(), choices.models.end(), model) == choices.models.end())
        throw AdapterError::io(
            "agy no longer lists this model. Choose a letter model in Settings \xE2\x80\xBA Watch.");
    return watcher(model);
}

WatchLetter AntigravityAdapter::writeWatchLetter(const WatchLetterRequest& request,
                                                 const std::optional<std::string>& handoff,
                                                 const WatchProvider& provider,
                                                 const std::function<void()>& authorise,
                                                 std::stop_token stopToken) {
    const std::optional<AgyRunner> runner = makeAgyRunner();
    // The provider is compared with one rebuilt from its own model name, so a different harness or
    // recipient stops the letter before the prompt is made. The model itself is not looked up
    // again here.
    if (provider != watcher(provider.model) || !runner)
        throw AdapterError::io("The Antigravity Watch destination changed. Select Watch again.");
    const std::string prompt = request.prompt(handoff);
    try {
        const std::string reply = runner->run(
            prompt, std::string(letterSchema), provider.model,
            [&authorise](const std::string&) {
                // The test is needed because calling an empty std::function throws
                // bad_function_call.
                if (authorise) authorise();
            },
            stopToken);
        return request.parseReply(reply, identity(), provider.model);
    } catch (const ScriptExplainError& error) {
        // An invalid reply is translated into the letter's own failure type. The bare throw below
        // passes on every other kind as it was, and exceptions of other types do not enter this
        // handler.
        if (error.kind() == ScriptExplainError::Kind::invalidResponse)
            throw WatchLetterRequestFailure::invalidResponse();
        throw;
    }
}

}  // namespace glim::agy
