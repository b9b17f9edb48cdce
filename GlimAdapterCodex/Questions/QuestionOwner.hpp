#pragma once

#include <string>
#include <variant>

#include "GlimAdapterCodex/Questions/EditorLookup.hpp"

namespace glim::codex {

// Who holds an asynchronous question now: a desktop client, by the identifier the desktop
// application gave it, or an editor turn behind one bridge socket. Owners of different kinds
// never compare equal.
struct QuestionOwner {
    struct Desktop {
        std::string clientID;
        bool operator==(const Desktop&) const = default;
    };

    std::variant<Desktop, EditorOwner> value;

    bool operator==(const QuestionOwner&) const = default;
};

}  // namespace glim::codex
