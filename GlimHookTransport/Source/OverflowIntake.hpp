#pragma once

#include <stop_token>
#include <string>

#include "GlimSystem/Time/Clock.hpp"

namespace glim::hooks {

// Folds the records that relays wrote beside a busy spool (SpoolOverflow) into the spool as soon
// as its lock is free, so the spool's reader delivers them even when no later relay comes to do
// it. Waits on the folder's events, never on a timer, while no record waits; while records wait
// behind a held lock, tries again after a pause that grows from 50 ms to 500 ms on `clock`.
// Returns when `stop` fires.
void foldOverflowWhileRunning(const std::string& spool, const Clock& clock, const std::stop_token& stop);

}  // namespace glim::hooks
