/*
 * Turns command text into checked words and derives from them what a prefix rule may cover.
 * normalized filters bytes before it splits, so the words need no unquoting. prefixCommand and
 * prefixRefusal both ask ProgramWrapper for the program's index, and so agree on which word it is.
 */
#include "GlimCore/Rules/RuleCommand.hpp"

#include <algorithm>

#include "GlimCore/Rules/ProgramWrapper.hpp"

namespace glim {
namespace {

bool isSafeByte(char byte) {
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9'))
        return true;
    // Line breaks and bytes outside ASCII are refused here too.
    return std::string_view("_./-:@%+,= \t").find(byte) != std::string_view::npos;
}

bool isSeparator(char byte) {
    return byte == ' ' || byte == '\t';
}

}  // namespace

std::optional<RuleCommand> RuleCommand::normalized(std::string_view commandText) {
    if (commandText.empty() || commandText.size() > maximumBytes) return std::nullopt;
    if (!std::all_of(commandText.begin(), commandText.end(), isSafeByte)) return std::nullopt;

    RuleCommand command;
    for (std::size_t start = 0; start < commandText.size();) {
        if (isSeparator(commandText[start])) {
            ++start;
            continue;
        }
        std::size_t end = start;
        while (end < commandText.size() && !isSeparator(commandText[end])) ++end;
        command.words.emplace_back(commandText.substr(start, end - start));
        start = end;
    }
    // Text of only spaces and tabs passes the byte check but leaves no word, and front() below
    // needs one.
    if (command.words.empty()) return std::nullopt;
    const std::string& first = command.words.front();
    if (first.front() == '-' || first.find('=') != std::string::npos) return std::nullopt;

    // Rebuilt from the words, so that commands differing only in spacing compare equal.
    for (const std::string& word : command.words) {
        if (!command.text.empty()) command.text += ' ';
        command.text += word;
    }
    return command;
}

std::string RuleCommand::prefixCommand() const {
    const std::optional<std::size_t> program = ProgramWrapper::programIndex(words);
    // "sudo -u www-data make test" has its program at 3 and keeps 5 words; "make" alone keeps 1.
    const std::size_t length = program ? std::min(*program + 2, words.size()) : words.size();
    std::string prefix;
    for (std::size_t index = 0; index < length; ++index) {
        if (index > 0) prefix += ' ';
        prefix += words[index];
    }
    return prefix;
}

std::optional<RuleError::Kind> RuleCommand::prefixRefusal() const {
    const std::optional<std::size_t> program = ProgramWrapper::programIndex(words);
    if (!program) return RuleError::Kind::anyProgramPrefix;
    // A program with no word after it is not refused.
    if (*program + 1 < words.size() && words[*program + 1].starts_with('-'))
        return RuleError::Kind::optionPrefix;
    return std::nullopt;
}

}  // namespace glim
