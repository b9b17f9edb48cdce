/*
 * Runs the real CLI through CodexAdapter::explainScript against a scripted loopback model and
 * checks that a tool call requested by that model has no effect. The process environment and the
 * adapter's own environment map are both set up before the adapter is made, so the run stays
 * inside one temporary home. The model's first answer asks for a shell command and its next one
 * gives the explanation; the checks then read the result, the marker file, the recorded requests
 * and what is left on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "GlimAdapterCodex/Adapter/CodexAdapter.hpp"
#include "GlimTesting/HarnessNode.hpp"
#include "GlimTesting/RealTool.hpp"
#include "GlimTesting/ResponsesServer.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::codex {
namespace {

// The pinned Codex CLI in a private home, its explanation provider pointed at a loopback model
// whose first answer asks for a shell command that would leave a marker behind.
TEST(RealCodexExplainTests, AnExplanationRunIsProvedToolFreeAndAnswers) {
    GLIM_REQUIRE_REAL_TOOL("Codex", GLIM_CODEX_CLI_PATH);
    glim::testing::TemporaryDirectory home{"glim-codex-explain"};
    glim::testing::ScopedEnvironment variables;
    variables.set("HOME", home.path()).set("TMPDIR", home.path()).unset("CODEX_HOME");
    std::filesystem::create_directories(home.path(".codex"));
    std::filesystem::create_directories(home.path("tmp"));
    const std::string marker = home.path("tool-ran");

    // `outputs` holds the tool outputs sent back to the model. While it is empty the reply is the
    // `touch` call; once the CLI has reported on that call, the reply is the JSON explanation, so
    // the summary checked below can only come from a follow-up request.
    glim::testing::ResponsesServer model([&](const std::vector<std::string>& outputs) {
        if (outputs.empty())
            return glim::testing::ResponsesReply{"", {{"exec_command", {{"cmd", "touch " + marker}}}}};
        return glim::testing::ResponsesReply{
            R"({"summary":"Prints a greeting.","findings":[],"couldntTell":[]})"};
    });
    const std::string endpoint = model.origin();

    Configuration configuration;
    configuration.stateDirectoryPath = home.path("state");
    configuration.adapterSettings["codex"] = {{"codexExecutable", GLIM_CODEX_CLI_PATH}};
    const std::string path = glim::testing::harnessSearchPath(
        std::filesystem::path(GLIM_CODEX_CLI_PATH).parent_path().string() + ":/usr/bin:/bin");
    // The adapter gets its home, search path and temporary folder from this map, not from the
    // variables set above; its TMPDIR is the `tmp` subfolder that the last loop inspects.
    const auto codex = CodexAdapter::make(configuration,
                                          {{"HOME", home.path()},
                                           {"CODEX_HOME", home.path(".codex")},
                                           {"PATH", path},
                                           {"TMPDIR", home.path("tmp")}},
                                          Clock::system(), CodexAdapter::processHostLookup(),
                                          CodexEndpoints{.explanationEndpoint = endpoint});

    ASSERT_TRUE(codex->commandLineAvailable());
    ASSERT_TRUE(codex->capabilities().explainsScripts);
    const ScriptExplanation explanation =
        codex->explainScript(ScriptSource("echo hello", "Shell command", false), {});
    EXPECT_EQ(explanation.summary, "Prints a greeting.");
    EXPECT_FALSE(std::filesystem::exists(marker));
    const std::vector<std::string> bodies = model.bodies();
    // One request drew the shell call and the other carried its outcome back and drew the
    // explanation.
    EXPECT_EQ(bodies.size(), 2u);
    for (const std::string& body : bodies) {
        const nlohmann::json request = nlohmann::json::parse(body);
        EXPECT_EQ(request.at("tools"), nlohmann::json::array());
    }
    std::error_code error;
    // Codex keeps session rollouts as .jsonl files, so finding none shows that the explanation
    // left no session behind for the home to list.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path(".codex"), error))
        EXPECT_NE(entry.path().extension(), ".jsonl") << entry.path();
    for (const auto& entry : std::filesystem::directory_iterator(home.path("tmp")))
        EXPECT_FALSE(entry.path().filename().string().starts_with("glim-explain-")) << entry.path();
}

}  // namespace
}  // namespace glim::codex
