#include "GlimAdapterCodex/Questions/EditorSettingsDocument.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "GlimAdapterCodex/Questions/EditorSetupError.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim::codex {

namespace {

using Range = EditorSettingsDocument::Range;

[[noreturn]] void fail() {
    throw EditorSetupError(std::string(EditorSettingsDocument::invalidSettings));
}

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// The byte length of the white space at `at` (the separators of Unicode's Z categories besides the
// ASCII ones), 0 when there is none.
std::size_t whitespaceLength(std::string_view text, std::size_t at) {
    const unsigned char first = static_cast<unsigned char>(text[at]);
    if (first == ' ' || (first >= '\t' && first <= '\r')) return 1;
    if (first < 0xC2) return 0;
    static constexpr std::array<std::string_view, 17> separators = {
        "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
        "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
        "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F"};
    for (const std::string_view separator : separators)
        if (text.substr(at, separator.size()) == separator) return separator.size();
    if (text.substr(at, 3) == "\xE3\x80\x80") return 3;
    return 0;
}

bool isPunctuation(char c) {
    return c == '"' || c == '{' || c == '}' || c == ':' || c == ',' || c == '[' || c == ']' || c == '/';
}

// One pass over the text, each step taking the first of: a string, a line comment, a block comment,
// a bare word, any other single character. Unclosed strings and comments fall through to the last
// rule, which validation then refuses. Loops only, so no input can exhaust the stack.
struct Token {
    Range range;
    bool comment = false;
};

std::vector<Token> scan(std::string_view text) {
    std::vector<Token> tokens;
    std::size_t at = text.starts_with(byteOrderMark) ? byteOrderMark.size() : 0;
    while (at < text.size()) {
        if (const std::size_t blank = whitespaceLength(text, at)) {
            at += blank;
            continue;
        }
        const std::size_t start = at;
        const char c = text[at];
        if (c == '"') {
            std::size_t end = at + 1;
            while (end < text.size() && text[end] != '"')
                end += text[end] == '\\' && end + 1 < text.size() ? 2 : 1;
            if (end < text.size()) {
                tokens.push_back({{start, end + 1}, false});
                at = end + 1;
                continue;
            }
        } else if (text.substr(at, 2) == "//") {
            const std::size_t end = text.find_first_of("\r\n", at);
            at = end == std::string_view::npos ? text.size() : end;
            tokens.push_back({{start, at}, true});
            continue;
        } else if (text.substr(at, 2) == "/*") {
            const std::size_t end = text.find("*/", at + 2);
            if (end != std::string_view::npos) {
                at = end + 2;
                tokens.push_back({{start, at}, true});
                continue;
            }
        } else if (!isPunctuation(c)) {
            std::size_t end = at;
            while (end < text.size() && !isPunctuation(text[end]) && whitespaceLength(text, end) == 0) ++end;
            tokens.push_back({{start, end}, false});
            at = end;
            continue;
        }
        tokens.push_back({{start, start + 1}, false});
        at = start + 1;
    }
    return tokens;
}

// A string or bare word as JSON reads it; nothing nested, so no recursion.
nlohmann::json scalar(std::string_view token) {
    nlohmann::json value = nlohmann::json::parse(token, nullptr, false);
    if (value.is_discarded() || value.is_structured()) fail();
    return value;
}

bool isStructural(std::string_view token) {
    return token.size() == 1 && (token[0] == '{' || token[0] == '}' || token[0] == '[' || token[0] == ']' ||
                                 token[0] == ':' || token[0] == ',');
}

// Checks that the tokens form one JSON object, trailing commas allowed, with an explicit stack.
void validate(const std::vector<std::string_view>& tokens) {
    enum class Expect { value, valueOrClose, keyOrClose, colon, commaOrClose, end };
    std::vector<char> open;
    Expect expect = Expect::value;
    if (tokens.empty() || tokens.front() != "{") fail();
    for (const std::string_view token : tokens) {
        const char c = token.size() == 1 ? token[0] : '\0';
        const bool structural = isStructural(token);
        switch (expect) {
            case Expect::end:
                fail();
            case Expect::colon:
                if (c != ':') fail();
                expect = Expect::value;
                continue;
            case Expect::keyOrClose:
                if (c == '}') break;
                if (structural || !token.starts_with('"') || !scalar(token).is_string()) fail();
                expect = Expect::colon;
                continue;
            case Expect::commaOrClose:
                if (c == ',') {
                    expect = open.back() == '{' ? Expect::keyOrClose : Expect::valueOrClose;
                    continue;
                }
                if (c != '}' && c != ']') fail();
                break;
            case Expect::valueOrClose:
                if (c == ']') break;
                [[fallthrough]];
            case Expect::value:
                if (c == '{' || c == '[') {
                    open.push_back(c);
                    expect = c == '{' ? Expect::keyOrClose : Expect::valueOrClose;
                    continue;
                }
                if (structural) fail();
                scalar(token);
                expect = Expect::commaOrClose;
                continue;
        }
        // A closing bracket, where one may stand.
        if (open.empty() || open.back() != (c == '}' ? '{' : '[')) fail();
        open.pop_back();
        expect = open.empty() ? Expect::end : Expect::commaOrClose;
    }
    if (expect != Expect::end) fail();
}

}  // namespace

