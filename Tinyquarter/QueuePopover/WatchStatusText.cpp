/*
 * Joins a watch session's state with whichever optional parts it has, separator included: state
 * "On" and post "Desk" give "On · Standing behind Desk".
 */
#include "Tinyquarter/QueuePopover/Seams/WatchSessionSource.hpp"

namespace glim::app {

std::string watchStatusText(const WatchSessionInfo& info) {
    std::string text = info.stateLine;
    const auto add = [&](const std::optional<std::string>& part) {
        if (part) text += " · " + *part;
    };
    add(info.coverageLine);
    if (info.postName) add("Standing behind " + *info.postName);
    add(info.usageLine);
    return text;
}

}  // namespace glim::app
