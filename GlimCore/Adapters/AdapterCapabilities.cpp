#include "GlimCore/Adapters/AdapterCapabilities.hpp"

namespace glim {

std::string_view toString(ResolutionMechanism mechanism) {
    switch (mechanism) {
        case ResolutionMechanism::hookDecision:
            return "hookDecision";
        case ResolutionMechanism::keystrokeInjection:
            return "keystrokeInjection";
    }
    return "hookDecision";
}

std::optional<ResolutionMechanism> parseResolutionMechanism(std::string_view rawValue) {
    for (ResolutionMechanism mechanism : allResolutionMechanisms) {
        if (toString(mechanism) == rawValue) return mechanism;
    }
    return std::nullopt;
}

std::string_view toString(TimingFidelity fidelity) {
    switch (fidelity) {
        case TimingFidelity::realtime:
            return "realtime";
        case TimingFidelity::nearRealtime:
            return "nearRealtime";
        case TimingFidelity::lossy:
            return "lossy";
    }
    return "lossy";
}

std::optional<TimingFidelity> parseTimingFidelity(std::string_view rawValue) {
    for (TimingFidelity fidelity : allTimingFidelities) {
        if (toString(fidelity) == rawValue) return fidelity;
    }
    return std::nullopt;
}

}  // namespace glim
