#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "GlimHookTransport/Decision/DecisionServer.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "bench/BenchFolder.hpp"
#include "bench/BudgetReporter.hpp"

namespace {

using Clock = std::chrono::steady_clock;

glim::sys::ProcessOptions run(std::vector<std::string> arguments, std::string input) {
    glim::sys::ProcessOptions options;
    options.arguments = std::move(arguments);
    options.environment = {"PATH=/usr/bin:/bin"};
    options.input = glim::sys::InputBytes{std::move(input)};
    options.timeLimit = std::chrono::seconds(30);
    return options;
}

double runTimed(const glim::sys::ProcessOptions& options, benchmark::State& state) {
    const auto start = Clock::now();
    const glim::sys::ProcessResult result = glim::sys::runProcess(options);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!result.status.succeeded()) state.SkipWithError(("run failed: " + result.standardError).c_str());
    return seconds;
}

const std::string observed =
    R"({"hook_event_name":"PostToolUse","session_id":"bench","cwd":"/srv/app","tool_name":"Bash",)"
    R"("tool_input":{"command":"ls -la /srv/app"},"tool_response":{"stdout":"total 0"}})";

// One relay run for an observed event, start to exit with its record spooled, timed beside a bare
// /usr/bin/true in the same loop; "ratio" is relay time over true time.
void BM_ObservedEventRelay(benchmark::State& state) {
    const glim::bench::BenchFolder folder;
    const std::string& directory = folder.path();
    const auto relay = run({GLIM_HELPER_PATH, "hook-relay", "--spool", directory + "/spool.jsonl"}, observed);
    const auto bare = run({"/usr/bin/true"}, observed);
    double relayTotal = 0;
    double bareTotal = 0;
    for (auto _ : state) {
        const double relaySeconds = runTimed(relay, state);
        bareTotal += runTimed(bare, state);
        relayTotal += relaySeconds;
        state.SetIterationTime(relaySeconds);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["relay_us"] = relayTotal / iterations * 1e6;
    state.counters["true_us"] = bareTotal / iterations * 1e6;
    state.counters["ratio"] = bareTotal > 0 ? relayTotal / bareTotal : 0;
}
BENCHMARK(BM_ObservedEventRelay)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5);

// An observed event whose payload object holds `keys` members besides its name, as a tool's
// structured output can; the larger case is checked against the smaller for linear growth: its
// payload is 279 times as long (3.4 MiB against 12.5 KiB).
std::string payloadWithKeys(std::int64_t keys) {
    std::string payload = R"({"hook_event_name":"PostToolUse","session_id":"bench")";
    for (std::int64_t key = 0; key < keys; ++key)
        payload += R"(,"key)" + std::to_string(key) + R"(":)" + std::to_string(key);
    payload += '}';
    return payload;
}

// One run of a relay command on a payload of state.range(0) keys, start to exit with its record
// spooled; the spool is removed between runs so every run appends to a fresh file. The
// status-line relay parses its payload with key order too.
void BM_LargePayloadRelay(benchmark::State& state, const char* command) {
    const glim::bench::BenchFolder folder;
    const std::string& directory = folder.path();
    const std::string spool = directory + "/spool.jsonl";
    const auto relay = run({GLIM_HELPER_PATH, command, "--spool", spool}, payloadWithKeys(state.range(0)));
    for (auto _ : state) {
        state.SetIterationTime(runTimed(relay, state));
        std::filesystem::remove(spool);
    }
    state.counters["keys"] = static_cast<double>(state.range(0));
}

void largePayloads(benchmark::internal::Benchmark* cases) {
    cases->Arg(1'000)->Arg(200'000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
}
BENCHMARK_CAPTURE(BM_LargePayloadRelay, observed_event, "hook-relay")->Apply(largePayloads);
BENCHMARK_CAPTURE(BM_LargePayloadRelay, status_line, "statusline-relay")->Apply(largePayloads);

// A permission request through a relay to a decision server that allows it at once.
void BM_PermissionRoundTrip(benchmark::State& state) {
    const glim::bench::BenchFolder folder;
    const std::string& directory = folder.path();
    const std::string socket = directory + "/d.sock";
    glim::hooks::DecisionServer server(socket);
    auto events = server.start();
    std::jthread responder([&server, &events](std::stop_token) {
        while (auto event = events.next()) {
            if (auto* arrived = std::get_if<glim::hooks::ChannelEvent::Arrived>(&event->value))
                server.respond(arrived->request.correlationID, glim::hooks::HookDecision::allow());
        }
    });
    const auto relay =
        run({GLIM_HELPER_PATH, "hook-relay", "--spool", directory + "/spool.jsonl", "--socket", socket},
            R"({"hook_event_name":"PermissionRequest","session_id":"bench","tool_name":"Bash",)"
            R"("tool_input":{"command":"rm -rf build"}})");
    for (auto _ : state) {
        const auto start = Clock::now();
        const glim::sys::ProcessResult result = glim::sys::runProcess(relay);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (result.standardOutput.find("allow") == std::string::npos)
            state.SkipWithError("no decision printed");
    }
    server.stop();
    responder.join();
}
BENCHMARK(BM_PermissionRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace

// A relay run within 1.2 times /usr/bin/true (the helper is static for that), and a payload's
// cost at most in step with its length.
int main(int argc, char** argv) {
    return glim::bench::runAgainstBudgets(
        argc, argv,
        {
            {.measured = "BM_ObservedEventRelay/min_time:0.500/manual_time",
             .against = "",
             .ratio = 1.2,
             .counter = "ratio"},
            {"BM_LargePayloadRelay/observed_event/200000/min_time:0.500/manual_time",
             "BM_LargePayloadRelay/observed_event/1000/min_time:0.500/manual_time", 279},
            {"BM_LargePayloadRelay/status_line/200000/min_time:0.500/manual_time",
             "BM_LargePayloadRelay/status_line/1000/min_time:0.500/manual_time", 279},
        });
}
