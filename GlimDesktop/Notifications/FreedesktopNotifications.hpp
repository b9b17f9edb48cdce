#pragma once

#include "GlimDesktop/Notifications/Notifications.hpp"
#include "GlimDesktop/Notifications/ShownNotificationsFile.hpp"
#include "GlimDesktop/Timers/UiTimers.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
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
        // Played once a sounding notification shows on a server that plays no sound itself.
        struct OwnSound {
            std::string file;
            std::function<void()> play;
        };
        std::optional<OwnSound> ownSound{};
    };

    FreedesktopNotifications(QDBusConnection bus, Options options);
    // Closes what is shown, since its buttons would reach nobody, waiting at most half a second
    // for the server; the file keeps what it did not confirm for the next start.
    ~FreedesktopNotifications() override;

    void requestAuthorization(
        std::function<void(bool granted, std::optional<std::string> error)> done) override;
    void setCategories(std::vector<NotificationCategory> categories) override;
    void add(NotificationRequest request, Completion done) override;
    void removePending(const std::vector<std::string>& identifiers) override;
    void removeDelivered(const std::vector<std::string>& identifiers) override;
    std::vector<NotificationRequest> pendingRequests() const override;
    std::vector<std::string> deliveredIdentifiers() const override;
    void setResponseHandler(std::function<void(const NotificationResponse&)> handler) override;
    void setResponseHandler(const std::string& identifier,
                            std::function<void(const NotificationResponse&)> handler) override;
    void setCloseHandler(const std::string& identifier,
                         std::function<void(NotificationCloseReason)> handler) override;
    std::optional<std::vector<std::string>> serverCapabilities() const override;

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
        std::optional<QDBusPendingCall> notify{};
    };
    struct Waiting {
        NotificationRequest request;
        std::unique_ptr<UiTimer> trigger;
    };

    void readCapabilities(std::function<void(std::optional<std::string> error)> done);
    void send(NotificationRequest request, Completion done);
    void dispatch(const std::string& identifier, QDBusMessage message, Completion done);
    QDBusPendingCall close(std::uint32_t serverID);
    void closeShownBeforeExit();
    void ownerChanged();
    void withdrawPrevious(std::vector<ShownNotification> previous);
    void finishWithdrawal();
    void saveShown() const;
    bool notifyInFlight() const;
    bool playsOwnSound(const NotificationRequest& request) const;
    void replayEarlySignals();

    QDBusConnection bus_;
    const Options options_;
    QDBusServiceWatcher watcher_;
    QStringList capabilities_;
    // Whether capabilities_ is the current server's answer.
    bool capabilitiesKnown_ = false;
    QString busID_;
    // Until the bus is known and the previous run's notifications are closed, sends wait here,
    // so a new notification never shows beside an old one whose buttons reach nobody.
    bool withdrawing_ = false;
    struct Deferred {
        std::string identifier;
        QDBusMessage message;
        Completion done;
    };
    std::vector<Deferred> afterWithdrawal_;
    // The newest update of a notification whose first Notify has not answered yet.
    std::map<std::string, Deferred> afterReply_;
    // Closes not yet answered, which quitting waits for.
    std::vector<QDBusPendingCall> closing_;
    bool serverLogged_ = false;
    std::map<std::string, std::vector<NotificationAction>> categories_;
    std::map<std::string, Waiting> pending_;
    std::map<std::string, Shown> shown_;
    std::function<void(const NotificationResponse&)> handler_;
    std::map<std::string, std::function<void(const NotificationResponse&)>> responseHandlers_;
    std::map<std::string, std::function<void(NotificationCloseReason)>> closeHandlers_;
    // Closed by us and not yet confirmed by the server's signal, by server id.
    std::map<std::uint32_t, std::string> closingIdentifiers_;
    void closed(const std::string& identifier, NotificationCloseReason reason);
    // The server's signals can overtake the Notify reply that gives us the id they name; they
    // wait here while a Notify is in flight. No action means the notification was closed.
    struct EarlySignal {
        std::uint32_t id;
        std::optional<QString> action;
        uint reason = 0;
    };
    std::vector<EarlySignal> early_;
};

}  // namespace glim::desktop
