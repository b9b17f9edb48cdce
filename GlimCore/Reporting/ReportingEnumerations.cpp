/*
 * Translates the reporting enumerations to and from their wire texts. Each enumeration has one
 * table read in both directions: nameOf searches it by value for toString, valueOf by text for the
 * parse functions, so the two directions cannot drift apart. The last function maps the agent
 * model's EndReason onto the wire's four reasons.
 */
#include "GlimCore/Reporting/ReportingEnumerations.hpp"

#include <utility>

#include "GlimCore/Model/EndReason.hpp"

namespace glim {
namespace {

template <class E, std::size_t N>
using Names = std::array<std::pair<E, std::string_view>, N>;

// A new enumerator needs a row here and a larger array size. Without its row toString returns an
// empty view and the text does not parse.
constexpr Names<ReportingEventType, 6> eventTypeNames{{
    {ReportingEventType::appLaunched, "appLaunched"},
    {ReportingEventType::setupCompleted, "setupCompleted"},
    {ReportingEventType::dailySummary, "dailySummary"},
    {ReportingEventType::sessionRecord, "sessionRecord"},
    {ReportingEventType::updateInstalled, "updateInstalled"},
    {ReportingEventType::errorOccurred, "errorOccurred"},
}};

constexpr Names<ReportingErrorCode, 6> errorCodeNames{{
    {ReportingErrorCode::configurationMalformed, "configurationMalformed"},
    {ReportingErrorCode::decisionChannelUnavailable, "decisionChannelUnavailable"},
    {ReportingErrorCode::hookSpoolUnreadable, "hookSpoolUnreadable"},
    {ReportingErrorCode::integrationSetupFailed, "integrationSetupFailed"},
    {ReportingErrorCode::artUnavailable, "artUnavailable"},
    {ReportingErrorCode::updateFailed, "updateFailed"},
}};

constexpr Names<ReportingEndReason, 4> endReasonNames{{
    {ReportingEndReason::finished, "finished"},
    {ReportingEndReason::userExited, "userExited"},
    {ReportingEndReason::crashed, "crashed"},
    {ReportingEndReason::lostTrack, "lostTrack"},
}};

constexpr Names<ReportingArchitecture, 2> architectureNames{{
    {ReportingArchitecture::arm64, "arm64"},
    {ReportingArchitecture::x86_64, "x86_64"},
}};

// A linear search, so the order of the rows is free. The view returned points at a string literal
// and stays valid for the whole run.
template <class E, std::size_t N>
std::string_view nameOf(const Names<E, N>& names, E value) {
    for (const auto& [candidate, name] : names)
        if (candidate == value) return name;
    return {};
}

template <class E, std::size_t N>
std::optional<E> valueOf(const Names<E, N>& names, std::string_view text) {
    // The comparison is exact and case-sensitive: "crashed" parses, "Crashed" gives nullopt.
    for (const auto& [value, name] : names)
        if (name == text) return value;
    return std::nullopt;
}

}  // namespace

std::string_view toString(ReportingEventType value) {
    return nameOf(eventTypeNames, value);
}
std::string_view toString(ReportingErrorCode value) {
    return nameOf(errorCodeNames, value);
}
std::string_view toString(ReportingEndReason value) {
    return nameOf(endReasonNames, value);
}
std::string_view toString(ReportingArchitecture value) {
    return nameOf(architectureNames, value);
}

std::optional<ReportingEventType> parseReportingEventType(std::string_view text) {
    return valueOf(eventTypeNames, text);
}
std::optional<ReportingErrorCode> parseReportingErrorCode(std::string_view text) {
    return valueOf(errorCodeNames, text);
}
std::optional<ReportingEndReason> parseReportingEndReason(std::string_view text) {
    return valueOf(endReasonNames, text);
}
std::optional<ReportingArchitecture> parseReportingArchitecture(std::string_view text) {
    return valueOf(architectureNames, text);
}

ReportingEndReason reportingEndReason(const EndReason& reason) {
    // Indexed by the alternative that EndReason holds, so this array must follow the order of that
    // variant: index 2 gives crashed. Data inside the alternative is not looked at.
    constexpr std::array byCase = {ReportingEndReason::finished, ReportingEndReason::userExited,
                                   ReportingEndReason::crashed, ReportingEndReason::lostTrack};
    return byCase[reason.value.index()];
}

}  // namespace glim
