/*
 * Turns a harness's trigger word into a trigger, and a trigger into its label.
 */
#include "GlimCore/Model/ContextCompaction.hpp"

#include "GlimSystem/Text/CaseMapping.hpp"

namespace glim {

std::string ContextCompactionTrigger::label() const {
    // std::visit needs an overload for each alternative, so a new trigger does not compile until
    // it has a label.
    struct Labeller {
        std::string operator()(const Manual&) const { return "manual"; }
        std::string operator()(const Automatic&) const { return "automatic"; }
        std::string operator()(const Threshold&) const { return "threshold"; }
        std::string operator()(const Overflow&) const { return "overflow"; }
        std::string operator()(const Unknown& unknown) const {
            return unknown.word.empty() ? "unknown trigger" : unknown.word;
        }
    };
    return std::visit(Labeller{}, value);
}

ContextCompactionTrigger compactionTrigger(const std::optional<std::string>& word) {
    // A missing word and an empty one give the same trigger, labelled "unknown trigger".
    if (!word) return {ContextCompactionTrigger::Unknown{}};
    const std::string lowered = sys::lowercased(*word);
    if (lowered == "manual") return {ContextCompactionTrigger::Manual{}};
    if (lowered == "auto" || lowered == "automatic") return {ContextCompactionTrigger::Automatic{}};
    // "AUTO" has become Automatic above, but "Overflow" ends here as Unknown with "overflow": its
    // label matches that of Overflow, yet the two do not compare equal.
    return {ContextCompactionTrigger::Unknown{lowered}};
}

}  // namespace glim
