/*
 * Writes an input resolution as an object whose single key names the case, and reads it back. The
 * variant's index selects the name when writing, and the name's position selects the alternative
 * when reading.
 */
#include "GlimCore/Model/InputResolution.hpp"

#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "GlimCore/Model/VariantCases.hpp"
#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonForms.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {
namespace {

using Cases = decltype(InputResolution::value);

// The names must stand in the order of the variant's alternatives: index 1 is TimedOut, hence
// "timedOut". Swapped names would still compile. A new case also needs its name in the list in
// fromJson.
constexpr std::array<std::string_view, std::variant_size_v<Cases>> caseNames = {
    "passedThrough",     "timedOut",     "relinquished", "answered",
    "resolvedElsewhere", "sessionEnded", "declined",     "declinedByStatus"};

}  // namespace

nlohmann::ordered_json toJson(const InputResolution& resolution) {
    const std::string_view name = caseNames[resolution.value.index()];
    if (const auto* declined = std::get_if<InputResolution::DeclinedByStatus>(&resolution.value)) {
        return json::caseObject(name, {{"_0", toJson(declined->status)}});
    }
    return json::caseObject(name);
}

void fromJson(const nlohmann::json& json, InputResolution& resolution) {
    const auto [key, payload] =
        json::readCase(json, {"passedThrough", "timedOut", "relinquished", "answered", "resolvedElsewhere",
                              "sessionEnded", "declined", "declinedByStatus"});
    // The other cases carry no data, so a default-constructed alternative restores them fully.
    // DeclinedByStatus cannot take this path, as its status would become the default, away.
    if (key != "declinedByStatus") {
        resolution = {defaultAlternative<Cases>(caseIndex(caseNames, key))};
        return;
    }
    try {
        resolution = {InputResolution::DeclinedByStatus{json::required<OwnerStatus>(payload, "_0")}};
    } catch (const DecodingError& error) {
        throw error.within(key);
    }
}

}  // namespace glim
