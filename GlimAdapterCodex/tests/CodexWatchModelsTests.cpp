/*
 * Checks how Watch models are listed from an app server and how one of them is picked for a
 * letter. The discovery test runs a real `sh` child that plays the server, fed by `scripted` with
 * canned results. These are answered strictly by position, so they must follow the order in which
 * `discover` asks: the configuration first, then the model pages. The selection test needs no
 * process and builds its `CodexWatchModels` values by hand.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "GlimAdapterCodex/Channel/AppServerChannel.hpp"
#include "GlimAdapterCodex/Watch/CodexWatchModels.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimSystem/Process/PipedProcess.hpp"

namespace glim::codex {
namespace {

using Entry = CodexWatchModels::Entry;
const std::string base = "https://chatgpt.com/backend-api";

// A stdio app server that answers each request, in order, with the next canned result, then
// waits or, when `exits`, ends as soon as the next request arrives.
std::unique_ptr<AppServerChannel> scripted(const std::vector<std::string>& results, bool exits = false) {
    // Each turn reads one request line and prints one reply without looking at the request, so the
    // second result goes out as `{"id":1,"result":...}`. The reply sits in single quotes in the
    // shell script, so a canned result must not contain a single quote itself.
    std::string script;
    for (std::size_t id = 0; id < results.size(); ++id) {
        script += "read -r line; printf '%s\\n' '{\"id\":" + std::to_string(id) +
                  ",\"result\":" + results[id] + "}'\n";
    }
    // Draining input with `cat` keeps the child alive and silent after its last answer. The other
    // branch reads one more request before it exits, so the channel closes while that request is
    // waiting.
    script += exits ? "read -r line; exit 0\n" : "exec cat > /dev/null\n";
    sys::ProcessOptions options;
    options.arguments = {"sh", "-c", script};
    options.environment = {"PATH=/usr/bin:/bin"};
    options.lookup = sys::ExecutableLookup::searchPath;
    // The `write` and `end` closures share ownership of the child, so the process object lasts as
    // long as the channel keeps them.
    auto child = std::make_shared<sys::PipedProcess>(sys::PipedProcess::start(options));
    AppServerChannel::Peer peer{.readFd = child->outputFd(),
                                .write = [child](std::string_view bytes) { child->write(bytes); },
                                .end = [child] { child->end(); }};
    return std::make_unique<AppServerChannel>(std::move(peer), AppServerChannel::Framing::lines,
                                              "glimagents-watch-models");
}

// `extra` is spliced in after the efforts array, so it has to begin with a comma, as in
// `,"inputModalities":["image"]`.
std::string model(const std::string& slug, bool isDefault = false, const std::string& extra = "",
                  bool hidden = false) {
    return "{\"model\":\"" + slug + "\",\"isDefault\":" + (isDefault ? "true" : "false") +
           ",\"hidden\":" + (hidden ? "true" : "false") +
           ",\"defaultReasoningEffort\":\"medium\",\"supportedReasoningEfforts\":"
           "[{\"reasoningEffort\":\"low\"},{\"reasoningEffort\":\"medium\"}]" +
           extra + "}";
}

std::string failure(const std::function<void()>& action) {
    try {
        action();
    } catch (const AdapterError& error) {
        return error.description();
    }
    return "(no error)";
}

TEST(CodexWatchModels, DiscoveryPagesFiltersAndRefuses) {
    // The trailing slash here is missing from `base`, and the two must still count as the same
    // address.
    const std::string config =
        R"({"config":{"model":"gpt-6.1-sol","model_provider":"openai","chatgpt_base_url":"https://chatgpt.com/backend-api/"}})";
    const std::string page1 = "{\"data\":[" + model("gpt-6.1-sol", true) + "," +
                              model("hidden-one", false, "", true) + "," +
                              model("pictures", false, ",\"inputModalities\":[\"image\"]") + "," +
                              model("mixed", false, ",\"inputModalities\":[\"image\",\"text\"]") + "," +
                              model("") + "],\"nextCursor\":\"c1\"}";
    // Without a `nextCursor` this page ends the listing. Its first entry repeats a slug from page
    // one, and the earlier entry is the one kept: `entries[0]` is still the default, though this
    // copy says `isDefault` false.
    const std::string page2 = "{\"data\":[" + model("gpt-6.1-sol") + "," + model("gpt-6-luna") + "]}";
    auto channel = scripted({config, page1, page2});
    const CodexWatchModels models = CodexWatchModels::discover(*channel, base, std::chrono::seconds(10));
    std::vector<std::string> slugs;
    for (const Entry& entry : models.entries) slugs.push_back(entry.model);
    EXPECT_EQ(slugs, (std::vector<std::string>{"gpt-6.1-sol", "mixed", "gpt-6-luna"}));
    EXPECT_TRUE(models.entries[0].isDefault);
    EXPECT_EQ(models.configuredModel, "gpt-6.1-sol");

    // A configuration without settings and a list without models are a valid answer, not an error.
    EXPECT_TRUE(CodexWatchModels::discover(*scripted({R"({"config":{}})", R"({"data":[]})"}), base,
                                           std::chrono::seconds(10))
                    .entries.empty());

    // Each server ends at the first request it has no answer for.
    struct Refusal {
        const char* name;
        std::vector<std::string> results;
        std::string message;
    };
    const std::string standard = "Codex Watch requires the standard OpenAI provider and a ChatGPT login.";
    // The provider name is compared with its case, so `OpenAI` is not `openai`. The cursors run a,
    // b, a, which shows that a repeat is found against earlier cursors and not just the previous
    // one. One entry without `defaultReasoningEffort` refuses the whole list instead of being
    // skipped.
    const std::vector<Refusal> refusals = {
        {"another provider", {R"({"config":{"model_provider":"OpenAI"}})"}, standard},
        {"another back end",
         {R"({"config":{"chatgpt_base_url":"https://chatgpt.com/elsewhere"}})"},
         standard},
        {"another API base", {R"({"config":{"openai_base_url":"http://127.0.0.1:9/v1"}})"}, standard},
        {"a repeated cursor",
         {R"({"config":{}})", R"({"data":[],"nextCursor":"a"})", R"({"data":[],"nextCursor":"b"})",
          R"({"data":[],"nextCursor":"a"})"},
         "Codex returned a repeated cursor while listing Watch models."},
        {"an entry without its default effort",
         {R"({"config":{}})",
          R"({"data":[{"model":"m","isDefault":true,"hidden":false,"supportedReasoningEfforts":[]}]})"},
         "Codex sent a Watch model list that could not be read."},
        {"a channel that closes", {R"({"config":{}})"}, "app-server channel closed"},
    };
    for (const Refusal& test : refusals) {
        SCOPED_TRACE(test.name);
        auto refusing = scripted(test.results, true);
        EXPECT_EQ(failure([&] { CodexWatchModels::discover(*refusing, base, std::chrono::seconds(10)); }),
                  test.message);
    }
}

TEST(CodexWatchModels, LetterModelAndEffort) {
    const Entry sol{.model = "gpt-6.1-sol",
                    .isDefault = true,
                    .defaultReasoningEffort = "medium",
                    .supportedReasoningEfforts = {"medium", "high"}};
    const Entry luna{.model = "gpt-6-luna",
                     .defaultReasoningEffort = "medium",
                     .supportedReasoningEfforts = {"low", "medium"}};
    const std::string unavailable =
        "The selected or default Codex model is unavailable. Choose a listed letter model in Settings › "
        "Watch.";
    struct Case {
        const char* name;
        CodexWatchModels models;
        std::optional<std::string> selected;
        // Empty means that `letterModel` must throw.
        std::optional<std::string> chosen;
    };
    // The order shown is selection, then configured model, then default. A name given at one step
    // but not listed ends the search: with `gpt-5` configured, the default `sol` is not used.
    const std::vector<Case> cases = {
        {"the default", {{luna, sol}, std::nullopt}, std::nullopt, "gpt-6.1-sol"},
        {"no default at all", {{luna}, std::nullopt}, std::nullopt, std::nullopt},
        {"a listed configured model", {{sol, luna}, "gpt-6-luna"}, std::nullopt, "gpt-6-luna"},
        {"an unlisted configured model", {{sol, luna}, "gpt-5"}, std::nullopt, std::nullopt},
        {"a listed selection wins", {{sol, luna}, "gpt-6.1-sol"}, "gpt-6-luna", "gpt-6-luna"},
        {"an unlisted selection never falls back", {{sol, luna}, std::nullopt}, "gpt-5", std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        try {
            EXPECT_EQ(std::optional(test.models.letterModel(test.selected).model), test.chosen);
        } catch (const AdapterError& error) {
            EXPECT_FALSE(test.chosen);
            EXPECT_EQ(error.description(), unavailable);
        }
    }
    EXPECT_EQ(CodexWatchModels::letterEffort(sol), "medium");
    // `low` wins over the entry's own default of `medium`; `sol` does not list it and gets
    // `medium`.
    EXPECT_EQ(CodexWatchModels::letterEffort(luna), "low");
    EXPECT_EQ((CodexWatchModels{{luna, sol}, "gpt-5"}).entry(std::string("gpt-5")), std::nullopt);
}

}  // namespace
}  // namespace glim::codex
