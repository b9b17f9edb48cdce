/*
 * Turns JSON5 text into an nlohmann::json value with a hand-written recursive-descent parser.
 * parseJson5 gives the text to a Reader, whose document() checks size and encoding and then reads
 * one value through readValue, which picks the method for strings, numbers, words or containers by
 * the next scalar. Containers call readValue again for their members. The methods share one
 * cursor, a byte offset with its line and column, that peek looks at and take moves. A problem
 * ends the parse with a Json5Error, so no partial value is returned.
 */
#include "GlimArt/Json5/Json5Reader.hpp"

#include "GlimSystem/Text/Utf8.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

namespace glim::art {

Json5Error::Json5Error(std::size_t line, std::size_t column, const std::string& problem)
    : Error(fmt::format("line {}, column {}: {}", line, column, problem)), line_(line), column_(column) {}

namespace {

bool isLineTerminator(char32_t c) {
    return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029;
}

bool isWhitespace(char32_t c) {
    return c == '\t' || c == '\v' || c == '\f' || c == ' ' || c == 0xA0 || c == 0xFEFF || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000 || isLineTerminator(c);
}

// Beyond ASCII no letter table is consulted: any scalar from U+0080 up that is not whitespace may
// start a name, so é passes and U+00A0 does not.
bool isIdentifierStart(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '_' ||
           (c >= 0x80 && !isWhitespace(c));
}

bool isIdentifierPart(char32_t c) {
    return isIdentifierStart(c) || (c >= '0' && c <= '9') || c == 0x200C || c == 0x200D;
}

int hexValue(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

// Scalars below U+0020 and U+007F are spelled as code points, a line feed as U+000A, to keep raw
// control bytes out of the message; the rest are quoted as they are.
std::string describeScalar(char32_t c) {
    if (c < 0x20 || c == 0x7F) return fmt::format("U+{:04X}", static_cast<std::uint32_t>(c));
    std::string text;
    sys::appendUtf8(text, c);
    return "'" + text + "'";
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    nlohmann::json document() {
        if (text_.size() > json5MaximumBytes)
            throw Json5Error(1, 1, fmt::format("the text is larger than {} bytes", json5MaximumBytes));
        if (!sys::isValidUtf8(text_)) fail("the text is not valid UTF-8");
        skipSpace();
        if (atEnd()) fail("expected a value, found the end of the text");
        nlohmann::json value = readValue(0);
        skipSpace();
        if (!atEnd()) fail(fmt::format("unexpected {} after the value", describeScalar(peek())));
        return value;
    }

private:
    [[noreturn]] void fail(const std::string& problem) const { throw Json5Error(line_, column_, problem); }

    bool atEnd() const { return offset_ >= text_.size(); }

    char32_t peek() const { return sys::decodeScalar(text_, offset_).scalar; }

    // The one way forward through the text. offset_ counts bytes and column_ counts scalars, so é
    // moves them by two and by one. Code that sets offset_ itself, as readUnicodeEscape does, must
    // set line_ and column_ with it.
    char32_t take() {
        const sys::DecodedScalar decoded = sys::decodeScalar(text_, offset_);
        offset_ += decoded.length;
        // CR LF is one line break.
        if (decoded.scalar == '\r' && !atEnd() && text_[offset_] == '\n') {
            ++offset_;
        }
        if (isLineTerminator(decoded.scalar)) {
            ++line_;
            column_ = 1;
        } else {
            ++column_;
        }
        return decoded.scalar;
    }

    void expect(char32_t wanted, std::string_view what) {
        if (atEnd()) fail(fmt::format("expected {}, found the end of the text", what));
        if (peek() != wanted) fail(fmt::format("expected {}, found {}", what, describeScalar(peek())));
        take();
    }

    // Looks at the byte after the slash without decoding it: in valid UTF-8 a byte equal to '/' or
    // '*' can only be that ASCII character. A lone slash is left in place for the caller to
    // reject.
    void skipSpace() {
        while (!atEnd()) {
            const char32_t c = peek();
            if (isWhitespace(c)) {
                take();
            } else if (c == '/' && offset_ + 1 < text_.size() && text_[offset_ + 1] == '/') {
                while (!atEnd() && !isLineTerminator(peek())) take();
            } else if (c == '/' && offset_ + 1 < text_.size() && text_[offset_ + 1] == '*') {
                // An unclosed comment is reported where it opens, since the cursor has by then run
                // to the end of the text.
                const std::size_t line = line_;
                const std::size_t column = column_;
                // Both opening characters are taken before the search, so that the opening star
                // cannot count as the closing one when a slash follows it.
                take();
                take();
                for (;;) {
                    if (atEnd()) throw Json5Error(line, column, "a comment is not closed");
                    if (take() == '*' && !atEnd() && peek() == '/') {
                        take();
                        break;
                    }
                }
            } else {
                return;
            }
        }
    }

    // Needs a scalar to read, so callers skip space and check atEnd() first. depth is the number
    // of containers already open: with the limit of 256, the innermost permitted one opens at
    // depth 255 and a 257th fails before the recursion goes deeper.
    nlohmann::json readValue(std::size_t depth) {
        const char32_t c = peek();
        if (c == '{' || c == '[') {
            if (depth >= json5MaximumDepth)
                fail(fmt::format("arrays and objects nest deeper than {} levels", json5MaximumDepth));
            return c == '{' ? readObject(depth + 1) : readArray(depth + 1);
        }
        if (c == '"' || c == '\'') return readString();
        if (c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9')) return readNumber();
        if (isIdentifierStart(c) || c == '\\') {
            const std::size_t line = line_;
            const std::size_t column = column_;
            const std::string word = readIdentifier();
            if (word == "true") return true;
            if (word == "false") return false;
            if (word == "null") return nullptr;
            if (word == "Infinity") return std::numeric_limits<double>::infinity();
            if (word == "NaN") return std::numeric_limits<double>::quiet_NaN();
            throw Json5Error(line, column, fmt::format("unexpected word \"{}\"", word));
        }
        fail(fmt::format("unexpected {}", describeScalar(c)));
    }

    // Starts with the cursor on the opening brace. Each round reads one member or the closing
    // brace; a comma only leads to the next round, where '}' is accepted again, which is how a
    // trailing comma passes. {,} still fails, as a comma is no key.
    nlohmann::json readObject(std::size_t depth) {
        take();
        nlohmann::json object = nlohmann::json::object();
        for (;;) {
            skipSpace();
            if (atEnd()) fail("expected a key or '}', found the end of the text");
            if (peek() == '}') {
                take();
                return object;
            }
            std::string key;
            const char32_t c = peek();
            if (c == '"' || c == '\'') {
                key = readString();
            } else if (isIdentifierStart(c) || c == '\\') {
                key = readIdentifier();
            } else {
                fail(fmt::format("expected a key, found {}", describeScalar(c)));
            }
            skipSpace();
            expect(':', "':' after a key");
            skipSpace();
            if (atEnd()) fail("expected a value, found the end of the text");
            object[key] = readValue(depth);
            skipSpace();
            if (atEnd()) fail("expected ',' or '}', found the end of the text");
            if (peek() == ',') {
                take();
            } else if (peek() != '}') {
                fail(fmt::format("expected ',' or '}}', found {}", describeScalar(peek())));
            }
        }
    }

    // Works in rounds as readObject does: [1,] is an array of one element, while [,] and [1 2]
    // fail.
    nlohmann::json readArray(std::size_t depth) {
        take();
        nlohmann::json array = nlohmann::json::array();
        for (;;) {
            skipSpace();
            if (atEnd()) fail("expected a value or ']', found the end of the text");
            if (peek() == ']') {
                take();
                return array;
            }
            array.push_back(readValue(depth));
            skipSpace();
            if (atEnd()) fail("expected ',' or ']', found the end of the text");
            if (peek() == ',') {
                take();
            } else if (peek() != ']') {
                fail(fmt::format("expected ',' or ']', found {}", describeScalar(peek())));
            }
        }
    }

    // Takes exactly count digits, most significant first: the two digits 41 give 4 * 16 + 1 = 65,
    // the letter A.
    char32_t readHexDigits(int count) {
        char32_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (atEnd()) fail("expected a hexadecimal digit, found the end of the text");
            const int digit = hexValue(peek());
            if (digit < 0)
                fail(fmt::format("expected a hexadecimal digit, found {}", describeScalar(peek())));
            take();
            value = value * 16 + static_cast<char32_t>(digit);
        }
        return value;
    }

    // \uXXXX, joining a surrogate pair into one scalar.
    char32_t readUnicodeEscape() {
        const char32_t first = readHexDigits(4);
        if (first >= 0xD800 && first <= 0xDBFF && offset_ + 1 < text_.size() && text_[offset_] == '\\' &&
            text_[offset_ + 1] == 'u') {
            // The second escape is read on trial. If it is no low surrogate, the cursor goes back
            // and that escape is read again by itself, so D800 followed by 0041 gives U+FFFD and
            // then A.
            const std::size_t saved = offset_;
            const std::size_t line = line_;
            const std::size_t column = column_;
            take();
            take();
            const char32_t second = readHexDigits(4);
            // Each half carries ten bits. For D83D and DE00 the sum is 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600.
            if (second >= 0xDC00 && second <= 0xDFFF)
                return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
            offset_ = saved;
            line_ = line;
            column_ = column;
        }
        // A lone surrogate cannot be UTF-8; it stands as U+FFFD.
        if (first >= 0xD800 && first <= 0xDFFF) return 0xFFFD;
        return first;
    }

    std::string readString() {
        const char32_t quote = take();
        std::string result;
        for (;;) {
            if (atEnd()) fail("a string is not closed");
            const char32_t c = peek();
            if (c == quote) {
                take();
                return result;
            }
            if (c == '\n' || c == '\r') fail("a string runs into a line break");
            take();
            if (c != '\\') {
                sys::appendUtf8(result, c);
                continue;
            }
            if (atEnd()) fail("a string is not closed");
            const char32_t escaped = peek();
            // A backslash before a line break joins the lines: neither reaches the result, and
            // take() removes CR LF as a pair.
            if (isLineTerminator(escaped)) {
                take();
                continue;
            }
            if (escaped == 'u') {
                take();
                sys::appendUtf8(result, readUnicodeEscape());
                continue;
            }
            if (escaped == 'x') {
                take();
                sys::appendUtf8(result, readHexDigits(2));
                continue;
            }
            if (escaped >= '1' && escaped <= '9') fail("decimal escapes other than \\0 are not allowed");
            // \0 is the null character only when no digit follows, so \01 is refused rather than
            // read as a null and a 1.
            if (escaped == '0' && offset_ + 1 < text_.size() && text_[offset_ + 1] >= '0' &&
                text_[offset_ + 1] <= '9')
                fail("decimal escapes other than \\0 are not allowed");
            take();
            switch (escaped) {
                case 'b':
                    result += '\b';
                    break;
                case 'f':
                    result += '\f';
                    break;
                case 'n':
                    result += '\n';
                    break;
                case 'r':
                    result += '\r';
                    break;
                case 't':
                    result += '\t';
                    break;
                case 'v':
                    result += '\v';
                    break;
                case '0':
                    result += '\0';
                    break;
                default:
                    sys::appendUtf8(result, escaped);
            }
        }
    }

    // Reads unquoted keys and the bare words among values. An escape has to yield a scalar that
    // could stand there unescaped, so it cannot put a digit at the start or a space inside. The
    // result is empty when the cursor is on no name start, so callers test that first.
    std::string readIdentifier() {
        std::string name;
        bool first = true;
        while (!atEnd()) {
            char32_t c = peek();
            if (c == '\\') {
                take();
                if (atEnd() || peek() != 'u') fail("expected \\u in a key");
                take();
                c = readUnicodeEscape();
                if (!(first ? isIdentifierStart(c) : isIdentifierPart(c)))
                    fail(fmt::format("{} cannot stand in a key", describeScalar(c)));
            } else if (first ? isIdentifierStart(c) : isIdentifierPart(c)) {
                take();
            } else {
                break;
            }
            sys::appendUtf8(name, c);
            first = false;
        }
        return name;
    }

    nlohmann::json readNumber() {
        const std::size_t line = line_;
        const std::size_t column = column_;
        bool negative = false;
        if (peek() == '+' || peek() == '-') negative = take() == '-';
        if (atEnd()) fail("expected a number, found the end of the text");
        if (isIdentifierStart(peek())) {
            const std::string word = readIdentifier();
            if (word == "Infinity")
                return negative ? -std::numeric_limits<double>::infinity()
                                : std::numeric_limits<double>::infinity();
            if (word == "NaN") return std::numeric_limits<double>::quiet_NaN();
            throw Json5Error(line, column, fmt::format("unexpected word \"{}\"", word));
        }
        const std::size_t start = offset_;
        if (peek() == '0' && offset_ + 1 < text_.size() &&
            (text_[offset_ + 1] == 'x' || text_[offset_ + 1] == 'X')) {
            take();
            take();
            const std::size_t digits = offset_;
            while (!atEnd() && hexValue(peek()) >= 0) take();
            if (offset_ == digits) fail("expected a hexadecimal digit after 0x");
            checkNumberEnd();
            return integerOrDouble(text_.substr(digits, offset_ - digits), 16, negative, line, column);
        }
        bool integral = true;
        std::size_t integerDigits = 0;
        while (!atEnd() && peek() >= '0' && peek() <= '9') {
            take();
            ++integerDigits;
        }
        // 0 and 0.5 pass, 012 and 00.5 do not. Hexadecimal has returned earlier, so 0x01 is
        // allowed.
        if (integerDigits > 1 && text_[start] == '0')
            throw Json5Error(line, column, "a number cannot start with 0");
        std::size_t fractionDigits = 0;
        if (!atEnd() && peek() == '.') {
            // A point or an exponent makes the result a double even when the value is whole: 1.
            // gives 1.0 and 1e3 gives 1000.0.
            integral = false;
            take();
            while (!atEnd() && peek() >= '0' && peek() <= '9') {
                take();
                ++fractionDigits;
            }
        }
        if (integerDigits == 0 && fractionDigits == 0) throw Json5Error(line, column, "expected a digit");
        if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
            integral = false;
            take();
            if (!atEnd() && (peek() == '+' || peek() == '-')) take();
            std::size_t exponentDigits = 0;
            while (!atEnd() && peek() >= '0' && peek() <= '9') {
                take();
                ++exponentDigits;
            }
            if (exponentDigits == 0) fail("expected a digit in the exponent");
        }
        checkNumberEnd();
        const std::string_view digits = text_.substr(start, offset_ - start);
        if (integral) return integerOrDouble(digits, 10, negative, line, column);
        // Spells the number out for from_chars: -.5 becomes -0.5 and 5. becomes 5.0. A plus is
        // dropped, since from_chars does not accept one.
        std::string spelled(negative ? "-" : "");
        if (digits.front() == '.') spelled += '0';
        spelled += digits;
        if (spelled.back() == '.') spelled += '0';
        double value = 0;
        const auto [end, error] = std::from_chars(spelled.data(), spelled.data() + spelled.size(), value);
        // from_chars leaves value unchanged when the number is out of range, so strtod supplies
        // the result: 1e999 becomes infinity instead of an error.
        if (error == std::errc::result_out_of_range) {
            return std::strtod(spelled.c_str(), nullptr);
        }
        if (error != std::errc() || end != spelled.data() + spelled.size())
            throw Json5Error(line, column, "the number cannot be read");
        return value;
    }

    // Stops a number from running into a name: 12px fails at the p, and 0x1G at the G.
    void checkNumberEnd() {
        if (!atEnd() && isIdentifierPart(peek()))
            fail(fmt::format("unexpected {} in a number", describeScalar(peek())));
    }

    // Keeps a whole number exact while 64 bits can hold it: unsigned without a minus, up to
    // 18446744073709551615, and signed with one, down to -9223372036854775808. Larger magnitudes
    // fall through to the double. digits carries neither sign nor 0x prefix.
    nlohmann::json integerOrDouble(std::string_view digits, int base, bool negative, std::size_t line,
                                   std::size_t column) const {
        std::uint64_t magnitude = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
        if (error == std::errc() && end == digits.data() + digits.size()) {
            if (!negative) return magnitude;
            // An integer has no negative zero, so -0 becomes a double to keep its sign.
            if (magnitude == 0) return -0.0;
            // The + 1 admits 2^63, the magnitude of the smallest int64. Negating while still
            // unsigned wraps without overflow: 5 becomes 2^64 - 5, which the cast turns into -5.
            if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1)
                return static_cast<std::int64_t>(0 - magnitude);
        } else if (error != std::errc::result_out_of_range) {
            throw Json5Error(line, column, "the number cannot be read");
        }
        double value = 0;
        // Reached by magnitudes too large for the integer types. hexValue serves both bases, as 0
        // to 9 have the same value in each.
        for (const char digit : digits) value = value * base + hexValue(static_cast<unsigned char>(digit));
        return negative ? -value : value;
    }

    std::string_view text_;
    std::size_t offset_ = 0;
    std::size_t line_ = 1;
    std::size_t column_ = 1;
};

}  // namespace

nlohmann::json parseJson5(std::string_view text) {
    return Reader(text).document();
}

}  // namespace glim::art
