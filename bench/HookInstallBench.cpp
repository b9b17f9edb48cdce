#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/BudgetReporter.hpp"

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimHookTransport/Setup/StatusLineRelayWrap.hpp"
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "bench/BenchFolder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace glim;
using namespace glim::hooks;

// A settings file with `keys` top-level settings beside the user's own hooks and status line.
std::string settingsText(std::int64_t keys) {
    std::string text = "{\n";
    for (std::int64_t index = 0; index < keys; ++index)
        text += "  \"setting-" + std::to_string(index) + "\": {\"value\": " + std::to_string(index) + "},\n";
    text += R"(  "statusLine": {"type": "command", "command": "~/bin/status"},
  "hooks": {
    "PreToolUse": [{"matcher": "Bash", "hooks": [{"type": "command", "command": "npx block-no-verify@1.1.1"}]}],
    "Notification": [{"hooks": [{"type": "command", "command": "notify-send hi"}]}]
  }
}
)";
    return text;
}

// One `glim hooks install` of the relay's hooks as a harness adapter makes it: the status line
// wrapped from the file, then the merge and write, with its backup. The argument is the number of
// top-level keys in the settings file; its growth from the smaller to the larger size should stay
// within the growth of the file (7.2 MiB against 32 KiB: 229 times), far from its square. In CPU
// time: the two writes wait for the disk, which on a shared machine says nothing of the code.
void BM_HookInstall(benchmark::State& state) {
    const glim::bench::BenchFolder folder;
    const std::string& directory = folder.path();
    const std::string path = directory + "/settings.json";
    const std::string original = settingsText(state.range(0));
    const sys::Url settings = fileLocation(path);
    const sys::Url relay = fileLocation("/opt/glimagents/libexec/glimagents/glim");
    const sys::Url spool = fileLocation(directory + "/claude.spool");
    const nlohmann::ordered_json entries = HookInstaller::hookEntries(
        relay, spool, fileLocation(directory + "/claude.sock"),
        {"SessionStart", "SessionEnd", "UserPromptSubmit", "PreToolUse", "PostToolUse", "PostToolUseFailure",
         "PermissionDenied", "StopFailure", "SubagentStart", "SubagentStop", "CwdChanged", "PreCompact",
         "PostCompact"},
        "PermissionRequest", "Stop", ObservedEntries::asynchronous, HookEntryStyle::shellCommand,
        HookConfigLayout::standard(), ObservedSocket::omitted);

    for (auto _ : state) {
        state.PauseTiming();
        sys::writeFileAtomically(path, original);
        state.ResumeTiming();

        nlohmann::ordered_json additions = entries;
        additions["statusLine"] = StatusLineRelay::wrap(relay, spool, settings);
        const InstalledFile installed =
            HookInstaller::install(additions, settings, HookConfigLayout::standard());
        benchmark::DoNotOptimize(installed);

        state.PauseTiming();
        if (installed.backup) fs::remove(HookInstaller::argumentPath(*installed.backup));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * original.size()));
}
BENCHMARK(BM_HookInstall)->Arg(1000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return glim::bench::runAgainstBudgets(
        argc, argv,
        {{.measured = "BM_HookInstall/200000", .against = "BM_HookInstall/1000", .ratio = 229, .cpu = true}});
}
