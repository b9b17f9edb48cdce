#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "GlimAdapterAntigravity/Agy/AgyEnvironment.hpp"
#include "GlimAdapterAntigravity/Agy/AgyFacts.hpp"
#include "GlimAdapterAntigravity/Agy/AgyRunner.hpp"
#include "GlimAdapterAntigravity/tests/FakeAgy.hpp"
#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimSystem/Concurrency/CancellationError.hpp"

namespace glim::agy {
namespace {

using testing::FakeAgy;

TEST(AgyRunner, ReadsVersionsModelsAndStreamsStrictly) {
    // The version must be the first word and have three numeric parts, with an optional leading
    // "v". So "1.5" and "agy 1.5.30" give nothing, while text after a space is ignored.
    EXPECT_EQ(AgyRunner::parseVersion("1.5.30\n"), "1.5.30");
    EXPECT_EQ(AgyRunner::parseVersion("v1.5.30 (build 7)"), "1.5.30");
    EXPECT_EQ(AgyRunner::parseVersion("\r\n  1.5.30\tx"), std::nullopt)
        << "a tab does not end the first word";
    EXPECT_EQ(AgyRunner::parseVersion("1.5"), std::nullopt);
    EXPECT_EQ(AgyRunner::parseVersion("agy 1.5.30"), std::nullopt);
    EXPECT_FALSE(AgyRunner::isSupportedVersion("1.5.29"));
    // Parts compare as numbers. As plain text "1.10.0" would sort before "1.5.29" and a newer agy
    // would be refused.
    EXPECT_TRUE(AgyRunner::isSupportedVersion("1.10.0"));
    EXPECT_EQ(AgyRunner::versionSummary("Antigravity CLI, preview\n"), "Antigravity CLI, preview");
    // The summary is cut to 64 characters and gets an ellipsis, so 70 letters come back as 64 plus
    // the mark.
    EXPECT_EQ(AgyRunner::versionSummary(std::string(70, 'a')), std::string(64, 'a') + "\xE2\x80\xA6");
    // Bullets, brackets and trailing notes are stripped from the names. "plain" has no hyphen and
    // "UPPER-case" has capitals, so neither counts, and the second gemini-3-pro-high is dropped as
    // a duplicate. The order of first appearance stays.
    EXPECT_EQ(AgyRunner::parseModelList(
                  "Models:\n \xE2\x80\xA2 gemini-3-pro-high (default)\nplain\n- gemini-3-pro-high\n"
                  "[gemini-2.5-flash-low], other\nUPPER-case\n"),
              (std::vector<std::string>{"gemini-3-pro-high", "gemini-2.5-flash-low"}));
    // This name is 120 + 9 = 129 characters long. Its characters are all permitted, so it is
    // refused for its length alone.
    EXPECT_FALSE(AgyRunner::isValidModel(std::string(120, 'a') + "-bcdefghi"));
    EXPECT_FALSE(AgyRunner::isValidModel("Gemini-pro"));
    EXPECT_FALSE(AgyRunner::isValidModel("gemini"));
    EXPECT_TRUE(AgyRunner::isValidModel("gemini-3.0_x-low"));

    const std::string model = "gemini-3-flash-low";
    const std::string id = FakeAgy::conversation;
    const std::string init = R"({"event":"init","conversation_id":")" + id +
                             R"(","init":{"model":"gemini-3-flash-low","permission_mode":"strict"}})";
    // Wraps a body in a step of the same conversation, so that a case differs from a good stream
    // just in the fields it passes.
    const auto step = [&id](const std::string& body) {
        return R"({"event":"step_update","step_update":{"conversation_id":")" + id + R"(",)" + body + "}}";
    };
    // Left open after the status on purpose: each case appends its last field and the two braces
    // that close the result and the event.
    const std::string result =
        R"({"event":"result","result":{"conversation_id":")" + id + R"(","status":"SUCCESS",)";
    // A case without a reply expects parseStream to throw ScriptExplainError.
    struct Case {
        const char* name;
        std::string output;
        std::optional<std::string> reply;
    };
    // Structured output is written out again with sorted keys, but a JSON line taken from the
    // response keeps its own spacing, as in {"x": 1}. For the response form the last line must be
    // the JSON: "Done." after it makes the reply invalid. The tool cases carry a successful result
    // and are still refused, because one sign of a tool in an earlier step is enough.
    const std::vector<Case> cases = {
        {"structured output, keys sorted", init + "\n" + result + R"("structured_output":{"b":1,"a":2}}})",
         R"({"a":2,"b":1})"},
        {"the last response line", init + "\n" + result + R"("response":"Here it is:\n{\"x\": 1}\n"}})",
         R"({"x": 1})"},
        {"a response ending in prose", init + "\n" + result + R"("response":"{\"x\":1}\nDone."}})",
         std::nullopt},
        {"only an init line", init, std::nullopt},
        {"a step as last line", init + "\n" + step(R"("step_type":"finish")"), std::nullopt},
        {"another model",
         R"({"event":"init","conversation_id":"x","init":{"model":"m-high","permission_mode":"strict"}})"
         "\n" +
             result + R"("structured_output":{}}})",
         std::nullopt},
        {"a tool that ran",
         init + "\n" + step(R"("step_type":"tool","state":"DONE")") + "\n" + result +
             R"("structured_output":{}}})",
         std::nullopt},
        {"a tool without a state",
         init + "\n" + step(R"("step_type":"tool")") + "\n" + result + R"("structured_output":{}}})",
         std::nullopt},
        {"a response step naming a tool",
         init + "\n" + step(R"("step_type":"agent_response","tool_name":"x")") + "\n" + result +
             R"("structured_output":{}}})",
         std::nullopt},
        {"another conversation in a step",
         init + "\n" +
             R"({"event":"step_update","step_update":{"conversation_id":"y","step_type":"finish"}})"
             "\n" +
             result + R"("structured_output":{}}})",
         std::nullopt},
        {"not a success",
         init + "\n" + R"({"event":"result","result":{"conversation_id":")" + id +
             R"(","status":"ERROR","structured_output":{}}})",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reply) {
            EXPECT_EQ(AgyRunner::parseStream(c.output, model), *c.reply);
        } else {
            EXPECT_THROW(AgyRunner::parseStream(c.output, model), ScriptExplainError);
        }
    }
}

