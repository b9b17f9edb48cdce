#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

    // The first two words, or the one word there is.
    std::string prefixCommand() const;

    // Whether a rule for every command that begins with prefixCommand() may be made from this
    // command. Not when the second word is an option: a rule for "git -c" would allow "git -c
    // core.pager=./payload.sh log", and so any program. Only the exact rule is offered then.
    bool allowsPrefixRule() const;

    bool operator==(const RuleCommand&) const = default;
};

}  // namespace glim
