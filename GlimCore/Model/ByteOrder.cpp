/*
 * Orders texts that are long or come in pieces. compareBytes passes its long texts to
 * compareLongBytes, and compareJoinedBytes calls compareBytes for each stretch its two sides have
 * in common.
 */
#include "GlimCore/Model/ByteOrder.hpp"

namespace glim {

// Both texts need at least 8 bytes, or count - 8 below would wrap.
std::strong_ordering compareLongBytes(std::string_view left, std::string_view right) {
    using namespace byte_order_detail;
    const std::size_t count = std::min(left.size(), right.size());
    const char* a = left.data();
    const char* b = right.data();
    for (std::size_t index = 0; index + 8 <= count; index += 8) {
        const auto wordA = loadWord<std::uint64_t>(a + index);
        const auto wordB = loadWord<std::uint64_t>(b + index);
        if (wordA != wordB) return orderOfFirstDifference(wordA, wordB);
    }
    // Covers the tail the loop leaves: with count 20 it reads words at 0 and 8, and this one
    // starts at 12, where bytes 12 to 15 are already known to be equal.
    const auto lastA = loadWord<std::uint64_t>(a + count - 8);
    const auto lastB = loadWord<std::uint64_t>(b + count - 8);
    if (lastA != lastB) return orderOfFirstDifference(lastA, lastB);
    return left.size() <=> right.size();
}

std::strong_ordering compareJoinedBytes(std::array<std::string_view, 3> left,
                                        std::array<std::string_view, 3> right) {
    std::size_t leftIndex = 0;
    std::size_t rightIndex = 0;
    std::string_view leftRest = left[0];
    std::string_view rightRest = right[0];
    while (true) {
        while (leftRest.empty() && leftIndex + 1 < left.size()) leftRest = left[++leftIndex];
        while (rightRest.empty() && rightIndex + 1 < right.size()) rightRest = right[++rightIndex];
        // At least one text is used up here. false orders before true, so the text that ended
        // comes first, and two that ended together are equal.
        if (leftRest.empty() || rightRest.empty()) return !leftRest.empty() <=> !rightRest.empty();
        // Comparing equal lengths keeps the end of a piece from counting as the end of the text:
        // "ab", "c" against "a", "bc" is compared as "a", "b", "c" and comes out equal.
        const std::size_t count = std::min(leftRest.size(), rightRest.size());
        if (const auto order = compareBytes(leftRest.substr(0, count), rightRest.substr(0, count));
            order != 0) {
            return order;
        }
        leftRest.remove_prefix(count);
        rightRest.remove_prefix(count);
    }
}

}  // namespace glim
