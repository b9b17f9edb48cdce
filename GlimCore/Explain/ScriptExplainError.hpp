#pragma once

#include <string>

#include "GlimSystem/Core/Error.hpp"

namespace glim {

// The failures of a tool-free harness run and of explaining a script; description() is the
// sentence shown to the user, and two errors are equal when kind and sentence are.
class ScriptExplainError : public Error {
public:
    enum class Kind {
        // The harness cannot serve this run; the sentence says why.
        unavailable,
        // The run reached its time limit.
        timedOut,
        // The answer could not be read as an explanation of the source.
        invalidResponse,
        // The command is over the size a source may have.
        scriptTooLarge,
        // Standard output, or the answer in it, grew past its limit.
        tooLarge,
        // The answer decoded but breaks a limit of the answer format.
        explanationIncomplete,
        // The child closed its standard input before taking all of it.
        inputClosed,
        // The child did not exit with status 0.
        failed,
        // Standard output is not UTF-8.
        notText,
        // The child could not be started.
        couldNotStart,
    };

    static ScriptExplainError unavailable(std::string sentence);
    // Names the limit: "The explanation timed out after 30 seconds.", "… after 1 second.".
    static ScriptExplainError timedOut(double seconds);
    static ScriptExplainError invalidResponse();
    static ScriptExplainError scriptTooLarge();
    static ScriptExplainError tooLarge();
    static ScriptExplainError explanationIncomplete();
    static ScriptExplainError inputClosed();
    static ScriptExplainError failed();
    static ScriptExplainError notText();
    static ScriptExplainError couldNotStart();

    Kind kind() const { return kind_; }
    // The limit a timed-out run reached; zero for the other kinds.
    double seconds() const { return seconds_; }

    bool operator==(const ScriptExplainError& other) const {
        return kind_ == other.kind_ && description() == other.description();
    }

private:
    ScriptExplainError(Kind kind, std::string description, double seconds = 0);

    Kind kind_;
    double seconds_;
};

}  // namespace glim
