#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Byte order and equality of short texts, inline and without a library call: sorted tables of
// sessions compare identifiers of a few bytes thousands of times per office update. Words are
// read only inside the texts; a last word may overlap bytes already found equal, so it differs
// first where the remaining bytes do.
namespace glim {

namespace byte_order_detail {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

template <typename Word>
Word loadWord(const char* at) {
    Word word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// The order of the first byte, in memory order, where two unequal loaded words differ.
template <typename Word>
std::strong_ordering orderOfFirstDifference(Word left, Word right) {
    constexpr int bits = static_cast<int>(sizeof(Word)) * 8;
    const Word differing = left ^ right;
    const int shift = std::endian::native == std::endian::little
                          ? std::countr_zero(differing) & ~7
                          : bits - 8 - (std::countl_zero(differing) & ~7);
    return static_cast<unsigned char>(left >> shift) <=> static_cast<unsigned char>(right >> shift);
}

template <typename Word>
bool sameWords(const char* left, const char* right, std::size_t from, std::size_t to) {
    return loadWord<Word>(left + from) == loadWord<Word>(right + from) &&
           loadWord<Word>(left + to - sizeof(Word)) == loadWord<Word>(right + to - sizeof(Word));
}

}  // namespace byte_order_detail

// Orders texts like compareBytes, for long ones.
std::strong_ordering compareLongBytes(std::string_view left, std::string_view right);

// Orders two texts, each given as consecutive pieces, as if the pieces were joined.
std::strong_ordering compareJoinedBytes(std::array<std::string_view, 3> left,
                                        std::array<std::string_view, 3> right);

// Whether two texts hold the same bytes.
inline bool sameBytes(std::string_view left, std::string_view right) {
    using namespace byte_order_detail;
    const std::size_t count = left.size();
    if (count != right.size()) return false;
    const char* a = left.data();
    const char* b = right.data();
    if (count >= 8) {
        for (std::size_t index = 0; index + 16 < count; index += 8) {
            if (loadWord<std::uint64_t>(a + index) != loadWord<std::uint64_t>(b + index)) return false;
        }
        return sameWords<std::uint64_t>(a, b, count > 16 ? count - 16 : 0, count);
    }
    if (count >= 4) return sameWords<std::uint32_t>(a, b, 0, count);
    for (std::size_t index = 0; index < count; ++index) {
        if (a[index] != b[index]) return false;
    }
    return true;
}

// Orders two texts by their bytes taken as unsigned, a shorter prefix first: the order of
// std::string's comparison.
inline std::strong_ordering compareBytes(std::string_view left, std::string_view right) {
    using namespace byte_order_detail;
    const std::size_t count = std::min(left.size(), right.size());
    const char* a = left.data();
    const char* b = right.data();
    if (count >= 8) {
        const auto firstA = loadWord<std::uint64_t>(a);
        const auto firstB = loadWord<std::uint64_t>(b);
        if (firstA != firstB) return orderOfFirstDifference(firstA, firstB);
        if (count > 16) return compareLongBytes(left, right);
        const auto lastA = loadWord<std::uint64_t>(a + count - 8);
        const auto lastB = loadWord<std::uint64_t>(b + count - 8);
        if (lastA != lastB) return orderOfFirstDifference(lastA, lastB);
    } else if (count >= 4) {
        const auto firstA = loadWord<std::uint32_t>(a);
        const auto firstB = loadWord<std::uint32_t>(b);
        if (firstA != firstB) return orderOfFirstDifference(firstA, firstB);
        const auto lastA = loadWord<std::uint32_t>(a + count - 4);
        const auto lastB = loadWord<std::uint32_t>(b + count - 4);
        if (lastA != lastB) return orderOfFirstDifference(lastA, lastB);
    } else {
        for (std::size_t index = 0; index < count; ++index) {
            if (a[index] != b[index]) {
                return static_cast<unsigned char>(a[index]) <=> static_cast<unsigned char>(b[index]);
            }
        }
    }
    return left.size() <=> right.size();
}

}  // namespace glim