TEST(AgyRunnerCapture, FindsTheConversationAcrossChunksAndGivesUpPastItsLimit) {
    auto runs = std::make_shared<InternalRuns>("/tmp");
    AgyRunner::Capture split(runs);
    // The chunk ends in the middle of a key. Capture has to keep the partial line until the line
    // feed arrives, since output is not delivered line by line.
    split.receive(R"({"event":"init","conversa)");
    EXPECT_EQ(split.id(), std::nullopt);
    split.receive(R"(tion_id":"abc"})"
                  "\n");
    EXPECT_EQ(split.id(), "abc");
    // Finding the ID also registers it in the shared registry, while the run may still be going
    // on.
    EXPECT_TRUE(runs->contains("abc"));
    AgyRunner::Capture result(runs);
    // A line that is not JSON is skipped, and an ID nested under "result" counts as well as one at
    // the top level.
    result.receive("noise\n{\"result\":{\"conversation_id\":\"r1\"}}\n");
    EXPECT_EQ(result.id(), "r1");
    AgyRunner::Capture flooded(runs);
    // A first line that fills the pending buffer without a line feed makes Capture give up for
    // good, so the valid line that follows is no longer read.
    flooded.receive(std::string(AgyRunner::Capture::pendingLimit, 'x'));
    flooded.receive("\n{\"conversation_id\":\"late\"}\n");
    EXPECT_EQ(flooded.id(), std::nullopt);
    // The tail has the shape of a UUID, but the first group holds dots and slashes. Hex digits of
    // either case pass.
    EXPECT_FALSE(AgyRunner::isConversationID("../../etc/passwd-0000-0000-0000-000000000000"));
    EXPECT_TRUE(AgyRunner::isConversationID("3F2E1D0C-b9a8-4776-8554-433221100fed"));
}

// One runner with its own fake and registry. The member order matters: runs and runner are
// initialised from agy, so agy must be declared first. GLIMAGENTS_CONFIG is passed in so that a
// test can show it does not reach the child.
struct AgyRun {
    FakeAgy agy;
    std::shared_ptr<InternalRuns> runs = std::make_shared<InternalRuns>(agy.directory.path());
    AgyRunner runner{
        agy.executable,
        agyEnvironment({{"HOME", agy.home}, {"PATH", "/usr/bin:/bin"}, {"GLIMAGENTS_CONFIG", "/x"}}),
        agy.home, runs, 30};

