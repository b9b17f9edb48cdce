#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GlimReporting/Upload/ReportingUploader.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim::reporting {

// Finds the crash reports of the application and of `glim` in the crash folder, keeps those
// at or after the moment crash reports were switched on, strips keys that could identify the
// machine or the user, redacts user folders, and records every candidate it looked at in
// "crash-reports.json" so that no report is ever offered twice.
struct CrashReportScanner {
    struct Report {
        std::string fileName;
        ReportingUploader::Process process = ReportingUploader::Process::app;
        Date crashedAt{};
        std::string text;

        bool operator==(const Report&) const = default;
    };

    static constexpr std::size_t maxFileBytes = 491'520;
    static constexpr std::size_t maxReports = 3;

    std::string directory;
    std::string statePath;
    std::string appIdentifier;
    std::optional<std::string> helperPath{};
    std::optional<std::string> appExecutablePath{};

    // Newest first, at most three; never fails. Records what it looked at.
    std::vector<Report> reports(Date since, std::string_view home) const;
    // Deletes the record, so the next scan starts afresh. Throws the file system's error.
    void forget() const;

    // "2025-03-04 10:11:12.50 +0100"; nullopt for any other form.
    static std::optional<Date> parseCrashTime(std::string_view text);
    static bool isCandidateName(std::string_view name);
};

}  // namespace glim::reporting
