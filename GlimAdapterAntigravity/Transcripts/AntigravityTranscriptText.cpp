/*
 * Cuts raw transcript text down to bounded text, either by filtering out control and format
 * characters or by extracting the useful part of a tool's output. The two limits count
 * differently: sanitizedText counts Unicode scalars, while firstCharacters counts grapheme
 * clusters.
 */
#include "GlimAdapterAntigravity/Transcripts/AntigravityTranscript.hpp"

#include <vector>

#include "GlimSystem/Text/CharacterProperties.hpp"
#include "GlimSystem/Text/Graphemes.hpp"
#include "GlimSystem/Text/Trim.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim::agy::AntigravityTranscript {

namespace {

// Bounds the work on a large output: just this many leading characters are split into lines before
// the final cut to longLimit.
constexpr std::size_t outputReadCharacters = 3024;

// ASCII holds controls (Cc) and no format characters (Cf); only the rest needs the tables.
bool isControl(char32_t scalar) {
    if (scalar < 0x80) return scalar < 0x20 || scalar == 0x7F;
    return sys::isControlOrFormat(scalar);
}

bool isTimestampLine(std::string_view line) {
    return line.starts_with("Created At:") || line.starts_with("Completed At:");
}

}  // namespace

std::string sanitizedText(std::string_view text, std::size_t limit, bool keepLineBreaks) {
    std::string out;
    std::size_t emitted = 0;
    bool cut = false;
    sys::forEachScalar(text, [&](char32_t scalar) {
        if (cut) return;
        char32_t kept = scalar;
        if (scalar == U'\t' || scalar == U'\n') {
            kept = keepLineBreaks ? scalar : U' ';
        } else if (scalar == U'\r') {
            // Dropping the carriage return turns CRLF into a plain line feed. When line breaks are
            // not kept, CRLF becomes two spaces.
            if (keepLineBreaks) return;
            kept = U' ';
        } else if (isControl(scalar)) {
            return;
        }
        // Checked only when a further scalar would be kept, so with limit 3 "abc" stays whole and
        // "abcd" becomes "abc…". Dropped scalars don't count, and the ellipsis comes on top of the
        // limit.
        if (emitted == limit) {
            out += "\xE2\x80\xA6";
            cut = true;
            return;
        }
        sys::appendUtf8(out, kept);
        ++emitted;
    });
    return out;
}

std::string firstCharacters(std::string_view text, std::size_t limit) {
    // A grapheme takes at least one byte, so text of no more than `limit` bytes cannot exceed the
    // limit and needs no segmentation.
    if (text.size() <= limit && sys::isValidUtf8(text)) return std::string(text);
    return sys::prefixGraphemes(text, limit);
}

std::optional<std::string> toolOutputText(std::string_view content) {
    const std::string head = firstCharacters(content, outputReadCharacters);
    std::vector<std::string_view> lines;
    std::string_view rest(head);
    for (;;) {
        const std::size_t newline = rest.find('\n');
        lines.push_back(rest.substr(0, newline));
        if (newline == std::string_view::npos) break;
        rest.remove_prefix(newline + 1);
    }
    // Skips timestamp lines at the top alone; a similar line further down belongs to the output
    // and stays.
    std::size_t first = 0;
    while (first < lines.size() && isTimestampLine(lines[first])) ++first;
    std::string joined;
    for (std::size_t index = first; index < lines.size(); ++index) {
        if (index > first) joined += '\n';
        joined += lines[index];
    }
    const std::string trimmed = sys::trimmed(joined);
    if (trimmed.empty()) return std::nullopt;
    return firstCharacters(trimmed, longLimit);
}

}  // namespace glim::agy::AntigravityTranscript