    // Looks at the top level only, which is where the registry was told that run directories live.
    // An empty list after a run means its directory was removed.
    std::vector<std::filesystem::path> runDirectories() const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(agy.directory.path()))
            if (entry.path().filename().string().starts_with("glim-agy-")) found.push_back(entry.path());
        return found;
    }
};

// Whether the process still runs (a zombie does not), waiting briefly for a kill to land.
bool alive(const std::string& pidText) {
    // std::stoi throws on empty text, so this has to come first.
    if (pidText.empty()) return false;
    // Going through an integer drops the line feed that may follow the number in the file.
    const std::string stat = "/proc/" + std::to_string(std::stoi(pidText)) + "/stat";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < giveUp) {
        std::ifstream file(stat);
        std::string line;
        // The stat file disappears with the process, so a failed read means that it is gone.
        if (!std::getline(file, line)) return false;
        // The command name stands in parentheses and may itself contain ")" or spaces, so the last
        // ")" is the reliable mark. In "12 (sh) Z 1" the state letter is two places after it.
        const std::size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(AgyRunner, ARunIsToolFreeInItsOwnDirectoryAndLeavesNothingBehind) {
    AgyRun run;
    run.agy.set("stream", FakeAgy::stream("gemini-3-flash-low", R"("structured_output":{"summary":"ok"})"));
    EXPECT_EQ(run.runner.run("Explain \"this\"\n", R"({"type":"object"})", "gemini-3-flash-low", {}, {}),
              R"({"summary":"ok"})");

    // Drops the last character, the line feed after the path.
    const std::string directory =
        std::filesystem::path(run.agy.read("pwd.run").substr(0, run.agy.read("pwd.run").size() - 1)).string();
    EXPECT_TRUE(directory.starts_with(run.runs->scratchPrefix())) << directory;
    // The directory name is the registry's prefix plus six characters.
    EXPECT_EQ(directory.size(), run.runs->scratchPrefix().size() + 6);
    // The fake records one argument per line. The empty line at the end is the empty argument
    // after -p: the prompt travels on standard input instead, as the "input" check shows.
    EXPECT_EQ(run.agy.read("argv.run"),
              "--input-format\nstream-json\n--output-format\nstream-json\n--json-schema\n" + directory +
                  "/schema.json\n--model\ngemini-3-flash-low\n--settings\n" + directory +
                  "/settings.json\n--disable-slash-commands\n--sandbox\n-p\n\n");
    EXPECT_EQ(run.runner.arguments(directory, "m-low").size(), 19u);
    // The prompt is sent as one JSON line. Its quotes and line feed are escaped, so it cannot
    // break the line format.
    EXPECT_EQ(run.agy.read("input"), R"({"event":"user","message":{"content":"Explain \"this\"\n"}})"
                                     "\n");
    EXPECT_EQ(run.agy.read("rundir/.agents/hooks.json").size(), 202u);
    // The hook script reads its input to the end, then answers every call with a denial.
    EXPECT_EQ(run.agy.read("rundir/.agents/glim-deny"),
              "#!/bin/sh\ncat >/dev/null 2>&1\nprintf '%s\\n' '{\"decision\":\"deny\",\"reason\":\"Tools are "
              "disabled for this run.\"}'");
    // 109 bytes means that the file ends at the closing quote, with no line feed after it.
    EXPECT_EQ(run.agy.read("rundir/.agents/glim-deny").size(), 109u);
    EXPECT_EQ(run.agy.read("rundir/settings.json"), R"({"toolPermission":"strict"})");
    EXPECT_EQ(run.agy.read("rundir/schema.json"), R"({"type":"object"})");
    const std::string environment = run.agy.read("env.run");
    EXPECT_NE(environment.find("GLIMAGENTS_INTERNAL_RUN=1\n"), std::string::npos);
    EXPECT_EQ(environment.find("GLIMAGENTS_CONFIG"), std::string::npos);

    // From here on the test checks what is left once run() has returned: no run directory, no
    // conversation folder, and one clean command that named this conversation.
    EXPECT_TRUE(run.runDirectories().empty());
    EXPECT_FALSE(std::filesystem::exists(run.agy.brain()));
    EXPECT_EQ(run.agy.read("argv.clean"),
              std::string("conversations\nclean\n-y\n") + FakeAgy::conversation + "\n");
    // The ID stays registered after the cleanup, so a hook that arrives late can still be matched
    // to this run.
    EXPECT_TRUE(run.runs->contains(FakeAgy::conversation));
    EXPECT_TRUE(run.runs->isScratchPath(directory) || !std::filesystem::exists(directory));
    EXPECT_FALSE(alive(run.agy.read("grandchild"))) << "the group is killed with the run";
}

