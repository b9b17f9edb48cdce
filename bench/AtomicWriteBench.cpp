#include "GlimSystem/Files/AtomicWrite.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

namespace {

class AtomicWriteFixture : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override {
        char pattern[] = "/tmp/glim-atomic-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        directory_ = pattern;
    }
    void TearDown(const benchmark::State&) override { std::filesystem::remove_all(directory_); }

protected:
    std::string directory_;
};

BENCHMARK_DEFINE_F(AtomicWriteFixture, WriteFileAtomically)(benchmark::State& state) {
    const std::string contents(static_cast<std::size_t>(state.range(0)), 'x');
    const std::string target = directory_ + "/target";
    for (auto _ : state) glim::sys::writeFileAtomically(target, contents);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK_REGISTER_F(AtomicWriteFixture, WriteFileAtomically)
    ->Arg(4 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
