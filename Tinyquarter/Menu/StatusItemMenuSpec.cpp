/*
 * Builds the menu as a list of items from one State, without touching a widget. The titles double
 * as keys: actionFor in StatusMenu.cpp picks most actions by comparing them, so a text changed
 * here must be changed there too.
 */
#include "Tinyquarter/Menu/StatusItemMenuSpec.hpp"

#include <cctype>

namespace glim::app::StatusItemMenuSpec {

std::string ownerStatusTitle(OwnerStatus status) {
    std::string title(toString(status));
    // The cast matters: toupper is undefined for a negative char other than EOF.
    if (!title.empty()) title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
    return title;
}

std::string statusLine(const State& state) {
    std::string line = "Status: " + ownerStatusTitle(state.ownerStatus);
    if (state.ownerStatus != OwnerStatus::available && state.paused) line += " — still answering";
    return line;
}

std::vector<Item> items(const State& state) {
    const Item separator{.isSeparator = true};
    std::vector<Item> items;
    items.push_back({.title = statusLine(state), .submenu = Submenu::status});
    if (state.unreadWatchResult) items.push_back({.title = *state.unreadWatchResult});
    items.push_back(separator);
    items.push_back({.title = "Layout", .submenu = Submenu::layout});
    // When `hidden` is absent the title falls back to "Hide Glimagents" and the item is disabled.
    // Pausing disables it as well, whatever `hidden` holds.
    items.push_back({.title = state.hidden.value_or(false) ? "Show Glimagents" : "Hide Glimagents",
                     .enabled = state.hidden.has_value() && !state.paused});
    items.push_back(separator);
    if (state.setupPending) items.push_back({.title = "Resume Setup…"});
    items.push_back({.title = "Settings…"});
    items.push_back({.title = state.update.title, .enabled = state.update.enabled, .isUpdate = true});
    items.push_back({.title = "Report a Problem…", .enabled = state.problemReportAvailable});
    items.push_back(separator);
    items.push_back({.title = state.paused ? "Resume" : "Pause All"});
    items.push_back({.title = "Quit Glimagents"});
    return items;
}

}  // namespace glim::app::StatusItemMenuSpec
