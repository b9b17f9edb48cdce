/*
 * Turns a document tree into text in one recursive walk that appends to a single string. Each
 * writeJson overload goes through write, which gives a Writer a local string; value picks the
 * spelling by node type, and array and object call back into value one depth further in. Depth
 * affects only the indentation of the pretty layout. If a node cannot be written, the exception
 * discards the local string, so a caller gets the whole text or none.
 */
#include "GlimSystem/Json/JsonWrite.hpp"

#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Json/WrittenNumber.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace glim::json {
namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence starting at `text[0]`, or 0 when it is ill-formed;
// `consumed` is then the maximal ill-formed prefix to replace with one U+FFFD.
std::size_t sequenceLength(std::string_view text, std::size_t& consumed) {
    // The caller passes at least one byte, since text[0] is read unchecked.
    const auto lead = static_cast<unsigned char>(text[0]);
    consumed = 1;
    std::size_t length = 0;
    // Only the second byte has a range that depends on the lead. With E0 80 80, 0x80 is below
    // 0xA0, so one byte is consumed; the two stray continuation bytes then fail on their own,
    // giving three replacements.
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) secondLow = 0xA0;   // overlong
        if (lead == 0xED) secondHigh = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) secondLow = 0x90;   // overlong
        if (lead == 0xF4) secondHigh = 0x8F;  // beyond U+10FFFF
    } else {
        // Bytes 80 to C1 and F5 to FF cannot begin a sequence.
        return 0;
    }
    if (text.size() < 2) return 0;
    const auto second = static_cast<unsigned char>(text[1]);
    if (second < secondLow || second > secondHigh) return 0;
    consumed = 2;
    // Continuation bytes are counted as they are accepted, so E2 82 followed by 'A' stops with
    // consumed at 2: one replacement covers both bytes and 'A' is read afresh. On success consumed
    // equals length.
    while (consumed < length) {
        if (consumed >= text.size() || !isContinuation(static_cast<unsigned char>(text[consumed]))) return 0;
        ++consumed;
    }
    return length;
}

void appendNumber(std::string& out, double value) {
    if (!std::isfinite(value)) throw Error("Cannot write a non-finite number as JSON.");
    char buffer[32];
    // Within this bound the cast to a 64-bit integer is in range and exact. Larger whole values go
    // on to the scientific path, where their exponent is at least 15.
    if (std::trunc(value) == value && std::fabs(value) <= 9007199254740992.0) {
        // The integer cast would lose the sign of negative zero.
        if (value == 0 && std::signbit(value)) {
            out += "-0";
            return;
        }
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
        out.append(buffer, result.ptr);
        return;
    }
    // Shortest round-trip digits in scientific form, e.g. "-1.25e-03"; laid out as a plain
    // decimal when the exponent is between -4 and 14, which is when %g would.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = scientific.find('e');
    int exponent = 0;
    // from_chars rejects a leading '+', so it is skipped, while '-' is left for it to read: "e+03"
    // gives 3 and "e-03" gives -3.
    std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1),
                    scientific.data() + scientific.size(), exponent);
    if (exponent < -4 || exponent > 14) {
        out += scientific;
        return;
    }
    std::string_view mantissa = scientific.substr(0, e);
    if (mantissa.front() == '-') {
        out += '-';
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    // For 1.25e-03 the digits are 125 and the exponent is -3, so two zeros follow the point:
    // 0.00125.
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
        return;
    }
    // Whole values in this range took the integer path, so a fraction digit always remains.
    const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
    // For 1.2345e+03 the first four digits form the integer part: 1234.5.
    out.append(digits, 0, integerDigits);
    out += '.';
    out.append(digits, integerDigits);
}

// Holds the output by reference, so the string must outlive the Writer. J is one of the two
// nlohmann document types, and both share the same value_t.
template <class J>
class Writer {
public:
    Writer(std::string& out, JsonStyle style) : out_(out), style_(style) {}

    // `depth` is the level at which this value stands; a container indents its closing bracket to
    // it and its children one level more. The get_ptr calls read the stored value in place,
    // without a copy.
    void value(const J& value, int depth) {
        switch (value.type()) {
            case nlohmann::json::value_t::null:
                out_ += "null";
                break;
            case nlohmann::json::value_t::boolean:
                out_ += *value.template get_ptr<const bool*>() ? "true" : "false";
                break;
            case nlohmann::json::value_t::number_integer:
                integer(*value.template get_ptr<const typename J::number_integer_t*>());
                break;
            case nlohmann::json::value_t::number_unsigned:
                integer(*value.template get_ptr<const typename J::number_unsigned_t*>());
                break;
            case nlohmann::json::value_t::number_float:
                appendNumber(out_, *value.template get_ptr<const typename J::number_float_t*>());
                break;
            case nlohmann::json::value_t::string:
                string(*value.template get_ptr<const std::string*>());
                break;
            case nlohmann::json::value_t::array:
                array(value, depth);
                break;
            case nlohmann::json::value_t::object:
                object(value, depth);
                break;
            case nlohmann::json::value_t::binary:
                // Binary is accepted only as the carrier of a written number; with another
                // subtype, or none, it falls to the throw.
                if (const std::optional<std::string_view> number = writtenNumberText(value)) {
                    out_ += *number;
                    break;
                }
                throw Error("Cannot write binary data as JSON.");
            case nlohmann::json::value_t::discarded:
                throw Error("Cannot write a discarded value as JSON.");
        }
    }

private:
    template <class Integer>
    void integer(Integer number) {
        // A 64-bit integer takes at most 20 characters, sign included, so the conversion cannot
        // run out of room.
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
        out_.append(buffer, result.ptr);
    }

