/*
 * Derives context use and model identity from one telemetry report, compares reports, and converts
 * them to and from JSON. Most figures are optional, and an absent one stays distinct from zero
 * throughout. The time and provenance describe the report itself, so they are required in JSON but
 * ignored when figures are compared.
 */
#include "GlimCore/Model/SessionTelemetry.hpp"

#include <tuple>

#include <nlohmann/json.hpp>

#include "GlimCore/Model/EnumerationJson.hpp"
#include "GlimSystem/Json/JsonEncode.hpp"

namespace glim {

std::string_view toString(TelemetryProvenance provenance) {
    switch (provenance) {
        case TelemetryProvenance::reported:
            return "reported";
        case TelemetryProvenance::derived:
            return "derived";
    }
    return "reported";
}

// Tries only the values in allTelemetryProvenances, so a new provenance must be added there as
// well as to toString before it can be read back.
std::optional<TelemetryProvenance> parseTelemetryProvenance(std::string_view rawValue) {
    for (TelemetryProvenance provenance : allTelemetryProvenances) {
        if (toString(provenance) == rawValue) return provenance;
    }
    return std::nullopt;
}

std::optional<double> SessionTelemetry::contextUsedPercent() const {
    // A limit below 1 counts as unknown, which also rules out division by zero.
    if (!contextUsed || !contextLimit || *contextLimit < 1) return std::nullopt;
    // Both operands are converted before dividing, since integer division would turn any use below
    // the limit into 0. With 50,000 used of 200,000 the result is 25; with 250,000 it is 125.
    return static_cast<double>(*contextUsed) / static_cast<double>(*contextLimit) * 100;
}

// Ties references to the compared fields, so nothing is copied. A figure added to the struct must
// be added to this list too, or a change in it alone would pass as the same report. Two absent
// figures are equal, but an absent one differs from a present 0.
bool SessionTelemetry::hasSameFigures(const SessionTelemetry& other) const {
    auto figures = [](const SessionTelemetry& t) {
        return std::tie(t.model, t.provider, t.effort, t.contextUsed, t.contextLimit, t.latest, t.session,
                        t.cost, t.sessionCost, t.inputCounting);
    };
    return figures(*this) == figures(other);
}

std::optional<ModelIdentity> SessionTelemetry::modelIdentity() const {
    // One of the two is enough: a report with a model but no provider still gives an identity,
    // with its provider left absent.
    if (!provider && !model) return std::nullopt;
    return ModelIdentity{.provider = provider, .model = model};
}

}  // namespace glim

namespace glim {

nlohmann::ordered_json toJson(TelemetryProvenance provenance) {
    return toString(provenance);
}

void fromJson(const nlohmann::json& json, TelemetryProvenance& provenance) {
    provenance = decodeRawValue(json, &parseTelemetryProvenance, "TelemetryProvenance");
}

nlohmann::ordered_json toJson(const SessionTelemetry& telemetry) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    json::setOptional(object, "model", telemetry.model);
    json::setOptional(object, "provider", telemetry.provider);
    json::setOptional(object, "effort", telemetry.effort);
    json::setOptional(object, "contextUsed", telemetry.contextUsed);
    json::setOptional(object, "contextLimit", telemetry.contextLimit);
    json::setOptional(object, "latest", telemetry.latest);
    json::setOptional(object, "session", telemetry.session);
    json::setOptional(object, "cost", telemetry.cost);
    json::setOptional(object, "sessionCost", telemetry.sessionCost);
    json::setOptional(object, "inputCounting", telemetry.inputCounting);
    // Written without a condition, as is the provenance, because fromJson requires both keys.
    object["reportedAt"] = json::encode(telemetry.reportedAt);
    object["provenance"] = toJson(telemetry.provenance);
    return object;
}

void fromJson(const nlohmann::json& json, SessionTelemetry& telemetry) {
    telemetry.model = json::optional<std::string>(json, "model");
    telemetry.provider = json::optional<std::string>(json, "provider");
    telemetry.effort = json::optional<std::string>(json, "effort");
    telemetry.contextUsed = json::optional<std::int64_t>(json, "contextUsed");
    telemetry.contextLimit = json::optional<std::int64_t>(json, "contextLimit");
    telemetry.latest = json::optional<TokenUsage>(json, "latest");
    telemetry.session = json::optional<TokenUsage>(json, "session");
    telemetry.cost = json::optional<double>(json, "cost");
    telemetry.sessionCost = json::optional<double>(json, "sessionCost");
    telemetry.inputCounting = json::optional<InputCounting>(json, "inputCounting");
    telemetry.reportedAt = json::required<Date>(json, "reportedAt");
    telemetry.provenance = json::required<TelemetryProvenance>(json, "provenance");
}

}  // namespace glim
