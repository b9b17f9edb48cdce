#include "Tinyquarter/Geometry/StableScreenIdentifier.hpp"

#include "GlimSystem/Identity/UUID.hpp"

#include <QScreen>

namespace glim::app {

namespace {

// Fixed for good: changing it moves every stored placement to a screen nobody has.
constexpr UUID screenNamespace{
    {0x6B, 0x3C, 0x0E, 0x51, 0x92, 0x4F, 0x4A, 0x1D, 0x8E, 0x27, 0xC4, 0x05, 0x7A, 0xD1, 0x39, 0xE8}};

// A display's serial outlives a change of connector; without one only the connector tells.
std::optional<std::string> identifyingName(const ScreenIdentity& identity) {
    if (!identity.serialNumber.empty())
        return "edid:" + identity.manufacturer + "|" + identity.model + "|" + identity.serialNumber;
    if (!identity.name.empty()) return "output:" + identity.name;
    return std::nullopt;
}

}  // namespace

ScreenIdentity ScreenIdentity::of(const QScreen& screen) {
    return {screen.manufacturer().toStdString(), screen.model().toStdString(),
            screen.serialNumber().toStdString(), screen.name().toStdString()};
}

std::optional<std::string> stableIdentifier(const ScreenIdentity& identity) {
    const auto name = identifyingName(identity);
    if (!name) return std::nullopt;
    return UUID::nameBased(screenNamespace, *name).uuidString();
}

std::optional<std::string> stableIdentifier(const QScreen& screen) {
    return stableIdentifier(ScreenIdentity::of(screen));
}

}  // namespace glim::app
