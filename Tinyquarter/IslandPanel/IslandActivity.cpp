/*
 * Orders activity identities and words an activity's title.
 */
#include "Tinyquarter/IslandPanel/IslandActivity.hpp"

namespace glim::app {

std::weak_ordering IslandActivity::ID::operator<=>(const ID& other) const {
    // Different kinds sort by their place in the variant: requests, then errors, then turns. Past
    // this line both hold the same kind, so `std::get` cannot throw.
    if (value.index() != other.value.index()) return value.index() <=> other.value.index();
    return std::visit(
        [&](const auto& mine) -> std::weak_ordering {
            const auto& theirs = std::get<std::decay_t<decltype(mine)>>(other.value);
            return mine <=> theirs;
        },
        value);
}

std::string IslandActivity::title() const {
    if (count >= 2) {
        return std::to_string(count) +
               (event == IslandEvent::error ? " agents need attention" : " requests waiting");
    }
    return std::string(app::title(event));
}

}  // namespace glim::app
