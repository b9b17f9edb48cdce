#pragma once

#include <cstddef>
#include <string_view>

namespace glim::sys {

// Extended grapheme cluster boundaries without ICU, for the relay, which must not load it: the
// Unicode rules over break classes generated from ICU's own data, so clusters are the ones
// graphemeCount sees. Ill-formed UTF-8 decodes as U+FFFD per maximal subpart, as everywhere.

// The end of the cluster that begins at `offset` (below text.size()): the offset of the next
// boundary, or text.size().
std::size_t nextGraphemeBoundary(std::string_view text, std::size_t offset);

}  // namespace glim::sys
