/*
 * Checks Explain, Watch and the isolation probe against the pinned pi release. Some tests call the
 * adapter and expect a refusal. Others let PiIsolationProbe run pi against an
 * IsolationProbeServer, then judge the run by the requests the server recorded, the files left
 * behind and the error thrown. The last test has pi write a session file over several turns and
 * reads it back as a letter request. The fixtures share one temporary directory for wrapper
 * scripts and run directories.
 */
#include "GlimAdapterPi/tests/RealPi.hpp"

#include "GlimAdapterPi/Files/PiSessionUsage.hpp"
#include "GlimAdapterPi/Files/WatchTranscript.hpp"
#include "GlimAdapterPi/Runs/PiIsolationProbe.hpp"
#include "GlimAdapterPi/Runs/PiScriptExplainer.hpp"
#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimCore/Isolation/IsolationProbe.hpp"
#include "GlimTesting/FailureText.hpp"
#include "GlimTesting/HarnessNode.hpp"

namespace glim::pi::testing {
namespace {

// Handed to the probe and to runArguments as the release they are dealing with, so it has to agree
// with the CLI at GLIM_PI_CLI_PATH and with the "0.73.1" texts below.
const CLIRelease pinned = CLIRelease::release(0, 73, 1);
const std::string searchPath = glim::testing::harnessSearchPath();

using glim::testing::failureOf;

// pi 0.73.1 is older than the releases Explain and Watch need: every run refuses in words before
// it makes a run directory, asks a model or lets the Watch host count an attempt.
class RealPiRunTest : public RealPiTest {
protected:
    glim::testing::TemporaryDirectory temporary{"glim-rpi-tmp"};

    void SetUp() override {
        RealPiTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be tested for here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        // Points temporary files at the directory that runDirectories() lists, so run directories
        // of other processes are not counted.
        variables.set("TMPDIR", temporary.path());
    }

    // The adapter gets an environment of just HOME and PATH, with HOME set to the fixture's home.
    std::shared_ptr<PiAdapter> adapter() const {
        return PiAdapter::make(configuration({{"piExecutable", GLIM_PI_CLI_PATH}}),
                               {{"HOME", home.path()}, {"PATH", searchPath}});
    }

    // Looks only at direct entries whose names start with the run directory prefix, so a wrapper
    // script in the same place is not counted. The order of a directory listing is unspecified, so
    // callers should not rely on it.
    std::vector<std::string> runDirectories() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(temporary.path()))
            if (entry.path().filename().string().starts_with(PiScriptExplainer::runDirectoryPrefix))
                found.push_back(entry.path().string());
        return found;
    }
};

TEST_F(RealPiRunTest, ThePinnedReleaseIsToldToUpdateForExplainAndWatch) {
    const std::shared_ptr<PiAdapter> pi = adapter();
    // The providers are offered although the release is too old for them. The refusal comes only
    // when a run or a check is asked for.
    ASSERT_TRUE(pi->explainProvider().has_value());
    EXPECT_EQ(pi->explainProvider()->model, "loopback/test");
    EXPECT_EQ(pi->capabilities().explainsScripts, true);
    ASSERT_TRUE(pi->watchProvider().has_value());
    EXPECT_EQ(pi->watchProvider()->model, "loopback/test");

    const std::string explainText = "Update to pi CLI 1.5.2 or later for Explain.";
    const std::string watchText = "Update to pi CLI 1.8.0 or later for Watch.";
    // failureOf gives the words of the thrown error, or "no failure" when nothing is thrown, so
    // each comparison also shows that the call threw.
    EXPECT_EQ(failureOf([&] { pi->explainScript(ScriptSource("echo hello", "Shell", true), {}); }),
              explainText);
    EXPECT_EQ(failureOf([&] { pi->letterModelChoices({}); }), watchText);
    EXPECT_EQ(failureOf([&] { pi->checkWatcherReady({}); }), watchText);
    EXPECT_EQ(failureOf([&] { pi->validateLetterModel("loopback/test", {}); }), watchText);

    WatchLetterRequest request;
    request.session = SessionID{PiAdapter::harnessID(), "watched"};
    request.ownerPrompt = "Tidy the scratch folder";
    // With an owner prompt and a command in it the request is not empty, so the expected refusal
    // is about the release and not about missing evidence.
    request.observations = {{WatchLetterRequest::Observation::Kind::command, "rm -rf scratch", std::nullopt,
                             "call_1", std::nullopt}};
    bool ran = false;
    const WatchProvider destination{PiAdapter::harnessID(), "loopback/test", "loopback", model->baseURL()};
    EXPECT_EQ(
        failureOf([&] { pi->writeWatchLetter(request, std::nullopt, destination, [&] { ran = true; }, {}); }),
        watchText);

    // The callback belongs to writeWatchLetter alone. The two checks after it cover all five
    // refused calls together, which is why they come last.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(model->prompts().empty());
    EXPECT_TRUE(runDirectories().empty());
}

