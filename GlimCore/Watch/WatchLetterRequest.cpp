#include "GlimCore/Watch/WatchLetterRequest.hpp"

namespace glim {

std::string_view toString(WatchLetterRequest::Observation::Kind kind) {
    using Kind = WatchLetterRequest::Observation::Kind;
    switch (kind) {
        case Kind::prompt:
            return "prompt";
        case Kind::command:
            return "command";
        case Kind::commandResult:
            return "commandResult";
        case Kind::change:
            return "change";
        case Kind::changeResult:
            return "changeResult";
    }
    return "prompt";
}

std::optional<WatchLetterRequest::Observation::Kind> parseObservationKind(std::string_view rawValue) {
    for (WatchLetterRequest::Observation::Kind kind : allObservationKinds) {
        if (toString(kind) == rawValue) return kind;
    }
    return std::nullopt;
}

}  // namespace glim
