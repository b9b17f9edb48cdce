// Reducing an oversized letter request encodes each observation once on its way back from the
// newest, so it should cost little more than encoding the whole payload once.
#include "GlimCore/Watch/WatchLetterRequest.hpp"

#include <string>

#include <benchmark/benchmark.h>

#include "GlimCore/Watch/WatchLetterPayload.hpp"

namespace {

using glim::WatchLetterRequest;
using Kind = WatchLetterRequest::Observation::Kind;

// Commands and their results, some of teammates, until the payload is about 4 MiB.
WatchLetterRequest largeRequest() {
    WatchLetterRequest request{.session = {{"claude-code"}, "s-1"},
                               .completedAt = glim::Date{800000000},
                               .ownerPrompt = "Make the build pass on the new compiler.",
                               .workingDirectory = "file:///work/repo"};
    const std::string output(400, 'o');
    for (int call = 0; call < 6'300; ++call) {
        const std::string id = "toolu_" + std::to_string(call);
        const std::optional<std::string> teammate =
            call % 5 == 0 ? std::optional<std::string>("reviewer") : std::nullopt;
        request.observations.push_back({.kind = Kind::command,
                                        .text = "make -C build/" + std::to_string(call) + " all",
                                        .location = glim::WatchLetter::Location{"Makefile", {call}},
                                        .callID = id,
                                        .teammate = teammate});
        request.observations.push_back(
            {.kind = Kind::commandResult, .text = "caf\u00e9 " + output, .callID = id, .teammate = teammate});
    }
    return request;
}

void PromptWithinLimits(benchmark::State& state) {
    const WatchLetterRequest request = largeRequest();
    state.counters["payloadBytes"] = static_cast<double>(glim::encodedPayload(request, "handoff").size());
    for (auto _ : state) benchmark::DoNotOptimize(request.promptWithinLimits("handoff"));
}
BENCHMARK(PromptWithinLimits)->Unit(benchmark::kMillisecond);

// The floor: the whole payload built and written once.
void EncodeWholePayloadBaseline(benchmark::State& state) {
    const WatchLetterRequest request = largeRequest();
    for (auto _ : state) benchmark::DoNotOptimize(glim::encodedPayload(request, "handoff"));
}
BENCHMARK(EncodeWholePayloadBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
