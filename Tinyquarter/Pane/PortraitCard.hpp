#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/ModelIdentity.hpp"
#include "Tinyquarter/Palette/GlyphState.hpp"

#include <optional>
#include <string>

namespace glim::app {

// What a portrait reads of a session card. The session cards add `portraitCard(const SessionCard&)`.
struct PortraitCard {
    struct Recovery {
        bool isWaiting = false;  // a retry is scheduled
        bool isSending = false;  // the continuation is being sent
        bool operator==(const Recovery&) const = default;
    };

    bool isRecorded = false;
    GlyphState glyph = GlyphState::quiet;
    bool sleeping = false;
    SpriteVariantID variant = SpriteVariantID::neutral();
    std::optional<ModelIdentity> model;
    double characterOpacity = 1.0;
    std::string harnessName;
    std::optional<Recovery> recovery;

    bool operator==(const PortraitCard&) const = default;
};

}  // namespace glim::app
