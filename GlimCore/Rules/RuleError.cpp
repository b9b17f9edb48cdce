/*
 * Gives an error its text from its kind alone, so errors of one kind read the same.
 */
#include "GlimCore/Rules/RuleError.hpp"

#include <string>

namespace glim {

RuleError::RuleError(Kind kind) : Error(std::string(message(kind))), kind_(kind) {}

// The views point to string literals and stay valid for the whole run.
std::string_view RuleError::message(Kind kind) {
    switch (kind) {
        case Kind::invalidFile:
            return "Rules could not be read safely; no rules will be applied.";
        case Kind::limit:
            return "The local rule limit has been reached. Remove a rule in Settings first.";
        case Kind::unavailable:
            return "Rules are unavailable while Glimagents is paused or the owner is Away or Off.";
        case Kind::optionPrefix:
            return "A rule for every command starting with these words cannot end in an option. "
                   "Allow this exact command instead.";
        case Kind::anyProgramPrefix:
            return "A rule for every command starting with these words would allow any program. "
                   "Allow this exact command instead.";
    }
    // Reached only by a value that is no enumerator; without a default case, compilers can warn of
    // a kind left out above.
    return "";
}

}  // namespace glim
