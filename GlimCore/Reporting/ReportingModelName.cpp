/*
 * Decides whether a model name may appear in a usage record. admit strips invisible characters and
 * outer spaces, tests the shape, then looks for signs of paths, addresses, host names and secrets.
 * Text that fails a test is replaced by custom(), so its content goes no further. The tests lean
 * towards refusal: a pattern that cannot be compiled, or a search without a clear result, counts
 * as a match.
 */
#include "GlimCore/Reporting/ReportingModelName.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "GlimCore/Reporting/ReportingTokenFamilies.hpp"
#include "GlimSystem/Text/CharacterProperties.hpp"
#include "GlimSystem/Text/Regex.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim {
namespace {

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isAsciiAlphanumeric(char c) {
    return isAsciiLetter(c) || isAsciiDigit(c);
}

bool hasAdmittedShape(std::string_view text) {
    // The empty test comes first because front() needs a character. Demanding a letter or digit in
    // front refuses texts such as "/models" or "-x".
    if (text.empty() || text.size() > ReportingModelName::maxBytes || !isAsciiAlphanumeric(text.front()))
        return false;
    return std::ranges::all_of(text, [](char c) {
        return isAsciiAlphanumeric(c) || std::string_view("._:/@+-").find(c) != std::string_view::npos;
    });
}

std::string tokenPrefixPattern() {
    std::string alternatives;
    // Prefixes are inserted unescaped, so each is read as regular expression syntax. The leading
    // group makes a prefix count only at the start or right after a separator.
    for (const ReportingTokenFamily& family : reportingTokenFamilies) {
        if (!alternatives.empty()) alternatives += '|';
        alternatives += family.prefix;
    }
    return "(^|[._:/@+-])(" + alternatives + ")";
}

// Compiled once; nullopt stands for a pattern the engine refused, which counts as a match.
std::vector<std::optional<sys::Regex>> compileSensitivePatterns() {
    // The flag is true for patterns that ignore case. As examples, "org/model" passes but
    // "a/b/model" meets the two-slash pattern, and "model:70b" passes where "model:8080" matches
    // the colon and digits.
    const std::vector<std::pair<std::string, bool>> patterns{
        {":/", false},
        {"(^|[/:@])(users|home|volumes|private|var|tmp)([/:@]|$)", true},
        {"[/:@]\\.", false},
        {"@.*[A-Za-z]", false},
        {"(^|[^0-9])[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}($|[^0-9])", false},
        {"::", false},
        {"(^|[^0-9A-Za-z])[0-9A-Fa-f]{1,4}(:[0-9A-Fa-f]{1,4}){2,}($|[^0-9A-Za-z])", false},
        {":[0-9]{2,5}($|[^0-9A-Za-z])", false},
        {"(macbook|imac|mac-mini|mac-studio|mac-pro|desktop-|laptop)", true},
        {tokenPrefixPattern(), false},
        {"/.*/", false},
        {"\\.(gguf|bin|safetensors|pt|pth|onnx|ckpt|h5|tflite|mlmodel|json|yaml|yml|txt|log)($|[:/@])", true},
        {"\\.(local|lan|internal|home|corp|localdomain|intranet)($|[/:@])", true},
    };
    std::vector<std::optional<sys::Regex>> compiled;
    for (const auto& [pattern, ignoringCase] : patterns) {
        try {
            compiled.emplace_back(sys::Regex::compile(pattern, {.caseInsensitive = ignoringCase}));
        } catch (const sys::RegexSyntaxError&) {
            // The slot is kept, not skipped, so a single refused pattern makes
            // matchesSensitivePattern true for every text.
            compiled.emplace_back(std::nullopt);
        }
    }
    return compiled;
}

bool matchesSensitivePattern(std::string_view text) {
    static const std::vector<std::optional<sys::Regex>> patterns = compileSensitivePatterns();
    return std::ranges::any_of(patterns, [&](const std::optional<sys::Regex>& pattern) {
        return !pattern || pattern->search(text).outcome != sys::RegexOutcome::noMatch;
    });
}

bool hasSecretLikeRun(std::string_view text) {
    std::size_t length = 0;
    bool letter = false;
    bool digit = false;
    for (const char c : text) {
        // A hyphen ends a run, so "model-large-20250101" breaks into runs of 5, 5 and 8.
        if (isAsciiAlphanumeric(c) || c == '_' || c == '.') {
            ++length;
            letter = letter || isAsciiLetter(c);
            digit = digit || isAsciiDigit(c);
            // Both kinds are required: 24 letters alone pass, but a digit further on in the same
            // run trips the test.
            if (length >= 24 && letter && digit) return true;
        } else {
            length = 0;
            letter = false;
            digit = false;
        }
    }
    return false;
}

bool looksLikeHostName(std::string_view piece) {
    if (piece.ends_with('.')) piece.remove_suffix(1);
    std::size_t labels = 1;
    for (const char c : piece) labels += c == '.' ? 1 : 0;
    if (labels < 3) return false;
    const std::string_view last = piece.substr(piece.rfind('.') + 1);
    // A last label that starts with a digit is taken for a version, so "model-1.2.3" is no host
    // name while "api.example.com" is.
    if (last.empty() || !isAsciiLetter(last.front())) return false;
    return std::ranges::all_of(last, [](char c) { return isAsciiAlphanumeric(c) || c == '-'; });
}

bool hasHostNamePiece(std::string_view text) {
    std::size_t start = 0;
    // A text ending in a separator leaves start equal to the size, which gives an empty piece that
    // is skipped.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find_first_of("/:@", start), text.size());
        const std::string_view piece = text.substr(start, end - start);
        if (!piece.empty() && looksLikeHostName(piece)) return true;
        start = end + 1;
    }
    return false;
}

bool looksSensitive(std::string_view text) {
    return matchesSensitivePattern(text) || hasSecretLikeRun(text) || hasHostNamePiece(text);
}

}  // namespace

std::optional<ReportingModelName> ReportingModelName::admit(std::string_view text) {
    std::string visible;
    sys::forEachScalar(text, [&](char32_t scalar) {
        // Stripping comes before trimming and testing, so the tests see exactly the text that
        // would be returned.
        if (!sys::isControlOrFormat(scalar)) sys::appendUtf8(visible, scalar);
    });
    const std::size_t first = visible.find_first_not_of(' ');
    // Nothing visible but spaces means no name at all, which is nullopt and not custom().
    if (first == std::string::npos) return std::nullopt;
    const std::string trimmed = visible.substr(first, visible.find_last_not_of(' ') - first + 1);
    // A space inside the name fails the shape test, so "my model" becomes custom().
    if (!hasAdmittedShape(trimmed) || looksSensitive(trimmed)) return custom();
    return ReportingModelName{trimmed};
}

}  // namespace glim
