/*
 * Starts the real Codex CLI with the argument lists that CodexExplainInvocation prepares, once for
 * explain and once for Watch, and fails if the run does not answer or prints a complaint about an
 * argument. A local server plays the model, and a temporary home holds all Codex state. The
 * invocation is prepared first, then its session index, and only then is the CLI run with the same
 * environment.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "GlimAdapterCodex/Explain/CodexExplainInvocation.hpp"
#include "GlimAdapterCodex/Explain/CodexIsolationProbe.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimTesting/HarnessNode.hpp"
#include "GlimTesting/RealTool.hpp"
#include "GlimTesting/ResponsesServer.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::codex {
namespace {

// What a release prints about a flag or key it is about to drop or no longer takes.
bool warnsOfAnArgument(std::string line) {
    // The line is taken by value and lowered, so the signs below match in any case. The unsigned
    // char parameter matters: tolower is undefined for negative values, which plain char can give
    // for non-ASCII bytes.
    std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return std::tolower(c); });
    // "deprecat" is a stem, so it catches both "deprecated" and "deprecation".
    for (const std::string_view sign : {"deprecat", "unknown", "unrecognized", "unexpected argument",
                                        "no longer supported", "will be removed"})
        if (line.find(sign) != std::string::npos) return true;
    return false;
}

// The tool-free explain and Watch runs with the argument lists the adapter builds, against a
// loopback model: the installed Codex must take every flag and override without a word, so that
// a release that deprecates one shows here before Explain and Watch stop starting.
TEST(RealCodexArgumentsTests, TheToolFreeRunsArgumentListsDrawNoWarning) {
    GLIM_REQUIRE_REAL_TOOL("Codex", GLIM_CODEX_CLI_PATH);
    for (const IsolationPurpose purpose : {IsolationPurpose::explain, IsolationPurpose::watch}) {
        const bool watch = purpose == IsolationPurpose::watch;
        SCOPED_TRACE(watch ? "Watch" : "explain");
        const glim::testing::TemporaryDirectory home{"glim-codex-arguments"};
        // The Watch run is answered with a JSON object holding no findings, the explain run with
        // plain text; the same string is later looked for in the output.
        const std::string answer = watch ? R"({"findings":[]})" : "Hello.";
        glim::testing::ResponsesServer model(
            [&](const std::vector<std::string>&) { return glim::testing::ResponsesReply{answer}; });
        const std::string codexHome = home.path(".codex");
        std::filesystem::create_directories(codexHome);
        // Only the Watch run gets a login, which must be in the Codex home before the CLI starts.
        if (watch) CodexIsolationProbe::writeFixtureLogin(codexHome);

        // This object has to stay alive until the process has ended, since the environment below
        // points into its directory.
        const CodexExplainInvocation run =
            CodexExplainInvocation::prepare(purpose, "glim-argument-model", "low", model.origin());
        const std::string path = glim::testing::harnessSearchPath(
            std::filesystem::path(GLIM_CODEX_CLI_PATH).parent_path().string() + ":/usr/bin:/bin");
        const std::map<std::string, std::string> environment = {
            {"PATH", path},
            {"HOME", home.path()},
            {"CODEX_HOME", codexHome},
            {std::string(CodexExplainInvocation::sqliteHomeVariable), run.directory()},
            {std::string(CodexExplainInvocation::internalRunVariable), "1"}};
        run.prepareSessionIndex(GLIM_CODEX_CLI_PATH, environment, {});

        sys::ProcessOptions options;
        options.arguments = {GLIM_CODEX_CLI_PATH};
        options.arguments.insert(options.arguments.end(), run.arguments().begin(), run.arguments().end());
        options.environment = sys::environmentFrom(environment);
        options.input = sys::InputBytes{"Say hello."};
        options.timeLimit = std::chrono::seconds(90);
        const sys::ProcessResult result = sys::runProcess(options);

        EXPECT_EQ(result.status, sys::ExitStatus::exited(0)) << result.standardError;
        EXPECT_NE(result.standardOutput.find(answer), std::string::npos) << result.standardOutput;
        std::istringstream errors(result.standardError);
        // Lines are checked one by one, so a failure prints the very line that complained.
        for (std::string line; std::getline(errors, line);) EXPECT_FALSE(warnsOfAnArgument(line)) << line;
    }
}

}  // namespace
}  // namespace glim::codex
