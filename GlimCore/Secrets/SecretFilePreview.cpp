#include "GlimCore/Secrets/SecretFilePreview.hpp"

#include <cstddef>
#include <optional>

#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Text/CharacterProperties.hpp"
#include "GlimSystem/Text/Regex.hpp"
#include "GlimSystem/Text/Trim.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim::SecretFilePreview {
namespace {

const sys::Log& log() {
    static const sys::Log instance("secrets");
    return instance;
}

// Optional white space and "export ", the key (optionally quoted), the separator and the value.
// "." stops at line terminators and "$" allows only one at the very end, so a carriage return
// that ends the line is not part of the value and one inside the line fails the match.
const sys::Regex& assignmentPattern() {
    static const sys::Regex pattern =
        sys::Regex::compile(R"(^\s*(?:export\s+)?["']?([A-Za-z_][A-Za-z0-9_.\-]*)["']?\s*([=:])(.*)$)");
    return pattern;
}

char32_t firstScalar(std::string_view text) {
    return sys::decodeScalar(text, 0).scalar;
}

// Whether the value is finished on its own line. The scan goes by scalars, as the shell reads
// bytes: a quote followed by a combining mark still opens or closes a quoted part.
bool endsOnItsLine(std::string_view value) {
    bool escaped = false;
    bool insideSingle = false;
    bool insideDouble = false;
    sys::forEachScalar(value, [&](char32_t scalar) {
        if (escaped) {
            escaped = false;
        } else if (scalar == U'\\') {
            escaped = true;
        } else if (scalar == U'\'' && !insideDouble) {
            insideSingle = !insideSingle;
        } else if (scalar == U'"' && !insideSingle) {
            insideDouble = !insideDouble;
        }
    });
    if (escaped || insideSingle || insideDouble) return false;
    if (!value.empty() && std::string_view("|>[{").find(value.front()) != std::string_view::npos)
        return false;
    return value.find("$(") == std::string_view::npos && value.find('`') == std::string_view::npos;
}

std::string hidden() {
    return std::string(placeholder);
}

// One line of whole contents; `hideRest` is carried from line to line and never turned off.
std::string maskContentsLine(std::string_view line, bool& hideRest) {
    const std::string trimmed = sys::trimmed(line, sys::isHorizontalWhitespace);
    if (trimmed.empty()) return {};
    if (hideRest) return hidden();
    if (sys::isWhitespaceOrNewline(firstScalar(line))) {
        hideRest = true;
        return hidden();
    }
    if (trimmed.front() == '#') return hidden();

    const sys::RegexResult result = assignmentPattern().search(line);
    if (result.outcome == sys::RegexOutcome::timedOut) {
        log().warning(
            "A {}-byte line of a secret file preview could not be read in time; the rest is hidden.",
            line.size());
    }
    if (result.outcome != sys::RegexOutcome::matched) {
        hideRest = true;
        return hidden();
    }
    const std::string key = result.match->group(1).value_or("");
    const std::string separator = result.match->group(2).value_or("");
    const std::string value = sys::trimmed(result.match->group(3).value_or(""));
    if (separator == ":" || !endsOnItsLine(value)) hideRest = true;
    return key + separator + hidden();
}

std::string maskDiffLine(std::string_view line) {
    if (!line.empty() && (line.front() == '+' || line.front() == '-' || line.front() == ' '))
        return line.front() + hidden();
    return hidden();
}

}  // namespace

std::string mask(std::string_view preview, ApprovalFileChange::Format format) {
    std::string masked;
    bool hideRest = false;
    std::size_t start = 0;
    while (true) {
        const std::size_t newline = preview.find('\n', start);
        const std::string_view line =
            preview.substr(start, newline == std::string_view::npos ? preview.npos : newline - start);
        masked += format == ApprovalFileChange::Format::diff ? maskDiffLine(line)
                                                             : maskContentsLine(line, hideRest);
        if (newline == std::string_view::npos) break;
        masked += '\n';
        start = newline + 1;
    }
    return masked;
}

std::string note() {
    return std::string(noteText);
}

}  // namespace glim::SecretFilePreview
