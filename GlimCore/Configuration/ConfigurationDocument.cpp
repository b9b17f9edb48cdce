#include "GlimCore/Configuration/ConfigurationDocument.hpp"

#include "GlimCore/Configuration/ConfigurationLocations.hpp"

#include <span>
#include <string>
#include <string_view>

namespace glim {
namespace {

using Keys = std::span<const std::string_view>;

// Objects whose keys this build writes in full every time.
constexpr std::string_view fullRecords[] = {"approvalReminders", "circles", "watch"};
// The keys of a standingInstructions entry, each left out when absent.
constexpr std::string_view instructionKeys[] = {"approval", "question"};

// The value at `key` of an object, or null.
nlohmann::json member(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : *found;
}

// Sets each key of `encoded` and removes each of `leftOutWhenAbsent` that it lacks; every other key
// of `target` stays.
void setKeys(nlohmann::json& target, const nlohmann::json& encoded, Keys leftOutWhenAbsent) {
    if (!target.is_object()) target = nlohmann::json::object();
    for (const std::string_view key : leftOutWhenAbsent) {
        if (!encoded.contains(key)) target.erase(std::string(key));
    }
    for (const auto& [key, value] : encoded.items()) target[key] = value;
}

}  // namespace

nlohmann::json editedConfigurationDocument(nlohmann::json document, const Configuration& configuration) {
    nlohmann::json edited(toJson(configuration));
    for (const std::string_view key : fullRecords) {
        nlohmann::json record = member(document, key);
        setKeys(record, edited[std::string(key)], {});
        edited[std::string(key)] = std::move(record);
    }
    const nlohmann::json loadedInstructions = member(document, "standingInstructions");
    for (auto& [status, entry] : edited["standingInstructions"].items()) {
        nlohmann::json instructions = member(loadedInstructions, status);
        setKeys(instructions, entry, instructionKeys);
        entry = std::move(instructions);
    }
    // The state folder GLIMAGENTS_STATE_DIR gave this launch stays out of the file: stored, it would
    // outlive the variable.
    if (configuration.stateDirectoryPath == defaultStateDirectoryPath() && stateDirectoryFromEnvironment()) {
        if (const nlohmann::json stored = member(document, "stateDirectoryPath"); !stored.is_null())
            edited["stateDirectoryPath"] = stored;
        else
            edited.erase("stateDirectoryPath");
    }
    setKeys(document, edited, configurationKeys);
    return document;
}

}  // namespace glim
