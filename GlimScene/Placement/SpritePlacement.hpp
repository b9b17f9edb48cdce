#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimScene/Layout/LayoutGeometry.hpp"
#include "GlimScene/Layout/RouteLocation.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace glim::scene {

enum class Posture { deskWork, chillIdle, audience, slumped, gymErrored };

std::string_view toString(Posture posture);
std::optional<Posture> parsePosture(std::string_view rawValue);
// The clip of the postures that do not take their slot's: none for deskWork and chillIdle.
std::optional<std::string_view> fixedFrame(Posture posture);

enum class Badge { needsApproval, needsInput, errored };

std::string_view toString(Badge badge);
std::optional<Badge> parseBadge(std::string_view rawValue);
// The badge picture's name in the art.
std::string_view assetName(Badge badge);

// How one visible session is drawn in one snapshot.
struct SpritePlacement {
    SessionID session;
    SpriteVariantID variant;
    Posture posture = Posture::deskWork;
    std::string frame;
    std::optional<Badge> badge;
    std::optional<std::string> hair;
    LayoutPoint position;
    double zBias = 0;

    bool operator==(const SpritePlacement&) const = default;
};

enum class OwnerPosture { working, attending, exercising, absent };

std::string_view toString(OwnerPosture posture);
std::string_view clip(OwnerPosture posture);

struct OwnerPlacement {
    SpriteVariantID variant{"owner"};
    OwnerPosture posture = OwnerPosture::working;
    LayoutPoint position;

    bool operator==(const OwnerPlacement&) const = default;
};

// "+count" over the sessions of a zone that found no place.
struct OverflowTag {
    OverflowZone zone = OverflowZone::workspace;
    int count = 0;
    LayoutPoint position;

    bool operator==(const OverflowTag&) const = default;
};

}  // namespace glim::scene
