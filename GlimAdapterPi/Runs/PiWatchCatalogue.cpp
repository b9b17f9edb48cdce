/*
 * Decodes the catalogue JSON into a value, or throws without returning a partly filled one.
 */
#include "GlimAdapterPi/Runs/PiWatchCatalogue.hpp"

#include "GlimSystem/Json/JsonParse.hpp"
#include "GlimSystem/Json/JsonRead.hpp"

namespace glim::pi {

PiWatchCatalogue PiWatchCatalogue::decode(std::string_view text) {
    const nlohmann::json document = json::parseJson(text);
    PiWatchCatalogue catalogue;
    catalogue.models = json::required<std::vector<std::string>>(document, "models");
    catalogue.defaultModel = json::optional<std::string>(document, "defaultModel");
    // Null and absent both leave selected empty, but an object lacking a name or endpoint fails
    // the whole decode, not just this field.
    if (const auto selected = json::optional<nlohmann::json>(document, "selected")) {
        catalogue.selected = Selection{json::required<std::string>(*selected, "name"),
                                       json::required<std::string>(*selected, "endpoint")};
    }
    return catalogue;
}

}  // namespace glim::pi
