// Codex as a watcher and as a watched harness. Listing the letter models against the CLI runs
// it makes (version, login, a stdio app server asked for its configuration and models), started
// directly: what the listing adds should stay within 1.3 times the runs. Reading the Watch
// evidence of a 5 MiB rollout with two subagents against decoding the same lines alone: within 2
// times. The CLI runs offline in a private home with a fixture ChatGPT login whose back end is a
// loopback server.
#include "GlimAdapterCodex/Adapter/CodexAdapter.hpp"
#include "GlimAdapterCodex/Channel/AppServerChannel.hpp"
#include "GlimAdapterCodex/Explain/CodexExplainInvocation.hpp"
#include "GlimAdapterCodex/Explain/CodexIsolationProbe.hpp"
#include "GlimAdapterCodex/Rollout/RolloutRecord.hpp"
#include "GlimAdapterCodex/Watch/CodexWatchTranscript.hpp"
#include "GlimCore/Explain/ScriptExplainRunner.hpp"
#include "GlimCore/Time/ISO8601.hpp"
#include "GlimCore/Watch/WatchEvidenceFile.hpp"
#include "GlimTesting/HarnessNode.hpp"
#include "GlimTesting/ResponsesServer.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>

#include "bench/BudgetReporter.hpp"

namespace {

using Environment = std::map<std::string, std::string>;
using Json = nlohmann::json;

// The ids serve both as the session ids inside the rollouts and as keys for the reader, so
// records, files and subagents refer to one another.
const std::string lead = "01a2cc0e-0000-7000-8000-00000000000a";
const std::vector<std::string> children = {"01a2cc0e-0000-7000-8000-00000000000b",
                                           "01a2cc0e-0000-7000-8000-00000000000c"};

// Everything the CLI benchmarks share. The home and the server come before the adapter, because
// the constructor takes the paths and the server's origin from them to configure it.
struct Profile {
    glim::testing::TemporaryDirectory home{"glim-cwb"};
    // Whatever is requested, the server replies with the same empty JSON object.
    glim::testing::ResponsesServer backEnd{
        [](const std::vector<std::string>&) { return glim::testing::ResponsesReply{"{}"}; }};
    Environment environment;
    std::shared_ptr<glim::codex::CodexAdapter> adapter;