TEST(AgyRunner, EveryWayARunEndsCleansUp) {
    // An empty expectedError means that the call must succeed. "too" and "invalid" are markers for
    // any error at all, and other text must be the beginning of the message.
    struct Case {
        const char* name;
        std::function<void(AgyRun&)> prepare;
        std::function<void(AgyRun&)> call;
        std::string expectedError;
        bool brainRemains = false;
    };
    const std::string model = "gemini-3-flash-low";
    // A failing clean command is not an error by itself, because the folder is then deleted
    // directly. It becomes one when the brain folder is a link: the link stays and the run throws.
    // Version 1.5.29 is the last one below the required 1.5.30.
    const std::vector<Case> cases = {
        {"a failing clean command: the folder is removed by us",
         [&](AgyRun& r) {
             r.agy.set("stream", FakeAgy::stream(model, R"("structured_output":{})"));
             r.agy.set("clean-fails", "");
         },
         [&](AgyRun& r) { r.runner.run("p", "{}", model, {}, {}); }, ""},
        {"a linked brain folder remains and is named",
         [&](AgyRun& r) {
             r.agy.set("stream", FakeAgy::stream(model, R"("structured_output":{})"));
             r.agy.set("clean-fails", "");
             std::filesystem::create_directories(r.agy.directory.path("elsewhere"));
             // The parent has to exist before the link can be made in it.
             std::filesystem::create_directories(std::filesystem::path(r.agy.brain()).parent_path());
             std::filesystem::create_directory_symlink(r.agy.directory.path("elsewhere"), r.agy.brain());
         },
         [&](AgyRun& r) { r.runner.run("p", "{}", model, {}, {}); },
         "Glimagents could not remove agy's record of this run at ", true},
        {"checkInput refuses: agy never starts", [](AgyRun&) {},
         [&](AgyRun& r) {
             r.runner.run("p", "{}", model, [](const std::string&) { throw ScriptExplainError::tooLarge(); },
                          {});
         },
         "too"},
        {"an invalid model never runs agy", [](AgyRun&) {},
         [&](AgyRun& r) { r.runner.run("p", "{}", "Not-Valid", {}, {}); }, "invalid"},
        {"an old agy", [](AgyRun& r) { r.agy.set("version", "1.5.29\n"); },
         [&](AgyRun& r) { r.runner.run("p", "{}", model, {}, {}); },
         "Explain and Watch need agy 1.5.30 or later."},
        {"a stream of another model",
         [&](AgyRun& r) { r.agy.set("stream", FakeAgy::stream("other-high", R"("structured_output":{})")); },
         [&](AgyRun& r) { r.runner.run("p", "{}", model, {}, {}); }, "invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each case, so that settings such as clean-fails do not carry over into
        // the next one.
        AgyRun run;
        c.prepare(run);
        std::string error;
        try {
            c.call(run);
        } catch (const std::exception& caught) {
            error = caught.what();
        }
        if (c.expectedError.empty()) {
            EXPECT_EQ(error, "");
        } else if (c.expectedError == "too" || c.expectedError == "invalid") {
            EXPECT_FALSE(error.empty());
        } else {
            // rfind with position 0 can match only at the start, which makes this a prefix test.
            EXPECT_EQ(error.rfind(c.expectedError, 0), 0u) << error;
        }
        EXPECT_TRUE(run.runDirectories().empty());
        // symlink_status looks at the link itself. A plain exists() would follow it and report on
        // the target.
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(run.agy.brain())), c.brainRemains);
        if (c.brainRemains) {
            EXPECT_TRUE(std::filesystem::exists(run.agy.directory.path("elsewhere"))) << "never followed";
        }
    }
    // Repeated outside the table because the fake has to be examined afterwards: with no "input"
    // file, the refused prompt was never handed over.
    AgyRun refused;
    EXPECT_THROW(refused.runner.run("p", "{}", model,
                                    [](const std::string&) { throw ScriptExplainError::tooLarge(); }, {}),
                 ScriptExplainError);
    EXPECT_FALSE(refused.agy.has("input"));
}

