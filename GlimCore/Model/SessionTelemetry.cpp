#include "GlimCore/Model/SessionTelemetry.hpp"

#include <tuple>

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

std::optional<TelemetryProvenance> parseTelemetryProvenance(std::string_view rawValue) {
    for (TelemetryProvenance provenance : allTelemetryProvenances) {
        if (toString(provenance) == rawValue) return provenance;
    }
    return std::nullopt;
}

std::optional<double> SessionTelemetry::contextUsedPercent() const {
    if (!contextUsed || !contextLimit || *contextLimit < 1) return std::nullopt;
    return static_cast<double>(*contextUsed) / static_cast<double>(*contextLimit) * 100;
}

bool SessionTelemetry::hasSameFigures(const SessionTelemetry& other) const {
    auto figures = [](const SessionTelemetry& t) {
        return std::tie(t.model, t.provider, t.effort, t.contextUsed, t.contextLimit, t.latest, t.session,
                        t.cost, t.sessionCost, t.inputCounting);
    };
    return figures(*this) == figures(other);
}

std::optional<ModelIdentity> SessionTelemetry::modelIdentity() const {
    if (!provider && !model) return std::nullopt;
    return ModelIdentity{.provider = provider, .model = model};
}

}  // namespace glim
