#include "GlimHookTransport/Relay/SessionHostCapture.hpp"

#include <cmath>
#include <set>
#include <string_view>

#include "GlimCore/Opening/HostApplications.hpp"

namespace glim::hooks::SessionHostCapture {

namespace {

constexpr int maximumClimb = 32;
constexpr double startTolerance = 2;

const HostApplication* hostOf(const sys::ProcessFacts& facts) {
    // comm is cut to 15 bytes ("gnome-terminal-"), so the executable's path goes first.
    if (facts.executablePath) {
        if (const HostApplication* host = hostApplicationForExecutable(*facts.executablePath)) return host;
    }
    return hostApplicationForExecutable(facts.name);
}

}  // namespace

ProcessReader systemProcesses() {
    return [proc = sys::ProcFilesystem::system().withBootTime()](pid_t pid) {
        return sys::processInfo(pid, proc, sys::ReadArguments::no);
    };
}

std::optional<SessionHost> capture(std::int32_t processID, std::optional<double> expectedStartUnixSeconds,
                                   const std::map<std::string, std::string>& environment) {
    return capture(processID, expectedStartUnixSeconds, environment, systemProcesses());
}

std::optional<SessionHost> capture(std::int32_t processID, std::optional<double> expectedStartUnixSeconds,
                                   const std::map<std::string, std::string>& environment,
                                   const ProcessReader& readProcess) {
    std::optional<sys::ProcessFacts> facts = readProcess(processID);
    if (!facts) return std::nullopt;
    if (expectedStartUnixSeconds) {
        const auto startSeconds = static_cast<double>(facts->startMicros / 1'000'000);
        if (!(std::fabs(startSeconds - *expectedStartUnixSeconds) <= startTolerance)) return std::nullopt;
    }

    SessionHost host;
    const HostApplication* application = nullptr;
    std::set<pid_t> visited;
    for (int step = 1; facts && facts->pid > 1 && visited.insert(facts->pid).second; ++step) {
        if (facts->terminal) {
            if (!host.terminalTTY) host.terminalTTY = facts->terminal;
            if (facts->terminal == host.terminalTTY) {
                host.ttyOwnerPID = facts->pid;
                host.ttyOwnerStartedAt =
                    static_cast<std::uint64_t>(std::max<std::int64_t>(facts->startMicros, 0));
            }
        }
        if ((application = hostOf(*facts))) break;
        // A parent the climb would not look at is not read: every hook pays for each read.
        const pid_t parent = facts->parentPid;
        if (step == maximumClimb || parent <= 1 || visited.contains(parent)) break;
        facts = readProcess(parent);
    }

    if (!application) {
        application = hostApplicationForEnvironment(
            [&environment](std::string_view name) -> std::optional<std::string> {
                auto found = environment.find(std::string(name));
                if (found == environment.end()) return std::nullopt;
                return found->second;
            });
    }
    if (!application) return std::nullopt;
    host.bundleIdentifier = application->identifier;
    return host;
}

}  // namespace glim::hooks::SessionHostCapture
