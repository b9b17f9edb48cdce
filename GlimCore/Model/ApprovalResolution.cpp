/*
 * Writes and reads how an approval ended, going from the variant's index to a case name and from
 * the name back to an alternative. Only deniedByStatus carries a payload, so it takes its own path
 * in both directions.
 */
#include "GlimCore/Model/ApprovalResolution.hpp"

#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "GlimCore/Model/VariantCases.hpp"
#include "GlimSystem/Json/DecodingError.hpp"
#include "GlimSystem/Json/JsonForms.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim {
namespace {

using Cases = decltype(ApprovalResolution::value);

// Must stand in the order of the variant's alternatives: TimedOut has index 1 and so is written as
// "timedOut". A surplus name fails to compile, but a forgotten one leaves an empty name at the
// end.
constexpr std::array<std::string_view, std::variant_size_v<Cases>> caseNames = {
    "passedThrough", "timedOut",          "relinquished", "approved",
    "denied",        "resolvedElsewhere", "sessionEnded", "deniedByStatus"};

}  // namespace

nlohmann::ordered_json toJson(const ApprovalResolution& resolution) {
    const std::string_view name = caseNames[resolution.value.index()];
    if (const auto* denied = std::get_if<ApprovalResolution::DeniedByStatus>(&resolution.value)) {
        return json::caseObject(name, {{"_0", toJson(denied->status)}});
    }
    return json::caseObject(name);
}

void fromJson(const nlohmann::json& json, ApprovalResolution& resolution) {
    const auto [key, payload] =
        json::readCase(json, {"passedThrough", "timedOut", "relinquished", "approved", "denied",
                              "resolvedElsewhere", "sessionEnded", "deniedByStatus"});
    // The other cases hold no data, so a default-built alternative is complete. Built that way,
    // deniedByStatus would have the status away whatever the payload said.
    if (key != "deniedByStatus") {
        resolution = {defaultAlternative<Cases>(caseIndex(caseNames, key))};
        return;
    }
    try {
        resolution = {ApprovalResolution::DeniedByStatus{json::required<OwnerStatus>(payload, "_0")}};
    } catch (const DecodingError& error) {
        throw error.within(key);
    }
}

}  // namespace glim
