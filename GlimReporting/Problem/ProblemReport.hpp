#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GlimCore/Reporting/ReportingContext.hpp"
#include "GlimReporting/Redaction/ReportingRedaction.hpp"

namespace glim::reporting {

// What "Report a Problem" shows and sends: the helper's doctor output and this run's log
// lines, with escape sequences removed, user folders and secrets redacted, each cut to a fixed
// length. Nothing here talks to the network.
struct ProblemReport {
    static constexpr std::chrono::seconds doctorTimeLimit{15};
    static constexpr std::size_t logLineLimit = 300;
    static constexpr std::size_t maxTextUnits = 400'000;  // UTF-16 units per text

    ReportingContext context;
    std::string doctor;
    std::string log;

    struct Gathered {
        std::string doctor;
        std::string log;
    };

    // Blocks for up to the doctor's time limit; run it off the interface thread.
    static Gathered gather(const std::optional<std::string>& helper);

    // The report, or nullopt when a text could not be checked for what must not leave.
    // `revision` is the build's source revision, shown for a local development build only;
    // `redactionBudget` the work each text's redaction may do (ReportingRedaction::redact).
    static std::optional<ProblemReport> make(ReportingContext context, const Gathered& gathered,
                                             std::string_view home,
                                             const std::optional<std::string>& revision,
                                             std::int32_t redactionBudget = ReportingRedaction::searchBudget);

    static std::string doctorOutput(const std::optional<std::string>& helper,
                                    std::chrono::milliseconds timeLimit);
    static std::string runDoctor(const std::string& executable, const std::vector<std::string>& arguments,
                                 std::chrono::milliseconds timeLimit);
    // This run's newest `limit` log lines, oldest first.
    static std::string appLog(std::size_t limit);
    // Removes colour and cursor sequences (ESC "[" digits and semicolons, one letter).
    static std::string stripANSI(std::string_view text);
    static std::optional<std::string> prepareText(
        std::string_view text, std::string_view home,
        std::int32_t redactionBudget = ReportingRedaction::searchBudget);
    // The revision this build was configured from, for a local development build only.
    static std::optional<std::string> buildRevision();

    std::string previewText() const;

    bool operator==(const ProblemReport&) const = default;
};

// The body a reviewed report is sent as: kept from Review to Send, so the bytes shown are the
// bytes sent.
struct FinalProblemReport {
    std::string body;

    bool operator==(const FinalProblemReport&) const = default;
};

}  // namespace glim::reporting
