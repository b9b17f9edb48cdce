/*
 * Keeps the system from sleeping by holding a descriptor that logind grants over the system bus.
 * Each request uses a bus connection of its own, closed again before hold() returns, so the block
 * rests on the stored descriptor alone.
 */
#include "GlimSystem/Power/SleepInhibitor.hpp"

#include "GlimSystem/Core/Error.hpp"

#include <fcntl.h>
#include <poll.h>

#include <cstring>

#include <systemd/sd-bus.h>

namespace glim::sys {
namespace {

// Prefers the text sent over the bus; `code` is a negative errno, used when there is none.
std::string reason(int code, const sd_bus_error& error) {
    if (error.message) return error.message;
    return std::strerror(-code);
}

// logind watches the other end of the descriptor it hands out; the block lasts while both
// ends are open, and the first call on a closed descriptor fails.
class LogindSleepInhibitor final : public SleepInhibitor {
public:
    LogindSleepInhibitor(std::string who, std::string why) : who_(std::move(who)), why_(std::move(why)) {}

    void hold() override {
        if (holding()) return;
        // Drops a descriptor whose other end is gone, so a failure below leaves nothing held.
        held_ = FileDescriptor();
        sd_bus* bus = nullptr;
        int code = sd_bus_open_system(&bus);
        if (code < 0) throw Error("Cannot reach the system bus: " + std::string(std::strerror(-code)));
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        code = sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                                  "org.freedesktop.login1.Manager", "Inhibit", &error, &reply, "ssss",
                                  "sleep", who_.c_str(), why_.c_str(), "block");
        int granted = -1;
        if (code >= 0) code = sd_bus_message_read(reply, "h", &granted);
        if (code >= 0) {
            // The reply owns `granted` and closes it when freed, so a copy must be made first.
            // Starting at 3 keeps it clear of the standard streams.
            const int copy = ::fcntl(granted, F_DUPFD_CLOEXEC, 3);
            if (copy < 0)
                code = -errno;
            else
                held_ = FileDescriptor(copy);
        }
        // Copied into a string before the error that owns the text is freed.
        const std::string failure =
            code < 0 ? "logind refused to hold off sleep: " + reason(code, error) : "";
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        sd_bus_flush_close_unref(bus);
        if (!failure.empty()) throw Error(failure);
    }

    void release() override { held_ = FileDescriptor(); }

    bool holding() const override {
        if (!held_.isOpen()) return false;
        // No events are requested, but poll reports an error or hang-up regardless; zero therefore
        // means the other end is open.
        pollfd watch{held_.get(), 0, 0};
        return ::poll(&watch, 1, 0) == 0;
    }

private:
    std::string who_;
    std::string why_;
    FileDescriptor held_;
};

}  // namespace

std::unique_ptr<SleepInhibitor> logindSleepInhibitor(std::string who, std::string why) {
    return std::make_unique<LogindSleepInhibitor>(std::move(who), std::move(why));
}

}  // namespace glim::sys
