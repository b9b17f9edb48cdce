#include "GlimCore/Model/Identifiers.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/JsonForms.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {

std::string SessionID::description() const {
    std::string text;
    text.reserve(harness.rawValue.size() + 1 + native.size());
    text += harness.rawValue;
    text += ':';
    text += native;
    return text;
}

namespace {

// Compares two texts, each given as consecutive pieces, as if the pieces were joined.
std::strong_ordering compareJoined(std::array<std::string_view, 3> left,
                                   std::array<std::string_view, 3> right) {
    std::size_t leftIndex = 0;
    std::size_t rightIndex = 0;
    std::string_view leftRest = left[0];
    std::string_view rightRest = right[0];
    while (true) {
        while (leftRest.empty() && leftIndex + 1 < left.size()) leftRest = left[++leftIndex];
        while (rightRest.empty() && rightIndex + 1 < right.size()) rightRest = right[++rightIndex];
        if (leftRest.empty() || rightRest.empty()) return !leftRest.empty() <=> !rightRest.empty();
        const std::size_t count = std::min(leftRest.size(), rightRest.size());
        if (int order = leftRest.substr(0, count).compare(rightRest.substr(0, count)); order != 0) {
            return order <=> 0;
        }
        leftRest.remove_prefix(count);
        rightRest.remove_prefix(count);
    }
}

// Byte order of two short texts without a library call: sorted containers of sessions compare
// identifiers of a few bytes thousands of times per office update.
std::strong_ordering compareBytes(std::string_view left, std::string_view right) {
    const std::size_t count = std::min(left.size(), right.size());
    for (std::size_t index = 0; index < count; ++index) {
        const auto a = static_cast<unsigned char>(left[index]);
        const auto b = static_cast<unsigned char>(right[index]);
        if (a != b) return a <=> b;
    }
    return left.size() <=> right.size();
}

}  // namespace

std::strong_ordering SessionID::operator<=>(const SessionID& other) const {
    // Sorted containers compare sessions of one harness most of the time; with equal harnesses
    // the joined texts differ exactly where the natives do.
    if (compareBytes(harness.rawValue, other.harness.rawValue) == 0) return compareBytes(native, other.native);
    if (auto order =
            compareJoined({harness.rawValue, ":", native}, {other.harness.rawValue, ":", other.native});
        order != 0) {
        return order;
    }
    if (auto order = harness <=> other.harness; order != 0) return order;
    return native <=> other.native;
}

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
