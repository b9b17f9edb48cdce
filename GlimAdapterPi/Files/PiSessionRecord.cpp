/*
 * Decodes one JSON line in a single forward pass, straight into the optional fields of
 * PiSessionRecord. The reader is a recursive descent over a borrowed view with one shared
 * position: each method starts at its value and leaves the position just behind it. Any error
 * throws Invalid, which unwinds all levels and becomes an empty result in decode(). The remaining
 * methods answer questions about a decoded record.
 */
#include "GlimAdapterPi/Files/PiSessionRecord.hpp"

#include <charconv>
#include <cstdint>

#include "GlimSystem/Text/Trim.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim::pi {
namespace {

// A strict JSON reader over one line that keeps only the members a record names and checks the
// rest for syntax alone. Telemetry decodes every assistant line of a session on each settlement,
// so it must cost little more than reading the line; a general JSON tree costs several times that.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    // Carries no detail, as decode() only needs to know that the line is unusable.
    struct Invalid {};

    // A key that occurs twice takes its last value, and a later null clears an earlier one. This
    // holds for the nested objects too.
    std::optional<PiSessionRecord> record() {
        PiSessionRecord read;
        object([&](std::string_view key) {
            if (key == "type") {
                read.type = optionalString();
            } else if (key == "provider") {
                read.provider = optionalString();
            } else if (key == "modelId") {
                read.modelId = optionalString();
            } else if (key == "thinkingLevel") {
                read.thinkingLevel = optionalString();
            } else if (key == "message") {
                if (takeNull()) {
                    read.message.reset();
                } else {
                    read.message = message();
                }
            } else {
                // An unlisted value must still be consumed; otherwise object() would look for a
                // comma where the value starts.
                skipValue();
            }
        });
        blanks();
        // Text after the closing brace, such as a second object on the same line, makes the line
        // invalid.
        if (position_ != text_.size()) throw Invalid{};
        return read;
    }

private:
    PiSessionRecord::Message message() {
        PiSessionRecord::Message read;
        object([&](std::string_view key) {
            if (key == "role") {
                read.role = optionalString();
            } else if (key == "model") {
                read.model = optionalString();
            } else if (key == "provider") {
                read.provider = optionalString();
            } else if (key == "thinkingLevel") {
                read.thinkingLevel = optionalString();
            } else if (key == "usage") {
                if (takeNull()) {
                    read.usage.reset();
                } else {
                    read.usage = usage();
                }
            } else if (key == "content") {
                if (takeNull()) {
                    read.content.reset();
                } else {
                    read.content = content();
                }
            } else {
                skipValue();
            }
        });
        return read;
    }

    // Counts must be whole numbers: 12 is read, while 12.0 or "12" rejects the whole line and not
    // just this field.
    PiSessionRecord::Usage usage() {
        PiSessionRecord::Usage read;
        object([&](std::string_view key) {
            if (key == "input") {
                read.input = optionalInteger();
            } else if (key == "output") {
                read.output = optionalInteger();
            } else if (key == "cacheRead") {
                read.cacheRead = optionalInteger();
            } else if (key == "cacheWrite") {
                read.cacheWrite = optionalInteger();
            } else if (key == "reasoning") {
                read.reasoning = optionalInteger();
            } else if (key == "totalTokens") {
                read.totalTokens = optionalInteger();
            } else if (key == "cost") {
                if (takeNull()) {
                    read.cost.reset();
                    // Leaves only this callback; object() goes on with the next member of usage.
                    return;
                }
                PiSessionRecord::Usage::Cost cost;
                object([&](std::string_view costKey) {
                    if (costKey == "total") {
                        cost.total = optionalNumber();
                    } else {
                        skipValue();
                    }
                });
                read.cost = cost;
            } else {
                skipValue();
            }
        });
        return read;
    }

    // Each element must be an object, so a null or a bare string in the list rejects the line, as
    // does content given as plain text. An empty list gives an empty vector, which differs from
    // absent content.
    std::vector<PiSessionRecord::Block> content() {
        std::vector<PiSessionRecord::Block> blocks;
        expect('[');
        if (take(']')) return blocks;
        do {
            PiSessionRecord::Block block;
            object([&](std::string_view key) {
                if (key == "type") {
                    block.type = optionalString();
                } else if (key == "text") {
                    block.text = optionalString();
                } else {
                    skipValue();
                }
            });
            blocks.push_back(std::move(block));
        } while (take(','));
        expect(']');
        return blocks;
    }

    // An object whose members are each handed to `member` with the reader at the value.
    template <class Member>
    void object(Member&& member) {
        // The key is decoded before it is compared, so an escaped spelling matches as well. The
        // view given to `member` lives only for that call. A trailing comma fails because string()
        // then meets the brace instead of a quote.
        expect('{');
        const Nesting nesting(depth_);
        if (take('}')) return;
        do {
            blanks();
            const std::string key = string();
            expect(':');
            blanks();
            member(std::string_view(key));
        } while (take(','));
        expect('}');
    }

