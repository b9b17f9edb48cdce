#pragma once

#include "GlimScene/Ambience/AmbienceEmitter.hpp"
#include "GlimScene/Layout/OfficeLayout.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace glim::scene {

// The generated animation of one kind of effect: small pixel frames, not drawn art.
struct AmbienceFrames {
    int width = 0;
    int height = 0;
    int sourceX = 0;  // the pixel that sits on the emitter point
    int sourceY = 0;
    double interval = 0;  // seconds per frame
    // Per frame width × height × 4 bytes, RGBA not premultiplied, rows from the top.
    std::vector<std::vector<std::uint8_t>> pixels;

    // A frame's bytes with colour premultiplied by alpha (rounding down), for a texture.
    std::vector<std::uint8_t> premultiplied(std::size_t frame) const;
    // Every pixel fully transparent; a frame of fewer than 4 bytes counts as blank.
    bool isBlank(std::size_t frame) const;

    bool operator==(const AmbienceFrames&) const = default;
};

// One effect as the scene draws it.
struct AmbiencePlacement {
    AmbienceKind kind = AmbienceKind::steam;
    std::string prop;
    LayoutPoint origin;  // the frame's top-left corner, whole pixels
    double depth = 0;    // just in front of the prop
    double phase = 0;    // seconds the loop is advanced by, a whole number of frames

    bool operator==(const AmbiencePlacement&) const = default;
};

namespace ambience {

// The one grid of the scene clock on which every effect steps: steam changes its frame every
// second step, bubbles every step, and each phase is a whole number of the effect's own frames.
// So all of them change together and the office paints once for them all, not at each effect's
// own moments.
inline constexpr double step = 0.2192982456140351 / 2;

// A loop of the room's own (the owner's) on the steam's beat: a frame time of whole steam frames
// (the nearest to `seconds`, at least one), so its frames change when the steam's do and the
// resting office paints no frame for it alone.
double onSteamBeat(double seconds);
// `phase` cut to whole frames of `frameTime`, so a loop on the beat stays on it.
double wholeFrames(double phase, double frameTime);

// Generated once per process and shared.
const AmbienceFrames& frames(AmbienceKind kind);
// One per emitting furniture placement, in furniture order, each phased by its prop and anchor.
std::vector<AmbiencePlacement> placements(const OfficeLayout& layout);

}  // namespace ambience

}  // namespace glim::scene
