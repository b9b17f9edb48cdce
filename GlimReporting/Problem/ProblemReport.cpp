/*
 * Gathers the two texts of a problem report, prepares them for leaving the machine and formats the
 * preview. Gathering never yields an empty slot for a missing helper, a failed run or an empty
 * log: a fixed sentence takes the place of the text. Making the report then passes both texts
 * through redaction and the length limit, and gives no report if either cannot be redacted. The
 * preview is formatted from the prepared texts, not from the gathered ones.
 */
#include "GlimReporting/Problem/ProblemReport.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "GlimCore/Reporting/ReportingWire.hpp"
#include "GlimReporting/Redaction/ReportingRedaction.hpp"
#include "GlimSystem/Files/ExecutableFile.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Process/Process.hpp"
#include "GlimSystem/Text/Regex.hpp"
#include "GlimSystem/Text/Utf16Units.hpp"
#include "GlimSystem/Text/Utf8.hpp"

extern char** environ;

namespace glim::reporting {
namespace {

constexpr std::string_view unavailable =
    "glim doctor is unavailable: this launch has no bundled glim helper.";
constexpr std::string_view notRun = "glim doctor could not be run.";
constexpr std::string_view noLogLines = "No app log entries in this run.";

// Drops an inherited NO_COLOR before adding its own, so the child sees exactly one entry. The "="
// in the prefix keeps variables that merely begin with the same letters, such as NO_COLOR_X.
std::vector<std::string> environmentWithoutColour() {
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view variable(*entry);
        if (!variable.starts_with("NO_COLOR=")) environment.emplace_back(variable);
    }
    environment.emplace_back("NO_COLOR=1");
    return environment;
}

// Accepts exactly 40 or 64 lower-case hex digits, optionally followed by "-dirty"; an empty
// string, a shortened revision or upper-case digits fail.
bool isRevision(std::string_view text) {
    static const auto pattern =
        sys::Regex::compile(R"(\A(?:[0-9a-f]{40}|[0-9a-f]{64})(?:-dirty)?\z)", {.timeLimit = 0});
    return pattern.matchesWhole(text).outcome == sys::RegexOutcome::matched;
}

}  // namespace

// Braces evaluate left to right, so the log is read after the doctor has ended and can include
// lines written while it ran.
ProblemReport::Gathered ProblemReport::gather(const std::optional<std::string>& helper) {
    return {doctorOutput(helper, doctorTimeLimit), appLog(logLineLimit)};
}

std::string ProblemReport::doctorOutput(const std::optional<std::string>& helper,
                                        std::chrono::milliseconds timeLimit) {
    if (!helper || !sys::isExecutableFile(*helper)) return std::string(unavailable);
    return runDoctor(*helper, {"doctor"}, timeLimit);
}

std::string ProblemReport::runDoctor(const std::string& executable, const std::vector<std::string>& arguments,
                                     std::chrono::milliseconds timeLimit) {
    sys::ProcessOptions options;
    // The executable goes first in its own argument list, so the doctor call becomes the helper's
    // path followed by "doctor".
    options.arguments = {executable};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.environment = environmentWithoutColour();
    options.standardError = sys::ErrorOutput::mergeIntoOutput;
    // The whole group is killed at the limit, so a doctor's own children are not left behind.
    options.timeLimit = timeLimit;
    options.groupAfterExit = sys::GroupAfterExit::kill;
    try {
        const sys::ProcessResult result = sys::Process::start(options).wait();
        // Output collected before the limit is dropped in favour of the sentence, whose seconds
        // are truncated: 1500 ms reads as 1. The exit status is not consulted, so a doctor that
        // ends with a failure still has its output shown.
        if (result.timedOut)
            return fmt::format("glim doctor did not finish within {} seconds.",
                               std::chrono::duration_cast<std::chrono::seconds>(timeLimit).count());
        return stripANSI(sys::decodeUtf8Lossy(result.standardOutput));
    } catch (const Error&) {
        return std::string(notRun);
    }
}

