#include "GlimCore/AwayHandoff/AwayHandoffStore.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/BudgetReporter.hpp"

#include "GlimSystem/Files/ReadFile.hpp"
#include "bench/BenchFolder.hpp"

// A prepare on a store of 1,000 records costs a rewrite of the whole file; the bare write of the
// same bytes by the store's own writer, measured in the same run, is what it is held against
// (within 3 times, in CPU: both wait on the disk's syncs alike).
namespace {

constexpr int storedRecords = 1000;
const glim::HarnessIdentity harness{{"codex"}, "Codex", {"neutral"}, "#10a37f"};

// The file of 1,000 records, made once per process by a store that keeps what it writes in memory:
// 2,000 synced writes for every fixture would take longer than the runs they set up.
const std::string& storedBytes() {
    static const std::string bytes = [] {
        std::string written;
        const auto store = glim::AwayHandoffStore::make(
            "/nonexistent/glim-away-bench.json",
            [&written](const std::string& document, const std::string&) { written = document; });
        store->followOwnerStatus(glim::OwnerStatus::away, glim::Date{700'000'000});
        for (int index = 0; index < storedRecords; ++index) {
            const glim::SessionID session{glim::HarnessID{"codex"}, "session-" + std::to_string(index)};
            store->prepare(session, nullptr, harness, true, glim::Date{700'000'000.0 + index});
            glim::OutputEntry report;
            report.text = std::string(400, 'r');
            store->receiveHandoff(session, report, nullptr, harness, glim::Date{700'000'000.5 + index});
        }
        return written;
    }();
    return bytes;
}

class AwayHandoffStoreFixture : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override {
        folder_.emplace();
        directory_ = folder_->path();
        glim::AwayHandoffStore::writeDocument(
            storedBytes(), directory_ + "/" + std::string(glim::AwayHandoffStore::fileName));
        store_ = glim::AwayHandoffStore::make(directory_);
        // The store keeps the texts of the records it wrote; one prepare makes them as a running
        // store has them.
        store_->prepare(glim::SessionID{glim::HarnessID{"codex"}, "session-1"}, nullptr, harness, true,
                        glim::Date{700'050'000});
    }
    void TearDown(const benchmark::State&) override {
        store_.reset();
        folder_.reset();
    }

protected:
    std::optional<glim::bench::BenchFolder> folder_;
    std::string directory_;
    std::shared_ptr<glim::AwayHandoffStore> store_;
};

BENCHMARK_DEFINE_F(AwayHandoffStoreFixture, PrepareOnAThousandRecords)(benchmark::State& state) {
    const glim::SessionID session{glim::HarnessID{"codex"}, "session-0"};
    double at = 700'100'000;
    for (auto _ : state)
        benchmark::DoNotOptimize(store_->prepare(session, nullptr, harness, true, glim::Date{at++}));
}
BENCHMARK_REGISTER_F(AwayHandoffStoreFixture, PrepareOnAThousandRecords)->Unit(benchmark::kMillisecond);

BENCHMARK_DEFINE_F(AwayHandoffStoreFixture, WriteTheSameBytes)(benchmark::State& state) {
    const std::string bytes = glim::sys::readFile(
        directory_ + "/" + std::string(glim::AwayHandoffStore::fileName), std::size_t{1} << 30);
    const std::string target = directory_ + "/copy.json";
    for (auto _ : state) glim::AwayHandoffStore::writeDocument(bytes, target);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK_REGISTER_F(AwayHandoffStoreFixture, WriteTheSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return glim::bench::runAgainstBudgets(argc, argv,
                                          {
                                              {"AwayHandoffStoreFixture/PrepareOnAThousandRecords",
                                               "AwayHandoffStoreFixture/WriteTheSameBytes", 3, "", true},
                                          });
}
