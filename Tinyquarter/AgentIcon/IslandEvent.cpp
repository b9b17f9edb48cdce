/*
 * Turns an event into its fixed stored word or its fixed headline through two switches that have
 * no default case, so a compiler can warn when a new event lacks its text.
 */
#include "Tinyquarter/AgentIcon/IslandEvent.hpp"

namespace glim::app {

std::string_view rawValue(IslandEvent event) {
    switch (event) {
        case IslandEvent::approval:
            return "approval";
        case IslandEvent::input:
            return "input";
        case IslandEvent::error:
            return "error";
        case IslandEvent::completed:
            return "completed";
        case IslandEvent::started:
            return "started";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; it reads
    // as an approval, and title() falls back the same way.
    return "approval";
}

std::string_view title(IslandEvent event) {
    switch (event) {
        case IslandEvent::approval:
            return "Approval needed";
        case IslandEvent::input:
            return "Agent needs input";
        case IslandEvent::error:
            return "Agent encountered an error";
        case IslandEvent::completed:
            return "Task completed";
        case IslandEvent::started:
            return "Agent started working";
    }
    return "Approval needed";
}

}  // namespace glim::app
