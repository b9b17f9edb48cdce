/*
 * Times the building of a Watch letter request from a pi session against JSON decoding of the same
 * sampled lines. One generated session of just over 5 MiB serves both benchmarks through
 * Session::shared(), which writes it on first use, before a timed loop starts. The yardstick reads
 * the file with WatchTranscript's own limits, so a change to those constants moves both sides
 * together. Both times are printed and the ratio is left to the reader: 30 ms of decoding allows
 * 60 ms for the request.
 */
#include "GlimAdapterPi/Files/WatchTranscript.hpp"
#include "GlimCore/Watch/WatchEvidenceFile.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include <benchmark/benchmark.h>

// The Watch evidence of a pi session is read when a letter is due; on a 5 MiB session (sampled to
// its 4 MiB window) it should cost no more than twice decoding the same lines with the JSON parser
// alone.
namespace {

// Has to stay above the 4 MiB window, or the file would fit whole and no sampling would be
// measured.
constexpr std::size_t sessionSize = std::size_t{5} << 20;
const std::string native = "01a2cc12-3c66-7651-9df8-efec95a21092";

// One record of a working session: a prompt, a bash call, its long result, an edit and its result.
std::string record(std::size_t index) {
    const std::string stamp =
        fmt::format("2026-12-31T{:02}:{:02}:{:02}.000Z", index / 3600 % 24, index / 60 % 60, index % 60);
    // The fields shared by all five kinds of record, without the outer braces; each case below
    // adds those around it.
    const std::string head = fmt::format(
        R"("type":"message","id":"{:08x}","parentId":"{:08x}","timestamp":"{}")", index, index - 1, stamp);
    // Calls sit at remainders 1 and 3 and their results directly after, so a result finds its
    // call's id as index - 1: record 7 answers call_6, and record 9 answers call_8.
    switch (index % 5) {
        case 0:
            return fmt::format(
                R"({{{},"message":{{"role":"user","content":[{{"type":"text","text":"Fix step {} of the build."}}]}}}})",
                head, index);
        case 1:
            return fmt::format(
                R"({{{},"message":{{"role":"assistant","content":[{{"type":"toolCall","id":"call_{}","name":"bash","arguments":{{"command":"make -C step{} test"}}}}],"stopReason":"toolUse"}}}})",
                head, index, index);
        // Output runs from 1500 to 2399 characters. The failing results are those whose index also
        // divides by 3, first 12, then 27 and 42, which makes every third bash result an error.
        case 2:
            return fmt::format(
                R"({{{},"message":{{"role":"toolResult","toolCallId":"call_{}","toolName":"bash","content":[{{"type":"text","text":"{}"}}],"isError":{}}}}})",
                head, index - 1, std::string(1500 + index % 900, 'o'), index % 3 == 0 ? "true" : "false");
        case 3:
            return fmt::format(
                R"({{{},"message":{{"role":"assistant","content":[{{"type":"toolCall","id":"call_{}","name":"edit","arguments":{{"path":"src/step{}.c","edits":[{{"oldText":"int total = 0;","newText":"long total = 0;"}}]}}}}],"stopReason":"toolUse"}}}})",
                head, index, index);
        default:
            return fmt::format(
                R"({{{},"message":{{"role":"toolResult","toolCallId":"call_{}","toolName":"edit","content":[{{"type":"text","text":"Successfully replaced text in src/step{}.c."}}],"isError":false}}}})",
                head, index - 1, index - 1);
    }
}

// Built once per process and read-only afterwards, so the order in which the benchmarks run does
// not change what they read.
class Session {
public:
    static const Session& shared() {
        static const Session session;
        return session;
    }
    const std::string& file() const { return file_; }

private:
    Session() {
        file_ = directory_.path(native + ".jsonl");
        std::ofstream out(file_, std::ios::binary);
        out << R"({"type":"session","version":3,"id":")" << native
            << R"(","timestamp":"2026-12-31T00:00:00.000Z","cwd":"/home/dev/shop"})" << '\n';
        // This prompt's content is a plain string, whereas the generated prompts hold a list of
        // parts, so the file contains both shapes.
        out << R"({"type":"message","id":"ffffffff","timestamp":"2026-12-31T00:00:00.000Z","message":{"role":"user","content":"Make the build green."}})"
            << '\n';
        std::size_t written = 0;
        // Stops at the first record that reaches the size, whichever of the five kinds it is, so
        // the file may end on a call without its result.
        for (std::size_t index = 0; written < sessionSize; ++index) {
            const std::string line = record(index) + '\n';
            out << line;
            written += line.size();
        }
        if (!out.flush()) std::abort();
    }

    glim::testing::TemporaryDirectory directory_{"glim-pi-transcript-bench"};
    std::string file_;
};

// Later than every timestamp in the file, since the records' clock wraps within a single day.
const glim::Date checkpoint = glim::Date::fromUnixSeconds(1'830'000'000);

// The yardstick: the same bounded read, every line decoded by the JSON parser and nothing more.
void decodeLines(benchmark::State& state) {
    const std::string& path = Session::shared().file();
    for (auto _ : state) {
        // Read inside the loop because letterRequest also starts from the path, so file access
        // weighs on both sides.
        const auto read = glim::WatchEvidenceFile::readHeadAndTail(path, glim::pi::WatchTranscript::readLimit,
                                                                   glim::pi::WatchTranscript::headSize);
        std::size_t objects = 0;
        // Without a tail the second part is an empty string. The braced list copies both parts,
        // and that copy is included in the yardstick's time.
        for (const std::string& part : {read->head, read->tail.value_or("")})
            for (const std::string& line : glim::WatchEvidenceFile::readLines(part))
                objects += glim::json::parseJson(line).is_object() ? 1 : 0;
        benchmark::DoNotOptimize(objects);
    }
}

void letterRequest(benchmark::State& state) {
    const std::string& path = Session::shared().file();
    const glim::SessionID session{glim::HarnessID{"pi"}, native};
    for (auto _ : state) {
        auto request = glim::pi::WatchTranscript::letterRequest(path, session, checkpoint);
        // An empty request would mean little work was done, so its time must not pass as a valid
        // figure.
        if (!request) state.SkipWithError("no evidence");
        benchmark::DoNotOptimize(request);
    }
}

}  // namespace

BENCHMARK(decodeLines)->Unit(benchmark::kMillisecond);
BENCHMARK(letterRequest)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
