/*
 * Builds the explanation errors through named factories, each pairing a kind with the sentence for
 * the user. unavailable takes its sentence from the caller and timedOut formats one; the other
 * sentences are fixed. The constructor is private, so a new kind of failure needs a factory here
 * as well.
 */
#include "GlimCore/Explain/ScriptExplainError.hpp"

#include <fmt/format.h>

namespace glim {

// The sentence is kept by the base class, and the equality operator reads it back through
// description().
ScriptExplainError::ScriptExplainError(Kind kind, std::string description, double seconds)
    : Error(std::move(description)), kind_(kind), seconds_(seconds) {}

ScriptExplainError ScriptExplainError::unavailable(std::string sentence) {
    return ScriptExplainError(Kind::unavailable, std::move(sentence));
}

// One value feeds both the sentence and seconds(), so the two agree. Only exactly 1 takes the
// singular: 0.5 gives "0.5 seconds".
ScriptExplainError ScriptExplainError::timedOut(double seconds) {
    // fmt writes the shortest decimal that reads back as the same double: 30, 0.01, 2.5.
    return ScriptExplainError(
        Kind::timedOut,
        fmt::format("The explanation timed out after {} {}.", seconds, seconds == 1 ? "second" : "seconds"),
        seconds);
}

ScriptExplainError ScriptExplainError::invalidResponse() {
    return ScriptExplainError(Kind::invalidResponse,
                              "The provider returned an explanation in an unreadable format.");
}

ScriptExplainError ScriptExplainError::scriptTooLarge() {
    return ScriptExplainError(Kind::scriptTooLarge, "The script is too large to explain.");
}

ScriptExplainError ScriptExplainError::tooLarge() {
    return ScriptExplainError(Kind::tooLarge, "The explanation was too large.");
}

ScriptExplainError ScriptExplainError::explanationIncomplete() {
    return ScriptExplainError(Kind::explanationIncomplete, "The explanation was incomplete or too large.");
}

ScriptExplainError ScriptExplainError::inputClosed() {
    return ScriptExplainError(Kind::inputClosed, "The explanation process closed its input.");
}

ScriptExplainError ScriptExplainError::failed() {
    return ScriptExplainError(Kind::failed, "The explanation process failed.");
}

ScriptExplainError ScriptExplainError::notText() {
    return ScriptExplainError(Kind::notText, "The explanation was not text.");
}

ScriptExplainError ScriptExplainError::couldNotStart() {
    return ScriptExplainError(Kind::couldNotStart, "Could not start the explanation process.");
}

}  // namespace glim
