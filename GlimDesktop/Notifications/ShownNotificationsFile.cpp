#include "GlimDesktop/Notifications/ShownNotificationsFile.hpp"

#include "GlimSystem/Files/AtomicWrite.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace glim::desktop {

std::optional<std::vector<ShownNotification>> ShownNotificationsFile::load() const {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream bytes;
    bytes << in.rdbuf();
    try {
        const nlohmann::json document = nlohmann::json::parse(bytes.str());
        std::vector<ShownNotification> shown;
        for (const nlohmann::json& entry : document.at("shown")) {
            shown.push_back(ShownNotification{
                entry.at("identifier").get<std::string>(), entry.at("serverID").get<std::uint32_t>(),
                entry.at("owner").get<std::string>(), entry.at("busID").get<std::string>()});
        }
        return shown;
    } catch (const nlohmann::json::exception& error) {
        throw std::runtime_error(std::string("notifications.json cannot be read: ") + error.what());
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
    sys::writeFileAtomically(path, nlohmann::ordered_json{{"shown", entries}}.dump() + "\n");
}

}  // namespace glim::desktop
