#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace glim::desktop {

// What the notification server shows for us, kept across a restart: a notification outlives the
// process that posted it, and its buttons then reach nobody, so the next start closes it.
struct ShownNotification {
    std::string identifier;
    std::uint32_t serverID = 0;
    // The server's unique name on the bus, and the bus's id: another server's ids, or another
    // bus's, may belong to other programs.
    std::string owner;
    std::string busID;

    bool operator==(const ShownNotification&) const = default;
};

// `notifications.json`: written atomically, 0600.
struct ShownNotificationsFile {
    std::string path;

    // None when there is no file; throws std::runtime_error with the reason when it is unreadable.
    std::optional<std::vector<ShownNotification>> load() const;
    // Throws sys::SystemError when it cannot be written.
    void save(const std::vector<ShownNotification>& shown) const;
};

}  // namespace glim::desktop
