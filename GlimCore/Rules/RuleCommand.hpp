#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GlimCore/Rules/RuleError.hpp"

namespace glim {

// A shell command reduced to plain words, the form rules are made from and matched against.
struct RuleCommand {
    static constexpr std::size_t maximumBytes = 1000;

    std::string text;                // the words joined by single spaces
    std::vector<std::string> words;  // in order, none empty

    // The command a text stands for, or nothing when it is not one plain command. Only letters,
    // digits, space, tab and "_./-:@%+,=" are accepted, so quoting, expansion, substitution,
    // globbing, redirection and every way of joining commands refuse the text; so do an empty
    // text, one over maximumBytes, and a first word that is an option or an environment
    // assignment.
    static std::optional<RuleCommand> normalized(std::string_view commandText);

    // The words a prefix rule keeps: the program's name and its first word. The program is the
    // first word, or, behind a wrapper such as sudo, env, timeout or uv run, the program the
    // wrapper runs ("sudo -u www-data make test"). Where prefixRefusal() gives a reason, only
    // the exact rule may be made and this is no rule's command.
    std::string prefixCommand() const;

    // Why no rule for every command that begins with prefixCommand() may be made from this
    // command, or nothing when one may. optionPrefix when the program's first word is an
    // option: a rule for "git -c" would allow "git -c core.pager=./payload.sh log", and so any
    // program. anyProgramPrefix when a wrapper's program cannot be told. Only the exact rule is
    // offered then.
    std::optional<RuleError::Kind> prefixRefusal() const;
    bool allowsPrefixRule() const { return !prefixRefusal(); }

    bool operator==(const RuleCommand&) const = default;
};

}  // namespace glim