EditorSettingsDocument EditorSettingsDocument::parse(std::string text) {
    if (!sys::isValidUtf8(text)) fail();
    std::vector<Range> ranges;
    std::vector<std::string_view> tokens;
    const std::string_view view = text;
    for (const Token& token : scan(view)) {
        if (token.comment) continue;
        ranges.push_back(token.range);
        tokens.push_back(view.substr(token.range.begin, token.range.end - token.range.begin));
    }
    validate(tokens);
    std::optional<std::size_t> keyIndex;
    int depth = 0;
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        const std::string_view token = tokens[index];
        if (token == "{" || token == "[") ++depth;
        if (token == "}" || token == "]") --depth;
        if (depth != 1 || !token.starts_with('"') || index + 2 >= tokens.size() || tokens[index + 1] != ":")
            continue;
        if (scalar(token).get<std::string>() != memberName) continue;
        const std::string_view value = tokens[index + 2];
        if (value != "null" && !value.starts_with('"')) fail();
        keyIndex = index;
    }
    return EditorSettingsDocument(std::move(text), std::move(ranges), keyIndex);
}

EditorSettingsDocument EditorSettingsDocument::parseFile(const std::optional<std::string>& bytes) {
    return parse(bytes.value_or("{}"));
}

std::string_view EditorSettingsDocument::token(std::size_t index) const {
    const Range range = tokens_[index];
    return std::string_view(text_).substr(range.begin, range.end - range.begin);
}

std::optional<std::string> EditorSettingsDocument::rawExecutable() const {
    if (!keyIndex_) return std::nullopt;
    return std::string(token(*keyIndex_ + 2));
}

std::optional<std::string> EditorSettingsDocument::executable() const {
    const auto raw = rawExecutable();
    if (!raw || *raw == "null") return std::nullopt;
    return scalar(*raw).get<std::string>();
}

std::string EditorSettingsDocument::withRawExecutable(const std::optional<std::string>& raw) const {
    if (raw && *raw != "null" && (!raw->starts_with('"') || !scalar(*raw).is_string())) fail();
    std::string edited = text_;
    if (!keyIndex_ && raw) {
        std::string member = jsonStringLiteral(std::string(memberName)) + ":" + *raw;
        if (tokens_.size() > 2) member += ",";
        edited.insert(tokens_.front().end, member);
    } else if (keyIndex_ && raw) {
        const Range value = tokens_[*keyIndex_ + 2];
        edited.replace(value.begin, value.end - value.begin, *raw);
    } else if (keyIndex_) {
        const std::size_t key = *keyIndex_;
        std::vector<Range> doomed = {tokens_[key], tokens_[key + 1], tokens_[key + 2]};
        if (key + 3 < tokens_.size() && token(key + 3) == ",")
            doomed.push_back(tokens_[key + 3]);
        else if (key >= 2)
            doomed.insert(doomed.begin(), tokens_[key - 1]);
        for (auto range = doomed.rbegin(); range != doomed.rend(); ++range)
            edited.erase(range->begin, range->end - range->begin);
    }
    if (parse(edited).rawExecutable() != raw) fail();
    return edited;
}

std::string jsonStringLiteral(const std::string& value) {
    try {
        return nlohmann::json(value).dump();
    } catch (const nlohmann::json::exception&) {
        fail();
    }
}

}  // namespace glim::codex
