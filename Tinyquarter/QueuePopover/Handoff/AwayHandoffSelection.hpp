#pragma once

#include "GlimCore/AwayHandoff/AwayHandoff.hpp"
#include "GlimSystem/Identity/UUID.hpp"

#include <cstddef>
#include <optional>
#include <vector>

namespace glim::app::handoffs {

// The index of the record the reader shows among `records` (not empty): the selected one when
// it is still there; else its neighbour at the same position, staying in its away period when
// the period still has records there or before; the first when nothing was selected.
std::size_t selectionIndex(const std::vector<AwayHandoff>& previous, const std::optional<UUID>& selected,
                           const std::vector<AwayHandoff>& records);

}  // namespace glim::app::handoffs
