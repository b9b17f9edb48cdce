/*
 * Times the Antigravity hook relay, transcript parsing and the search for the last planner
 * response, each against a reference doing comparable work. Every iteration runs the subject and
 * then its reference, adds both durations to totals, and reports only the subject's seconds as the
 * iteration's manual time. After the loop the quotient of the totals becomes the case's "ratio"
 * counter. The main function passes the limits for those counters to runAgainstBudgets, whose
 * result is the exit status.
 */
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include "bench/BudgetReporter.hpp"

#include "GlimAdapterAntigravity/Transcripts/AntigravityTranscript.hpp"
#include "GlimAdapterAntigravity/Transcripts/AntigravityTranscriptEvents.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "bench/BenchFolder.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace Transcript = glim::agy::AntigravityTranscript;

// Returns the wall-clock seconds of one whole child process, from before it is started until its
// result is back. A failed run marks the case as an error but still returns its duration, so the
// caller finishes the current iteration before the loop ends.
double runTimed(const std::vector<std::string>& arguments, const std::string& input,
                benchmark::State& state) {
    glim::sys::ProcessOptions options;
    options.arguments = arguments;
    options.environment = {"PATH=/usr/bin:/bin"};
    options.input = glim::sys::InputBytes{input};
    options.timeLimit = std::chrono::seconds(30);
    const auto start = Clock::now();
    const glim::sys::ProcessResult result = glim::sys::runProcess(options);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!result.status.succeeded()) state.SkipWithError(("run failed: " + result.standardError).c_str());
    return seconds;
}

// An observed SessionStart through the Antigravity dialect, timed beside the same event in the
// standard shape through the shared dialect; "ratio" should stay within 1.1.
void BM_AntigravitySessionStartRelay(benchmark::State& state) {
    const glim::bench::BenchFolder folder;
    const std::string& directory = folder.path();
    // Both payloads carry the same event, identifier, folder and model and differ only in their
    // key names, so the ratio reflects the dialect and not the content.
    const std::string antigravity =
        R"({"hookEventName":"SessionStart","conversationId":"5b8f4a52-8d0e-4f57-9a3c-1f2e3d4c5b6a","cwd":"/srv/app","modelName":"gemini-3-pro"})";
    const std::string shared =
        R"({"hook_event_name":"SessionStart","session_id":"5b8f4a52-8d0e-4f57-9a3c-1f2e3d4c5b6a","cwd":"/srv/app","model":"gemini-3-pro"})";
    double dialectTotal = 0;
    double sharedTotal = 0;
    for (auto _ : state) {
        // The two runs follow each other within one iteration, so a slow spell on the machine
        // tends to fall on both totals. Each relay has its own spool file.
        const double seconds = runTimed(
            {GLIM_HELPER_PATH, "hook-relay", "--dialect", "antigravity", "--spool", directory + "/a.jsonl"},
            antigravity, state);
        sharedTotal +=
            runTimed({GLIM_HELPER_PATH, "hook-relay", "--spool", directory + "/s.jsonl"}, shared, state);
        dialectTotal += seconds;
        // The shared run is left out of the reported time, so the case takes longer on the clock
        // than its minimum time suggests.
        state.SetIterationTime(seconds);
    }
    // Dividing totals weighs each iteration by its length, unlike averaging separate ratios: 3 ms
    // and 1 ms over 2 ms and 2 ms give 4/4 = 1. The test avoids a division by zero.
    state.counters["ratio"] = sharedTotal > 0 ? dialectTotal / sharedTotal : 0;
}
// MinTime and UseManualTime both add to the case's registered name, and the budget in main must
// spell out the result.
BENCHMARK(BM_AntigravitySessionStartRelay)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Builds lines until their total reaches `bytes`, passing it by less than one line; zero gives an
// empty list. The step modulo 3 picks a planner response with a tool call, a tool result or a user
// request, so step 3 is a planner response with input_tokens 1003.
std::vector<std::string> transcriptLines(std::size_t bytes) {
    std::vector<std::string> lines;
    std::size_t total = 0;
    for (int step = 0; total < bytes; ++step) {
        // Only this shape goes through fmt::format, where doubled braces stand for literal ones;
        // the other two are plain strings with single braces.
        std::string line =
            step % 3 == 0
                ? fmt::format(
                      R"({{"type":"PLANNER_RESPONSE","step_index":{},"created_at":"2026-01-01T00:00:00Z","content":"Looking at the build output now.","input_tokens":{},"output_tokens":40,"tool_calls":[{{"name":"run_command","args":{{"CommandLine":"make -j4 test","toolSummary":"build"}}}}]}})",
                      step, 1000 + step)
            : step % 3 == 1
                ? std::string(
                      R"({"type":"GENERIC","status":"DONE","created_at":"2026-01-01T00:00:01Z","content":"Created At: x\nok: 12 tests passed"})")
                : std::string(
                      R"({"type":"USER_INPUT","source":"USER_EXPLICIT","created_at":"2026-01-01T00:00:02Z","content":"<USER_REQUEST>go on</USER_REQUEST>"})");
        // The extra 1 counts the newline that would end the line in a file; the stored line has
        // none.
        total += line.size() + 1;
        lines.push_back(std::move(line));
    }
    return lines;
}

