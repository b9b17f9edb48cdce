#pragma once

#include <cstddef>
#include <cstdint>

// The grapheme break class of every scalar with one, as sorted, disjoint ranges; scalars outside
// every range are of class Other and not Extended_Pictographic. The source is generated from ICU
// at build time (GlimSystem/Generators), so the cut agrees with ICU's without linking it.
namespace glim::sys::graphemeBreakTable {

struct Range {
    std::uint32_t first;
    std::uint32_t last;
    // The Grapheme_Cluster_Break value in the low five bits; Extended_Pictographic as bit 5, an
    // Indic linking consonant as bit 6, a virama as bit 7 and a non-zero combining class as bit 8.
    std::uint16_t value;
};

extern const Range ranges[];
extern const std::size_t rangeCount;

}  // namespace glim::sys::graphemeBreakTable