TEST(AgyRunner, ACancelledRunStillCleansUp) {
    AgyRun run;
    run.agy.set("stream", FakeAgy::stream("gemini-3-flash-low", R"("structured_output":{})"));
    run.agy.set("run-sleep", "30");
    std::stop_source stop;
    // Waits for the ID to be registered before it stops the run, so the cancellation comes when
    // agy already has a conversation to clean up. Declared after run and stop, the thread is
    // joined before either of them is destroyed.
    std::jthread canceller([&run, &stop] {
        while (!run.runs->contains(FakeAgy::conversation))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop.request_stop();
    });
    EXPECT_THROW(run.runner.run("p", "{}", "gemini-3-flash-low", {}, stop.get_token()), CancellationError);
    EXPECT_TRUE(run.runDirectories().empty());
    EXPECT_FALSE(std::filesystem::exists(run.agy.brain()));
}

TEST(AgyFacts, AreProbedOnceAndReusedWhileTheExecutableIsTheSame) {
    FakeAgy agy;
    const std::map<std::string, std::string> environment =
        agyEnvironment({{"HOME", agy.home}, {"PATH", "/usr/bin:/bin"}});
    const std::string saved = agy.directory.path("state/antigravity-agy.json");
    const AgyFacts facts = AgyFacts::load(agy.executable, environment, saved, Date{1000});
    EXPECT_EQ(facts, (AgyFacts{"1.6.2", {"gemini-3-pro-high", "gemini-3-flash-low"}}));
    EXPECT_TRUE(facts.isSettled());
    // The fake now reports another version, so equal facts prove that the saved ones were used.
    // Settled facts do not age: the clock has moved from 1000 to 999,000.
    agy.set("version", "1.7.0\n");
    EXPECT_EQ(AgyFacts::load(agy.executable, environment, saved, Date{999'000}), facts)
        << "settled facts are reused";

    // Unsettled facts are reused only while recent; a clock far ahead does not pin them.
    agy.set("models", "");
    // Without this the settled facts would be loaded again and the empty model list never seen.
    std::filesystem::remove(saved);
    const AgyFacts unsettled = AgyFacts::load(agy.executable, environment, saved, Date{1000});
    EXPECT_FALSE(unsettled.isSettled());
    // Changed between the loads so that the results tell reuse from a new probe. At 1599 the saved
    // facts are 599 old and still used; at 1600 they are 600 old and probed again.
    agy.set("models", "gemini-x-low\n");
    EXPECT_EQ(AgyFacts::load(agy.executable, environment, saved, Date{1599}), unsettled);
    EXPECT_EQ(AgyFacts::load(agy.executable, environment, saved, Date{1600}).models,
              std::vector<std::string>{"gemini-x-low"});

    // An unsupported version is settled without models, since none will be asked for. A missing
    // version is not settled and stays open to another probe.
    EXPECT_TRUE((AgyFacts{"1.4.0", {}}.isSettled()));
    EXPECT_FALSE((AgyFacts{std::nullopt, {}}.isSettled()));
    agy.set("version", "1.5.29\n");
    // The fake still offers gemini-x-low, but a version that is too old yields no models.
    EXPECT_TRUE(AgyFacts::probe(agy.executable, environment, 5).models.empty());
    EXPECT_EQ(AgyFacts::load(std::nullopt, environment, saved, Date{}), AgyFacts{});
}

TEST(AgyFacts, TheProbeKillsWhatRunsPastItsDeadline) {
    FakeAgy agy;
    agy.set("models-sleep", "30");
    const auto started = std::chrono::steady_clock::now();
    const AgyFacts facts = AgyFacts::probe(agy.executable, agyEnvironment({{"HOME", agy.home}}), 1);
    // The limit of 20 seconds lies well above the deadline of 1 and below the fake's sleep of 30,
    // so a slow machine passes and a probe that waits for the sleep does not.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    // The version was read before the deadline struck and is kept, though the models are lost.
    EXPECT_EQ(facts.version, "1.6.2");
    EXPECT_TRUE(facts.models.empty());
}

}  // namespace
}  // namespace glim::agy
