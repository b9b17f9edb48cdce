#include "GlimCore/Model/ContextCompaction.hpp"

namespace glim {

std::string ContextCompactionTrigger::label() const {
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

}  // namespace glim
