/*
 * Times sha256File on a 64 MiB file that the fixture writes before the timed loop and lets go of
 * after it, so neither step is counted.
 */
#include "GlimSystem/Crypto/Sha256.hpp"
#include "bench/BenchFolder.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

namespace {

constexpr std::size_t fileSize = 64 << 20;

class Sha256FileFixture : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override {
        folder_.emplace();
        directory_ = folder_->path();
        path_ = directory_ + "/data";
        std::string block(1 << 20, '\0');
        // Only the low byte is kept, so the pattern runs 7, 38, 69 and repeats every 256 bytes.
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 + 7);
        std::ofstream out(path_, std::ios::binary);
        // Sixty-four blocks of 1 MiB reach fileSize exactly; the stream closes, and so flushes,
        // when SetUp returns, before the first read.
        for (std::size_t written = 0; written < fileSize; written += block.size()) out << block;
    }
    void TearDown(const benchmark::State&) override { folder_.reset(); }

protected:
    std::optional<glim::bench::BenchFolder> folder_;
    std::string directory_;
    std::string path_;
};

BENCHMARK_DEFINE_F(Sha256FileFixture, Sha256File)(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(glim::sys::sha256File(path_));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize));
}
BENCHMARK_REGISTER_F(Sha256FileFixture, Sha256File)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
