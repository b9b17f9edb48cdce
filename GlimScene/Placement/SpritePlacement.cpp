/*
 * Maps postures, badges and owner postures to the text, clip and picture names used for them. The
 * parsers go the other way by trying each listed value against toString, so the two directions
 * cannot drift apart. Where a toString switch matches no enumerator, a fallback name is returned,
 * while the parsers answer unknown text with nullopt.
 */
#include "GlimScene/Placement/SpritePlacement.hpp"

#include <array>

namespace glim::scene {

namespace {

// parsePosture finds only what is listed here; a posture added to the enum but not to this list
// would turn into text but not parse back.
constexpr std::array<Posture, 5> allPostures = {Posture::deskWork, Posture::chillIdle, Posture::audience,
                                                Posture::slumped, Posture::gymErrored};
constexpr std::array<Badge, 3> allBadges = {Badge::needsApproval, Badge::needsInput, Badge::errored};

}  // namespace

std::string_view toString(Posture posture) {
    switch (posture) {
        case Posture::deskWork:
            return "deskWork";
        case Posture::chillIdle:
            return "chillIdle";
        case Posture::audience:
            return "audience";
        case Posture::slumped:
            return "slumped";
        case Posture::gymErrored:
            return "gymErrored";
    }
    return "deskWork";
}

// The match is exact and case-sensitive: "slumped" gives Posture::slumped, while "Slumped" gives
// nullopt.
std::optional<Posture> parsePosture(std::string_view rawValue) {
    for (const auto posture : allPostures) {
        if (toString(posture) == rawValue) {
            return posture;
        }
    }
    return std::nullopt;
}

// placements dereferences the result for slumped and gymErrored without a check, so those two must
// keep a frame here.
std::optional<std::string_view> fixedFrame(Posture posture) {
    switch (posture) {
        case Posture::audience:
            return "idle/west";
        case Posture::slumped:
            return "slump";
        case Posture::gymErrored:
            return "idle/south";
        case Posture::deskWork:
        case Posture::chillIdle:
            break;
    }
    return std::nullopt;
}

std::string_view toString(Badge badge) {
    switch (badge) {
        case Badge::needsApproval:
            return "needsApproval";
        case Badge::needsInput:
            return "needsInput";
        case Badge::errored:
            return "errored";
    }
    return "needsApproval";
}

std::optional<Badge> parseBadge(std::string_view rawValue) {
    for (const auto badge : allBadges) {
        if (toString(badge) == rawValue) {
            return badge;
        }
    }
    return std::nullopt;
}

// These names are prefixed and hyphenated, unlike those of toString: needsInput becomes
// status/needs-input here, so the two are not interchangeable.
std::string_view assetName(Badge badge) {
    switch (badge) {
        case Badge::needsApproval:
            return "status/needs-approval";
        case Badge::needsInput:
            return "status/needs-input";
        case Badge::errored:
            return "status/errored";
    }
    return "status/needs-approval";
}

std::string_view toString(OwnerPosture posture) {
    switch (posture) {
        case OwnerPosture::working:
            return "working";
        case OwnerPosture::attending:
            return "attending";
        case OwnerPosture::exercising:
            return "exercising";
        case OwnerPosture::absent:
            return "absent";
    }
    return "working";
}

std::string_view clip(OwnerPosture posture) {
    switch (posture) {
        case OwnerPosture::attending:
            return "attend/east";
        case OwnerPosture::exercising:
            return "lift/south";
        case OwnerPosture::working:
        case OwnerPosture::absent:
            break;
    }
    // Working and absent share this clip, so the clip alone does not tell whether the owner is
    // present.
    return "idle/south";
}

}  // namespace glim::scene