// parse of an 8 MiB transcript, line by line with one conversation's state, timed beside decoding
// the same lines as JSON alone; "ratio" should stay within 2.
void BM_AntigravityTranscriptParse(benchmark::State& state) {
    const std::vector<std::string> lines = transcriptLines(8 * 1024 * 1024);
    const glim::SessionID session{glim::HarnessID{"antigravity"}, "c"};
    double parseTotal = 0;
    double jsonTotal = 0;
    for (auto _ : state) {
        // Each pass starts from a new conversation state, so nothing carried over from the
        // previous pass changes the work; it is made before the clock starts.
        Transcript::SessionState conversation;
        auto start = Clock::now();
        for (const std::string& line : lines)
            benchmark::DoNotOptimize(
                Transcript::parse(line, session, conversation, glim::Date{}, glim::Date{}));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        // The reference decodes the very same lines, so the ratio shows what parse costs on top of
        // plain JSON decoding.
        for (const std::string& line : lines) benchmark::DoNotOptimize(glim::json::parseJson(line));
        jsonTotal += std::chrono::duration<double>(Clock::now() - start).count();
        parseTotal += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["ratio"] = jsonTotal > 0 ? parseTotal / jsonTotal : 0;
}
BENCHMARK(BM_AntigravityTranscriptParse)->UseManualTime()->Unit(benchmark::kMillisecond);

// A transcript of `size` bytes (sparse below its last lines) ending in planner responses.
std::string transcriptOfSize(const std::string& directory, const std::string& name, off_t size) {
    // The tail opens with a newline to separate its first JSON line from the zero bytes that fill
    // the sparse part. It ends with "reply 199" and one GENERIC line, so the last line is not
    // itself a planner response.
    const std::string path = directory + "/" + name;
    std::string tail = "\n";
    for (int index = 0; index < 200; ++index)
        tail += fmt::format(R"({{"type":"PLANNER_RESPONSE","content":"reply {}"}})", index) + "\n" +
                R"({"type":"GENERIC","status":"DONE","content":"ok"})" + "\n";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // ftruncate extends the empty file without writing data, and pwrite then adds the tail at that
    // offset, bringing the length to exactly `size`. A size smaller than the tail gives a negative
    // offset, which fails and aborts, as does a short write.
    if (fd < 0 || ::ftruncate(fd, size - static_cast<off_t>(tail.size())) != 0 ||
        ::pwrite(fd, tail.data(), tail.size(), size - static_cast<off_t>(tail.size())) !=
            static_cast<ssize_t>(tail.size()))
        std::abort();
    ::close(fd);
    return path;
}

// The last planner response of a 500 MiB transcript, timed beside a 1 MiB one; "ratio" should stay
// within 1.5, since only the window at the end is read.
void BM_AntigravityLastPlannerResponse(benchmark::State& state) {
    const glim::bench::BenchFolder folder;
    const std::string& directory = folder.path();
    const std::string large = transcriptOfSize(directory, "large.jsonl", off_t{500} * 1024 * 1024);
    const std::string small = transcriptOfSize(directory, "small.jsonl", off_t{1024} * 1024);
    double largeTotal = 0;
    double smallTotal = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        // Both calls take the same arguments apart from the path, and both files end in the same
        // tail, so file size is what differs.
        benchmark::DoNotOptimize(Transcript::lastPlannerResponse(large, 0, 524'288));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        benchmark::DoNotOptimize(Transcript::lastPlannerResponse(small, 0, 524'288));
        smallTotal += std::chrono::duration<double>(Clock::now() - start).count();
        largeTotal += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["ratio"] = smallTotal > 0 ? largeTotal / smallTotal : 0;
}
BENCHMARK(BM_AntigravityLastPlannerResponse)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The empty second name makes each budget read the case's "ratio" counter instead of comparing
    // two cases' times. Names must match the registered ones in full, because a budget whose case
    // is not found counts as held.
    return glim::bench::runAgainstBudgets(
        argc, argv,
        {
            {"BM_AntigravitySessionStartRelay/min_time:2.000/manual_time", "", 1.1, "ratio"},
            {"BM_AntigravityTranscriptParse/manual_time", "", 2, "ratio"},
            {"BM_AntigravityLastPlannerResponse/manual_time", "", 1.5, "ratio"},
        });
}
