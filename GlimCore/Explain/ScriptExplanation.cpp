#include "GlimCore/Explain/ScriptExplanation.hpp"

namespace glim {

std::string_view toString(ScriptExplanation::Finding::Kind kind) {
    using Kind = ScriptExplanation::Finding::Kind;
    switch (kind) {
        case Kind::deletes:
            return "deletes";
        case Kind::network:
            return "network";
        case Kind::writes:
            return "writes";
        case Kind::runs:
            return "runs";
        case Kind::reads:
            return "reads";
    }
    return "reads";
}

std::optional<ScriptExplanation::Finding::Kind> parseScriptFindingKind(std::string_view rawValue) {
    for (ScriptExplanation::Finding::Kind kind : allScriptFindingKinds) {
        if (toString(kind) == rawValue) return kind;
    }
    return std::nullopt;
}

}  // namespace glim
