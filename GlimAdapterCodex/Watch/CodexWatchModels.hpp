#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace glim::codex {

class AppServerChannel;

// The models Codex offers for Watch letters, as a private app server of the owner's own profile
// lists them, and the rules that turn the owner's choice into a letter's model and effort.
struct CodexWatchModels {
    struct Entry {
        std::string model;
        bool isDefault = false;
        bool hidden = false;
        std::optional<std::vector<std::string>> inputModalities{};  // absent: unknown
        std::string defaultReasoningEffort{};
        std::vector<std::string> supportedReasoningEfforts{};
        bool operator==(const Entry&) const = default;
    };

    static constexpr std::string_view openAIBase = "https://api.openai.com/v1";
    static constexpr std::chrono::seconds discoveryBound{10};

    std::vector<Entry> entries{};  // listed order, text models only, each slug once
    std::optional<std::string> configuredModel{};

    // Checks the CLI is ready for Watch, then asks a private `codex app-server` (in a fresh 0700
    // "glim-codex-models-<UUID>" folder, gone afterwards) with the owner's HOME and CODEX_HOME.
    // Throws the readiness failures, AdapterError "Codex closed its app-server before listing
    // models. Check the CLI can open this profile, then refresh Watch models." when the server
    // goes away, "Codex returned no text models for Watch." for an empty list, and the
    // discovery's failures.
    static CodexWatchModels list(const std::string& executable,
                                 const std::map<std::string, std::string>& environment,
                                 const std::string& chatGPTBase, std::stop_token stop);
    // config/read, then model/list page by page, all within `bound`. Refuses a configuration
    // that sends Codex anywhere but the standard provider with AdapterError "Codex Watch requires
    // the standard OpenAI provider and a ChatGPT login.", a cursor seen before with "Codex
    // returned a repeated cursor while listing Watch models.", a page that does not read with
    // "Codex sent a Watch model list that could not be read.".
    static CodexWatchModels discover(AppServerChannel& channel, const std::string& chatGPTBase,
                                     std::chrono::milliseconds bound);

    // The listed slug equal to `slug`; without one, the first default entry's.
    std::optional<std::string> entry(const std::optional<std::string>& slug) const;
    // The selection when listed, else the listed configured model, else (nothing configured) the
    // default. Throws AdapterError "The selected or default Codex model is unavailable. Choose a
    // listed letter model in Settings › Watch.".
    const Entry& letterModel(const std::optional<std::string>& selected) const;
    // "low" when supported, else the entry's default.
    static std::string letterEffort(const Entry& entry);

    bool operator==(const CodexWatchModels&) const = default;
};

}  // namespace glim::codex