    void string(std::string_view text) {
        out_ += '"';
        std::size_t index = 0;
        // Each pass copies a run of plain bytes at once, then handles the one byte or sequence
        // that ended it. At least one byte is consumed there, so the loop ends even on ill-formed
        // text.
        while (index < text.size()) {
            const std::size_t runStart = index;
            while (index < text.size() && isPlain(static_cast<unsigned char>(text[index]))) ++index;
            out_ += text.substr(runStart, index - runStart);
            if (index == text.size()) break;
            const auto byte = static_cast<unsigned char>(text[index]);
            if (byte >= 0x80) {
                std::size_t consumed = 0;
                const std::size_t length = sequenceLength(text.substr(index), consumed);
                out_ += length > 0 ? text.substr(index, length) : replacementCharacter;
                index += consumed;
            } else {
                escape(byte);
                ++index;
            }
        }
        out_ += '"';
    }

    // '/' is not plain because its spelling depends on the style, and bytes from 0x80 up stop the
    // run so that their sequence gets checked.
    static bool isPlain(unsigned char byte) {
        return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\' && byte != '/';
    }

    void escape(unsigned char byte) {
        switch (byte) {
            case '"':
                out_ += "\\\"";
                return;
            case '\\':
                out_ += "\\\\";
                return;
            case '/':
                out_ += style_.slashes == Slashes::escaped ? "\\/" : "/";
                return;
            case '\b':
                out_ += "\\b";
                return;
            case '\f':
                out_ += "\\f";
                return;
            case '\n':
                out_ += "\\n";
                return;
            case '\r':
                out_ += "\\r";
                return;
            case '\t':
                out_ += "\\t";
                return;
            default:
                constexpr std::string_view hex = "0123456789abcdef";
                out_ += "\\u00";
                out_ += hex[byte >> 4];
                out_ += hex[byte & 0xF];
        }
    }

    void array(const J& value, int depth) {
        // Returning before any newline keeps an empty array on one line in the pretty layout too.
        if (value.empty()) {
            out_ += "[]";
            return;
        }
        out_ += '[';
        bool first = true;
        for (const J& element : value) {
            separator(first, depth + 1);
            // The parameter hides the method of the same name, hence `this->`.
            this->value(element, depth + 1);
        }
        newline(depth);
        out_ += ']';
    }

    void object(const J& value, int depth) {
        if (value.empty()) {
            out_ += "{}";
            return;
        }
        const auto& members = *value.template get_ptr<const typename J::object_t*>();
        // Pointers are sorted instead of members, so the const document keeps its order and no key
        // or value is copied.
        std::vector<const typename J::object_t::value_type*> ordered;
        ordered.reserve(members.size());
        for (const auto& member : members) ordered.push_back(&member);
        // nlohmann::json keeps its members in a std::map, so only the ordered type needs sorting.
        // The string comparison is bytewise: "Z" comes before "a".
        if (style_.keyOrder == KeyOrder::sorted && !std::is_same_v<J, nlohmann::json>) {
            std::sort(ordered.begin(), ordered.end(), [](auto a, auto b) { return a->first < b->first; });
        }
        out_ += '{';
        bool first = true;
        for (const auto* member : ordered) {
            separator(first, depth + 1);
            string(member->first);
            out_ += style_.layout == Layout::pretty ? " : " : ":";
            this->value(member->second, depth + 1);
        }
        newline(depth);
        out_ += '}';
    }

    // Called before each child with the child's depth; it clears `first` so that later children
    // get a comma.
    void separator(bool& first, int depth) {
        if (!first) out_ += ',';
        first = false;
        newline(depth);
    }

    void newline(int depth) {
        if (style_.layout != Layout::pretty) return;
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    std::string& out_;
    JsonStyle style_;
};

// The first line gets no indentation even when `depth` is above zero, because the caller places it
// after existing text.
template <class J>
std::string write(const J& document, JsonStyle style, int depth = 0) {
    std::string out;
    Writer<J>(out, style).value(document, depth);
    return out;
}

}  // namespace

std::string writeJson(const nlohmann::ordered_json& document, JsonStyle style) {
    return write(document, style);
}

std::string writeJson(const nlohmann::json& document, JsonStyle style) {
    return write(document, style);
}

// At depth 1 in the pretty layout, an object's members are indented by four spaces and its closing
// brace by two.
std::string writeJson(const nlohmann::ordered_json& value, JsonStyle style, int depth) {
    return write(value, style, depth);
}

}  // namespace glim::json
