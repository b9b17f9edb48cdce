/*
 * Writes a small and a large synthetic session transcript, then times finding the latest output
 * and the title in each. The files are made on first use, before a timing loop starts, and both
 * benchmarks share them. The size is the benchmark argument: it selects the file and becomes part
 * of the benchmark name, from which main builds the pairs it compares.
 */
#include "GlimAdapterClaudeCode/Files/TranscriptOutput.hpp"
#include "GlimAdapterClaudeCode/Files/TranscriptTitle.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <cstdlib>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include <benchmark/benchmark.h>

#include "bench/BudgetReporter.hpp"

namespace {

// These are 1,048,576 and 524,288,000 bytes, the numbers that appear in the benchmark names.
constexpr std::size_t smallSize = std::size_t{1} << 20;
constexpr std::size_t largeSize = std::size_t{500} << 20;

// One line of a Claude Code session transcript, cycling through the kinds a working session
// writes: prompts, tool calls and their (often long) results, assistant text with usage, and
// now and then a generated title, rarely enough that the newest one usually lies outside the
// scan budget, the title reader's most expensive case.
std::string transcriptLine(std::size_t index) {
    // The prefix carries no outer braces. Each format below opens the object itself with "{{" and
    // then places the prefix, so the fields can be followed by others.
    constexpr const char* prefix =
        R"("parentUuid":"8c1f7d2e-0b6a-4c59-9e3d-{:012x}","isSidechain":false,"userType":"external",)"
        R"("cwd":"/home/dev/shop","sessionId":"6f1c2a9e-4b7d-4e0a-9c1e-2d3f4a5b6c7d","version":"2.1.3","gitBranch":"main")";
    const std::string common = fmt::format(prefix, index);
    // One second passes per line: index 3725 gives 01:02:05. After 86,400 lines the clock starts
    // again at 00:00:00 on the same date.
    const std::string timestamp =
        fmt::format("2026-03-01T{:02}:{:02}:{:02}.000Z", index / 3600 % 24, index / 60 % 60, index % 60);
    // Titles fall on indexes 1, 2001, 4001 and so on. Because the first comes at index 1, even the
    // small file holds one.
    if (index % 2000 == 1)
        return fmt::format(
            R"({{"type":"ai-title","aiTitle":"Checkout rounding {}","sessionId":"6f1c2a9e-4b7d-4e0a-9c1e-2d3f4a5b6c7d"}})",
            index);
    switch (index % 5) {
        case 0:
            return fmt::format(
                R"({{{},"type":"user","message":{{"role":"user","content":"Please look at step {} of the checkout and tell me why the total is off by a cent."}},"uuid":"u{}","timestamp":"{}"}})",
                common, index, index, timestamp);
        case 1:
            return fmt::format(
                R"({{{},"message":{{"id":"msg_{}","type":"message","role":"assistant","model":"claude-sonnet-4-5-20250929","content":[{{"type":"tool_use","id":"toolu_{}","name":"Read","input":{{"file_path":"/home/dev/shop/src/checkout/step{}.py"}}}}],"stop_reason":null,"usage":{{"input_tokens":4,"cache_creation_input_tokens":320,"cache_read_input_tokens":{},"output_tokens":61}}}},"type":"assistant","uuid":"a{}","timestamp":"{}"}})",
                common, index, index, index, 15000 + index % 9000, index, timestamp);
        // The result names the call one line earlier: index 7 answers toolu_6. Its content runs
        // from 1800 to 2499 characters, so line lengths vary.
        case 2:
            return fmt::format(
                R"({{{},"type":"user","message":{{"role":"user","content":[{{"tool_use_id":"toolu_{}","type":"tool_result","content":"{}"}}]}},"uuid":"r{}","timestamp":"{}","toolUseResult":{{"type":"text"}}}})",
                common, index - 1, std::string(1800 + index % 700, 'x'), index, timestamp);
        // Remainders 3 and 4 both land here, so two lines in five are assistant text.
        default:
            return fmt::format(
                R"({{{},"message":{{"id":"msg_{}","type":"message","role":"assistant","model":"claude-sonnet-4-5-20250929","content":[{{"type":"text","text":"Step {} rounds each line item before summing; summing first and rounding once fixes the cent."}}],"stop_reason":"end_turn","usage":{{"input_tokens":6,"cache_creation_input_tokens":120,"cache_read_input_tokens":{},"output_tokens":95}}}},"type":"assistant","uuid":"a{}","timestamp":"{}"}})",
                common, index, index, 17000 + index % 9000, index, timestamp);
    }
}

// The two transcripts, written once per process (every byte written, nothing sparse) and
// removed at exit.
class Transcripts {
public:
    static const Transcripts& shared() {
        static const Transcripts transcripts;
        return transcripts;
    }

    // A size other than smallSize selects the large file.
    const std::string& path(std::size_t size) const { return size == smallSize ? small_ : large_; }

private:
    // write() needs directory_, which is declared before both paths and therefore already exists
    // when they are initialized.
    Transcripts() : small_(write("small.jsonl", smallSize)), large_(write("large.jsonl", largeSize)) {}

    std::string write(const std::string& name, std::size_t size) const {
        const std::string path = directory_.path(name);
        std::ofstream out(path, std::ios::binary);
        std::size_t written = 0;
        // Ends on assistant text, as a transcript does between turns.
        bool endsOnText = false;
        // Writing goes on past the size until the last line is text. If the size is reached at a
        // tool call with remainder 1, the result and one text line still follow.
        for (std::size_t index = 0; written < size || !endsOnText; ++index) {
            const std::string line = transcriptLine(index) + '\n';
            out << line;
            written += line.size();
            endsOnText = index % 5 >= 3 && index % 2000 != 1;
        }
        // The stream remembers an earlier failed write, so this one check covers the whole file. A
        // truncated transcript would make the comparison meaningless, hence the abort.
        if (!out.flush()) std::abort();
        return path;
    }

    glim::testing::TemporaryDirectory directory_{"glim-claude-transcript-bench"};
    std::string small_;
    std::string large_;
};

// The path is fetched before the loop, which keeps writing the transcripts out of the measured
// time.
void latest(benchmark::State& state) {
    const std::string& path = Transcripts::shared().path(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto entry = glim::claude::TranscriptOutput::latest(path, glim::Date{0});
        // An empty result is reported as an error, so that a read that finds nothing does not pass
        // for a fast one.
        if (!entry) state.SkipWithError("no latest output found");
        benchmark::DoNotOptimize(entry);
    }
}

void title(benchmark::State& state) {
    const std::string& path = Transcripts::shared().path(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto found = glim::claude::TranscriptTitle::title(path);
        benchmark::DoNotOptimize(found);
    }
}

}  // namespace

// CPU time is reported under plain names such as latest/1048576, without a suffix.
BENCHMARK(latest)->Arg(smallSize)->Arg(largeSize)->Unit(benchmark::kMicrosecond);
BENCHMARK(title)->Arg(smallSize)->Arg(largeSize)->Unit(benchmark::kMicrosecond);

// Both readers scan a bounded tail, so a transcript of 500 MiB costs what one of 1 MiB does, within
// 1.5 times.
int main(int argc, char** argv) {
    const std::string large = "/" + std::to_string(largeSize);
    const std::string small = "/" + std::to_string(smallSize);
    // The large file is 500 times the small one, so a reader that went through all of it would far
    // exceed the ratio.
    return glim::bench::runAgainstBudgets(argc, argv,
                                          {
                                              {"latest" + large, "latest" + small, 1.5},
                                              {"title" + large, "title" + small, 1.5},
                                          });
}
