#pragma once

#include "Tinyquarter/Office/OfficeViewSize.hpp"

#include <set>
#include <string>

namespace glim::app {

// How much of a session the pane shows for its host and the room's size.
struct PaneDensity {
    int tailEntries = 11;
    // Detail lines left out: "files", "cwd", "model".
    std::set<std::string> sheds;
    bool pinsSpeech = true;

    static PaneDensity forHost(bool windowed, OfficeViewSize size);

    bool operator==(const PaneDensity&) const = default;
};

}  // namespace glim::app
