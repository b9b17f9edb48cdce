/*
 * Builds a `CodexAdapter` whose configured executable does not exist and checks what it still
 * offers and how its runs are refused, then checks how the Codex home directory is worked out from
 * an environment. The Watch calls throw `AdapterError` and the explanation call throws
 * `ScriptExplainError`, so each kind has its own handler. Both tests set process variables through
 * `ScopedEnvironment`, separately from the environment map they pass in.
 */
#include <gtest/gtest.h>

#include "GlimAdapterCodex/Adapter/CodexAdapter.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::codex {
namespace {

// The Watch and Explain side of an adapter whose configured codex is missing: offered, but every
// run fails with its own sentence before anything starts.
TEST(CodexWatchSide, AMissingOverrideIsOfferedButRefusesEveryRun) {
    glim::testing::TemporaryDirectory home{"glim-codex-side"};
    glim::testing::ScopedEnvironment variables;
    variables.set("HOME", home.path()).unset("CODEX_HOME");
    Configuration configuration;
    configuration.stateDirectoryPath = home.path("state");
    // Nothing creates this path, so the setting names a file that is absent. `codexLaunchPath`
    // still returns it, while `codexExecutable()` is empty.
    configuration.adapterSettings["codex"] = {{"codexExecutable", home.path("missing/codex")}};
    const auto codex = CodexAdapter::make(configuration, {{"HOME", home.path()}, {"PATH", "/usr/bin:/bin"}});

    EXPECT_FALSE(codex->commandLineAvailable());
    EXPECT_EQ(codex->codexExecutable(), std::nullopt);
    EXPECT_EQ(CodexAdapter::codexLaunchPath(codex->settings()), home.path("missing/codex"));
    EXPECT_EQ(codex->explainProvider(),
              (ExplainProvider{"codex", codex->identity().displayName, "gpt-6-luna"}));
    EXPECT_TRUE(codex->capabilities().explainsScripts);
    EXPECT_TRUE(codex->capabilities().supervisable);
    EXPECT_EQ(codex->watchProvider(), std::nullopt);

    const std::string unavailable = "The Codex CLI is unavailable for Watch.";
    const std::vector<std::pair<const char*, std::function<void()>>> watchOperations = {
        {"choices", [&] { codex->letterModelChoices({}); }},
        {"readiness", [&] { codex->checkWatcherReady({}); }},
        {"validation", [&] { codex->validateLetterModel("gpt-6-luna", {}); }},
    };
    for (const auto& [name, operation] : watchOperations) {
        SCOPED_TRACE(name);
        try {
            operation();
            // Reaching this line means the call did not throw, which the `catch` alone would let
            // pass unnoticed.
            ADD_FAILURE() << "passed";
        } catch (const AdapterError& error) {
            EXPECT_EQ(error.description(), unavailable);
        }
    }
    try {
        codex->explainScript(ScriptSource("echo hi", "Shell command", false), {});
        ADD_FAILURE() << "passed";
    } catch (const ScriptExplainError& error) {
        EXPECT_EQ(error.description(), "Install the Codex CLI and sign in to use Codex for explanations.");
    }

    const WatchLetterRequest request{.session = SessionID{"claude-code", "s"}, .ownerPrompt = "Fix it."};
    // `watcher` builds a provider for the model it is given, even though `watchProvider()` is
    // empty here.
    const WatchProvider today = codex->watcher("gpt-6-luna");
    EXPECT_EQ(today, (WatchProvider{"codex", "gpt-6-luna", "OpenAI · existing Codex login",
                                    "https://chatgpt.com/backend-api/codex"}));
    WatchProvider renamed = today;
    renamed.recipient = "OpenAI";
    // Here even the unchanged value from `watcher` is refused, and with the same sentence as the
    // one whose recipient differs. The authorisation callback must not run in either case, so a
    // call to it fails the test.
    for (const WatchProvider& provider : {renamed, today}) {
        SCOPED_TRACE(provider.recipient);
        try {
            codex->writeWatchLetter(request, std::nullopt, provider, [] { ADD_FAILURE() << "authorised"; },
                                    {});
            ADD_FAILURE() << "passed";
        } catch (const AdapterError& error) {
            EXPECT_EQ(error.description(), "The Codex Watch destination changed. Select Watch again.");
        }
    }
}

TEST(CodexWatchSide, TheCodexHomeOfAnEnvironment) {
    glim::testing::ScopedEnvironment variables;
    // A leading `~` is expanded from this process variable and not from the `HOME` in the map:
    // with `/home/o` in the map, `~/profiles/work` becomes `/home/owner/profiles/work`. The
    // default `.codex` folder, by contrast, sits under the map's `HOME`.
    variables.set("HOME", "/home/owner");
    struct Case {
        CodexSettings::Environment environment;
        std::string home;
    };
    const std::vector<Case> cases = {
        {{{"HOME", "/home/o"}}, "/home/o/.codex"},
        {{{"HOME", "/home/o"}, {"CODEX_HOME", ""}}, "/home/o/.codex"},
        {{{"HOME", "/home/o"}, {"CODEX_HOME", "~"}}, "/home/owner"},
        {{{"HOME", "/home/o"}, {"CODEX_HOME", "~/profiles/work"}}, "/home/owner/profiles/work"},
        {{{"CODEX_HOME", "/srv/codex"}}, "/srv/codex"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.home);
        EXPECT_EQ(CodexSettings::codexHomeOf(test.environment), test.home);
    }
}

}  // namespace
}  // namespace glim::codex
