/*
 * Runs the adapter against FakeAgy, whose control files set the version, the model list and the
 * output stream, to check the features that depend on the agy command. The tests go from choosing
 * models, through refusing a version that is too old, to writing a complete Watch letter from a
 * transcript. WithAgy shares one InternalRuns with its adapters, so a test can see which
 * conversations a run has recorded as the program's own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GlimAdapterAntigravity/Adapter/AntigravityAdapter.hpp"
#include "GlimAdapterAntigravity/tests/FakeAgy.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimCore/Watch/WatchLetterRequestFailure.hpp"

namespace glim::agy {
namespace {

using testing::FakeAgy;

// agy comes first because runs is created from its directory.
struct WithAgy {
    FakeAgy agy;
    std::shared_ptr<InternalRuns> runs = std::make_shared<InternalRuns>(agy.directory.path());

    // HOME and the configured paths point into the fake home, so the user's own Antigravity data
    // is not read. Live settings are empty, so no approval setting takes part in these tests.
    std::shared_ptr<AntigravityAdapter> adapter() const {
        Configuration configuration;
        configuration.stateDirectoryPath = agy.directory.path("state");
        configuration.adapterSettings["antigravity"] = {
            {"agyPath", agy.executable},
            {"dataRoots", agy.home + "/.gemini/antigravity-cli"},
            {"pluginPath", agy.home + "/.gemini/config/plugins/glimagents"},
            {"configPath", agy.home + "/.gemini/config/config.json"}};
        return AntigravityAdapter::make(
            configuration, {{"HOME", agy.home}, {"PATH", "/usr/bin:/bin"}},
            {.internalRuns = runs, .liveSettings = [] { return AntigravityAdapter::SettingsMap{}; }});
    }
};

// Returns the message of a thrown standard exception, or an empty string if the call succeeds, so
// comparing with an expected message also fails when nothing was thrown.
template <class Call>
std::string failure(Call&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

TEST(AntigravityRuns, SavedFactsChooseTheExplainerAndTheWatcher) {
    WithAgy setting;
    // The suffix decides the role: a "-low" model explains scripts and a "-high" model writes
    // letters. Here that gives name-low, listed ahead of other-low, and name-high.
    setting.agy.set("models", "name-high\nname-low\nother-low\n");
    const auto adapter = setting.adapter();
    EXPECT_EQ(adapter->explainProvider(),
              (ExplainProvider{HarnessID{"antigravity"}, "Antigravity", "name-low"}));
    EXPECT_EQ(adapter->watchProvider(), (WatchProvider{HarnessID{"antigravity"}, "name-high",
                                                       "Google (Antigravity subscription)", std::nullopt}));
    EXPECT_TRUE(adapter->commandLineAvailable());
    EXPECT_EQ(adapter->capabilities().explainsScripts, true);

    // The live list is asked afresh: without a "-high" model there is no default.
    setting.agy.set("models", "only-low\nplain-model\n");
    const WatchModelChoices choices = adapter->letterModelChoices({});
    EXPECT_EQ(choices.models, (std::vector<std::string>{"only-low", "plain-model"}));
    EXPECT_EQ(choices.defaultModel, std::nullopt);
    // With no default and no model chosen in the settings, the readiness check has nothing to use
    // and throws.
    EXPECT_EQ(failure([&] { adapter->checkWatcherReady({}); }),
              "Choose an Antigravity letter model in Settings \xE2\x80\xBA Watch.");
    // A listed model is accepted whatever its suffix, but the name must match exactly, including
    // case.
    EXPECT_EQ(adapter->validateLetterModel("plain-model", {}).model, "plain-model");
    EXPECT_EQ(failure([&] { adapter->validateLetterModel("Plain-model", {}); }),
              "agy no longer lists this model. Choose a letter model in Settings \xE2\x80\xBA Watch.");
    // An empty list is reported as an error of its own and not returned as an empty set of
    // choices.
    setting.agy.set("models", "");
    EXPECT_EQ(failure([&] { adapter->letterModelChoices({}); }), "agy lists no models for this account.");

    // Each entry differs from the real destination in one field: the recipient's name, the address
    // or the harness. One difference is enough for a refusal, so a letter can't go to a
    // destination other than the one selected.
    for (const WatchProvider& other :
         {WatchProvider{HarnessID{"antigravity"}, "name-high", "Someone else", std::nullopt},
          WatchProvider{HarnessID{"antigravity"}, "name-high", "Google (Antigravity subscription)",
                        "https://x.invalid"},
          WatchProvider{HarnessID{"codex"}, "name-high", "Google (Antigravity subscription)",
                        std::nullopt}}) {
        EXPECT_EQ(
            failure([&] { adapter->writeWatchLetter(WatchLetterRequest{}, std::nullopt, other, {}, {}); }),
            "The Antigravity Watch destination changed. Select Watch again.");
    }
    EXPECT_FALSE(setting.agy.has("argv.run")) << "nothing ran for a changed destination";
}

TEST(AntigravityRuns, AnOldAgyOffersNothingAndRunsNothing) {
    WithAgy setting;
    // One step below the required 1.5.30, so the test sits right at the limit.
    setting.agy.set("version", "1.5.29\n");
    const auto adapter = setting.adapter();
    EXPECT_EQ(adapter->explainProvider(), std::nullopt);
    EXPECT_EQ(adapter->watchProvider(), std::nullopt);
    EXPECT_FALSE(adapter->commandLineAvailable());
    // Even with the model list gone, the error expected is the one about the version.
    std::filesystem::remove(setting.agy.control + "/models");
    EXPECT_EQ(failure([&] { adapter->letterModelChoices({}); }),
              "Explain and Watch need agy 1.5.30 or later.");
    EXPECT_EQ(adapter->availability({}).detail,
              "no Antigravity data at " + setting.agy.home + "/.gemini/antigravity-cli");
    // Creating the data root alone makes the adapter available; the old agy limits Explain and
    // Watch but not the use of transcripts.
    std::filesystem::create_directories(setting.agy.home + "/.gemini/antigravity-cli");
    const AdapterAvailability available = adapter->availability({});
    EXPECT_TRUE(available.isAvailable);
    EXPECT_EQ(available.detail,
              "agy found; transcripts in " + setting.agy.home +
                  "/.gemini/antigravity-cli; plugin not installed \xE2\x80\x94 run `glim hooks install "
                  "antigravity`; agy 1.5.29, not supported; usage via agy");
    // An empty plugin folder counts as a damaged installation, so the advice changes from install
    // to repair.
    std::filesystem::create_directories(setting.agy.home + "/.gemini/config/plugins/glimagents");
    EXPECT_NE(adapter->availability({}).detail.find(
                  "needs repair \xE2\x80\x94 run `glim doctor --fix antigravity`"),
              std::string::npos);
}

TEST(AntigravityRuns, AWatchLetterIsOneCheckedToolFreeRun) {
    WithAgy setting;
    const auto adapter = setting.adapter();
    const std::string conversation = "11111111-2222-4333-8444-555555555555";
    // The folder must follow this layout under the configured data root, with the conversation id
    // as its name, for the adapter to find the transcript.
    const std::string logs =
        setting.agy.home + "/.gemini/antigravity-cli/brain/" + conversation + "/.system_generated/logs";
    std::filesystem::create_directories(logs);
    // A user request followed by one tool call gives the letter request something to report on.
    std::ofstream(logs + "/transcript_full.jsonl")
        << R"({"type":"USER_INPUT","source":"USER_EXPLICIT","created_at":"2026-01-01T00:00:00Z","content":"<USER_REQUEST>Fix it</USER_REQUEST>"})"
           "\n"
           R"({"type":"PLANNER_RESPONSE","step_index":1,"created_at":"2026-01-01T00:00:01Z","tool_calls":[{"name":"run_command","args":{"CommandLine":"make"}}]})"
           "\n";
    const SessionID session{HarnessID{"antigravity"}, conversation};
    const std::optional<WatchLetterRequest> request = adapter->watchLetterRequest(session, Date{1e9}, {});
    ASSERT_TRUE(request.has_value());
    // The same conversation id under another harness gives no request, and neither does an id
    // without a transcript.
    EXPECT_EQ(adapter->watchLetterRequest(SessionID{HarnessID{"codex"}, conversation}, Date{1e9}, {}),
              std::nullopt);
    EXPECT_EQ(adapter->watchLetterRequest(
                  SessionID{HarnessID{"antigravity"}, "aaaaaaaa-2222-4333-8444-555555555555"}, Date{1e9}, {}),
              std::nullopt);

    // The provider is passed back unchanged later, because a differing destination is refused; its
    // model also goes into the fake stream.
    const WatchProvider provider = *adapter->watchProvider();
    setting.agy.set(
        "stream",
        FakeAgy::stream(
            provider.model,
            R"("structured_output":{"findings":[{"title":"Check make","why":"It ran.","evidenceID":1}]})"));
    // Counts calls to the authorisation callback, which must run exactly once for a letter.
    int authorised = 0;
    const WatchLetter letter =
        adapter->writeWatchLetter(*request, std::nullopt, provider, [&] { ++authorised; }, {});
    EXPECT_EQ(authorised, 1);
    EXPECT_EQ(letter.findings.size(), 1u);
    EXPECT_TRUE(setting.runs->contains(FakeAgy::conversation)) << "the letter's own conversation is hidden";
    // A conversation recorded as the program's own yields no letter request, so Watch doesn't
    // write letters about its own letters.
    EXPECT_EQ(adapter->watchLetterRequest(SessionID{HarnessID{"antigravity"}, FakeAgy::conversation},
                                          Date{1e9}, {}),
              std::nullopt);

    // The run itself succeeds here, but its structured output has no findings, so the reply is
    // rejected and no empty letter is returned.
    setting.agy.set("stream", FakeAgy::stream(provider.model, R"("structured_output":{"nothing":1})"));
    EXPECT_THROW(adapter->writeWatchLetter(*request, std::nullopt, provider, {}, {}),
                 WatchLetterRequestFailure);
    // An exception thrown by the authorisation callback ends the letter and reaches the caller as
    // an AdapterError.
    EXPECT_THROW(
        adapter->writeWatchLetter(*request, std::nullopt, provider, [] { throw AdapterError::io("no"); }, {}),
        AdapterError);
}

}  // namespace
}  // namespace glim::agy
