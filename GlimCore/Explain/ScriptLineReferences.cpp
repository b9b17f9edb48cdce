/*
 * Expands line references written as text into a flat list of numbers. The text is split at
 * commas, and each piece is read as a single number or, failing that, as a range whose two ends
 * are parsed and filled in. One unreadable piece voids the whole text, and all pieces share one
 * cap on the numbers produced.
 */
#include <charconv>

#include "GlimCore/Explain/ScriptExplanation.hpp"
#include "GlimCore/Explain/ScriptPattern.hpp"
#include "GlimCore/Explain/TextPieces.hpp"
#include "GlimSystem/Text/Trim.hpp"

namespace glim {
namespace {

constexpr std::string_view enDash = "\u2013";

const ScriptPattern& rangePattern() {
    // Compiled once, on the first call, and shared by later ones. Were it not to compile, no range
    // would match and lineReferences would accept single numbers only.
    static const ScriptPattern pattern(R"re(^\d+\s*[-–]\s*\d+$)re");
    return pattern;
}

// The non-empty parts between hyphens and en dashes.
std::vector<std::string_view> rangeParts(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    const auto close = [&](std::size_t end) {
        // Skipping empty parts makes "5--7" come out as two parts, just like "5-7"; the caller
        // needs the pattern to tell them apart.
        if (end > start) parts.push_back(text.substr(start, end - start));
    };
    for (std::size_t index = 0; index < text.size();) {
        if (text[index] == '-') {
            close(index);
            start = ++index;
        } else if (text.substr(index).starts_with(enDash)) {
            close(index);
            start = index += enDash.size();
        } else {
            ++index;
        }
    }
    close(text.size());
    return parts;
}

// ASCII digits with an optional leading sign, within 64 bits.
std::optional<std::int64_t> decimal(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    // std::from_chars takes a leading minus but no plus. The digit check above has already refused
    // a second sign, as in "+-5".
    if (text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string_view trimmedSpacesAndTabs(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::optional<std::vector<std::int64_t>> ScriptExplanation::lineReferences(std::string_view text) {
    const std::string references = sys::trimmed(text);
    std::vector<std::int64_t> lines;
    // Blank text is a valid empty list, not a failure.
    if (references.empty()) return lines;
    const std::vector<std::string_view> pieces = piecesBetween(references, ',');
    // An accepted piece yields at least one number, so too many pieces can be refused before
    // parsing them.
    if (pieces.size() > maximumLineNumbers) return std::nullopt;

    for (const std::string_view rawPiece : pieces) {
        const std::string piece = sys::trimmed(rawPiece);
        // Tried before the range, so "-5" is the number minus five; parse later drops it as
        // outside the source.
        if (const std::optional<std::int64_t> number = decimal(piece)) {
            if (lines.size() >= maximumLineNumbers) return std::nullopt;
            lines.push_back(*number);
            continue;
        }
        const std::vector<std::string_view> parts = rangeParts(piece);
        if (parts.size() != 2 || !rangePattern().firstMatch(piece)) return std::nullopt;
        const std::optional<std::int64_t> first = decimal(trimmedSpacesAndTabs(parts[0]));
        const std::optional<std::int64_t> last = decimal(trimmedSpacesAndTabs(parts[1]));
        if (!first || !last || *first < 0 || *last < *first) return std::nullopt;
        // Both ends are non-negative and ascending here, so the subtraction cannot overflow. A
        // range adds one more than the difference, hence >=: with 998 lines held there is room for
        // 2, and "5-7", difference 2, is refused because it adds 3. Testing first also spares
        // expanding a huge range.
        if (*last - *first >= static_cast<std::int64_t>(maximumLineNumbers - lines.size()))
            return std::nullopt;
        for (std::int64_t line = *first; line <= *last; ++line) lines.push_back(line);
    }
    return lines;
}

}  // namespace glim
