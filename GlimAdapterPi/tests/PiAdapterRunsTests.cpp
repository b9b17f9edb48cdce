/*
 * Drives PiAdapter's Explain and Watch calls against a scripted pi and checks both the results and
 * what the child process received. The fixture supplies a private home, so the settings file and
 * temporary folders belong to the test. Cases set a reply, call the adapter, then compare the
 * failure text or the recorded run; a run count of zero shows that a refusal came before pi was
 * asked to do any work.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "GlimAdapterPi/Adapter/PiAdapter.hpp"
#include "GlimAdapterPi/tests/FakePi.hpp"
#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimTesting/FailureText.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

namespace glim::pi {
namespace {

using testing::FakePi;

using glim::testing::failureOf;

// The models are deliberately out of order, so the sorting test has something to do, and one has
// two slashes to exercise the split at the first. The arguments go into the JSON unescaped, so
// they must not contain quotes or backslashes.
std::string catalogue(const std::string& selected, const std::string& endpoint) {
    return R"({"models":["zeta/last","loopback/test","alpha/first","router/vendor/model"],"defaultModel":"loopback/test","selected":{"name":")" +
           selected + R"(","endpoint":")" + endpoint + R"("}})";
}

// The adapter's Watch and Explain side with a stand-in pi of the release these runs need.
class PiAdapterRunsTest : public ::testing::Test {
protected:
    FakePi pi;
    glim::testing::TemporaryDirectory home{"glim-pi-runs-home"};
    glim::testing::ScopedEnvironment variables;

    // Without this the adapter could pick up the settings of whoever runs the tests. TMPDIR points
    // into the same folder, so temporary files land there too.
    void SetUp() override {
        variables.isolateHome(home.path()).unset("PI_CODING_AGENT_DIR").set("TMPDIR", home.path());
        std::filesystem::create_directories(home.path(".pi/agent"));
    }

    // Left out of SetUp because some tests depend on there being no configured model at first.
    void configureModel() const {
        home.write(".pi/agent/settings.json", R"({"defaultProvider":"loopback","defaultModel":"test"})");
    }

    // Each call builds a new adapter, which matters where a value is fixed at construction. The
    // PATH holds the system folders that the scripted pi needs for tools such as cat and grep.
    std::shared_ptr<PiAdapter> adapter(const std::string& executable) const {
        Configuration configuration;
        configuration.stateDirectoryPath = home.path("s");
        configuration.adapterSettings["pi"] = {{"piExecutable", executable}};
        return PiAdapter::make(configuration, {{"PATH", "/usr/bin:/bin"}, {"HOME", home.path()}});
    }
};

// The same adapter is asked before and after the settings file appears. Explain stays unavailable
// on it, Watch notices the file, and a second adapter built afterwards offers Explain.
TEST_F(PiAdapterRunsTest, ExplainKeepsTheModelOfConstructionWhileWatchReadsItAnew) {
    const auto pi0 = adapter(pi.executable);
    EXPECT_FALSE(pi0->explainProvider().has_value());
    EXPECT_EQ(pi0->capabilities().explainsScripts, false);
    EXPECT_FALSE(pi0->watchProvider().has_value());
    // Asking anyway has to fail with the adapter's own text, not with an error from a started
    // process.
    EXPECT_EQ(failureOf([&] { pi0->explainScript(ScriptSource("echo hello", "Shell", true), {}); }),
              PiAdapter::noExplainModelText);

    configureModel();
    EXPECT_FALSE(pi0->explainProvider().has_value());
    // The last field is the endpoint. It is empty because this answer comes from the settings
    // alone, without asking pi.
    EXPECT_EQ(pi0->watchProvider(),
              (WatchProvider{PiAdapter::harnessID(), "loopback/test", "loopback", std::nullopt}));
    EXPECT_EQ(adapter(pi.executable)->explainProvider(),
              (ExplainProvider{PiAdapter::harnessID(), "pi", "loopback/test"}));
}

// The model is configured here, so the missing executable is the one reason left for these
// failures.
TEST_F(PiAdapterRunsTest, WithoutAnExecutableEveryRunSaysWhatIsMissing) {
    configureModel();
    const auto missing = adapter(home.path("nowhere/pi"));
    EXPECT_FALSE(missing->commandLineAvailable());
    EXPECT_FALSE(missing->watchProvider().has_value());
    EXPECT_EQ(failureOf([&] { missing->letterModelChoices({}); }), PiAdapter::noWatchExecutableText);
    EXPECT_EQ(failureOf([&] { missing->checkWatcherReady({}); }), PiAdapter::noWatchExecutableText);
    EXPECT_EQ(failureOf([&] { missing->validateLetterModel("loopback/test", {}); }),
              PiAdapter::noWatchExecutableText);
    // This destination is complete, endpoint included, so the refusal below cannot be blamed on
    // its fields.
    const WatchProvider ready{PiAdapter::harnessID(), "loopback/test", "loopback", "http://127.0.0.1:9/v1"};
    EXPECT_EQ(failureOf([&] { missing->writeWatchLetter({}, std::nullopt, ready, [] {}, {}); }),
              PiAdapter::watchNeedsText);
    EXPECT_EQ(failureOf([&] { missing->explainScript(ScriptSource("echo hello", "Shell", true), {}); }),
              "The configured pi executable is missing at " + home.path("nowhere/pi") +
                  ". Update adapterSettings.pi.piExecutable, then restart Glimagents.");
    // The fixture's working pi was not used in place of the configured path.
    EXPECT_EQ(pi.runs(), 0u);
}

TEST_F(PiAdapterRunsTest, TheChoicesAreSortedWithTheDefaultAndTheNote) {
    pi.reply(catalogue("loopback/test", "http://127.0.0.1:9/v1"));
    const WatchModelChoices choices = adapter(pi.executable)->letterModelChoices({});
    // The reply lists zeta/last first, so this order shows that the adapter sorts. The default
    // stays a separate value and is not moved to the front.
    EXPECT_EQ(choices.models,
              (std::vector<std::string>{"alpha/first", "loopback/test", "router/vendor/model", "zeta/last"}));
    EXPECT_EQ(choices.defaultModel, "loopback/test");
    EXPECT_EQ(choices.availabilityNote, PiAdapter::availabilityNote);
}

// Each row pairs a scripted catalogue with a request and the failure it should cause. A null
// request goes through checkWatcherReady, any other through validateLetterModel.
TEST_F(PiAdapterRunsTest, OnlyAListedSelectionAtAPlainWebEndpointIsAccepted) {
    const auto watcher = adapter(pi.executable);
    struct Row {
        const char* name;
        std::string reply;
        const char* requested;  // nullptr: checkWatcherReady
        std::string failure;
    };
    const std::string unavailable(PiAdapter::unavailableModelText);
    // The first three rows are accepted: plain http to a private address, https with a path, and a
    // name with two slashes. The next ones break the name, the match with the request, the
    // listing, the selection or the default. The rest vary the endpoint alone: user name,
    // password, query, fragment, no host, another scheme, and text that is not a URL.
    const Row rows[] = {
        {"default", catalogue("loopback/test", "http://192.168.1.4:8080/v1"), nullptr, "no failure"},
        {"requested", catalogue("alpha/first", "https://api.example/tenant/7"), "alpha/first", "no failure"},
        {"twoSlashes", catalogue("router/vendor/model", "https://router.example"), "router/vendor/model",
         "no failure"},
        {"noSlash", catalogue("loopback/test", "http://h/v1"), "loopback",
         std::string(PiAdapter::unparsableModelText)},
        {"differentSelection", catalogue("alpha/first", "http://h/v1"), "loopback/test", unavailable},
        {"notListed", catalogue("other/model", "http://h/v1"), "other/model", unavailable},
        {"noSelection", R"({"models":["loopback/test"],"defaultModel":"loopback/test"})", nullptr,
         unavailable},
        {"noDefault",
         R"({"models":["loopback/test"],"selected":{"name":"loopback/test","endpoint":"http://h"}})", nullptr,
         unavailable},
        {"userName", catalogue("loopback/test", "http://me@h/v1"), nullptr, unavailable},
        {"password", catalogue("loopback/test", "https://me:secret@h/v1"), nullptr, unavailable},
        {"query", catalogue("loopback/test", "https://h/v1?key=1"), nullptr, unavailable},
        {"fragment", catalogue("loopback/test", "https://h/v1#x"), nullptr, unavailable},
        {"noHost", catalogue("loopback/test", "file:///v1"), nullptr, unavailable},
        {"otherScheme", catalogue("loopback/test", "ftp://h/v1"), nullptr, unavailable},
        {"notAUrl", catalogue("loopback/test", "h/v1"), nullptr, unavailable},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Replaces the previous row's reply, so one adapter and one scripted pi serve the whole
        // table.
        pi.reply(row.reply);
        std::optional<WatchProvider> provider;
        // The provider is assigned inside the callable, so it stays empty when the call throws.
        // The loop therefore moves on before dereferencing it in refused rows.
        const std::string failure = failureOf([&] {
            provider = row.requested ? watcher->validateLetterModel(row.requested, {})
                                     : watcher->checkWatcherReady({});
        });
        EXPECT_EQ(failure, row.failure);
        if (failure != "no failure") continue;
        const nlohmann::json listed = nlohmann::json::parse(row.reply)["selected"];
        EXPECT_EQ(provider->harness, PiAdapter::harnessID());
        EXPECT_EQ(provider->model, listed["name"].get<std::string>());
        // The recipient is the part before the first slash: "router" for router/vendor/model.
        EXPECT_EQ(provider->recipient, PiModel::named(provider->model)->provider);
        EXPECT_EQ(provider->endpoint, listed["endpoint"].get<std::string>());
    }
    pi.reply(catalogue("router/vendor/model", "https://router.example"));
    // Runs are numbered from zero, so the count taken before the call is the number the next run
    // will get. Earlier rows have already left records, so the default of 0 would read the wrong
    // run.
    const std::size_t run = pi.runs();
    watcher->validateLetterModel("router/vendor/model", {});
    EXPECT_EQ(pi.environment(run).at("GLIM_WATCH_PROVIDER"), "router");
    // The id keeps its own slash; only the first one separates provider from id.
    EXPECT_EQ(pi.environment(run).at("GLIM_WATCH_MODEL"), "vendor/model");
}

// Covers three refusals, one letter that succeeds, and one stopped by its callback. The counter
// shows whether the callback was reached, and the run count shows whether pi was.
TEST_F(PiAdapterRunsTest, TheLetterNeedsTheEndpointOfTheReadyDestination) {
    configureModel();
    const auto watcher = adapter(pi.executable);
    WatchLetterRequest request;
    request.session = SessionID{HarnessID{"claude-code"}, "watched"};
    request.ownerPrompt = "Tidy the scratch folder";
    request.observations = {{WatchLetterRequest::Observation::Kind::command, "rm -rf scratch", std::nullopt,
                             "call_1", std::nullopt}};
    int authorised = 0;
    const auto authorise = [&] { ++authorised; };

    // The dereference relies on configureModel above. This destination has no endpoint, which is
    // why the letter is refused.
    const WatchProvider named = *watcher->watchProvider();
    EXPECT_EQ(failureOf([&] { watcher->writeWatchLetter(request, std::nullopt, named, authorise, {}); }),
              PiAdapter::watchNeedsText);
    const WatchProvider ready{PiAdapter::harnessID(), "loopback/test", "loopback", "http://127.0.0.1:9/v1"};
    // Both copies differ from the accepted destination in one field, so each refusal can be traced
    // to that field: first the harness, then a recipient that does not match the model's provider.
    WatchProvider otherHarness = ready;
    otherHarness.harness = HarnessID{"codex"};
    WatchProvider otherRecipient = ready;
    otherRecipient.recipient = "someone-else";
    for (const WatchProvider& refused : {otherHarness, otherRecipient})
        EXPECT_EQ(
            failureOf([&] { watcher->writeWatchLetter(request, std::nullopt, refused, authorise, {}); }),
            PiAdapter::watchNeedsText);
    // The refusals came before the callback as well as before pi, so nothing was authorised for a
    // letter that could not be sent.
    EXPECT_EQ(authorised, 0);
    EXPECT_EQ(pi.runs(), 0u);

    pi.reply(R"({"findings":[]})");
    const WatchLetter letter = watcher->writeWatchLetter(request, std::nullopt, ready, authorise, {});
    EXPECT_TRUE(letter.findings.empty());
    EXPECT_EQ(authorised, 1);
    // An assertion that ends the test, because the checks below read the record of run 0.
    ASSERT_EQ(pi.runs(), 1u);
    const auto seen = pi.environment();
    EXPECT_EQ(seen.at("GLIM_WATCH_PROVIDER"), "loopback");
    EXPECT_EQ(seen.at("GLIM_WATCH_MODEL"), "test");
    EXPECT_EQ(seen.at("GLIM_WATCH_ENDPOINT"), "http://127.0.0.1:9/v1");
    // This variable belongs to listings; with it set, the extension would describe models instead
    // of writing the letter.
    EXPECT_FALSE(seen.contains("GLIM_WATCH_DESCRIBE"));
    // The prompt reaches pi on standard input and arrives complete, byte for byte.
    EXPECT_EQ(pi.input(), request.prompt(std::nullopt));

    // Same request and destination as the letter that succeeded, so the throwing callback is the
    // only difference. Its text reaches the caller unchanged, and the count stays at 1 because pi
    // was not started again for a letter.
    EXPECT_EQ(failureOf([&] {
                  watcher->writeWatchLetter(request, std::nullopt, ready,
                                            [] { throw AdapterError::io("Watch was switched off."); }, {});
              }),
              "Watch was switched off.");
    EXPECT_EQ(pi.runs(), 1u);
}

// Two ways to have no evidence: a session of a different harness, and a session id under pi's own
// harness that does not exist in this home. Both give an empty result, not an exception.
TEST_F(PiAdapterRunsTest, AnotherHarnesssSessionGivesNoEvidence) {
    const auto watched = adapter(pi.executable);
    EXPECT_FALSE(watched->watchLetterRequest(SessionID{HarnessID{"codex"}, "x"}, Date{}, {}).has_value());
    EXPECT_FALSE(watched->watchLetterRequest(SessionID{PiAdapter::harnessID(), "no-such-session"}, Date{}, {})
                     .has_value());
}

}  // namespace
}  // namespace glim::pi
