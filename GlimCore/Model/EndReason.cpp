/*
 * Writes and reads why a session ended as an object with one case key; only a crash carries a
 * payload, its detail under "_0".
 */
#include "GlimCore/Model/EndReason.hpp"

#include <nlohmann/json.hpp>

#include "GlimCore/Model/EnumerationJson.hpp"
#include "GlimSystem/Json/JsonForms.hpp"

namespace glim {

nlohmann::ordered_json toJson(const EndReason& value) {
    // A new reason does not compile until it has an overload here. Reading gives no such help: its
    // name list and branches must be extended by hand.
    struct Writer {
        nlohmann::ordered_json operator()(const EndReason::Finished&) const {
            return json::caseObject("finished");
        }
        nlohmann::ordered_json operator()(const EndReason::UserExited&) const {
            return json::caseObject("userExited");
        }
        nlohmann::ordered_json operator()(const EndReason::Crashed& crashed) const {
            return json::caseObject("crashed", {{"_0", crashed.detail}});
        }
        nlohmann::ordered_json operator()(const EndReason::LostTrack&) const {
            return json::caseObject("lostTrack");
        }
    };
    return std::visit(Writer{}, value.value);
}

void fromJson(const nlohmann::json& json, EndReason& value) {
    const auto [key, payload] = json::readCase(json, {"finished", "userExited", "crashed", "lostTrack"});
    if (key == "finished") {
        value.value = EndReason::Finished{};
    } else if (key == "userExited") {
        value.value = EndReason::UserExited{};
    } else if (key == "crashed") {
        // The detail is read before the assignment, so if that throws, value keeps its earlier
        // reason.
        value.value = EndReason::Crashed{casePayloadText(key, payload)};
    } else {
        // Takes any key not tested above, which leaves "lostTrack" of the names in the list.
        value.value = EndReason::LostTrack{};
    }
}

}  // namespace glim
