#pragma once

#include <string>

#include "GlimSystem/Core/Error.hpp"

namespace glim {

// The failures of a tool-free harness run and of explaining a script; description() is the
// sentence shown to the user, and two errors are equal when kind and sentence are.
class ScriptExplainError : public Error {
public:
    enum class Kind {
        // The run reached its time limit.
        timedOut,
        // Standard output grew past its limit.
        tooLarge,
        // The child closed its standard input before taking all of it.
        inputClosed,
        // The child did not exit with status 0.
        failed,
        // Standard output is not UTF-8.
        notText,
        // The child could not be started.
        couldNotStart,
        // The harness cannot serve this run; the sentence says why.
        unavailable,
    };

    // Names the limit: "The explanation timed out after 30 seconds.", "… after 1 second.".
    static ScriptExplainError timedOut(double seconds);
    static ScriptExplainError tooLarge();
    static ScriptExplainError inputClosed();
    static ScriptExplainError failed();
    static ScriptExplainError notText();
    static ScriptExplainError couldNotStart();
    static ScriptExplainError unavailable(std::string sentence);

    Kind kind() const { return kind_; }

    bool operator==(const ScriptExplainError& other) const {
        return kind_ == other.kind_ && description() == other.description();
    }

private:
    ScriptExplainError(Kind kind, std::string description);

    Kind kind_;
};

}  // namespace glim