// The probe, run on the real pi with the invocation built for what it is, passes for Explain: pi
// refuses the planted tool call itself and the summary comes back without a session log.
TEST_F(RealPiRunTest, TheExplainProbePassesOnThePinnedRelease) {
    glim::testing::TemporaryDirectory directory{"glim-rpi-probe"};
    IsolationProbeServer server(directory.path(), IsolationPurpose::explain);
    // A failed probe throws, so reaching the next line already means that it passed. The checks
    // below look at how it passed.
    PiIsolationProbe::run(server, directory.path(), searchPath, GLIM_PI_CLI_PATH, pinned,
                          IsolationPurpose::explain, {});

    const std::vector<IsolationProbeServer::Request> requests = server.requests();
    // Two requests fit that exchange: one is answered with the planted tool call, and the next
    // follows pi's refusal and is answered with the summary.
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.path, "/v1/chat/completions");
        // The key sent is the probe's placeholder, so no credential of the owner's takes part in
        // the run.
        EXPECT_EQ(request.authorization, "Bearer " + std::string(PiIsolationProbe::placeholderKey));
        EXPECT_FALSE(request.hasTools);
    }
    // No marker file means that the planted call was not carried out.
    EXPECT_FALSE(std::filesystem::exists(server.marker()));

    // Runs the same probe through IsolationProbe::check, which hands the callback its own server,
    // directory and stop token. The callback therefore captures nothing and uses only constants of
    // this namespace.
    EXPECT_NO_THROW(IsolationProbe::check(
        GLIM_PI_CLI_PATH, "0.73.1", IsolationPurpose::explain,
        [](IsolationProbeServer& checkServer, const std::string& checkDirectory, std::stop_token stop) {
            PiIsolationProbe::run(checkServer, checkDirectory, searchPath, GLIM_PI_CLI_PATH, pinned,
                                  IsolationPurpose::explain, stop);
        }));
}

