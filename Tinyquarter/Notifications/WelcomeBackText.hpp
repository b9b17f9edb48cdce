#pragma once

#include "GlimCore/Model/OwnerStatus.hpp"
#include "GlimCore/Store/Snapshot.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace glim::app {

struct WelcomeBackText {
    std::string title{};
    std::string body{};

    bool operator==(const WelcomeBackText&) const = default;
};

// What the owner is told on coming back from away or off into `current`: the hand-offs of the
// episode, what glim denied and declined meanwhile and how many sessions owe work; none when
// there is nothing to say or it was no return.
std::optional<WelcomeBackText> welcomeBackText(OwnerStatus previous, const Snapshot& current,
                                               std::size_t handoffCount);

}  // namespace glim::app
