#pragma once

#include "GlimCore/Agent/Agent.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "Tinyquarter/SessionCard/SessionCard.hpp"

#include <string>
#include <vector>

namespace glim::app {

// What building one card derives before it fills the fields.
struct CardInputs {
    const Agent& agent;
    const Snapshot& snapshot;
    Date now;
    AgentState shown;
    bool stale = false;
    const HarnessStatus* status = nullptr;  // none when the snapshot does not list the harness
    std::vector<OutputEntry> recent;        // the last 12 output entries, oldest first
    std::optional<RecoveryPresentation> recovery;
};

std::vector<SessionCard::Row> cardRows(const CardInputs& inputs);
std::vector<SessionCard::Row> telemetryRows(const SessionTelemetry& telemetry);
// The last component of a folder's path, escapes decoded.
std::string folderName(const sys::Url& url);
// The short time of day in the user's locale, the date left out.
std::string shortTimeOfDay(Date date);

}  // namespace glim::app