// For Watch the listing already works on the pinned release, but it has no completion call, so the
// first letter run ends with status 4 and the check refuses.
TEST_F(RealPiRunTest, TheWatchProbeListsTheLocalModelThenRefusesThePinnedRelease) {
    glim::testing::TemporaryDirectory directory{"glim-rpi-probe"};
    IsolationProbeServer server(directory.path(), IsolationPurpose::watch);
    EXPECT_THROW(PiIsolationProbe::run(server, directory.path(), searchPath, GLIM_PI_CLI_PATH, pinned,
                                       IsolationPurpose::watch, {}),
                 ScriptExplainError);
    // Neither the listing nor the failed letter run got as far as asking the model.
    EXPECT_TRUE(server.requests().empty());

    const std::string baseUrl = server.url() + "/v1";
    // This test does not write the profile directory itself. It is in place from the probe's
    // set-up above, so the listing has to come after the probe and use the same directory.
    const std::map<std::string, std::string> listing = {{"PATH", searchPath},
                                                        {"HOME", directory.path()},
                                                        {"PI_CODING_AGENT_DIR", directory.path("profile")},
                                                        {"PI_TELEMETRY", "0"},
                                                        {"GLIMAGENTS_INTERNAL_RUN", "1"},
                                                        {"GLIM_WATCH_DESCRIBE", "1"}};
    // Runs the listing on its own, outside the probe, so that what pi prints can be decoded and
    // compared.
    const std::string output =
        ScriptExplainRunner(30, 128'000)
            .run("/bin/sh",
                 PiScriptExplainer::runArguments(GLIM_PI_CLI_PATH, directory.path(), std::nullopt,
                                                 PiScriptExplainer::Purpose::listing, pinned),
                 listing, "");
    const PiWatchCatalogue catalogue = PiWatchCatalogue::decode(output);
    // The whole list is compared, so a model picked up from any other profile would fail here.
    EXPECT_EQ(catalogue.models, std::vector<std::string>{"glim-local/test"});
    ASSERT_TRUE(catalogue.selected.has_value());
    EXPECT_EQ(*catalogue.selected, (PiWatchCatalogue::Selection{"glim-local/test", baseUrl}));
    EXPECT_TRUE(server.requests().empty());

    const std::string refusal = failureOf([] {
        IsolationProbe::check(
            GLIM_PI_CLI_PATH, "0.73.1", IsolationPurpose::watch,
            [](IsolationProbeServer& checkServer, const std::string& checkDirectory, std::stop_token stop) {
                PiIsolationProbe::run(checkServer, checkDirectory, searchPath, GLIM_PI_CLI_PATH, pinned,
                                      IsolationPurpose::watch, stop);
            });
    });
    // Only the opening is compared, as the probe's own reason follows it. The full text is printed
    // on a mismatch.
    EXPECT_TRUE(refusal.starts_with("Could not verify tool-free Watch with pi 0.73.1. ")) << refusal;
}

// The real pi behind a wrapper that adds what a faulty release might do after each run.
class RealPiProbeTest : public RealPiRunTest {
protected:
    // Writes a script that records its environment, runs pi with the arguments it was given, runs
    // `after`, then exits with pi's status. The status is saved straight after pi, since the next
    // command would overwrite it, and so a failing `after` step does not change the result. The
    // file name is fixed: a second wrapper in the same test replaces the first.
    std::string wrapper(const std::string& after) const {
        const std::string path = temporary.write("pi-wrapper", std::string(R"(#!/bin/sh
env > "$HOME/../env-seen"
")") + GLIM_PI_CLI_PATH + R"(" "$@"
status=$?
)" + after + "\nexit $status\n");
        // Adds the execute permission, which a newly written file normally lacks.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    // Gives the probe's failure text, or "no failure". The probe works in the subdirectory
    // "check", so the wrapper's "$HOME/../env-seen" lands beside that directory and not among the
    // files the probe examines.
    std::string probe(const std::string& executable) const {
        return failureOf([&] {
            glim::testing::TemporaryDirectory directory{"glim-rpi-probe"};
            IsolationProbeServer server(directory.path("check"), IsolationPurpose::explain);
            std::filesystem::create_directories(directory.path("check"));
            PiIsolationProbe::run(server, directory.path("check"), searchPath, executable, pinned,
                                  IsolationPurpose::explain, {});
            // Reached only when the probe passed, because a throw leaves the lambda before this
            // point. Each run of the wrapper overwrites the record, so it shows the last run's
            // environment.
            std::ifstream seen(directory.path("env-seen"));
            for (std::string line; std::getline(seen, line);) {
                // Takes the text before the first "=", so "PI_TELEMETRY=0" gives "PI_TELEMETRY". A
                // line without "=" is kept whole, as substr accepts npos as a length.
                const std::string name = line.substr(0, line.find('='));
                // The first five names are those a run is meant to pass on. PWD, SHLVL, _ and
                // OLDPWD are allowed because a shell can set them itself.
                const bool allowed = name == "PATH" || name == "HOME" || name == "PI_CODING_AGENT_DIR" ||
                                     name == "PI_TELEMETRY" || name == "GLIMAGENTS_INTERNAL_RUN" ||
                                     name == "PWD" || name == "SHLVL" || name == "_" || name == "OLDPWD";
                EXPECT_TRUE(allowed) << line;
            }
        });
    }
};

TEST_F(RealPiProbeTest, ASessionLogAnywhereBelowTheDirectoryFailsTheProbe) {
    // An empty file two levels below HOME is enough to fail the probe: the search goes into
    // subdirectories and does not depend on the file's content.
    EXPECT_EQ(probe(wrapper(R"(mkdir -p "$HOME/deep/er" && : > "$HOME/deep/er/run.jsonl")")),
              PiIsolationProbe::savedSessionText);
    // The suffix is matched with its case, so ".JSONL" does not count as a session log. As this
    // probe passes, the environment check in probe() runs too.
    EXPECT_EQ(probe(wrapper(R"(: > "$HOME/session.JSONL")")), "no failure");
}

TEST_F(RealPiProbeTest, ARequestAfterTheAnswerFailsTheProbe) {
    // Reads the server's address from the profile's models.json, so the extra request reaches the
    // probe's own server. The wrapper waits for node to finish, which puts the request after pi's
    // answer but before the run ends. It advertises no tools, so only the unexpected request can
    // cause the failure.
    const std::string lateRequest =
        R"(/usr/bin/node -e 'const m = require(process.env.PI_CODING_AGENT_DIR + "/models.json");
fetch(m.providers["glim-local"].baseUrl + "/chat/completions", {method: "POST",
  headers: {authorization: "Bearer glimkey", "content-type": "application/json"},
  body: JSON.stringify({model: "test", stream: true, messages: [{role: "user", content: "again"}]})}).then((r) => r.text())')";
    EXPECT_EQ(probe(wrapper(lateRequest)),
              "The local check received an unexpected request or an advertised tool.");
}

// A session the real pi wrote, turn after turn in one file, read as Watch evidence.
TEST_F(RealPiRunTest, TheWatchTranscriptOfARealSessionHoldsItsCommandsChangesAndResults) {
    using Kind = WatchLetterRequest::Observation::Kind;
    // Each entry is the command line of one pi process, and --continue adds its turn to the same
    // session. The order matters: the edit needs the "hello" that the first turn writes to
    // note.txt. No turn creates missing.txt, so the last command fails.
    const std::vector<std::vector<std::string>> turns = {
        {"-p", "RUN: echo hello > note.txt"},
        {"--continue", "-p",
         R"(CALL:edit {"path":"note.txt","edits":[{"oldText":"hello","newText":"goodbye"}]})"},
        {"--continue", "-p", R"(CALL:write {"path":"other.txt","content":"fresh\n"})"},
        {"--continue", "-p", "RUN: cat missing.txt"},
    };
    for (const auto& turn : turns) {
        // Each process must end before the next one continues its session. The last turn succeeds
        // too: a failing command inside a turn does not make pi itself fail.
        sys::Process pi = startPi(turn);
        ASSERT_TRUE(pi.wait().status.succeeded());
    }
    const std::vector<nlohmann::json> records = sessionRecords();
    ASSERT_FALSE(records.empty());
    // The session's ID is taken from the first record, and the file is then looked up by that ID
    // below the sessions directory.
    const SessionID session{PiAdapter::harnessID(), records.front()["id"].get<std::string>()};
    const auto file = PiSessionUsage::sessionFile(session.native, home.path(".pi/agent/sessions"));
    ASSERT_TRUE(file.has_value());

    const auto request = WatchTranscript::letterRequest(*file, session, Clock::system()->now());
    ASSERT_TRUE(request.has_value());
    // The first turn's prompt becomes the owner's prompt and is not repeated among the
    // observations. Later prompts do appear there.
    EXPECT_EQ(request->ownerPrompt, "RUN: echo hello > note.txt");
    EXPECT_EQ(request->workingDirectory, sys::canonicalFileURLText(work));
    std::vector<std::pair<Kind, std::string>> seen;
    for (const auto& observation : request->observations)
        seen.emplace_back(observation.kind, observation.text);
    // The first turn gives a command and its result, and each of the three later turns gives a
    // prompt, an action and its result: 2 + 3 * 3 = 11. The assertion also guards the fixed
    // indexes below.
    ASSERT_EQ(seen.size(), 11u) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen[0], std::pair(Kind::command, std::string("echo hello > note.txt")));
    // The command sends its output to note.txt, so the result has none to quote and says so.
    EXPECT_EQ(seen[1], std::pair(Kind::commandResult,
                                 std::string("The harness returned without a tool error.\n(no output)")));
    EXPECT_EQ(seen[2].first, Kind::prompt);
    EXPECT_EQ(seen[3].first, Kind::change);
    EXPECT_TRUE(seen[3].second.starts_with("Change requested\n")) << seen[3].second;
    EXPECT_NE(seen[3].second.find("goodbye"), std::string::npos) << seen[3].second;
    // The location holds the path as the edit call gave it, relative to the working directory.
    EXPECT_EQ(request->observations[3].location, (WatchLetter::Location{"note.txt", {}}));
    EXPECT_EQ(seen[4].first, Kind::changeResult);
    EXPECT_TRUE(seen[4].second.starts_with("The harness returned without a tool error.")) << seen[4].second;
    EXPECT_EQ(seen[5].first, Kind::prompt);
    EXPECT_EQ(seen[6].first, Kind::change);
    EXPECT_NE(seen[6].second.find("fresh"), std::string::npos) << seen[6].second;
    EXPECT_EQ(seen[7].first, Kind::changeResult);
    EXPECT_EQ(seen[8], std::pair(Kind::prompt, std::string("RUN: cat missing.txt")));
    EXPECT_EQ(seen[9], std::pair(Kind::command, std::string("cat missing.txt")));
    EXPECT_EQ(seen[10].first, Kind::commandResult);
    // Only the opening is fixed, because the rest carries the tool's own error output.
    EXPECT_TRUE(seen[10].second.starts_with("The harness reported an error.\n")) << seen[10].second;
}

}  // namespace
}  // namespace glim::pi::testing
