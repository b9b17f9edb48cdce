#pragma once

#include <string>

#include "GlimSystem/Core/Error.hpp"

namespace glim {

// The failures of explaining a script; description() is the sentence shown to the user, and two
// errors are equal when kind and sentence are.
class ScriptExplainError : public Error {
public:
    enum class Kind {
        // The command is over the size a source may have.
        scriptTooLarge,
        // The model's answer is over the size an answer may have.
        explanationTooLarge,
        // The answer decoded but breaks a limit of the answer format.
        explanationIncomplete,
    };

    static ScriptExplainError scriptTooLarge();
    static ScriptExplainError explanationTooLarge();
    static ScriptExplainError explanationIncomplete();

    Kind kind() const { return kind_; }

    bool operator==(const ScriptExplainError& other) const {
        return kind_ == other.kind_ && description() == other.description();
    }

private:
    ScriptExplainError(Kind kind, std::string description);

    Kind kind_;
};

}  // namespace glim
