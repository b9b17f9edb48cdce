/*
 * Maps the owner's status to the word and colour of the tag that buildOwnerStatus draws.
 */
#include "GlimScene/Scene/OwnerStatusTell.hpp"

namespace glim::scene {

std::optional<std::string_view> ownerStatusTellText(OwnerStatus status) {
    switch (status) {
        case OwnerStatus::busy:
            return "BUSY";
        case OwnerStatus::away:
            return "AWAY";
        case OwnerStatus::off:
            return "OFF";
        case OwnerStatus::available:
            break;
    }
    // Available ends up here, and the empty result tells the caller to draw no tag.
    return std::nullopt;
}

sg::Colour ownerStatusTellColour(OwnerStatus status) {
    switch (status) {
        case OwnerStatus::busy:
            return sg::Colour::rgb(100, 167, 232);
        case OwnerStatus::away:
            return sg::Colour::rgb(232, 163, 61);
        case OwnerStatus::off:
            return sg::Colour::rgb(198, 85, 69);
        case OwnerStatus::available:
            break;
    }
    // A fallback for available; buildOwnerStatus asks for a colour only after getting a word.
    return sg::Colour::white();
}

}  // namespace glim::scene
