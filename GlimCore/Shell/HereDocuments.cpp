/*
 * Finds here-document bodies in shell text in one walk over its unquoted characters. An operator
 * only queues its delimiter, because the body starts after the end of the line; the next newline
 * the walk meets then consumes the queued bodies in order. The callback returns the last position
 * it has dealt with, so the walk does not read bodies as commands.
 */
#include "GlimCore/Shell/HereDocuments.hpp"

#include "GlimCore/Shell/UnquotedText.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace glim::ShellCommand {
namespace {

bool endsWord(char c) {
    return c == ' ' || c == '\t' || c == '\n' ||
           std::string_view(";|&<>()").find(c) != std::string_view::npos;
}

// The delimiter word after an operator, with its quotes removed; `at` moves past it.
std::string delimiterAt(std::string_view text, std::size_t& at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    // Quoted and bare pieces join into one word: 'E'"O"F gives EOF, and so does \EOF.
    std::string delimiter;
    char quote = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                delimiter += c;
            }
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '\\' && at + 1 < text.size()) {
            delimiter += text[++at];
        } else if (endsWord(c)) {
            break;
        } else {
            delimiter += c;
        }
    }
    return delimiter;
}

// Past the lines of one body, from `at` up to and with the line that is its delimiter.
std::size_t pastBody(std::string_view text, std::size_t at, std::string_view delimiter, bool tabsStripped) {
    while (at < text.size()) {
        const std::size_t newline = text.find('\n', at);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        std::string_view line = text.substr(at, end - at);
        // A line of nothing but tabs gives npos, which min() cuts to the line's length.
        if (tabsStripped) line.remove_prefix(std::min(line.find_first_not_of('\t'), line.size()));
        // Moves on before the comparison, so the delimiter's own line counts as part of the body.
        // If no line matches, the body runs to the end of the text.
        at = newline == std::string_view::npos ? text.size() : newline + 1;
        if (line == delimiter) break;
    }
    return at;
}

}  // namespace

std::vector<HereDocument> hereDocuments(std::string_view text) {
    std::vector<HereDocument> found;
    if (text.find("<<") == std::string_view::npos) return found;
    std::vector<std::pair<std::string, bool>> pending;
    std::size_t lineStart = 0;
    walkUnquoted(text, [&](std::size_t at) {
        const char c = text[at];
        if (c == '#' && (at == 0 || endsWord(text[at - 1]))) {
            // A comment runs to the end of its line, quotes and all.
            const std::size_t newline = text.find('\n', at);
            // Stops just before the newline, so that the walk still meets it and reads any bodies
            // queued on this line.
            return (newline == std::string_view::npos ? text.size() : newline) - 1;
        }
        // Must be tested before "<<", which also matches the start of "<<<".
        if (text.substr(at, 3) == "<<<") return at + 2;  // a here-string: its word is the input
        if (text.substr(at, 2) == "<<") {
            std::size_t next = at + 2;
            const bool tabsStripped = next < text.size() && text[next] == '-';
            if (tabsStripped) ++next;
            std::string delimiter = delimiterAt(text, next);
            if (!delimiter.empty()) pending.emplace_back(std::move(delimiter), tabsStripped);
            return next - 1;
        }
        if (c != '\n') return at;
        std::size_t end = at + 1;
        // In "cat <<A <<B" the body of B starts where that of A ends, and one entry covers both.
        // For "cat <<A\nx\nA\n" the newline is at 7, so bodyStart is 8 and bodyEnd is 12, past the
        // delimiter's line.
        if (!pending.empty()) {
            for (const auto& [delimiter, tabsStripped] : pending)
                end = pastBody(text, end, delimiter, tabsStripped);
            found.push_back(
                {.opening = text.substr(lineStart, at - lineStart), .bodyStart = at + 1, .bodyEnd = end});
            pending.clear();
        }
        lineStart = end;
        return end - 1;
    });
    return found;
}

}  // namespace glim::ShellCommand
