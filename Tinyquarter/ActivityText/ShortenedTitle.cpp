/*
 * Splits the text at newlines, keeps the non-empty pieces and, from two pieces on, returns the
 * first one trimmed and followed by an ellipsis.
 */
#include "Tinyquarter/ActivityText/ShortenedTitle.hpp"

#include <algorithm>
#include <vector>

namespace glim::app {

std::string shortenedTitle(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        if (end > from) pieces.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    // "fix\n" yields a single piece, so the text comes back untouched, newline included.
    if (pieces.size() < 2) return text;
    const std::string& first = pieces.front();
    const std::size_t start = first.find_first_not_of(" \t");
    const std::size_t stop = first.find_last_not_of(" \t");
    return (start == std::string::npos ? std::string() : first.substr(start, stop - start + 1)) + " …";
}

}  // namespace glim::app
