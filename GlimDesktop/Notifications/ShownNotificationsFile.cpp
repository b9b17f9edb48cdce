/*
 * Converts the list of shown notifications to a JSON object with one array, "shown", and back.
 * `load` keeps three outcomes apart: no file, a file that cannot be used, and a list, which may be
 * empty.
 */
#include "GlimDesktop/Notifications/ShownNotificationsFile.hpp"

#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Json/JsonObject.hpp"

#include <cerrno>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace glim::desktop {
namespace {

// A few hundred notifications at most; anything larger was not written by us.
constexpr std::size_t maximumBytes = 1 << 20;

// Used both when the bytes give no JSON object and when the object lacks the expected members.
constexpr const char* notUnderstood =
    "notifications.json cannot be read: it does not hold the list of shown notifications";

}  // namespace

std::optional<std::vector<ShownNotification>> ShownNotificationsFile::load() const {
    std::string bytes;
    try {
        bytes = sys::readFile(path, maximumBytes);
    } catch (const sys::SystemError& error) {
        // A missing file is an ordinary state rather than a failure; other system errors are
        // thrown on with their reason.
        if (error.code() == ENOENT) return std::nullopt;
        throw std::runtime_error(std::string("notifications.json cannot be read: ") + error.what());
    } catch (const sys::FileTooLargeError& error) {
        throw std::runtime_error(std::string("notifications.json cannot be read: ") + error.what());
    }
    const std::optional<nlohmann::json> document = json::objectFrom(bytes);
    if (!document) throw std::runtime_error(notUnderstood);
    try {
        std::vector<ShownNotification> shown;
        // `at` throws on a missing key and `get` on a wrong type, so a single bad entry rejects
        // the whole file instead of returning part of the list.
        for (const nlohmann::json& entry : document->at("shown")) {
            shown.push_back(ShownNotification{
                entry.at("identifier").get<std::string>(), entry.at("serverID").get<std::uint32_t>(),
                entry.at("owner").get<std::string>(), entry.at("busID").get<std::string>()});
        }
        return shown;
    } catch (const nlohmann::json::exception&) {
        throw std::runtime_error(notUnderstood);
    }
}

void ShownNotificationsFile::save(const std::vector<ShownNotification>& shown) const {
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const ShownNotification& entry : shown) {
        entries.push_back({{"identifier", entry.identifier},
                           {"serverID", entry.serverID},
                           {"owner", entry.owner},
                           {"busID", entry.busID}});
    }
    // An empty list is still written, as {"shown":[]}, and loads as an empty list rather than as
    // none.
    sys::writeFileAtomically(path, nlohmann::ordered_json{{"shown", entries}}.dump() + "\n");
}

}  // namespace glim::desktop
