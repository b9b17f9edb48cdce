#pragma once

#include <memory>
#include <stop_token>
#include <string>

#include "GlimSystem/Time/Clock.hpp"

namespace glim::hooks {

// Folds the records that relays wrote beside a busy spool (SpoolOverflow) into the spool as soon
// as its lock is free, so the spool's reader delivers them even when no later relay comes to do
// it. Waits on the folder's events, never on a timer, while no record waits; while records wait
// behind a held lock, tries again after a pause that grows from 50 ms to 500 ms on `clock`. Records
// that cannot be folded in once (SpoolOverflow::Stuck) are said once and tried again only when the
// folder or the record in the way changes: on the folder's events and the recovery tick
// (PathRecheck). Returns when `stop` fires.
void foldOverflowWhileRunning(const std::string& spool, const std::shared_ptr<Clock>& clock,
                              const std::stop_token& stop);

}  // namespace glim::hooks
