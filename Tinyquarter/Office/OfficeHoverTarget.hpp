#pragma once

#include "GlimCore/Model/Identifiers.hpp"

#include <optional>
#include <utility>

namespace glim::app {

// What the pointer rests on in the office: a character or the owner.
struct OfficeHoverTarget {
    static OfficeHoverTarget owner() { return {}; }
    static OfficeHoverTarget character(SessionID session) { return {std::move(session)}; }

    bool isOwner() const { return !session; }

    // None: the owner.
    std::optional<SessionID> session;

    bool operator==(const OfficeHoverTarget&) const = default;
};

}  // namespace glim::app
