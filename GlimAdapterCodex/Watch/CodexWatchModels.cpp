/*
 * Asks a short-lived app server which models a Codex profile offers and picks one for a letter.
 * list() checks readiness, starts the server and hands the channel to discover(), which first
 * refuses a non-standard provider and then follows the page cursors under one shared deadline. The
 * result is a plain value: letterModel() and letterEffort() work on it without the server. Replies
 * are decoded strictly, so one malformed entry fails the discovery instead of being skipped.
 */
#include "GlimAdapterCodex/Watch/CodexWatchModels.hpp"

#include "GlimAdapterCodex/Channel/AppServerChannel.hpp"
#include "GlimAdapterCodex/Explain/CodexExplainInvocation.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimSystem/Files/PrivateDirectory.hpp"

#include <algorithm>
#include <set>

namespace glim::codex {

namespace {

using Json = nlohmann::json;

// list() compares this with the whole description of an AdapterError to recognise a server that
// went away; an error with other wording is rethrown as it is.
const std::string closedText = "app-server channel closed";

AdapterError unreadable() {
    return AdapterError::io("Codex sent a Watch model list that could not be read.");
}

std::string trimmedSlashes(std::string text) {
    const std::size_t first = text.find_first_not_of('/');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of('/') - first + 1);
}

// A missing key and an explicit null both read as absent; a value of another type fails the
// discovery.
std::optional<std::string> optionalText(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) throw unreadable();
    return found->get<std::string>();
}

// Unlike optionalText(), a missing key throws, and so does a null where a string, bool or list is
// wanted, because the JSON conversion error is turned into the same AdapterError.
template <class Value>
Value required(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) throw unreadable();
    try {
        return found->get<Value>();
    } catch (const Json::exception&) {
        throw unreadable();
    }
}

CodexWatchModels::Entry decodeEntry(const Json& item) {
    if (!item.is_object()) throw unreadable();
    CodexWatchModels::Entry entry{
        .model = required<std::string>(item, "model"),
        .isDefault = required<bool>(item, "isDefault"),
        .hidden = required<bool>(item, "hidden"),
        .defaultReasoningEffort = required<std::string>(item, "defaultReasoningEffort")};
    // Absent or null modalities stay nullopt, which keeps() accepts as unknown. An empty list is a
    // statement that text is not supported, and drops the model.
    if (const auto modalities = item.find("inputModalities");
        modalities != item.end() && !modalities->is_null())
        entry.inputModalities = required<std::vector<std::string>>(item, "inputModalities");
    const Json efforts = required<Json>(item, "supportedReasoningEfforts");
    if (!efforts.is_array()) throw unreadable();
    for (const Json& effort : efforts) {
        if (!effort.is_object()) throw unreadable();
        entry.supportedReasoningEfforts.push_back(required<std::string>(effort, "reasoningEffort"));
    }
    return entry;
}

bool keeps(const CodexWatchModels::Entry& entry) {
    if (entry.hidden || entry.model.empty()) return false;
    return !entry.inputModalities || std::find(entry.inputModalities->begin(), entry.inputModalities->end(),
                                               "text") != entry.inputModalities->end();
}

// An unset value passes, since it leaves the default in force; only a value that is set and
// differs is refused. The comparisons ignore outer slashes but are otherwise exact, case included.
void requireStandardProvider(const Json& configuration, const std::string& chatGPTBase) {
    if (!configuration.is_object()) throw unreadable();
    const std::optional<std::string> provider = optionalText(configuration, "model_provider");
    const std::optional<std::string> chatGPT = optionalText(configuration, "chatgpt_base_url");
    const std::optional<std::string> openAI = optionalText(configuration, "openai_base_url");
    const bool standard = (!provider || *provider == "openai") &&
                          (!chatGPT || trimmedSlashes(*chatGPT) == trimmedSlashes(chatGPTBase)) &&
                          (!openAI || trimmedSlashes(*openAI) == CodexWatchModels::openAIBase);
    if (!standard)
        throw AdapterError::io("Codex Watch requires the standard OpenAI provider and a ChatGPT login.");
}

// Rounds up and never goes below 1 ms, so a request gets a positive timeout even when the deadline
// has passed: 0.4 ms left becomes 1 ms, and so does -5 ms.
std::chrono::milliseconds left(std::chrono::steady_clock::time_point deadline) {
    return std::max(std::chrono::milliseconds(1), std::chrono::ceil<std::chrono::milliseconds>(
                                                      deadline - std::chrono::steady_clock::now()));
}

}  // namespace

