/*
 * Plays the desktop's notification service over D-Bus so that tests can inspect what a client sent
 * and decide how the server behaves. Calls arrive in handleMessage, which records them and replies
 * according to the public switches; invoke and closeByServer send signals the other way, to the
 * latest caller of Notify. One mutex covers handling, signalling and the copying readers, because
 * the calls may be handled on another thread. A test calls start before the client connects, and a
 * Notify must have arrived before signals have an addressee.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

namespace glim::desktop {

// A notification server on its own connection: answers the calls the backing makes, records
// them, and sends the server's signals to one receiver.
class NotificationServerStandIn final : public QDBusVirtualObject {
public:
    struct Notify {
        QString applicationName;
        std::uint32_t replacesID = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        std::uint32_t id = 0;
        // How many closes had arrived before this call.
        std::size_t closedBefore = 0;
    };

    explicit NotificationServerStandIn(QDBusConnection connection) : connection_(std::move(connection)) {}
    // The thread must have finished before the members it uses are destroyed. Both calls do
    // nothing harmful when the thread was never started.
    ~NotificationServerStandIn() override {
        thread_.quit();
        thread_.wait();
    }

    // Answers from a thread of its own, so a caller that blocks the test's thread (a program
    // quitting, a backing destroyed) is still answered; read the records through the copies then.
    void answerOnItsOwnThread() {
        // The move comes before the start and has to be made from the thread the object currently
        // lives on, as Qt can't pull an object over from another thread.
        moveToThread(&thread_);
        thread_.start();
    }
    std::vector<Notify> notifiedSoFar() const {
        const std::lock_guard lock(mutex_);
        return notified;
    }
    std::vector<std::uint32_t> closedSoFar() const {
        const std::lock_guard lock(mutex_);
        return closed;
    }

    bool start() {
        // The object goes up before the name is claimed, so a client that sees the name appear
        // finds something at the path. If the path can't be registered, the name isn't requested
        // and the result is false.
        return connection_.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this) &&
               connection_.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    // Gives up just the name, as a server leaving the bus would; the records and the object's path
    // stay.
    void stop() { connection_.unregisterService(QStringLiteral("org.freedesktop.Notifications")); }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Held for the whole call and not recursive, so the branches below send signalMessage's
        // result directly: calling signal() here would lock again and deadlock.
        const std::lock_guard lock(mutex_);
        const QString member = message.member();
        const QList<QVariant> arguments = message.arguments();
        if (member == QLatin1String("GetCapabilities")) {
            connection.send(message.createReply(QVariant(capabilities)));
        } else if (member == QLatin1String("GetServerInformation")) {
            connection.send(message.createReply({QStringLiteral("stand-in"), QStringLiteral("glim"),
                                                 QStringLiteral("1.0"), QStringLiteral("1.2")}));
        } else if (member == QLatin1String("Notify")) {
            // The values follow the field order of Notify. Argument 2, the icon, is not recorded.
            // The hints arrive as a packed D-Bus argument, which qdbus_cast unpacks into a map.
            // closed.size() is taken under the lock, so a close handled before this call gives
            // closedBefore 1.
            Notify notify{arguments.value(0).toString(),
                          arguments.value(1).toUInt(),
                          arguments.value(3).toString(),
                          arguments.value(4).toString(),
                          arguments.value(5).toStringList(),
                          qdbus_cast<QVariantMap>(arguments.value(6)),
                          arguments.value(7).toInt(),
                          0,
                          closed.size()};
            // A replacement keeps its id and leaves the counter alone: a new notification gets 1,
            // one replacing 1 gets 1 again, and the next new one gets 2. Counting starts at 1
            // because 0 means "replaces nothing".
            notify.id = notify.replacesID != 0 ? notify.replacesID : ++lastID_;
            notified.push_back(notify);
            // For a received call this is the sender's bus name, which later signals are addressed
            // to.
            receiver_ = message.service();
            // Sent ahead of the reply on the same connection, so the client hears about an id it
            // has not been told yet. The unsigned literals here keep the reason a D-Bus UINT32; a
            // plain int would change the signature.
            if (!signalBeforeReplying.isEmpty()) {
                connection.send(
                    signalBeforeReplying == QLatin1String("closed")
                        ? signalMessage(QStringLiteral("NotificationClosed"), {notify.id, 2u})
                        : signalMessage(QStringLiteral("ActionInvoked"), {notify.id, signalBeforeReplying}));
            }
            connection.send(message.createReply(QVariant::fromValue(notify.id)));
        } else if (member == QLatin1String("CloseNotification")) {
            // Recorded even when no reply follows. The reply and the signal are switched
            // separately, so a close can be answered without being reported, or reported without
            // being answered.
            closed.push_back(arguments.value(0).toUInt());
            if (answersClose) connection.send(message.createReply());
            if (signalsClose) {
                connection.send(
                    signalMessage(QStringLiteral("NotificationClosed"), {arguments.value(0).toUInt(), 3u}));
            }
        } else {
            // Tells QtDBus that the message was not handled.
            return false;
        }
        return true;
    }

    // The id isn't compared with the recorded ones, so a test can also signal for a notification
    // that is unknown or already closed.
    void invoke(std::uint32_t id, const QString& action) {
        signal(QStringLiteral("ActionInvoked"), {id, action});
    }
    // 2 is the user's close, 1 an expiry.
    void closeByServer(std::uint32_t id, std::uint32_t reason = 2) {
        signal(QStringLiteral("NotificationClosed"), {id, reason});
    }
    const QString& receiver() const { return receiver_; }

    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    // A server that hangs leaves a close unanswered.
    bool answersClose = true;
    // Reports our own closes with reason 3, as servers do.
    bool signalsClose = false;
    // An action pressed, or "closed", for a notification before its Notify is answered.
    QString signalBeforeReplying;
    std::vector<Notify> notified;
    std::vector<std::uint32_t> closed;

private:
    void signal(const QString& name, const QList<QVariant>& arguments) {
        // receiver_ may be being written by handleMessage on the other thread.
        const std::lock_guard lock(mutex_);
        connection_.send(signalMessage(name, arguments));
    }
    QDBusMessage signalMessage(const QString& name, const QList<QVariant>& arguments) const {
        QDBusMessage message =
            QDBusMessage::createTargetedSignal(receiver_, QStringLiteral("/org/freedesktop/Notifications"),
                                               QStringLiteral("org.freedesktop.Notifications"), name);
        message.setArguments(arguments);
        return message;
    }

    QDBusConnection connection_;
    QThread thread_;
    mutable std::mutex mutex_;
    std::uint32_t lastID_ = 0;
    QString receiver_;
};

}  // namespace glim::desktop
