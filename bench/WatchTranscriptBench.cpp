// Reading a Claude Code session of 5 MiB with subagents for a Watch letter against decoding the
// same lines with the JSON parser alone: the reading should stay within twice the decoding.
#include "GlimAdapterClaudeCode/Watch/WatchTranscript.hpp"
#include "GlimCore/Watch/WatchEvidenceFile.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

#include "bench/BudgetReporter.hpp"

namespace {

// Names the root transcript and also the folder that holds the subagents' files,
// `<rootID>/subagents/agent-<id>.jsonl`.
const std::string rootID = "6f1c2a9e-4b7d-4e0a-9c1e-2d3f4a5b6c7d";
const std::vector<std::string> agentIDs = {"a1b2c3d4e5f60718", "b2c3d4e5f6071829"};

// A working session's lines in turn: prompts, shell calls and edits, their results, and text.
std::string sessionLine(const std::string& session, std::size_t index) {
    // The index read as seconds of one day: 3725 gives 01:02:05. The time would start again after
    // 86,400 lines.
    const std::string timestamp =
        fmt::format("2026-03-01T{:02}:{:02}:{:02}.000Z", index / 3600 % 24, index / 60 % 60, index % 60);
    // Fields shared by all lines, without the outer braces. In the formats below `{{{}` is a
    // literal opening brace followed by these fields, and every other doubled brace is a literal
    // one as well.
    const std::string common =
        fmt::format(R"("sessionId":"{}","timestamp":"{}","cwd":"/home/dev/shop","isSidechain":false)",
                    session, timestamp);
    switch (index % 6) {
        case 0:
            return fmt::format(
                R"j({{{},"type":"user","message":{{"role":"user","content":"Check step {} of the checkout."}}}})j",
                common, index);
        case 1:
            return fmt::format(
                R"j({{{},"type":"assistant","message":{{"role":"assistant","content":[{{"type":"tool_use","id":"t{}","name":"Bash","input":{{"command":"pytest tests/test_step{}.py -q"}}}}]}}}})j",
                common, index, index);
        case 2:
            return fmt::format(
                R"j({{{},"type":"user","message":{{"role":"user","content":[{{"type":"tool_result","tool_use_id":"t{}","is_error":false,"content":"{}"}}]}}}})j",
                common, index - 1, std::string(1500, 'o'));
        case 3:
            // The text contains `)"` after `round_each(a, b)`, which would end a plain raw string;
            // the delimiter `j` keeps it whole.
            return fmt::format(
                R"j({{{},"type":"assistant","message":{{"role":"assistant","content":[{{"type":"tool_use","id":"e{}","name":"Edit","input":{{"file_path":"/home/dev/shop/step{}.py","old_string":"total = round_each(a, b)","new_string":"total = round_sum(a, b)"}}}}]}}}})j",
                common, index, index);
        // The patch's start line stays within 1 to 400: index 10 gives 11, and index 400 gives 1
        // again.
        case 4:
            return fmt::format(
                R"j({{{},"type":"user","toolUseResult":{{"filePath":"/home/dev/shop/step{}.py","structuredPatch":[{{"newStart":{},"lines":["-total = round_each(a, b)","+total = round_sum(a, b)"]}}]}},"message":{{"role":"user","content":[{{"type":"tool_result","tool_use_id":"e{}","content":"updated"}}]}}}})j",
                common, index - 1, index % 400 + 1, index - 1);
        default:
            return fmt::format(
                R"j({{{},"type":"assistant","message":{{"role":"assistant","content":[{{"type":"text","text":"{}"}}]}}}})j",
                common, std::string(600, 't'));
    }
}

// Writes whole lines until `size` is reached, so the file passes it by less than one line and
// never ends inside a record. The stream closes on return, so the file is complete for the caller.
void writeSession(const std::string& path, const std::string& session, std::size_t size) {
    std::ofstream file(path, std::ios::binary);
    std::size_t written = 0;
    for (std::size_t index = 0; written < size; ++index) {
        const std::string line = sessionLine(session, index) + "\n";
        file << line;
        written += line.size();
    }
}

// The root of 5 MiB and two subagents of 512 KiB, written once per process.
struct Session {
    // Must stay above `transcript`, whose initializer already uses it.
    glim::testing::TemporaryDirectory directory{"glim-wtb"};
    std::string transcript = directory.path(rootID + ".jsonl");
    std::vector<glim::SubagentRecord> subagents;

    Session() {
        writeSession(transcript, rootID, 5 << 20);
        // The stream in `writeSession` creates files but no folders, so this has to come before
        // the subagents are written.
        std::filesystem::create_directories(directory.path(rootID + "/subagents"));
        for (const std::string& id : agentIDs) {
            writeSession(directory.path(rootID + "/subagents/agent-" + id + ".jsonl"), id, 512 << 10);
            // The record carries the same id as the file name and names the root as its parent,
            // which ties the subagent to this session.
            glim::SubagentRecord record;
            record.id = glim::SessionID{glim::HarnessID{"claude-code"}, id};
            record.parent = glim::SessionID{glim::HarnessID{"claude-code"}, rootID};
            subagents.push_back(record);
        }
    }

    // Built on the first call, which both benchmarks make before their timed loops, so they read
    // the same files and the writing is not measured.
    static const Session& shared() {
        static const Session session;
        return session;
    }
};

void BM_LetterRequestOfALargeSession(benchmark::State& state) {
    const Session& session = Session::shared();
    const glim::SessionID root{glim::HarnessID{"claude-code"}, rootID};
    for (auto _ : state) {
        benchmark::DoNotOptimize(glim::claude::WatchTranscript::letterRequest(
            session.transcript, root, glim::Date{1e12}, session.subagents));
    }
}
BENCHMARK(BM_LetterRequestOfALargeSession)->Unit(benchmark::kMillisecond);

// The floor: the same windows read and every line parsed, nothing else.
void BM_ParsingTheSameLines(benchmark::State& state) {
    const Session& session = Session::shared();
    std::vector<std::string> files = {session.transcript};
    // Paired with `files` by index, so the two lists have to grow together. The root's limit is 3
    // MiB of its 5 MiB, so the middle of that file is not parsed.
    std::vector<std::size_t> limits = {3'145'728};
    for (const std::string& id : agentIDs) {
        files.push_back(session.directory.path(rootID + "/subagents/agent-" + id + ".jsonl"));
        limits.push_back(524'288);
    }
    for (auto _ : state) {
        for (std::size_t index = 0; index < files.size(); ++index) {
            // The head gets half the limit but at most 524,288 bytes: min(1,572,864, 524,288) =
            // 524,288 for the root and min(262,144, 524,288) = 262,144 for a subagent.
            const auto read = glim::WatchEvidenceFile::readHeadAndTail(
                files[index], limits[index], std::min<std::size_t>(limits[index] / 2, 524'288));
            // Pointers avoid copying the parts. A reading without a tail gives a null pointer,
            // which is skipped.
            for (const std::string* part : {&read->head, read->tail ? &*read->tail : nullptr}) {
                if (!part) continue;
                for (const std::string& line : glim::WatchEvidenceFile::readLines(*part))
                    benchmark::DoNotOptimize(glim::json::parseJson(line));
            }
        }
    }
}
BENCHMARK(BM_ParsingTheSameLines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return glim::bench::runAgainstBudgets(
        argc, argv,
        {
            {"BM_LetterRequestOfALargeSession", "BM_ParsingTheSameLines", 2},
        });
}
