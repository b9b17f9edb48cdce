#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "GlimCore/Watch/WatchLetterRequest.hpp"

namespace glim {

// The evidence payload of a letter prompt, written as it is sent and measured.
nlohmann::ordered_json observationJson(const WatchLetterRequest::Observation& observation);
std::string encodedPayload(const WatchLetterRequest& request, const std::optional<std::string>& handoff);

}  // namespace glim
