// Discovering Claude Code's letter models against the three claude runs it makes, started
// directly: what the discovery adds (reading the settings, the private directory, the wrapper
// shell, decoding the menu) should stay within 1.3 times the runs themselves. Both use the pinned
// CLI offline, in a private home with a dummy key and a loopback endpoint that nothing reaches.
#include "GlimAdapterClaudeCode/Adapter/ClaudeCodeAdapter.hpp"
#include "GlimAdapterClaudeCode/Watch/ClaudeHeadlessRun.hpp"
#include "GlimAdapterClaudeCode/Watch/ClaudeWatchModels.hpp"
#include "GlimCore/Explain/ScriptExplainRunner.hpp"
#include "GlimTesting/ModelServer.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BudgetReporter.hpp"

namespace {

using Environment = std::map<std::string, std::string>;

// The private home, the endpoint and the adapter, made once per process.
struct Profile {
    // Members are built in this order and destroyed in reverse, so the directory outlives the
    // server and the adapter that use paths inside it.
    glim::testing::TemporaryDirectory home{"glim-lmb"};
    glim::testing::ModelServer endpoint{glim::testing::ModelServer::answering("No.")};
    Environment environment;
    std::shared_ptr<glim::claude::ClaudeCodeAdapter> adapter;

    Profile() {
        // The folder has to exist before TMPDIR names it. The calls below change the environment
        // of the whole process, so code that reads HOME or TMPDIR directly also lands in the
        // private home.
        std::filesystem::create_directories(home.path("tmp"));
        ::setenv("HOME", home.path().c_str(), 1);
        ::setenv("TMPDIR", home.path("tmp").c_str(), 1);
        ::unsetenv("CLAUDE_CONFIG_DIR");
        // The map repeats the private paths and fixes PATH, so the caller's own variables do not
        // enter through it.
        environment = {{"HOME", home.path()},
                       {"TMPDIR", home.path("tmp")},
                       {"PATH", "/usr/local/bin:/usr/bin:/bin"},
                       {"ANTHROPIC_API_KEY", "dummy"}};
        glim::Configuration configuration;
        configuration.stateDirectoryPath = home.path("s");
        // This is the same path that installed() checks and the direct runs start, so both
        // benchmarks time one binary.
        configuration.adapterSettings["claude-code"]["claudeExecutable"] = GLIM_CLAUDE_CLI_PATH;
        adapter =
            glim::claude::ClaudeCodeAdapter::make(configuration, environment, glim::Clock::system(),
                                                  glim::claude::ClaudeCodeAdapter::processHostLookup(),
                                                  glim::claude::ClaudeWatchEnvironment(endpoint.baseURL()));
    }

    // The profile is built on the first call. Callers test installed() first, so without the CLI
    // neither the server nor the adapter is made.
    static Profile& shared() {
        static Profile profile;
        return profile;
    }
};

// Marks the benchmark as failed when it returns false; the caller must then return before its
// timing loop.
bool installed(benchmark::State& state) {
    if (std::filesystem::exists(GLIM_CLAUDE_CLI_PATH)) return true;
    state.SkipWithError("the pinned Claude Code CLI is not installed; run `make setup`");
    return false;
}

void BM_LetterModelChoices(benchmark::State& state) {
    if (!installed(state)) return;
    Profile& profile = Profile::shared();
    for (auto _ : state) benchmark::DoNotOptimize(profile.adapter->letterModelChoices({}));
}
// The work happens in child processes, whose CPU time is not counted here, so wall time is
// measured. It also adds "/real_time" to the name, which the budget in main has to repeat.
BENCHMARK(BM_LetterModelChoices)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TheSameThreeRunsDirectly(benchmark::State& state) {
    if (!installed(state)) return;
    Profile& profile = Profile::shared();
    const std::string claude = GLIM_CLAUDE_CLI_PATH;
    // Built from the same endpoint and base environment as the adapter's, so the two benchmarks
    // differ in the work around the runs and not in their setup.
    const Environment environment = glim::claude::ClaudeWatchEnvironment(profile.endpoint.baseURL())
                                        .account(profile.environment, std::nullopt);
    const std::string settings(glim::claude::ClaudeHeadlessRun::hooksOff);
    std::vector<std::string> menu = glim::claude::ClaudeHeadlessRun::arguments(std::nullopt, settings);
    menu.insert(menu.end(), {"--input-format", "stream-json", "--output-format", "stream-json", "--verbose"});
    const std::vector<std::string> login = {
        "--safe-mode", "--restricted", "--setting-sources", "", "--settings", settings, "auth",
        "status",      "--json"};
    // Arguments and environment are ready before the loop, so an iteration times just the three
    // runs, one after another.
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            glim::ScriptExplainRunner(5, 128'000).run(claude, {"--version"}, environment, ""));
        benchmark::DoNotOptimize(glim::ScriptExplainRunner(10, 128'000).run(claude, login, environment, ""));
        benchmark::DoNotOptimize(glim::ScriptExplainRunner(10, 128'000)
                                     .run(claude, menu, environment,
                                          std::string(glim::claude::ClaudeWatchModels::controlRequest)));
    }
}
BENCHMARK(BM_TheSameThreeRunsDirectly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // If the direct runs take 1000 ms, the discovery may take 1300 ms.
    return glim::bench::runAgainstBudgets(
        argc, argv,
        {
            {"BM_LetterModelChoices/real_time", "BM_TheSameThreeRunsDirectly/real_time", 1.3},
        });
}