CodexWatchModels CodexWatchModels::discover(AppServerChannel& channel, const std::string& chatGPTBase,
                                            std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const Json configuration = channel.request("config/read", Json::object(), left(deadline));
    // contains() comes first because operator[] on a const object needs the key to exist. Without
    // "config" the value is null, which requireStandardProvider() rejects as unreadable.
    const Json values =
        configuration.is_object() && configuration.contains("config") ? configuration["config"] : Json();
    requireStandardProvider(values, chatGPTBase);

    CodexWatchModels models{.configuredModel = optionalText(values, "model")};
    std::set<std::string> kept;
    std::set<std::string> cursors;
    std::optional<std::string> cursor;
    while (true) {
        Json page = {{"includeHidden", false}, {"limit", 100}};
        if (cursor) page["cursor"] = *cursor;
        const Json result = channel.request("model/list", std::move(page), left(deadline));
        if (!result.is_object()) throw unreadable();
        const Json data = required<Json>(result, "data");
        if (!data.is_array()) throw unreadable();
        std::vector<Entry> entries;
        for (const Json& item : data) entries.push_back(decodeEntry(item));
        for (Entry& entry : entries) {
            // keeps() is tested before the slug is recorded, so a hidden entry does not block a
            // later visible one with the same slug. Among visible duplicates the first wins.
            if (keeps(entry) && kept.insert(entry.model).second) models.entries.push_back(std::move(entry));
        }
        cursor = optionalText(result, "nextCursor");
        if (!cursor) return models;
        // Guards against an endless loop: for the cursors "a", "b", "a" the third reply throws
        // instead of fetching page "a" again.
        if (!cursors.insert(*cursor).second)
            throw AdapterError::io("Codex returned a repeated cursor while listing Watch models.");
    }
}

CodexWatchModels CodexWatchModels::list(const std::string& executable,
                                        const std::map<std::string, std::string>& environment,
                                        const std::string& chatGPTBase, std::stop_token stop) {
    CodexExplainInvocation::verifyWatchReady(executable, environment, stop);
    // Declared before the channel, so it is destroyed after it and the server's working directory
    // outlives the channel.
    const sys::PrivateDirectory directory = sys::PrivateDirectory::createTemporary("glim-codex-models-");
    std::map<std::string, std::string> serverEnvironment =
        CodexExplainInvocation::markInternalRun(environment);
    const std::string sqliteHome(CodexExplainInvocation::sqliteHomeVariable);
    // Sets the caller's value explicitly, whatever markInternalRun() made of this variable.
    if (const auto found = environment.find(sqliteHome); found != environment.end())
        serverEnvironment[sqliteHome] = found->second;

    const std::unique_ptr<AppServerChannel> channel = AppServerChannel::startStdio(
        executable, directory.path(), serverEnvironment, "glimagents-watch-models");
    try {
        // The start-up has its own 40 seconds; the 10 seconds of discoveryBound start only inside
        // discover().
        channel->initialize(std::chrono::seconds(40));
        CodexWatchModels models = discover(*channel, chatGPTBase, discoveryBound);
        channel->close();
        // This throw lands in the catch below, so close() runs a second time on this path.
        if (models.entries.empty()) throw AdapterError::io("Codex returned no text models for Watch.");
        return models;
    } catch (const AdapterError& error) {
        channel->close();
        if (error.description() == closedText)
            throw AdapterError::io(
                "Codex closed its app-server before listing models. Check the CLI can open this "
                "profile, then refresh Watch models.");
        throw;
    }
}

std::optional<std::string> CodexWatchModels::entry(const std::optional<std::string>& slug) const {
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& candidate) {
        return slug ? candidate.model == *slug : candidate.isDefault;
    });
    if (found == entries.end()) return std::nullopt;
    return found->model;
}

const CodexWatchModels::Entry& CodexWatchModels::letterModel(
    const std::optional<std::string>& selected) const {
    // A selection is taken as it is, with no fall back to the configured model when it is not
    // listed: that case ends in the throw. The returned reference points into `entries` and lasts
    // only as long as they stay unchanged.
    const std::optional<std::string> wanted = selected ? selected : entry(configuredModel);
    if (wanted) {
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&](const Entry& candidate) { return candidate.model == *wanted; });
        if (found != entries.end()) return *found;
    }
    throw AdapterError::io(
        "The selected or default Codex model is unavailable. Choose a listed letter model in Settings › "
        "Watch.");
}

std::string CodexWatchModels::letterEffort(const Entry& entry) {
    const auto& efforts = entry.supportedReasoningEfforts;
    return std::find(efforts.begin(), efforts.end(), "low") != efforts.end() ? "low"
                                                                             : entry.defaultReasoningEffort;
}

}  // namespace glim::codex
