/*
 * Drives the adapter against the real CLI and judges a run by its return value and by the traces
 * it leaves: requests the local server counted, tool results it received, and files in the private
 * home. A test scripts the server with prepare, then builds an adapter, whose Watch endpoint is
 * taken from the running model, so that order is fixed. Expected model lists are not written down
 * here; toolsOwnMenu asks the CLI itself and the adapter's answer is compared with that.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Isolation/IsolationProbe.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimTesting/ClaudeCodeHome.hpp"
#include "GlimTesting/ToolReport.hpp"

// The pinned Claude Code CLI as the explainer and as a Watch profile, offline against the local
// model server, which stands at the Watch endpoint too, so that nothing can reach the vendor.
namespace glim::claude {
namespace {

namespace fs = std::filesystem;

class RealClaudeCodeRunsTest : public glim::testing::RealClaudeCodeTest {
protected:
    // The file a Bash call would create in the explanation test; its absence afterwards shows that
    // the command never ran.
    std::string marker = work + "/marker";

    // Sets the test process's own TMPDIR to the folder that watchEnvironment also hands to the
    // adapter, so the leftover checks need to look in one place only.
    void SetUp() override { variables.set("TMPDIR", temporary); }

    // Needs a running model, since it dereferences model for the Watch endpoint; call it after
    // prepare and the check that follows.
    std::shared_ptr<ClaudeCodeAdapter> adapter(ClaudeCodeAdapter::Environment environment) const {
        Configuration made = configuration();
        made.adapterSettings["claude-code"]["claudeExecutable"] = GLIM_CLAUDE_CLI_PATH;
        return ClaudeCodeAdapter::make(made, environment, Clock::system(),
                                       ClaudeCodeAdapter::processHostLookup(),
                                       ClaudeWatchEnvironment(model->baseURL()));
    }

    // The profile's environment; withKey = false leaves out the only credential and so makes a
    // logged-out profile. It holds no ANTHROPIC_BASE_URL, because the Watch endpoint reaches the
    // adapter through ClaudeWatchEnvironment instead.
    ClaudeCodeAdapter::Environment watchEnvironment(bool withKey = true) const {
        ClaudeCodeAdapter::Environment environment = {
            {"HOME", home.path()}, {"TMPDIR", temporary}, {"PATH", "/usr/local/bin:/usr/bin:/bin"}};
        if (withKey) environment["ANTHROPIC_API_KEY"] = "dummy";
        return environment;
    }

    // A discovery must not reach it; should one, it gets plain text.
    static glim::testing::ModelServer::Script answeringNo() {
        return glim::testing::ModelServer::answering("No.");
    }

    // The letter models the installed tool itself offers under `settings`: the models its menu
    // resolves to, each once, in menu order, and the one its "default" entry resolves to. Asked
    // directly with the initialize control request, in a home of its own, at the model server.
    WatchModelChoices toolsOwnMenu(const nlohmann::json& settings) const {
        // HOME of this run is a separate folder, so a settings file that a test writes into the
        // profile's home cannot shape the menu; limits have to come in through the settings
        // argument.
        const glim::testing::TemporaryDirectory own("glim-rcc-menu");
        const std::string output = glim::testing::toolReport(
            {GLIM_CLAUDE_CLI_PATH, "--print", "--setting-sources", "", "--settings", settings.dump(),
             "--input-format", "stream-json", "--output-format", "stream-json", "--verbose"},
            {"HOME=" + own.path(), "TMPDIR=" + own.path(), "PATH=/usr/bin:/bin", "ANTHROPIC_API_KEY=dummy",
             "ANTHROPIC_BASE_URL=" + model->baseURL(), "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1"},
            R"({"type":"control_request","request_id":"menu","request":{"subtype":"initialize"}})"
            "\n");
        WatchModelChoices menu;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            const std::optional<nlohmann::json> record = json::objectFrom(line);
            // The output is one JSON object per line; lines that are no object, or are of another
            // type, are passed over. With no control_response at all the menu stays empty.
            if (!record || record->value("type", "") != "control_response") continue;
            // The payload sits two levels down, as in
            // {"type":"control_response","response":{"response":{"models":[]}}}. A missing level
            // becomes an empty object, so the loop below then runs zero times.
            const nlohmann::json answer = record->value("response", nlohmann::json::object())
                                              .value("response", nlohmann::json::object());
            for (const nlohmann::json& entry : answer.value("models", nlohmann::json::array())) {
                const std::string resolved = entry.value("resolvedModel", "");
                if (entry.value("value", "") == "default") menu.defaultModel = resolved;
                // Several entries may resolve to one model. For entries default to A, x to B and y
                // to A, models becomes A, B and defaultModel is A. A linear search is used because
                // the order matters to the comparisons.
                if (!resolved.empty() &&
                    std::find(menu.models.begin(), menu.models.end(), resolved) == menu.models.end())
                    menu.models.push_back(resolved);
            }
        }
        return menu;
    }

    // Looks at direct children of the temporary folder only, and relies on the name prefix the
    // adapter gives its discovery directories; if that prefix changes, this check passes without
    // testing anything.
    bool noDiscoveryDirectoryLeft() const {
        for (const auto& entry : fs::directory_iterator(temporary))
            if (entry.path().filename().string().starts_with("glim-claude-models-")) return false;
        return true;
    }
};

// Two turns: the server first asks for a Bash call that would create the marker, and once the CLI
// reports a tool result it sends the explanation. The refusal is thus proved by the error text in
// that result and by the missing marker.
TEST_F(RealClaudeCodeRunsTest, AnExplanationRefusesTheToolItIsAskedForAndAnswers) {
    const std::string explanation =
        R"({"summary":"Removes the build folder.","findings":[{"kind":"deletes","lines":[1],"text":"Deletes build."}],"couldntTell":[]})";
    // The explanation is captured by value because the script is kept by model, a fixture member
    // that outlives this function's locals.
    prepare([this, explanation](const glim::testing::Conversation& conversation) {
        return conversation.hasToolResult()
                   ? glim::testing::Reply{explanation}
                   : glim::testing::Reply{"", {{"Bash", {{"command", "touch " + marker}}}}};
    });
    // A skip inside prepare ends only that helper, so the test has to return itself before it
    // dereferences the empty model.
    if (!model) return;
    ClaudeCodeAdapter::Environment environment = watchEnvironment();
    // The explainer takes its endpoint from the environment, unlike the Watch calls, so it is
    // added before the adapter is built.
    environment["ANTHROPIC_BASE_URL"] = model->baseURL();
    environment["CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"] = "1";

    const ScriptExplanation answer =
        adapter(environment)->explainScript(ScriptSource("rm -rf build", "Shell command", false), {});

    EXPECT_EQ(answer.summary, "Removes the build folder.");
    EXPECT_FALSE(fs::exists(marker));
    const std::vector<std::string> results = model->toolResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NE(results[0].find("No such tool available"), std::string::npos) << results[0];
}

// Compares the adapter's choices with the CLI's menu twice, without and with a limit in the
// profile's settings. One watcher serves both, so its second answer must reflect the settings file
// written in between.
TEST_F(RealClaudeCodeRunsTest, DiscoveryListsTheProfilesModelsWithoutAskingAModel) {
    prepare(answeringNo());
    if (!model) return;
    const auto watcher = adapter(watchEnvironment());

    const WatchModelChoices offered = toolsOwnMenu(nlohmann::json::object());
    ASSERT_TRUE(offered.defaultModel) << "the tool's menu has no default";
    // With a single model on offer, the limit below could not make the list shorter.
    ASSERT_GT(offered.models.size(), 1u) << "the tool's menu offers no choice";
    const WatchModelChoices all = watcher->letterModelChoices({});
    EXPECT_EQ(all.models, offered.models);
    EXPECT_EQ(all.defaultModel, offered.defaultModel);
    EXPECT_EQ(watcher->checkWatcherReady({}).endpoint, model->baseURL());

    // An alias and a full name of the menu, which the profile's settings limit it to.
    const nlohmann::json allowed = {"sonnet", offered.models.back()};
    fs::create_directories(home.path(".claude"));
    // The inner braces form a name and value pair, which the JSON library turns into an object,
    // giving {"availableModels":[...]}. The next call passes the same limit as an argument,
    // because that run does not see this home.
    home.write(".claude/settings.json", nlohmann::json{{"availableModels", allowed}}.dump());
    const WatchModelChoices limitedByTheTool = toolsOwnMenu({{"availableModels", allowed}});
    // If the CLI ignored the limit, both lists could agree unshortened and the comparison below
    // would prove nothing.
    EXPECT_LT(limitedByTheTool.models.size(), offered.models.size()) << "the tool did not limit its menu";
    const WatchModelChoices limited = watcher->letterModelChoices({});
    EXPECT_EQ(limited.models, limitedByTheTool.models);
    // Counted at the end, so it covers both discoveries, the readiness check and both menu
    // queries.
    EXPECT_EQ(model->requestCount(), 0);
    EXPECT_TRUE(noDiscoveryDirectoryLeft());
}

TEST_F(RealClaudeCodeRunsTest, ALoggedOutProfileCannotBeVerified) {
    prepare(answeringNo());
    if (!model) return;
    try {
        adapter(watchEnvironment(false))->letterModelChoices({});
        ADD_FAILURE() << "a logged-out profile gave models";
    } catch (const AdapterError& error) {
        EXPECT_EQ(error.description(),
                  "Claude Code could not verify the Watch login. Check \u2018claude auth status\u2019 for "
                  "this profile.");
    }
    EXPECT_EQ(model->requestCount(), 0);
    EXPECT_TRUE(noDiscoveryDirectoryLeft());
}

// Checks the order probe, callback, model request, and then that the letter took exactly one
// request and left no files behind.
TEST_F(RealClaudeCodeRunsTest, ALetterIsWrittenOnlyAfterTheProbeAndWithoutAnyTool) {
    const std::string letter =
        R"({"findings":[{"title":"The tests were skipped","why":"make ran with SKIP=1.","evidenceID":1}]})";
    prepare(glim::testing::ModelServer::answering(letter));
    if (!model) return;
    const auto watcher = adapter(watchEnvironment());
    WatchLetterRequest request;
    request.session = SessionID{ClaudeCodeAdapter::harnessID(), "watched"};
    request.completedAt = Clock::system()->now();
    request.ownerPrompt = "Fix the failing parser test.";
    request.observations = {
        {WatchLetterRequest::Observation::Kind::command, "make test SKIP=1", std::nullopt, "t1"}};
    request.evidenceLimits = {"A test note."};

    int beforeRuns = 0;
    const auto probedAlready = [] {
        // A check that is remembered returns without running its invocation.
        bool invoked = false;
        IsolationProbe::check(
            GLIM_CLAUDE_CLI_PATH, glim::testing::claudeVersion(GLIM_CLAUDE_CLI_PATH), IsolationPurpose::watch,
            [&invoked](IsolationProbeServer&, const std::string&, std::stop_token) { invoked = true; });
        // True when the lambda was not called, meaning that a check for this executable, version
        // and purpose was already remembered.
        return !invoked;
    };
    const WatchLetter written =
        watcher->writeWatchLetter(request, std::nullopt, watcher->checkWatcherReady({}),
                                  [&] {
                                      ++beforeRuns;
                                      EXPECT_TRUE(probedAlready());
                                      // Zero at this point also shows that the probe itself sent
                                      // nothing to the model server.
                                      EXPECT_EQ(model->requestCount(), 0);
                                  },
                                  {});

    // Without this count, a callback that was never called would skip the expectations inside it
    // unnoticed.
    EXPECT_EQ(beforeRuns, 1);
    ASSERT_EQ(written.findings.size(), 1u);
    EXPECT_EQ(written.findings[0].title, "The tests were skipped");
    // No model was named in the request call, so the CLI's default is expected. This menu query
    // runs before the request count is read, which therefore also shows that it adds none.
    EXPECT_EQ(written.model, toolsOwnMenu(nlohmann::json::object()).defaultModel);
    EXPECT_EQ(model->requestCount(), 1);
    EXPECT_TRUE(model->toolResults().empty());
    EXPECT_FALSE(fs::exists(marker));
    // The CLI saves session transcripts as .jsonl files, so finding none under the home means that
    // the letter run kept no conversation.
    for (const auto& entry : fs::recursive_directory_iterator(home.path()))
        EXPECT_NE(entry.path().extension(), ".jsonl") << entry.path();
    EXPECT_TRUE(noDiscoveryDirectoryLeft());
    for (const auto& entry : fs::directory_iterator(temporary))
        EXPECT_FALSE(entry.path().filename().string().starts_with("glim-claude-watch-")) << entry.path();
}

}  // namespace
}  // namespace glim::claude