    // Walks nested values recursively and keeps nothing, but applies the same syntax rules as the
    // fields that are read.
    void skipValue() {
        blanks();
        if (position_ >= text_.size()) throw Invalid{};
        const char c = text_[position_];
        if (c == '{') {
            object([&](std::string_view) { skipValue(); });
        } else if (c == '[') {
            ++position_;
            const Nesting nesting(depth_);
            if (take(']')) return;
            do skipValue();
            while (take(','));
            expect(']');
        } else if (c == '"') {
            skipString();
        } else if (c == 't') {
            literal("true");
        } else if (c == 'f') {
            literal("false");
        } else if (c == 'n') {
            literal("null");
        } else {
            number();
        }
    }

    // Moves past blanks in either case, but past the word only on a match. Trailing letters, as in
    // "nullx", are caught by the caller's next expected comma or bracket.
    bool takeNull() {
        blanks();
        if (text_.substr(position_).starts_with("null")) {
            position_ += 4;
            return true;
        }
        return false;
    }

    std::optional<std::string> optionalString() {
        if (takeNull()) return std::nullopt;
        return string();
    }

    std::optional<std::int64_t> optionalInteger() {
        if (takeNull()) return std::nullopt;
        const Number read = number();
        if (!read.integer) throw Invalid{};
        return read.integer;
    }

    std::optional<double> optionalNumber() {
        if (takeNull()) return std::nullopt;
        return number().value;
    }

    // `integer` is set only for a number without fraction or exponent that fits 64 bits; `value`
    // holds the floating-point reading.
    struct Number {
        double value = 0;
        std::optional<std::int64_t> integer{};
    };

    // Callers have skipped blanks already, so `start` is the first character of the number itself.
    Number number() {
        const std::size_t start = position_;
        take('-');
        if (position_ >= text_.size() || !isDigit(text_[position_])) throw Invalid{};
        // A leading zero ends the integer part. In 012 the reader stops before the 1, and the
        // caller then fails to find its comma or bracket.
        if (text_[position_] == '0') {
            ++position_;
        } else {
            while (position_ < text_.size() && isDigit(text_[position_])) ++position_;
        }
        bool whole = true;
        if (position_ < text_.size() && text_[position_] == '.') {
            whole = false;
            ++position_;
            digits();
        }
        if (position_ < text_.size() && (text_[position_] == 'e' || text_[position_] == 'E')) {
            whole = false;
            ++position_;
            if (position_ < text_.size() && (text_[position_] == '+' || text_[position_] == '-')) ++position_;
            digits();
        }
        const char* first = text_.data() + start;
        const char* last = text_.data() + position_;
        Number read;
        // 9223372036854775808 is one above the largest value and leaves `integer` empty, which
        // optionalInteger refuses but skipValue accepts.
        if (whole) {
            std::int64_t integer = 0;
            if (std::from_chars(first, last, integer).ec == std::errc()) read.integer = integer;
        }
        // A number outside the range of double, such as 1e999, is valid syntax and reads as 0
        // instead of rejecting the line.
        if (std::from_chars(first, last, read.value).ec != std::errc()) read.value = 0;
        return read;
    }

    void digits() {
        if (position_ >= text_.size() || !isDigit(text_[position_])) throw Invalid{};
        while (position_ < text_.size() && isDigit(text_[position_])) ++position_;
    }

    // Copies runs of ordinary characters at once and stops at a quote, a backslash or a control
    // character. `plain` stays true while only unescaped ASCII was seen, which spares most of the
    // work of a UTF-8 check.
    std::string string() {
        expectHere('"');
        std::string read;
        bool plain = true;
        for (;;) {
            const std::size_t start = position_;
            while (position_ < text_.size() && text_[position_] != '"' && text_[position_] != '\\' &&
                   static_cast<unsigned char>(text_[position_]) >= 0x20) {
                plain = plain && static_cast<unsigned char>(text_[position_]) < 0x80;
                ++position_;
            }
            read.append(text_.substr(start, position_ - start));
            if (position_ >= text_.size()) throw Invalid{};
            const char c = text_[position_++];
            if (c == '"') break;
            // What is left here is a raw control character below 0x20, which JSON allows only in
            // escaped form.
            if (c != '\\') throw Invalid{};
            escape(read);
            plain = false;
        }
        if (!plain && !sys::isValidUtf8(read)) throw Invalid{};
        return read;
    }

