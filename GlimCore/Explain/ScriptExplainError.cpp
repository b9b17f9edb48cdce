#include "GlimCore/Explain/ScriptExplainError.hpp"

namespace glim {

ScriptExplainError::ScriptExplainError(Kind kind, std::string description)
    : Error(std::move(description)), kind_(kind) {}

ScriptExplainError ScriptExplainError::scriptTooLarge() {
    return {Kind::scriptTooLarge, "The script is too large to explain."};
}

ScriptExplainError ScriptExplainError::explanationTooLarge() {
    return {Kind::explanationTooLarge, "The explanation was too large."};
}

ScriptExplainError ScriptExplainError::explanationIncomplete() {
    return {Kind::explanationIncomplete, "The explanation was incomplete or too large."};
}

}  // namespace glim
