/*
 * Maps events to symbols and symbols to names, and writes a content state as JSON. `encodedSize`
 * measures the text made from `toJson`, so a field added there counts towards the size as well.
 */
#include "Tinyquarter/IslandPanel/IslandContentState.hpp"

#include "GlimSystem/Crypto/Base64.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"
#include "Tinyquarter/Geometry/RawValues.hpp"

namespace glim::app {

std::string_view rawValue(IslandSymbol symbol) {
    switch (symbol) {
        case IslandSymbol::question:
            return "questionmark.bubble.fill";
        case IslandSymbol::approval:
            return "hand.raised.fill";
        case IslandSymbol::error:
            return "exclamationmark.triangle.fill";
        case IslandSymbol::started:
            return "play.fill";
        case IslandSymbol::completed:
            return "checkmark.circle.fill";
    }
    // Reached only by a value outside the enumerators.
    return "hand.raised.fill";
}

IslandSymbol islandSymbol(IslandEvent event) {
    switch (event) {
        case IslandEvent::input:
            return IslandSymbol::question;
        case IslandEvent::approval:
            return IslandSymbol::approval;
        case IslandEvent::error:
            return IslandSymbol::error;
        case IslandEvent::started:
            return IslandSymbol::started;
        case IslandEvent::completed:
            return IslandSymbol::completed;
    }
    return IslandSymbol::approval;
}

std::optional<IslandSymbol> IslandContentState::readSymbol() const {
    // The lookup goes through `allIslandSymbols`, so a new symbol must be added to that array too.
    return fromRawValue(allIslandSymbols, symbol);
}

nlohmann::ordered_json toJson(const IslandContentState& state) {
    // An ordered object keeps insertion order, so the order of the statements below is the order
    // of the keys.
    nlohmann::ordered_json json;
    json["title"] = state.title;
    json["symbol"] = state.symbol;
    json["count"] = state.count;
    if (state.since) json["since"] = state.since->secondsSinceReferenceDate;
    // Base64 writes four characters for every three bytes: 3000 bytes of image become 4000
    // characters, more than `sizeLimit` alone.
    if (state.avatar) json["avatar"] = sys::base64Encode(*state.avatar);
    json["url"] = state.url;
    if (state.agentCount) json["agentCount"] = *state.agentCount;
    if (state.companions) {
        // A list that is present but empty is written as `[]`, while an absent one leaves the key
        // out.
        json["companions"] = nlohmann::ordered_json::array();
        for (const std::string& companion : *state.companions)
            json["companions"].push_back(sys::base64Encode(companion));
    }
    if (state.bubble) json["bubble"] = sys::base64Encode(*state.bubble);
    if (state.updatedAt) json["updatedAt"] = state.updatedAt->secondsSinceReferenceDate;
    return json;
}

std::size_t encodedSize(const IslandContentState& state) {
    // Builds the whole form on each call and only measures it; comparing with the limit is up to
    // the caller.
    return json::writeJson(toJson(state)).size();
}

}  // namespace glim::app
