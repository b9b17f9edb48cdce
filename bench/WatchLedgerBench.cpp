// A ledger transaction reads, decodes, encodes and replaces the whole document, so its cost on a
// ledger near the size limit should stay close to parsing, writing and replacing the same bytes.
#include "GlimCore/Watch/WatchLedger.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"
#include "bench/BenchFolder.hpp"

namespace {

using glim::WatchLedger;

// Counted in bytes of written JSON. It is a mark to reach and not a cap: the document ends up to
// one batch of records above it.
constexpr std::size_t targetSize = 4'000'000;

// Watches, spend and end notes in the proportions a busy ledger has, up to about targetSize bytes.
WatchLedger::Document largeDocument() {
    WatchLedger::Document document;
    document.pairs.push_back({{"claude-code"}, {"codex"}, "Vendor", "https://api.example/v1"});
    const glim::HarnessIdentity watcher{{"codex"}, "Codex", {"codex"}, "#112233"};
    // Measuring the size means writing out the whole document, so it is done once per batch of 100
    // and not per record. Both loops advance `index`: the first batch uses 0 to 99, the outer step
    // then skips 100, and the next batch starts at 101. Session names have gaps but no duplicates.
    for (int index = 0; glim::json::writeJson(toJson(document)).size() < targetSize; ++index) {
        for (int step = 0; step < 100; ++step, ++index) {
            const glim::SessionID session{{"claude-code"}, "session-" + std::to_string(index)};
            // One selection, one spend entry and one end note share each session. Index 3 starts
            // at 800000003 and has its checkpoint at 800000103.5, so fractional dates are encoded
            // too.
            document.selections.push_back({.id = glim::UUID::random(),
                                           .session = session,
                                           .provider = {{"codex"}, "gpt-x", "Vendor", std::nullopt},
                                           .startedAt = glim::Date{800000000.0 + index},
                                           .checkpoint = glim::Date{800000100.5 + index}});
            document.sessionSpend.push_back({session, index % 4});
            glim::WatchLetter letter{
                .watcher = watcher, .session = session, .completedAt = glim::Date{800000200}};
            letter.findings.push_back({.title = "Tests were not run",
                                       .why = "The change touched src/main.cpp but no test run followed.",
                                       .location = glim::WatchLetter::Location{"src/main.cpp", {12, 40}}});
            document.endNotes.push_back({session, glim::Date{800000300}, letter, std::nullopt});
        }
    }
    return document;
}

class WatchLedgerFixture : public benchmark::Fixture {
public:
    // Runs before each run of a benchmark, so each starts on a new folder with a newly filled
    // ledger, outside the timed loop.
    void SetUp(const benchmark::State&) override {
        folder_.emplace();
        directory_ = folder_->path();
        path_ = WatchLedger::filePath(directory_);
        // Filled through a transaction, so that the file is what the ledger itself writes.
        WatchLedger(path_).transaction(WatchLedger::LockWait::no,
                                       [](WatchLedger::Document& document) { document = largeDocument(); });
        // Read back from the file just written, so it must follow the transaction. The baseline
        // works on these bytes.
        bytes_ = glim::json::writeJson(toJson(WatchLedger(path_).readDocument()));
    }
    void TearDown(const benchmark::State&) override { folder_.reset(); }

protected:
    // Optional so that `SetUp` can replace the folder and `TearDown` can drop it between runs.
    std::optional<glim::bench::BenchFolder> folder_;
    std::string directory_;
    std::string path_;
    std::string bytes_;
};

BENCHMARK_DEFINE_F(WatchLedgerFixture, Transaction)(benchmark::State& state) {
    const WatchLedger ledger(path_);
    // The callback changes nothing, which leaves the cost of the round trip itself.
    for (auto _ : state) ledger.transaction(WatchLedger::LockWait::no, [](WatchLedger::Document&) {});
    // Both benchmarks count the size of `bytes_` per iteration, so their throughput figures can be
    // compared directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes_.size()));
}
BENCHMARK_REGISTER_F(WatchLedgerFixture, Transaction)->Unit(benchmark::kMillisecond);

// The floor: the same bytes parsed, written and replaced, with no records decoded.
BENCHMARK_DEFINE_F(WatchLedgerFixture, ParseWriteReplaceBaseline)(benchmark::State& state) {
    // A file of its own beside the ledger: the same file system is measured and the ledger stays
    // as it was.
    const std::string target = directory_ + "/baseline.json";
    for (auto _ : state) {
        const nlohmann::json document = glim::json::parseJson(bytes_);
        glim::sys::writeFileAtomically(target, glim::json::writeJson(document));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes_.size()));
}
BENCHMARK_REGISTER_F(WatchLedgerFixture, ParseWriteReplaceBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
