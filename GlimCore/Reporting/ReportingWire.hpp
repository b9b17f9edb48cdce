#pragma once

#include <nlohmann/json.hpp>

#include "GlimCore/Reporting/ReportingEvent.hpp"

namespace glim {

// The JSON form of usage records. The decoder is the contract for what may be sent: a stored
// line is read back through it before it leaves, and every failure is a DecodingError with the
// sentence naming what broke. `currentYear` bounds session times (see ReportingSessionRecord).

nlohmann::ordered_json encodeReportingEnvelope(const ReportingEnvelope& envelope);
nlohmann::ordered_json encodeReportingBatch(const ReportingBatch& batch);

ReportingEnvelope decodeReportingEnvelope(const nlohmann::json& json, int currentYear);
ReportingBatch decodeReportingBatch(const nlohmann::json& json, int currentYear);

// The identifier's lowercase text, the only form the wire takes.
std::string reportingInstallIDText(const UUID& installID);
// Whether the text is a lowercase version-4 identifier.
bool isReportingInstallIDText(std::string_view text);

}  // namespace glim
