#pragma once

#include "GlimDesktop/Notifications/Notifications.hpp"
#include "GlimDesktop/Notifications/ShownNotificationsFile.hpp"
#include "GlimDesktop/Timers/UiTimers.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QStringList>

namespace glim::desktop {

// The desktop's notification server (org.freedesktop.Notifications) over D-Bus, with
// asynchronous calls only. A triggered request waits here until it is due; "delivered" means
// sent and not yet reported closed. Buttons are offered only where the server shows actions,
// and only the name's owner can press them. One serves the process.
class FreedesktopNotifications final : public QObject, public Notifications {
    Q_OBJECT

public:
    struct Options {
        std::string applicationName;
        // The desktop file the server takes the application's name and icon from.
        std::string desktopEntry;
        UiTimers* timers = &UiTimers::system();
        // Where the shown notifications are kept for the next start, which closes them; empty
        // keeps nothing.
        std::string recordFile{};
    };

    FreedesktopNotifications(QDBusConnection bus, Options options);
    ~FreedesktopNotifications() override;

    void requestAuthorization(std::function<void(bool granted, std::optional<std::string> error)> done) override;
    void setCategories(std::vector<NotificationCategory> categories) override;
    void add(NotificationRequest request, Completion done) override;
    void removePending(const std::vector<std::string>& identifiers) override;
    void removeDelivered(const std::vector<std::string>& identifiers) override;
    std::vector<NotificationRequest> pendingRequests() const override;
    std::vector<std::string> deliveredIdentifiers() const override;
    void setResponseHandler(std::function<void(const NotificationResponse&)> handler) override;

    // The body as the server is sent it: control characters escaped, cut to six lines and 300
    // characters, and markup escaped where the server reads it.
    static std::string preparedBody(std::string_view body, bool markup);

private slots:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    struct Shown {
        NotificationRequest request;
        std::optional<std::uint32_t> serverID;  // none while Notify is in flight
        QString owner{};
        bool closeOnArrival = false;
    };
    struct Waiting {
        NotificationRequest request;
        std::unique_ptr<UiTimer> trigger;
    };

    void readCapabilities(std::function<void(std::optional<std::string> error)> done);
    void send(NotificationRequest request, Completion done);
    void close(std::uint32_t serverID);
    void ownerChanged();
    void withdrawPrevious(std::vector<ShownNotification> previous);
    void saveShown() const;

    QDBusConnection bus_;
    const Options options_;
    QDBusServiceWatcher watcher_;
    QStringList capabilities_;
    QString busID_;
    bool serverLogged_ = false;
    std::map<std::string, std::vector<NotificationAction>> categories_;
    std::map<std::string, Waiting> pending_;
    std::map<std::string, Shown> shown_;
    std::function<void(const NotificationResponse&)> handler_;
};

}  // namespace glim::desktop
