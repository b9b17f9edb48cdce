#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "GlimCore/Model/ModelIdentity.hpp"
#include "GlimCore/Model/TokenUsage.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim {

// Whether the harness stated the figures or the adapter worked them out.
enum class TelemetryProvenance { reported, derived };

inline constexpr std::array<TelemetryProvenance, 2> allTelemetryProvenances = {TelemetryProvenance::reported,
                                                                               TelemetryProvenance::derived};

std::string_view toString(TelemetryProvenance provenance);
std::optional<TelemetryProvenance> parseTelemetryProvenance(std::string_view rawValue);

// One report of a session's model and token figures.
struct SessionTelemetry {
    std::optional<std::string> model{};
    std::optional<std::string> provider{};
    std::optional<std::string> effort{};  // reasoning effort in the harness's own words
    std::optional<std::int64_t> contextUsed{};
    std::optional<std::int64_t> contextLimit{};
    std::optional<TokenUsage> latest{};   // the most recent model call
    std::optional<TokenUsage> session{};  // summed over the session
    std::optional<double> cost{};         // in the harness's own money figure
    std::optional<double> sessionCost{};
    std::optional<InputCounting> inputCounting{};
    Date reportedAt{};
    TelemetryProvenance provenance = TelemetryProvenance::reported;

    // Not clamped: a context over its limit gives more than 100.
    std::optional<double> contextUsedPercent() const;
    // True when everything but reportedAt and provenance agrees; adapters send a new report only
    // when this is false.
    bool hasSameFigures(const SessionTelemetry& other) const;
    // Absent when neither provider nor model is known.
    std::optional<ModelIdentity> modelIdentity() const;

    bool operator==(const SessionTelemetry&) const = default;
};

nlohmann::ordered_json toJson(TelemetryProvenance provenance);
void fromJson(const nlohmann::json& json, TelemetryProvenance& provenance);
nlohmann::ordered_json toJson(const SessionTelemetry& telemetry);
void fromJson(const nlohmann::json& json, SessionTelemetry& telemetry);

}  // namespace glim
