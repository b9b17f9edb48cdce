/*
 * Builds the joined texts of sessions and rooms, orders sessions by those texts, and converts
 * every identifier to and from JSON. The session ordering compares just the natives when the
 * harnesses match and goes through the joined form when they differ. Identifiers of a single text
 * share one JSON form, which SessionID and RoomRef nest under a key for each part.
 */
#include "GlimCore/Model/Identifiers.hpp"

#include <nlohmann/json.hpp>

#include "GlimCore/Model/ByteOrder.hpp"
#include "GlimSystem/Json/JsonForms.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

std::string SessionID::description() const {
    std::string text;
    // The extra 1 is for the colon, so the appends below need no further allocation.
    text.reserve(harness.rawValue.size() + 1 + native.size());
    text += harness.rawValue;
    text += ':';
    text += native;
    return text;
}

std::strong_ordering SessionID::operator<=>(const SessionID& other) const {
    // Sorted containers compare sessions of one harness most of the time; with equal harnesses
    // the joined texts differ exactly where the natives do.
    if (!sameBytes(harness.rawValue, other.harness.rawValue)) return orderAcrossHarnesses(other);
    return compareBytes(native, other.native);
}

// Comparing the harnesses alone would give another order: "a" sorts before "a-b", but "a-b:x"
// sorts before "a:x" because '-' is a smaller byte than ':'.
std::strong_ordering SessionID::orderAcrossHarnesses(const SessionID& other) const {
    if (auto order =
            compareJoinedBytes({harness.rawValue, ":", native}, {other.harness.rawValue, ":", other.native});
        order != 0) {
        return order;
    }
    // Different pairs can join to the same text: "a" with "b:c" and "a:b" with "c" both give
    // "a:b:c". Comparing the parts keeps such sessions distinct, where a sorted set would
    // otherwise drop one of them.
    if (auto order = harness <=> other.harness; order != 0) return order;
    return native <=> other.native;
}

// Nothing is escaped, so floor "a#b" with room "c" reads the same as floor "a" with room "b#c".
// Compare the RoomRef itself where identity matters.
std::string RoomRef::description() const {
    return floor.rawValue + "#" + room.rawValue;
}

}  // namespace glim

namespace glim {

nlohmann::ordered_json toJson(const HarnessID& id) {
    return json::rawValueObject(id.rawValue);
}
void fromJson(const nlohmann::json& json, HarnessID& id) {
    id.rawValue = json::readRawValue(json);
}

// The parts are stored separately because the joined text could not be split back with certainty
// when a part contains a colon.
nlohmann::ordered_json toJson(const SessionID& id) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["harness"] = toJson(id.harness);
    object["native"] = id.native;
    return object;
}

void fromJson(const nlohmann::json& json, SessionID& id) {
    id.harness = json::required<HarnessID>(json, "harness");
    id.native = json::required<std::string>(json, "native");
}

nlohmann::ordered_json toJson(const FloorID& id) {
    return json::rawValueObject(id.rawValue);
}
void fromJson(const nlohmann::json& json, FloorID& id) {
    id.rawValue = json::readRawValue(json);
}

nlohmann::ordered_json toJson(const RoomID& id) {
    return json::rawValueObject(id.rawValue);
}
void fromJson(const nlohmann::json& json, RoomID& id) {
    id.rawValue = json::readRawValue(json);
}

nlohmann::ordered_json toJson(const RoomRef& ref) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["floor"] = toJson(ref.floor);
    object["room"] = toJson(ref.room);
    return object;
}

void fromJson(const nlohmann::json& json, RoomRef& ref) {
    ref.floor = json::required<FloorID>(json, "floor");
    ref.room = json::required<RoomID>(json, "room");
}

nlohmann::ordered_json toJson(const ApprovalID& id) {
    return json::rawValueObject(id.rawValue);
}
void fromJson(const nlohmann::json& json, ApprovalID& id) {
    id.rawValue = json::readRawValue(json);
}

nlohmann::ordered_json toJson(const InputRequestID& id) {
    return json::rawValueObject(id.rawValue);
}
void fromJson(const nlohmann::json& json, InputRequestID& id) {
    id.rawValue = json::readRawValue(json);
}

nlohmann::ordered_json toJson(const SpriteVariantID& id) {
    return json::rawValueObject(id.rawValue);
}
void fromJson(const nlohmann::json& json, SpriteVariantID& id) {
    id.rawValue = json::readRawValue(json);
}

}  // namespace glim
