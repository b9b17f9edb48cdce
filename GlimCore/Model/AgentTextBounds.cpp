/*
 * Removes control characters from agent text before measuring it, so removed characters use up
 * none of a limit. Titles are then cut by grapheme clusters and question texts by bytes, and each
 * cut keeps room for the ellipsis.
 */
#include "GlimCore/Model/AgentTextBounds.hpp"

#include "GlimCore/Text/ControlCharacters.hpp"
#include "GlimSystem/Text/GraphemeBoundary.hpp"
#include "GlimSystem/Text/Trim.hpp"

#include <utility>

namespace glim::AgentTextBounds {
namespace {

constexpr std::string_view ellipsis = "\u2026";

// Walks only as far as the cut, so a text of megabytes costs little more than its first clusters.
std::string cutToGraphemes(std::string_view text, std::size_t limit) {
    std::size_t kept = 0;
    std::size_t end = 0;
    for (std::size_t count = 0; count < limit && end < text.size(); ++count) {
        // Marks the end of limit - 1 clusters, leaving one for the ellipsis: with limit 3, "abcd"
        // becomes "ab…" while "abc" comes back whole.
        if (count + 1 == limit) kept = end;
        end = sys::nextGraphemeBoundary(text, end);
    }
    if (end == text.size()) return std::string(text);
    return std::string(text.substr(0, kept)).append(ellipsis);
}

std::string cutToBytes(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    // The limit must be at least the ellipsis's size, or this unsigned subtraction wraps.
    const std::size_t room = limit - ellipsis.size();
    std::size_t kept = 0;
    // Stops before the text ends, since the text is longer than room; a first cluster larger than
    // room leaves only the ellipsis.
    for (std::size_t next = sys::nextGraphemeBoundary(text, 0); next <= room;
         next = sys::nextGraphemeBoundary(text, next))
        kept = next;
    return std::string(text.substr(0, kept)).append(ellipsis);
}

std::string questionText(std::string_view text) {
    return cutToBytes(removingControlCharacters(text), questionTextLimit);
}

}  // namespace

std::string title(std::string_view text) {
    // Trimming follows removal so that white space behind a removed character goes too.
    return cutToGraphemes(sys::trimmed(removingControlCharacters(text)), titleLimit);
}

InputRequest::Question question(InputRequest::Question question) {
    if (question.header) question.header = questionText(*question.header);
    question.prompt = questionText(question.prompt);
    // Without the test, resize would pad a shorter list with empty options.
    if (question.options.size() > optionLimit) question.options.resize(optionLimit);
    for (InputRequest::Option& option : question.options) {
        option.label = questionText(option.label);
        if (option.detail) option.detail = questionText(*option.detail);
    }
    return question;
}

}  // namespace glim::AgentTextBounds
