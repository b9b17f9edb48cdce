#include "Tinyquarter/Geometry/StableScreenIdentifier.hpp"

#include "GlimSystem/Crypto/Sha256.hpp"
#include "GlimSystem/Identity/UUID.hpp"

#include <QScreen>

#include <algorithm>

namespace glim::app {

namespace {

// Fixed for good: changing it moves every stored placement to a screen nobody has.
constexpr UUID screenNamespace{{0x6B, 0x3C, 0x0E, 0x51, 0x92, 0x4F, 0x4A, 0x1D, 0x8E, 0x27, 0xC4, 0x05, 0x7A,
                                0xD1, 0x39, 0xE8}};

std::optional<std::string> identifyingName(const ScreenIdentity& identity) {
    const bool hasEdid = !identity.manufacturer.empty() || !identity.model.empty() || !identity.serialNumber.empty();
    if (hasEdid) {
        const std::string& serial = identity.serialNumber.empty() ? identity.name : identity.serialNumber;
        return "edid:" + identity.manufacturer + "|" + identity.model + "|" + serial;
    }
    if (!identity.name.empty())
        return "output:" + identity.name;
    return std::nullopt;
}

// RFC 9562's name-based layout with SHA-256 in place of SHA-1, hence version 8.
UUID nameBased(const UUID& space, const std::string& name) {
    sys::Sha256 hash;
    hash.update(std::string_view(reinterpret_cast<const char*>(space.bytes.data()), space.bytes.size()));
    hash.update(name);
    const sys::Sha256Digest digest = hash.finish();
    UUID result;
    std::copy_n(digest.begin(), result.bytes.size(), result.bytes.begin());
    result.bytes[6] = static_cast<std::uint8_t>((result.bytes[6] & 0x0F) | 0x80);
    result.bytes[8] = static_cast<std::uint8_t>((result.bytes[8] & 0x3F) | 0x80);
    return result;
}

}  // namespace

ScreenIdentity ScreenIdentity::of(const QScreen& screen) {
    return {screen.manufacturer().toStdString(), screen.model().toStdString(), screen.serialNumber().toStdString(),
            screen.name().toStdString()};
}

std::optional<std::string> stableIdentifier(const ScreenIdentity& identity) {
    const auto name = identifyingName(identity);
    if (!name)
        return std::nullopt;
    return nameBased(screenNamespace, *name).uuidString();
}

std::optional<std::string> stableIdentifier(const QScreen& screen) { return stableIdentifier(ScreenIdentity::of(screen)); }

}  // namespace glim::app
