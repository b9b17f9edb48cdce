/*
 * Converts the launcher's record to JSON text and back; decoding is strict about the types of the
 * three known keys and ignores others.
 */
#include "GlimAdapterCodex/Questions/EditorInstallation.hpp"

#include <optional>

#include <nlohmann/json.hpp>

#include "GlimAdapterCodex/Questions/EditorSetupError.hpp"
#include "GlimSystem/Json/JsonObject.hpp"

namespace glim::codex {

std::string EditorInstallation::encoded() const {
    // ordered_json writes keys in order of insertion, where plain json would sort "preference"
    // before "previous". The setup compares this text with the bytes on disk, so a change of
    // format makes it rewrite the record.
    nlohmann::ordered_json record = {{"enabled", enabled}};
    if (previous) record["previous"] = *previous;
    if (preference) record["preference"] = *preference;
    return record.dump();
}

EditorInstallation EditorInstallation::decode(const std::string& bytes) {
    const auto invalid = [] {
        return EditorSetupError("Cannot read installation.json: it is not a launcher record.");
    };
    const std::optional<nlohmann::json> read = json::objectFrom(bytes);
    if (!read) throw invalid();
    const nlohmann::json& record = *read;
    EditorInstallation installation;
    const auto enabled = record.find("enabled");
    if (enabled == record.end() || !enabled->is_boolean()) throw invalid();
    installation.enabled = enabled->get<bool>();
    // An absent key leaves the field empty, but a present one must have the right type:
    // "previous": null is refused, not read as no earlier setting.
    if (const auto previous = record.find("previous"); previous != record.end()) {
        if (!previous->is_string()) throw invalid();
        installation.previous = previous->get<std::string>();
    }
    if (const auto preference = record.find("preference"); preference != record.end()) {
        if (!preference->is_boolean()) throw invalid();
        installation.preference = preference->get<bool>();
    }
    return installation;
}

}  // namespace glim::codex
