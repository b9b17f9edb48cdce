/*
 * Maps a route to its stored word and to the phrase shown after an outcome, and maps the stored
 * word back. Parsing searches the list of routes by their toString text, so that function alone
 * defines the saved spelling.
 */
#include "GlimCore/History/ResolutionRoute.hpp"

#include <string>

#include "GlimCore/Model/EnumerationJson.hpp"

namespace glim {

// Saved histories hold these words; the phrases from label can be reworded without touching stored
// data.
std::string_view toString(ResolutionRoute route) {
    switch (route) {
        case ResolutionRoute::owner:
            return "owner";
        case ResolutionRoute::notification:
            return "notification";
        case ResolutionRoute::rule:
            return "rule";
        case ResolutionRoute::status:
            return "status";
        case ResolutionRoute::harness:
            return "harness";
        case ResolutionRoute::passThrough:
            return "passThrough";
        case ResolutionRoute::timeout:
            return "timeout";
        case ResolutionRoute::sessionEnd:
            return "sessionEnd";
        case ResolutionRoute::relinquished:
            return "relinquished";
    }
    // A value outside the enumerators ends up here and is written as relinquished, which parses
    // back as that route.
    return "relinquished";
}

// The comparison is exact: "passThrough" is found, "passthrough" is not. A new route must also be
// added to allResolutionRoutes, or its stored word will not parse.
std::optional<ResolutionRoute> parseResolutionRoute(std::string_view rawValue) {
    for (ResolutionRoute route : allResolutionRoutes) {
        if (toString(route) == rawValue) return route;
    }
    return std::nullopt;
}

std::string_view label(ResolutionRoute route) {
    switch (route) {
        case ResolutionRoute::owner:
            return "by you";
        case ResolutionRoute::notification:
            return "from notification";
        case ResolutionRoute::rule:
            return "by rule";
        case ResolutionRoute::status:
            return "by owner status";
        case ResolutionRoute::harness:
            return "in the harness";
        case ResolutionRoute::passThrough:
            return "passed to the harness";
        case ResolutionRoute::timeout:
            return "the wait expired";
        case ResolutionRoute::sessionEnd:
            return "the session ended";
        case ResolutionRoute::relinquished:
            return "the channel stopped waiting";
    }
    return "the channel stopped waiting";
}

nlohmann::ordered_json toJson(ResolutionRoute route) {
    return std::string(toString(route));
}

// A throw from the decoder leaves `route` as it was.
void fromJson(const nlohmann::json& json, ResolutionRoute& route) {
    route = decodeRawValue(json, &parseResolutionRoute, "ResolutionRoute");
}

}  // namespace glim
