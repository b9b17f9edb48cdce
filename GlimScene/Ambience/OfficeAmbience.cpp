/*
 * Draws the steam and bubble loops pixel by pixel and works out where each emitting piece of
 * furniture shows one and how far into the loop it starts. The first call to frames() builds both
 * loops, which are then shared by reference for the rest of the process. placements() takes its
 * size, source pixel and timing from them, and onSteamBeat() takes the steam's frame time.
 */
#include "GlimScene/Ambience/OfficeAmbience.hpp"

#include "GlimScene/Motion/StableHash.hpp"
#include "GlimSystem/Text/DecimalText.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace glim::scene {

namespace {

// The byte vectors start as zeros, so each pixel is transparent until painted.
AmbienceFrames blankFrames(int width, int height, int sourceX, int sourceY, double interval, int count) {
    return {width,
            height,
            sourceX,
            sourceY,
            interval,
            std::vector<std::vector<std::uint8_t>>(
                static_cast<std::size_t>(count),
                std::vector<std::uint8_t>(static_cast<std::size_t>(width * height * 4)))};
}

// Does no bounds check, so callers clip column and row first. In a frame 6 wide, column 2 of row
// 11 starts at byte (11 * 6 + 2) * 4 = 272.
std::uint8_t* pixelAt(AmbienceFrames& frames, int frame, int column, int row) {
    return &frames.pixels[static_cast<std::size_t>(frame)]
                         [static_cast<std::size_t>((row * frames.width + column) * 4)];
}

void paint(std::uint8_t* pixel, std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
    pixel[0] = red;
    pixel[1] = green;
    pixel[2] = blue;
    pixel[3] = alpha;
}

AmbienceFrames makeSteam() {
    auto frames = blankFrames(6, 12, 2, 11, 2 * ambience::step, 12);
    for (int i = 0; i < 12; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Age of one puff from 0 to 1, with the three puffs a third of the loop apart. The
            // wrap does not show, because near both ends the sine is too small to give any alpha.
            // At i = 6, j = 0 the age is 0.5: alpha 190, row 6, columns 2 and 3.
            const double a = std::fmod(i / 12.0 + j / 3.0, 1.0);
            const double b = std::sin(a * std::numbers::pi);
            const std::uint8_t alpha = b > 0.75 ? 190 : b > 0.4 ? 128 : b > 0.15 ? 72 : 0;
            if (alpha == 0) {
                continue;
            }
            const int dx = static_cast<int>(std::round(a * std::sin(a * 7.2) * 1.6));
            const int row = 11 - static_cast<int>(std::round(a * 10));
            const int width = a > 0.45 ? 2 : 1;
            for (int column = dx + 2; column < dx + 2 + width; ++column) {
                if (column < 0 || column > 5 || row < 0 || row > 11) {
                    continue;
                }
                auto* pixel = pixelAt(frames, i, column, row);
                // Where puffs overlap the stronger alpha wins and nothing is blended, so the
                // drawing order does not matter.
                if (pixel[3] < alpha) {
                    paint(pixel, 246, 246, 252, alpha);
                }
            }
        }
    }
    return frames;
}

AmbienceFrames makeBubbles() {
    auto frames = blankFrames(4, 10, 0, 9, ambience::step, 92);
    for (int i = 0; i < 92; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Each bubble lives 0.8 and starts 0.25 after the one before. The last ends at 0.5 +
            // 0.8 = 1.3, so frames 14 to 91 stay blank and form the pause between bursts.
            const double t = (i * 0.1 - 0.25 * j) / 0.8;
            if (t < 0 || t > 1) {
                continue;
            }
            const int row = 9 - static_cast<int>(std::round(std::pow(t, 1.17) * 9));
            // The first and third bubbles shift one column right past half their life; the middle
            // one keeps its column.
            const int first = t > 0.5 && j != 1 ? j % 2 + 1 : j % 2;
            const int width = t > 0.7 ? 2 : 1;
            for (int column = first; column < first + width; ++column) {
                if (column > 3 || row < 0 || row > 9) {
                    continue;
                }
                auto* pixel = pixelAt(frames, i, column, row);
                if (pixel[3] <= 229) {
                    paint(pixel, 255, 255, 255, 230);
                }
            }
        }
    }
    return frames;
}

}  // namespace

std::vector<std::uint8_t> AmbienceFrames::premultiplied(std::size_t frame) const {
    auto bytes = pixels.at(frame);
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
        for (std::size_t channel = 0; channel < 3; ++channel) {
            // The product is computed as int, so it cannot overflow a byte before the division:
            // 246 at alpha 128 gives 31488 / 255 = 123.
            bytes[i + channel] = static_cast<std::uint8_t>(bytes[i + channel] * bytes[i + 3] / 255);
        }
    }
    return bytes;
}

bool AmbienceFrames::isBlank(std::size_t frame) const {
    const auto& bytes = pixels.at(frame);
    if (bytes.size() < 4) {
        return true;
    }
    // Looks at alpha alone, so colour left under a zero alpha still counts as blank.
    for (std::size_t i = 3; i < bytes.size(); i += 4) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

namespace ambience {

double onSteamBeat(double seconds) {
    const double beat = frames(AmbienceKind::steam).interval;
    // One second is about 4.56 steam frames, rounds to 5 and becomes about 1.096 seconds. Anything
    // under half a frame is raised to one, so the result is never zero.
    return std::max(std::round(seconds / beat), 1.0) * beat;
}

double wholeFrames(double phase, double frameTime) {
    // A phase of 1.0 with frames of 0.3 becomes 0.9. frameTime must not be zero, which would give
    // NaN.
    return std::floor(phase / frameTime) * frameTime;
}

const AmbienceFrames& frames(AmbienceKind kind) {
    static const AmbienceFrames steam = makeSteam();
    static const AmbienceFrames bubbles = makeBubbles();
    return kind == AmbienceKind::steam ? steam : bubbles;
}

std::vector<AmbiencePlacement> placements(const OfficeLayout& layout) {
    std::vector<AmbiencePlacement> result;
    for (const auto& prop : layout.furniture) {
        for (const auto& emitter : layout.ambience) {
            if (emitter.prop != prop.prop) {
                continue;
            }
            const auto& generated = frames(emitter.kind);
            // Built from prop and anchor, so the same layout gives the same phases each time,
            // while equal props at different spots get keys of their own.
            const auto key =
                prop.prop + "@" + sys::decimalText(prop.anchor.x) + "," + sys::decimalText(prop.anchor.y);
            const double offsetX = prop.flipped ? -emitter.offset.x : emitter.offset.x;
            // Flooring before subtracting the source pixel keeps the origin whole. A flipped prop
            // at x 10.5 with offset 3 gives floor(7.5) - 2 = 5 for steam.
            const LayoutPoint origin{std::floor(prop.anchor.x + offsetX) - generated.sourceX,
                                     std::floor(prop.anchor.y + emitter.offset.y) - generated.sourceY};
            const double frameCount = static_cast<double>(generated.pixels.size());
            // Rounding to a whole frame keeps the effect on the shared grid. A hash remainder of
            // 500 gives steam 6 of its 12 frames, and one close to 1000 rounds up to a full loop.
            const double frame =
                std::round(frameCount * (static_cast<double>(stableHash(key) % 1000) / 1000));
            result.push_back({emitter.kind, prop.prop, origin, prop.anchor.y + prop.zBias + 0.5,
                              generated.interval * frame});
        }
    }
    return result;
}

}  // namespace ambience

}  // namespace glim::scene
