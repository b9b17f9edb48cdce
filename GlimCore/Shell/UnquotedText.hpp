#pragma once

#include <cstddef>
#include <string_view>

// The shell's quoting, for the text functions that must see past it.
namespace glim::ShellCommand {

// "$'…'" quotes as '…' does, except that a backslash escapes the next character inside it.
inline bool opensEscapingQuote(std::string_view text, std::size_t i) {
    return text[i] == '$' && i + 1 < text.size() && text[i + 1] == '\'';
}

// Walks a command line with the shell's quoting: a backslash outside single quotes takes the next
// character out of play, and nothing inside quotes is special. `visit(index)` sees each character
// that stands outside quotes and is not escaped (quote characters excluded) and returns the index
// at which to continue, so a caller can consume several characters at once.
template <typename Visit>
void walkUnquoted(std::string_view text, Visit&& visit) {
    // The quote that is open; '$' stands for "$'…'".
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote == '\'') {
            if (c == '\'') quote = 0;
        } else if (quote == '$') {
            if (c == '\\') {
                ++i;
            } else if (c == '\'') {
                quote = 0;
            }
        } else if (c == '\\') {
            ++i;
        } else if (quote == '"') {
            if (c == '"') quote = 0;
        } else if (opensEscapingQuote(text, i)) {
            quote = '$';
            ++i;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else {
            i = visit(i);
        }
    }
}

}  // namespace glim::ShellCommand