    // Like string(), but without a copy. Escapes are still decoded into a throwaway string, so a
    // broken escape or surrogate pair is noticed here too.
    void skipString() {
        expectHere('"');
        const std::size_t start = position_;
        bool plain = true;
        for (;;) {
            while (position_ < text_.size() && text_[position_] != '"' && text_[position_] != '\\' &&
                   static_cast<unsigned char>(text_[position_]) >= 0x20) {
                plain = plain && static_cast<unsigned char>(text_[position_]) < 0x80;
                ++position_;
            }
            if (position_ >= text_.size()) throw Invalid{};
            const char c = text_[position_++];
            if (c == '"') break;
            if (c != '\\') throw Invalid{};
            std::string ignored;
            escape(ignored);
        }
        // Checks the raw bytes, leaving out the closing quote that position_ has passed. Escapes
        // are ASCII in raw form, so they need not clear `plain`.
        if (!plain && !sys::isValidUtf8(text_.substr(start, position_ - 1 - start))) throw Invalid{};
    }

    // Called with the position just behind the backslash; appends the decoded character to `read`.
    void escape(std::string& read) {
        if (position_ >= text_.size()) throw Invalid{};
        const char c = text_[position_++];
        switch (c) {
            case '"':
                read += '"';
                return;
            case '\\':
                read += '\\';
                return;
            case '/':
                read += '/';
                return;
            case 'b':
                read += '\b';
                return;
            case 'f':
                read += '\f';
                return;
            case 'n':
                read += '\n';
                return;
            case 'r':
                read += '\r';
                return;
            case 't':
                read += '\t';
                return;
            case 'u':
                break;
            default:
                throw Invalid{};
        }
        char32_t scalar = hex4();
        if (scalar >= 0xD800 && scalar <= 0xDBFF) {
            if (!text_.substr(position_).starts_with("\\u")) throw Invalid{};
            position_ += 2;
            const char32_t low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) throw Invalid{};
            scalar = 0x10000 + ((scalar - 0xD800) << 10) + (low - 0xDC00);
        } else if (scalar >= 0xDC00 && scalar <= 0xDFFF) {
            throw Invalid{};
        }
        sys::appendUtf8(read, scalar);
    }

    // Builds the value four bits at a time, so 00e9 gives 0xE9. The length is tested up front,
    // which lets the loop read without further bounds checks.
    char32_t hex4() {
        if (position_ + 4 > text_.size()) throw Invalid{};
        char32_t value = 0;
        for (int index = 0; index < 4; ++index) {
            const char c = text_[position_++];
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= static_cast<char32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<char32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= static_cast<char32_t>(c - 'A' + 10);
            } else {
                throw Invalid{};
            }
        }
        return value;
    }

    void literal(std::string_view word) {
        if (!text_.substr(position_).starts_with(word)) throw Invalid{};
        position_ += word.size();
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    void blanks() {
        while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t' ||
                                            text_[position_] == '\n' || text_[position_] == '\r'))
            ++position_;
    }
    // Skips blanks first, which suits punctuation between values. expectHere() does not, because
    // blanks behind an opening quote belong to the string.
    bool take(char c) {
        blanks();
        if (position_ < text_.size() && text_[position_] == c) {
            ++position_;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!take(c)) throw Invalid{};
    }
    void expectHere(char c) {
        if (position_ >= text_.size() || text_[position_] != c) throw Invalid{};
        ++position_;
    }

    // A damaged line of brackets alone must not exhaust the stack.
    static constexpr int deepestNesting = 256;
    // Counts open objects and skipped arrays for as long as the guard lives, so siblings do not
    // add up. Level 256 is accepted and level 257 throws. Copying is off because a copy would
    // lower the count twice.
    struct Nesting {
        explicit Nesting(int& depth) : depth_(depth) {
            if (++depth_ > deepestNesting) throw Invalid{};
        }
        ~Nesting() { --depth_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
        int& depth_;
    };

    // Borrowed from the caller, so the line must outlive the reader; the record holds its own
    // copies.
    std::string_view text_;
    std::size_t position_ = 0;
    int depth_ = 0;
};

}  // namespace

std::optional<PiSessionRecord> PiSessionRecord::decode(std::string_view line) {
    try {
        return LineReader(line).record();
    } catch (const LineReader::Invalid&) {
        return std::nullopt;
    }
}

// An absent type or role compares unequal to the text. True also means `message` is set, which
// callers rely on when they dereference it.
bool PiSessionRecord::isAssistantMessage() const {
    return type == "message" && message && message->role == "assistant";
}

std::string PiSessionRecord::assistantText() const {
    if (!message || !message->content) return {};
    std::string joined;
    // A flag and not joined.empty(), so an empty first block still counts: "a", "" and "b" give
    // "a", an empty line and "b".
    bool first = true;
    for (const Block& block : *message->content) {
        if (block.type != "text" || !block.text) continue;
        if (!first) joined += "\n";
        joined += *block.text;
        first = false;
    }
    return sys::trimmed(joined);
}

}  // namespace glim::pi
