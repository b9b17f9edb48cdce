/*
 * Finds a running program by its executable's file name, in two passes over the process directory.
 * The first pass reads the "exe" link of each numbered entry and collects the matching ids that
 * belong to the current user. The second takes those ids in ascending order and returns the first
 * full record that still matches.
 */
#include "GlimCore/Opening/RunningProcesses.hpp"

#include "GlimCore/Opening/HostApplications.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Process/CurrentProcess.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace glim {

namespace {

// The whole name must be a positive number that fits pid_t: "4321" is accepted, while "self",
// "12a" and "0" are not.
std::optional<pid_t> pidFromEntryName(std::string_view name) {
    pid_t pid = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
    return pid;
}

bool ownedByUs(const std::filesystem::path& directory) {
    const std::optional<sys::PathInfo> info = sys::statIfAny(directory.string());
    return info && info->uid == sys::effectiveUser();
}

}  // namespace

std::optional<sys::ProcessFacts> findRunningProcess(const std::vector<std::string>& executableNames,
                                                    const sys::ProcFilesystem& proc) {
    auto wanted = [&executableNames](std::string_view executable) {
        return std::find(executableNames.begin(), executableNames.end(), executableFileName(executable)) !=
               executableNames.end();
    };
    // Reading the link alone is cheap; full records are read only for the candidates.
    std::vector<pid_t> candidates;
    std::error_code error;
    // The error-code forms keep a failed listing from throwing; candidates found before the
    // failure are still tried.
    for (std::filesystem::directory_iterator entry(proc.root, error), end; !error && entry != end;
         entry.increment(error)) {
        std::optional<pid_t> pid = pidFromEntryName(entry->path().filename().native());
        if (!pid) continue;
        // Kept apart from the loop's own error, so one unreadable link skips its entry without
        // ending the scan.
        std::error_code linkError;
        std::filesystem::path executable = std::filesystem::read_symlink(entry->path() / "exe", linkError);
        if (!linkError && wanted(executable.native()) && ownedByUs(entry->path())) candidates.push_back(*pid);
    }
    // Directory order is unspecified, so sorting is what makes the lowest id win.
    std::sort(candidates.begin(), candidates.end());
    for (pid_t pid : candidates) {
        // A candidate may have exited since the scan saw it.
        std::optional<sys::ProcessFacts> facts = sys::processInfo(pid, proc);
        // The name is tested again because the id may by now belong to another program.
        if (facts && facts->executablePath && wanted(*facts->executablePath)) return facts;
    }
    return std::nullopt;
}

}  // namespace glim
