/*
 * Builds the errors of the art module and the text each one shows. The static factories each fix a
 * kind and pass the strings that kind uses, leaving the others empty. The constructor has describe
 * turn them into the message for the Error base, then keeps the parts for callers who want to
 * inspect them.
 */
#include "GlimArt/Manifest/ArtError.hpp"

#include <fmt/format.h>

namespace glim::art {
namespace {

// Reads only the strings its kind fills: name for an unknown entry, location for a missing
// manifest, both for an unreadable sheet. unknownTile("grass") gives: manifest declares no tile
// named "grass".
std::string describe(ArtError::Kind kind, const std::string& name, const std::string& location,
                     const std::string& detail) {
    using Kind = ArtError::Kind;
    switch (kind) {
        case Kind::manifestMissing:
            return "art manifest not found at " + location;
        case Kind::manifestUnreadable:
            return fmt::format("art manifest at {} could not be read: {}", location, detail);
        case Kind::manifestMalformed:
            return fmt::format("art manifest at {} is malformed — {}", location, detail);
        case Kind::unknownSheet:
            return fmt::format("manifest declares no sheet named \"{}\"", name);
        case Kind::unknownAnimation:
            return fmt::format("manifest declares no animation named \"{}\"", name);
        case Kind::unknownTile:
            return fmt::format("manifest declares no tile named \"{}\"", name);
        case Kind::unknownProp:
            return fmt::format("manifest declares no prop named \"{}\"", name);
        case Kind::sheetUnreadable:
            return fmt::format("sheet \"{}\" at {} is not a readable image", name, location);
        case Kind::mixedTileFrameSizes:
            return "tile entries span sheets with different frame sizes — one tile grid per set: " + detail;
    }
    // Each named kind has returned by now; this line gives the function a result for a Kind value
    // outside the enumerators.
    return detail;
}

}  // namespace

// The base is initialised before the members, so describe reads the strings while they still hold
// their text; the moves come after.
ArtError::ArtError(Kind kind, std::string name, std::string location, std::string detail)
    : Error(describe(kind, name, location, detail)),
      kind_(kind),
      name_(std::move(name)),
      location_(std::move(location)),
      detail_(std::move(detail)) {}

ArtError ArtError::manifestMissing(std::string location) {
    return {Kind::manifestMissing, {}, std::move(location), {}};
}
ArtError ArtError::manifestUnreadable(std::string location, std::string detail) {
    return {Kind::manifestUnreadable, {}, std::move(location), std::move(detail)};
}
ArtError ArtError::manifestMalformed(std::string location, std::string detail) {
    return {Kind::manifestMalformed, {}, std::move(location), std::move(detail)};
}
ArtError ArtError::unknownSheet(std::string name) {
    return {Kind::unknownSheet, std::move(name), {}, {}};
}
ArtError ArtError::unknownAnimation(std::string name) {
    return {Kind::unknownAnimation, std::move(name), {}, {}};
}
ArtError ArtError::unknownTile(std::string name) {
    return {Kind::unknownTile, std::move(name), {}, {}};
}
ArtError ArtError::unknownProp(std::string name) {
    return {Kind::unknownProp, std::move(name), {}, {}};
}
ArtError ArtError::sheetUnreadable(std::string name, std::string location) {
    return {Kind::sheetUnreadable, std::move(name), std::move(location), {}};
}
ArtError ArtError::mixedTileFrameSizes(std::string detail) {
    return {Kind::mixedTileFrameSizes, {}, {}, std::move(detail)};
}

}  // namespace glim::art
