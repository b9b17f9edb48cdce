/*
 * Each find resumes one past the last separator, so "a," gives "a" and then an empty piece, and
 * empty text gives one empty piece.
 */
#include "GlimCore/Explain/TextPieces.hpp"

namespace glim {

std::vector<std::string_view> piecesBetween(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace glim
