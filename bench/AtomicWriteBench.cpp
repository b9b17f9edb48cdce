/*
 * Measures the time and throughput of writeFileAtomically for contents of 4 KiB and 1 MiB, written
 * to one target path in a temporary folder.
 */
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "bench/BenchFolder.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

namespace {

class AtomicWriteFixture : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override {
        // The optional lets one fixture object make a new folder at each SetUp and delete it at
        // TearDown.
        folder_.emplace();
        directory_ = folder_->path();
    }
    void TearDown(const benchmark::State&) override { folder_.reset(); }

protected:
    std::optional<glim::bench::BenchFolder> folder_;
    std::string directory_;
};

BENCHMARK_DEFINE_F(AtomicWriteFixture, WriteFileAtomically)(benchmark::State& state) {
    const std::string contents(static_cast<std::size_t>(state.range(0)), 'x');
    const std::string target = directory_ + "/target";
    // The first write creates the target; later ones replace an existing file.
    for (auto _ : state) glim::sys::writeFileAtomically(target, contents);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK_REGISTER_F(AtomicWriteFixture, WriteFileAtomically)
    ->Arg(4 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
