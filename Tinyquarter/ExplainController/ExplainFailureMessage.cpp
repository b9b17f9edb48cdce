/*
 * Turns the exception of a failed reading into the sentence shown to the user, by rethrowing it
 * and choosing on its type and kind. Whatever is not recognised ends in the generic sentence.
 */
#include "Tinyquarter/ExplainController/ExplainFailureMessage.hpp"

#include "GlimCore/Adapters/AdapterError.hpp"
#include "GlimCore/Explain/ScriptExplainError.hpp"

#include <fmt/format.h>

namespace glim::app {

std::string explainFailureMessage(const std::exception_ptr& error, const std::string& providerName) {
    const std::string generic =
        "No explanation from " + providerName + ". The reading failed. The script is unchanged above.";
    try {
        // `error` must hold an exception, since rethrowing a null pointer is undefined behaviour.
        std::rethrow_exception(error);
    } catch (const ScriptExplainError& failure) {
        switch (failure.kind()) {
            case ScriptExplainError::Kind::timedOut:
                // With a limit of 30 seconds this begins "No answer from" the provider "in 30 s".
                return fmt::format(
                    "No answer from {} in {} s, so there's no explanation. The script is unchanged above.",
                    providerName, failure.seconds());
            case ScriptExplainError::Kind::unavailable:
                return failure.description();
            case ScriptExplainError::Kind::invalidResponse:
                return providerName +
                       " returned an explanation in an unreadable format. Try again. The script is unchanged "
                       "above.";
            default:
                return generic;
        }
    } catch (const AdapterError& failure) {
        // The adapter's own description is passed on unchanged, without the provider's name or the
        // note about the script.
        return failure.description();
    } catch (...) {
        return generic;
    }
}

}  // namespace glim::app
