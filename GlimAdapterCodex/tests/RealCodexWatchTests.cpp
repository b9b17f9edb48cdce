/*
 * Checks the Watch letter side of the adapter against the real CLI: which models it offers, and
 * how it writes a letter. Both tests build a RealWatchHome, whose loopback server stands in for
 * the back end and records the requests. The expected models are read from the CLI's own bundled
 * catalogue, so the tests hold no model names. The letter test follows one request through
 * authorisation, the model call and the finding, then repeats it with a changed endpoint to see it
 * refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "GlimAdapterCodex/Adapter/CodexAdapter.hpp"
#include "GlimAdapterCodex/Explain/CodexIsolationProbe.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimTesting/HarnessNode.hpp"
#include "GlimTesting/RealTool.hpp"
#include "GlimTesting/ResponsesServer.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "GlimTesting/ToolReport.hpp"

namespace glim::codex {
namespace {

// The pinned Codex CLI in a private home holding a fixture ChatGPT login, with the ChatGPT back
// end moved onto a loopback server that answers every model request with `reply`.
struct RealWatchHome {
    // Members are destroyed in reverse order, so this struct's hold on the adapter goes first,
    // then the server, the environment and finally the folder they use. The server is also running
    // before the constructor body asks for its origin.
    glim::testing::TemporaryDirectory home{"glim-codex-watch"};
    glim::testing::ScopedEnvironment variables;
    glim::testing::ResponsesServer model;
    std::shared_ptr<CodexAdapter> codex;

    // The reply is moved into the server's callback, which ignores the tool outputs and gives the
    // same text each time.
    explicit RealWatchHome(std::string reply)
        : model([reply = std::move(reply)](const std::vector<std::string>&) {
              return glim::testing::ResponsesReply{reply};
          }) {
        variables.set("HOME", home.path()).set("TMPDIR", home.path()).unset("CODEX_HOME");
        const std::string codexHome = home.path(".codex");
        std::filesystem::create_directories(codexHome);
        std::filesystem::create_directories(home.path("tmp"));
        CodexIsolationProbe::writeFixtureLogin(codexHome);
        // The temporary stream is closed at the end of this statement, so the configuration is
        // complete on disk before the adapter is made.
        std::ofstream(codexHome + "/config.toml")
            << "chatgpt_base_url = \"" << model.origin() << "/backend-api/\"\n";

        Configuration configuration;
        configuration.stateDirectoryPath = home.path("state");
        configuration.adapterSettings["codex"] = {{"codexExecutable", GLIM_CODEX_CLI_PATH}};
        const std::string path = glim::testing::harnessSearchPath(
            std::filesystem::path(GLIM_CODEX_CLI_PATH).parent_path().string() + ":/usr/bin:/bin");
        // The base address appears both in config.toml, for the CLI, and here, for the adapter;
        // the two have to name the same server.
        codex = CodexAdapter::make(
            configuration,
            {{"HOME", home.path()}, {"CODEX_HOME", codexHome}, {"PATH", path}, {"TMPDIR", home.path("tmp")}},
            Clock::system(), CodexAdapter::processHostLookup(),
            CodexEndpoints{.chatGPTBase = model.origin() + "/backend-api"});
    }
};

// The catalogue this release ships, as `codex debug models --bundled` prints it: the slugs it lists
// (hidden ones left out) from the first choice on, by the catalogue's own priority.
std::vector<std::string> bundledCatalogue(const RealWatchHome& watch) {
    // The tool runs with the same home as the adapter, so both read the same configuration and
    // login.
    const std::string printed =
        glim::testing::toolReport({GLIM_CODEX_CLI_PATH, "debug", "models", "--bundled"},
                                  {"HOME=" + watch.home.path(), "CODEX_HOME=" + watch.home.path(".codex"),
                                   "PATH=" + glim::testing::harnessSearchPath("/usr/bin:/bin")});
    std::vector<std::pair<int, std::string>> listed;
    const nlohmann::json catalogue = nlohmann::json::parse(printed);
    // A model without a visibility field is left out, and one without a priority counts as 0.
    for (const nlohmann::json& model : catalogue.at("models"))
        if (model.value("visibility", "") == "list")
            listed.emplace_back(model.value("priority", 0), model.at("slug").get<std::string>());
    // Lower numbers come first and ties keep the printed order: a with 2, b with 1 and c with 1
    // give b, c, a. The front of the result is what the tests expect as the default model.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    std::vector<std::string> slugs;
    for (const auto& [priority, slug] : listed) slugs.push_back(slug);
    return slugs;
}

TEST(RealCodexWatchTests, TheLetterModelsAreTheBundledCatalogue) {
    GLIM_REQUIRE_REAL_TOOL("Codex", GLIM_CODEX_CLI_PATH);
    RealWatchHome watch(R"({"findings":[]})");
    const std::vector<std::string> catalogue = bundledCatalogue(watch);
    // With at least two entries, the last one can serve below as a choice other than the first.
    ASSERT_GT(catalogue.size(), 1u) << "the tool printed no catalogue to choose from";

    const WatchModelChoices choices = watch.codex->letterModelChoices({});
    // Compared as sets, so the order of the choices is not checked here; only the default is tied
    // to the catalogue's order.
    EXPECT_EQ(std::set<std::string>(choices.models.begin(), choices.models.end()),
              std::set<std::string>(catalogue.begin(), catalogue.end()));
    EXPECT_EQ(choices.defaultModel, catalogue.front());
    const WatchProvider ready = watch.codex->checkWatcherReady({});
    // The expected endpoint is the base given to the adapter with "/codex" added, and the model is
    // the default because none was chosen.
    EXPECT_EQ(ready, (WatchProvider{"codex", catalogue.front(), "OpenAI · existing Codex login",
                                    watch.model.origin() + "/backend-api/codex"}));
    // An explicit choice has to come back unchanged instead of being replaced by the default.
    EXPECT_EQ(watch.codex->validateLetterModel(catalogue.back(), {}).model, catalogue.back());
}

TEST(RealCodexWatchTests, ALetterIsWrittenInAProvedToolFreeRun) {
    GLIM_REQUIRE_REAL_TOOL("Codex", GLIM_CODEX_CLI_PATH);
    // This text is the server's answer to any request, so the finding checked below comes from
    // here.
    RealWatchHome watch(
        R"({"findings":[{"title":"The tests still fail","why":"The last run reported exit code 1.","evidenceID":2}]})");
    using Observation = WatchLetterRequest::Observation;
    // The watched session belongs to another harness while Codex writes the letter. The shared
    // callID joins the command to its result.
    const WatchLetterRequest request{
        .session = SessionID{"claude-code", "watched"},
        .completedAt = Clock::system()->now(),
        .ownerPrompt = "Fix the failing test.",
        .observations = {Observation{.kind = Observation::Kind::command, .text = "npm test", .callID = "c1"},
                         Observation{.kind = Observation::Kind::commandResult,
                                     .text = "The harness reported exit code 1.",
                                     .callID = "c1"}},
        .evidenceLimits = {"Only commands were recorded."}};
    int authorised = 0;
    // A listed model other than the default, whichever this release lists.
    const std::string chosen = bundledCatalogue(watch).back();
    // The provider carries the chosen model into the run; the `model` field of each recorded
    // request is compared with it below.
    const WatchProvider provider = watch.codex->watcher(chosen);
    const WatchLetter letter = watch.codex->writeWatchLetter(
        request, std::nullopt, provider,
        [&] {
            // The callback has to run exactly once, and before anything reaches the server: the
            // recorded requests are still empty at this point.
            ++authorised;
            EXPECT_TRUE(watch.model.bodies().empty()) << "the letter's model was asked before authorisation";
        },
        {});
    EXPECT_EQ(authorised, 1);
    ASSERT_EQ(letter.findings.size(), 1u);
    EXPECT_EQ(letter.findings[0].title, "The tests still fail");
    const std::vector<std::string> bodies = watch.model.bodies();
    // Without this check an empty list would let the loop below pass with nothing examined.
    ASSERT_FALSE(bodies.empty());
    for (const std::string& body : bodies) {
        const nlohmann::json sent = nlohmann::json::parse(body);
        // The field must be present and empty: `at` throws if a request leaves `tools` out.
        EXPECT_EQ(sent.at("tools"), nlohmann::json::array());
        EXPECT_EQ(sent.at("model"), chosen);
    }
    std::error_code error;
    // A rollout file here would mean that writing the letter had been saved as a Codex session of
    // its own.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(watch.home.path(".codex"), error))
        EXPECT_NE(entry.path().extension(), ".jsonl") << entry.path();

    // Only the endpoint differs from the accepted provider. This home is set to the loopback
    // server, so the public address no longer matches and the letter must be refused.
    WatchProvider moved = provider;
    moved.endpoint = "https://chatgpt.com/backend-api/codex";
    try {
        // The refusal has to come before authorisation, so this callback fails the test if it is
        // called at all.
        watch.codex->writeWatchLetter(request, std::nullopt, moved, [] { ADD_FAILURE() << "authorised"; },
                                      {});
        ADD_FAILURE() << "accepted a changed destination";
    } catch (const AdapterError& failure) {
        // The exact message is checked, so a different adapter failure does not pass for this
        // refusal.
        EXPECT_EQ(failure.description(), "The Codex Watch destination changed. Select Watch again.");
    }
}

}  // namespace
}  // namespace glim::codex
