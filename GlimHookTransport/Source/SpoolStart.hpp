#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "GlimSystem/Time/Date.hpp"

namespace glim::hooks {

// Where reading a spool may begin so that a record stamped at or after `keepFrom` is never
// skipped: the start of a line at or before `size` such that every record before it was stamped
// before `keepFrom`.
//
// The relay stamps a record just before it takes the spool lock, so file order and stamp order
// agree only within `slack`: a line is taken as the boundary only when its own stamp lies more
// than `slack` before `keepFrom`. Found by bisection over the first `size` bytes, a few line
// reads whatever the spool's length. Lines without a readable "received_at" are stepped over.
// Never fails: a spool that cannot be read, or holds no record old enough, gives 0.
std::uint64_t spoolStartOffset(const std::string& path, std::uint64_t size, Date keepFrom,
                               std::chrono::seconds slack);

}  // namespace glim::hooks