std::string ProblemReport::appLog(std::size_t limit) {
    std::vector<std::string> lines = sys::Log::recentLines();
    // Erases from the front to keep the newest lines: with 450 lines and a limit of 300, the first
    // 150 go. The size check keeps the iterator within the list.
    if (lines.size() > limit) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(limit));
    if (lines.empty()) return std::string(noLogLines);
    std::string joined;
    for (const std::string& line : lines) {
        if (!joined.empty()) joined += '\n';
        joined += line;
    }
    return joined;
}

// Copies byte by byte and skips whole sequences: ESC "[31mred" becomes "red". The scan always
// moves forward, so it takes one pass.
std::string ProblemReport::stripANSI(std::string_view text) {
    std::string stripped;
    stripped.reserve(text.size());
    for (std::size_t index = 0; index < text.size();) {
        if (text[index] == '\x1B' && index + 1 < text.size() && text[index + 1] == '[') {
            std::size_t end = index + 2;
            while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ';')) ++end;
            const bool letter = end < text.size() && ((text[end] >= 'A' && text[end] <= 'Z') ||
                                                      (text[end] >= 'a' && text[end] <= 'z'));
            // Without a closing letter, as when the text is cut off after ESC "[0;1", nothing is
            // skipped; the escape byte is copied and the scan resumes right after it.
            if (letter) {
                index = end + 1;
                continue;
            }
        }
        stripped += text[index++];
    }
    return stripped;
}

// Redaction must come before the cut: cutting first could split a folder or secret at the limit
// and leave a piece that is no longer recognised. The budget applies to each call, so one text
// does not use up another's.
std::optional<std::string> ProblemReport::prepareText(std::string_view text, std::string_view home,
                                                      std::int32_t redactionBudget) {
    const auto redacted = ReportingRedaction::redact(text, home, redactionBudget);
    if (!redacted) return std::nullopt;
    return std::string(sys::prefixWithinUtf16Units(*redacted, maxTextUnits));
}

// Both the edition and the form of the configured string must fit; otherwise there is no revision
// to show.
std::optional<std::string> ProblemReport::buildRevision() {
    const std::string revision = GLIM_GIT_REVISION;
    if (!GLIM_EDITION_LOCAL || !isRevision(revision)) return std::nullopt;
    return revision;
}

std::optional<ProblemReport> ProblemReport::make(ReportingContext context, const Gathered& gathered,
                                                 std::string_view home,
                                                 const std::optional<std::string>& revision,
                                                 std::int32_t redactionBudget) {
    std::string doctor = gathered.doctor;
    // The form is checked again because a caller can pass any string. The line is put in front
    // before preparing, so it counts towards the length limit but survives the cut, which removes
    // the end.
    if (revision && isRevision(*revision)) doctor = "Git commit  " + *revision + "\n" + doctor;
    auto preparedDoctor = prepareText(doctor, home, redactionBudget);
    auto preparedLog = prepareText(gathered.log, home, redactionBudget);
    // One text that could not be redacted drops the whole report, so no half-checked report is
    // built.
    if (!preparedDoctor || !preparedLog) return std::nullopt;
    return ProblemReport{std::move(context), std::move(*preparedDoctor), std::move(*preparedLog)};
}

std::string ProblemReport::previewText() const {
    // The texts are passed as arguments, not as part of the format, so braces in a log line are
    // printed as they stand.
    return fmt::format(
        "Glimagents {} ({}) \u00B7 Linux {} \u00B7 {} \u00B7 install {}\n\n"
        "\u2500\u2500 glim doctor \u2500\u2500\n{}\n\n"
        "\u2500\u2500 recent app log \u2500\u2500\n{}",
        context.appVersion.rawValue, context.appBuild.rawValue, context.osVersion.rawValue,
        toString(context.architecture), reportingInstallIDText(context.installID), doctor, log);
}

}  // namespace glim::reporting
