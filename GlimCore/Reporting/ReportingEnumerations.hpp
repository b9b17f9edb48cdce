/*
 * Defines the fixed sets of values a usage record may carry and declares their conversions to wire
 * text and back; parsing yields nullopt for a text outside the set.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace glim {

// A forward declaration is enough for a reference parameter and spares includers the model header.
struct EndReason;

// The wire's enumerations; each raw value is its wire text.

enum class ReportingEventType {
    // The order matters: ReportingEvent::type() casts its variant's index to this enumeration, so
    // dailySummary must stay third, like ReportingDailySummary there.
    appLaunched,
    setupCompleted,
    dailySummary,
    sessionRecord,
    updateInstalled,
    errorOccurred
};

enum class ReportingErrorCode {
    configurationMalformed,
    decisionChannelUnavailable,
    hookSpoolUnreadable,
    integrationSetupFailed,
    artUnavailable,
    updateFailed,
};

enum class ReportingEndReason { finished, userExited, crashed, lostTrack };

enum class ReportingArchitecture { arm64, x86_64 };

// Kept by hand, so a new end reason has to be added here too.
inline constexpr std::array allReportingEndReasons = {
    ReportingEndReason::finished, ReportingEndReason::userExited, ReportingEndReason::crashed,
    ReportingEndReason::lostTrack};

std::string_view toString(ReportingEventType value);
std::string_view toString(ReportingErrorCode value);
std::string_view toString(ReportingEndReason value);
std::string_view toString(ReportingArchitecture value);

std::optional<ReportingEventType> parseReportingEventType(std::string_view text);
std::optional<ReportingErrorCode> parseReportingErrorCode(std::string_view text);
std::optional<ReportingEndReason> parseReportingEndReason(std::string_view text);
std::optional<ReportingArchitecture> parseReportingArchitecture(std::string_view text);

// Whatever a crash's detail says, it is a crash.
ReportingEndReason reportingEndReason(const EndReason& reason);

}  // namespace glim