    Profile() {
        const std::string codexHome = home.path(".codex");
        std::filesystem::create_directories(codexHome);
        std::filesystem::create_directories(home.path("tmp"));
        ::setenv("HOME", home.path().c_str(), 1);
        ::setenv("TMPDIR", home.path("tmp").c_str(), 1);
        ::unsetenv("CODEX_HOME");
        // The login and the config file are in place before the adapter is made and before a
        // benchmark starts the CLI.
        glim::codex::CodexIsolationProbe::writeFixtureLogin(codexHome);
        // The temporary stream closes at the end of this statement, which puts the text on disk.
        // The setting sends the CLI to the loopback server, while CodexEndpoints below does the
        // same for the adapter.
        std::ofstream(codexHome + "/config.toml")
            << "chatgpt_base_url = \"" << backEnd.origin() << "/backend-api/\"\n";
        // The search path begins with the CLI's own folder, followed by the system folders, and
        // takes nothing from the caller's PATH.
        environment = {{"HOME", home.path()},
                       {"CODEX_HOME", codexHome},
                       {"TMPDIR", home.path("tmp")},
                       {"PATH", glim::testing::harnessSearchPath(
                                    std::filesystem::path(GLIM_CODEX_CLI_PATH).parent_path().string() +
                                    ":/usr/bin:/bin")}};
        glim::Configuration configuration;
        configuration.stateDirectoryPath = home.path("s");
        configuration.adapterSettings["codex"]["codexExecutable"] = GLIM_CODEX_CLI_PATH;
        adapter = glim::codex::CodexAdapter::make(
            configuration, environment, glim::Clock::system(), glim::codex::CodexAdapter::processHostLookup(),
            glim::codex::CodexEndpoints{.chatGPTBase = backEnd.origin() + "/backend-api"});
    }
    // Built on first use, after installed() has passed, and kept until the process exits.
    static Profile& shared() {
        static Profile profile;
        return profile;
    }
};

// The caller has to return when this is false, since the error alone does not leave the function.
bool installed(benchmark::State& state) {
    if (std::filesystem::exists(GLIM_CODEX_CLI_PATH)) return true;
    state.SkipWithError("the pinned Codex CLI is not installed; run `make setup`");
    return false;
}

void BM_LetterModelChoices(benchmark::State& state) {
    if (!installed(state)) return;
    Profile& profile = Profile::shared();
    for (auto _ : state) benchmark::DoNotOptimize(profile.adapter->letterModelChoices({}));
}
// Time spent waiting for child processes counts, which CPU time of this process would miss. The
// name gains the suffix "/real_time".
BENCHMARK(BM_LetterModelChoices)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TheSameCodexRunsDirectly(benchmark::State& state) {
    if (!installed(state)) return;
    Profile& profile = Profile::shared();
    // One marked environment serves all the direct runs and is prepared outside the timed loop.
    const Environment marked = glim::codex::CodexExplainInvocation::markInternalRun(profile.environment);
    const std::string codex = GLIM_CODEX_CLI_PATH;
    for (auto _ : state) {
        benchmark::DoNotOptimize(glim::ScriptExplainRunner(5, 128'000).run(codex, {"--version"}, marked, ""));
        // After -c and the script, the shell takes the next argument as $0 and the CLI path as $1,
        // so a path with spaces needs no further quoting. The redirection joins stderr to the
        // captured output, and exec replaces the shell with the CLI instead of keeping both
        // processes.
        benchmark::DoNotOptimize(glim::ScriptExplainRunner(5, 128'000)
                                     .run("/bin/sh",
                                          {"-c", "exec \"$1\" login status 2>&1", "glim-codex-login", codex},
                                          marked, ""));
        // Starting the app server is part of the cost being compared, so every iteration opens a
        // new channel.
        const auto channel =
            glim::codex::AppServerChannel::startStdio(codex, profile.home.path("tmp"), marked, "bench");
        // The handshake has to come before the requests; the server does not serve them on an
        // uninitialized connection.
        channel->initialize(std::chrono::seconds(40));
        benchmark::DoNotOptimize(channel->request("config/read", Json::object(), std::chrono::seconds(10)));
        benchmark::DoNotOptimize(channel->request("model/list", {{"includeHidden", false}, {"limit", 100}},
                                                  std::chrono::seconds(10)));
        // Closing inside the loop counts the shutdown too and leaves no server running into the
        // next iteration.
        channel->close();
    }
}
BENCHMARK(BM_TheSameCodexRunsDirectly)->Unit(benchmark::kMillisecond)->UseRealTime();

// Seconds count from noon: 75 gives 12:01:15 on the last day of 2026.
std::string at(int second) {
    return glim::ISO8601::format(glim::ISO8601::parse("2026-12-31T12:00:00Z").value().advanced(second));
}

// Makes one line of a rollout. dump() escapes line breaks within strings, so the newline added
// here is the only one and a record stays on a single line.
std::string record(int second, const std::string& type, Json payload) {
    return Json{{"timestamp", at(second)}, {"type", type}, {"payload", std::move(payload)}}.dump() + "\n";
}

// A rollout of shell calls with their items and outputs, padded with token counts to `size`.
std::string rollout(const std::string& id, const std::optional<std::string>& parent, std::size_t size) {
    Json meta = {{"id", id}, {"cwd", "/work/project"}};
    // Only the subagents' rollouts name a parent; the lead's is written without the field.
    if (parent) meta["parent_thread_id"] = *parent;
    std::string text = record(0, "session_meta", meta) +
                       record(1, "event_msg",
                              {{"type", "item_completed"},
                               {"item",
                                {{"type", "UserMessage"},
                                 {"id", "u"},
                                 {"content", {{{"type", "text"}, {"text", "Build it."}}}}}}});
    // The size is tested before each group of four records, so the text ends on a complete group
    // and is at least as long as asked.
    for (int call = 0; text.size() < size; ++call) {
        const std::string callID = "call_" + std::to_string(call);
        // The arguments are JSON dumped to a string within the JSON record, so a reader has to
        // decode them a second time.
        text += record(2 + call, "response_item",
                       {{"type", "function_call"},
                        {"name", "exec_command"},
                        {"call_id", callID},
                        {"arguments", Json{{"cmd", "make target" + std::to_string(call)}}.dump()}});
        // The call, this item and the output below share one call id and one second, which is what
        // ties them together as a single command.
        text += record(2 + call, "event_msg",
                       {{"type", "item_completed"},
                        {"item",
                         {{"type", "CommandExecution"},
                          {"id", callID},
                          {"status", "completed"},
                          {"exit_code", 0},
                          {"aggregated_output", std::string(400, 'o')}}}});
        text += record(
            2 + call, "response_item",
            {{"type", "function_call_output"}, {"call_id", callID}, {"output", std::string(400, 'o')}});
        // These records add bulk that has to be decoded but carries no usage, as info is null.
        text += record(2 + call, "event_msg",
                       {{"type", "token_count"}, {"info", nullptr}, {"pad", std::string(600, 'p')}});
    }
    return text;
}

// The rollouts on disk together with the lookups the reader takes: the path for each child id, and
// each child's record with its parent.
struct Rollouts {
    glim::testing::TemporaryDirectory directory{"glim-cwt"};
    std::string own;
    std::map<std::string, std::string> files;
    std::vector<glim::SubagentRecord> subagents;

    Rollouts() {
        // The lead's file is just over 5,242,880 bytes.
        own = directory.write("lead.jsonl", rollout(lead, std::nullopt, 5 * 1024 * 1024));
        for (const std::string& child : children) {
            // Each child has about 400 KiB, well below the 1 MiB limit that the decoding benchmark
            // passes when it reads these files.
            files[child] = directory.write(child + ".jsonl", rollout(child, lead, 400 * 1024));
            // The parent given here matches the parent_thread_id written in the child's own first
            // line.
            subagents.push_back(
                {.id = glim::SessionID{"codex", child}, .parent = glim::SessionID{"codex", lead}});
        }
    }
    static const Rollouts& shared() {
        static const Rollouts rollouts;
        return rollouts;
    }
};

// Lies after every record. Each group holds at least 1,400 characters of padding, so 5 MiB takes
// fewer than 3,800 groups at one second each, while midnight is 43,200 seconds after the first
// record.
const glim::Date checkpoint = glim::ISO8601::parse("2027-01-01T00:00:00Z").value();

void BM_WatchLetterRequest(benchmark::State& state) {
    // Fetched before the loop, so creating the files is not timed.
    const Rollouts& rollouts = Rollouts::shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            glim::codex::CodexWatchTranscript::read(rollouts.own, glim::SessionID{"codex", lead}, checkpoint,
                                                    rollouts.subagents, rollouts.files, {}));
}
BENCHMARK(BM_WatchLetterRequest)->Unit(benchmark::kMillisecond);

// The same bytes read the same way, each line only decoded.
void BM_DecodingTheLinesAlone(benchmark::State& state) {
    const Rollouts& rollouts = Rollouts::shared();
    using glim::WatchEvidenceFile;
    for (auto _ : state) {
        std::size_t decoded = 0;
        // Uses the budget and head size of CodexWatchTranscript itself, so the baseline follows if
        // those constants change.
        const auto data = WatchEvidenceFile::readHeadAndTail(
            rollouts.own, glim::codex::CodexWatchTranscript::sessionBudgetWithSubagents,
            glim::codex::CodexWatchTranscript::sampledHead);
        // The lead may come back in two pieces; when there is no tail, an empty text takes its
        // place.
        std::vector<std::string> texts = {data->head, data->tail.value_or("")};
        for (const auto& [child, file] : rollouts.files)
            texts.push_back(*WatchEvidenceFile::transcripts(file, 1024 * 1024));
        for (const std::string& text : texts) {
            // Each line that decodes adds one. The sum goes to DoNotOptimize after the loops,
            // which keeps the compiler from dropping the decoding as unused.
            for (const std::string& line : WatchEvidenceFile::readLines(text))
                decoded += glim::codex::RolloutRecord::decode(line).has_value();
        }
        benchmark::DoNotOptimize(decoded);
    }
}
// This work runs inside the process, so the default CPU time fits and the name has no suffix.
BENCHMARK(BM_DecodingTheLinesAlone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The names must match the registered ones exactly, with "/real_time" on the first pair only.
    // If decoding takes 30 ms, reading the evidence may take 60 ms.
    return glim::bench::runAgainstBudgets(
        argc, argv,
        {
            {"BM_LetterModelChoices/real_time", "BM_TheSameCodexRunsDirectly/real_time", 1.3},
            {"BM_WatchLetterRequest", "BM_DecodingTheLinesAlone", 2},
        });
}
