/*
 * Builds records of unmapped events with a bounded raw text and converts them to and from JSON.
 * The bound is applied only in make, not when a record is read back.
 */
#include "GlimCore/Model/UnknownEvent.hpp"

#include <nlohmann/json.hpp>

#include "GlimSystem/Json/JsonEncode.hpp"
#include "GlimSystem/Json/JsonRead.hpp"
#include "GlimSystem/Text/Graphemes.hpp"

namespace glim {

UnknownEvent UnknownEvent::make(std::optional<std::string> nativeKind, std::string reason,
                                std::optional<std::string> raw) {
    // The limit counts grapheme clusters, not bytes, so non-ASCII text can take more than rawLimit
    // bytes.
    if (raw) *raw = sys::prefixGraphemes(*raw, rawLimit);
    return UnknownEvent{
        .nativeKind = std::move(nativeKind), .reason = std::move(reason), .raw = std::move(raw)};
}

}  // namespace glim

namespace glim {

nlohmann::ordered_json toJson(const UnknownEvent& value) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    json::setOptional(object, "nativeKind", value.nativeKind);
    object["reason"] = value.reason;
    json::setOptional(object, "raw", value.raw);
    return object;
}

// Only the reason is required; raw is taken at whatever length the JSON holds.
void fromJson(const nlohmann::json& json, UnknownEvent& value) {
    value.nativeKind = json::optional<std::string>(json, "nativeKind");
    value.reason = json::required<std::string>(json, "reason");
    value.raw = json::optional<std::string>(json, "raw");
}

}  // namespace glim
