/*
 * Reads the session and the moment out of whichever alternative a checkpoint holds. Each visit has
 * one lambda per alternative, so an added alternative must be handled in both before the code
 * compiles. A hand-off has no moment of its own and takes its record's completion time.
 */
#include "GlimAdapters/WatchLetters/WatchCheckpoint.hpp"

#include "GlimAdapters/WatchAssignment/Overloaded.hpp"

namespace glim::adapters {

SessionID WatchCheckpoint::session() const {
    return std::visit(Overloaded{[](const Started& started) { return started.info.id; },
                                 [](const Handoff& handoff) { return handoff.record.session; },
                                 [](const Ended& ended) { return ended.session; },
                                 [](const StopRequested& stop) { return stop.session; }},
                      value);
}

Date WatchCheckpoint::at() const {
    return std::visit(Overloaded{[](const Started& started) { return started.at; },
                                 [](const Handoff& handoff) { return handoff.record.completedAt; },
                                 [](const Ended& ended) { return ended.at; },
                                 [](const StopRequested& stop) { return stop.at; }},
                      value);
}

}  // namespace glim::adapters
