/*
 * Turns a "provider/id" text, or the two default keys of pi's settings file, into a provider and
 * id pair. Both ways in answer nullopt for unusable input, so callers have one empty case to
 * handle.
 */
#include "GlimAdapterPi/Runs/PiModel.hpp"

#include "GlimAdapterPi/Adapter/PiSettings.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimSystem/Text/CharacterProperties.hpp"
#include "GlimSystem/Text/Utf8.hpp"

#include <exception>

namespace glim::pi {
namespace {

constexpr std::size_t settingsLimit = 1'048'576;

// Validity is tested first, so the scalar walk is given nothing but well-formed UTF-8. An empty
// name would pass here; the slash tests in named refuse it earlier.
bool isUsableName(std::string_view name) {
    if (!sys::isValidUtf8(name)) return false;
    bool usable = true;
    sys::forEachScalar(name, [&](char32_t scalar) { usable = usable && !sys::isControlOrFormat(scalar); });
    return usable;
}

std::optional<std::string> nonEmptyString(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    std::string value = found->get<std::string>();
    if (value.empty()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<PiModel> PiModel::named(std::string_view name) {
    const std::size_t slash = name.find('/');
    // Refuses "loopback", "/test" and "loopback/". "router/vendor/model" passes and gives provider
    // "router" and id "vendor/model".
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == name.size()) return std::nullopt;
    if (!isUsableName(name)) return std::nullopt;
    return PiModel{std::string(name.substr(0, slash)), std::string(name.substr(slash + 1))};
}

std::optional<PiModel> PiModel::configured(const std::map<std::string, std::string>& environment) {
    std::optional<nlohmann::json> document;
    try {
        document = json::objectFrom(
            sys::readFile(PiSettings::agentDirectoryOf(environment) + "/settings.json", settingsLimit));
    } catch (const std::exception&) {
        // A failed read counts as no configured model, so a missing settings file is an ordinary
        // state and not an error for the caller.
        return std::nullopt;
    }
    if (!document) return std::nullopt;
    const nlohmann::json& settings = *document;
    std::optional<std::string> provider = nonEmptyString(settings, "defaultProvider");
    if (!provider) return std::nullopt;
    std::optional<std::string> model = nonEmptyString(settings, "defaultModel");
    if (!model) return std::nullopt;
    return PiModel{std::move(*provider), std::move(*model)};
}

}  // namespace glim::pi
