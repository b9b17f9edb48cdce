#pragma once

#include <string_view>

#include "GlimSystem/Core/Error.hpp"

namespace glim {

// Why the rule store refused a load, a save or a new rule, or why a rule could not be made.
class RuleError : public Error {
public:
    enum class Kind {
        invalidFile,       // the rules file is too large, of another version or inconsistent
        limit,             // more rules or bytes than a rules file may hold
        unavailable,       // the owner's status or an earlier failure keeps rules switched off
        optionPrefix,      // a prefix rule whose program's first word is an option
        anyProgramPrefix,  // a prefix rule behind a wrapper (sudo, env…) whose program is unknown
    };

    explicit RuleError(Kind kind);

    Kind kind() const { return kind_; }
    static std::string_view message(Kind kind);

    bool operator==(const RuleError& other) const { return kind_ == other.kind_; }

private:
    Kind kind_;
};

}  // namespace glim
