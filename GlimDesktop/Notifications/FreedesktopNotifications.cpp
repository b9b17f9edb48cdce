/*
 * Shows, updates and closes desktop notifications through asynchronous D-Bus calls. A request goes
 * from add, perhaps by way of a timer, to send, which builds the Notify message, and to dispatch,
 * which sends it and learns the server's id from the reply. shown_ ties our identifiers to those
 * ids, and signals are matched against it. Until an id is known, updates, removals and signals are
 * parked and settled when the reply comes. At start the previous run's notifications are withdrawn
 * before anything new is sent; at exit the shown ones are closed and the rest recorded for the
 * next start.
 */
#include "GlimDesktop/Notifications/FreedesktopNotifications.hpp"

#include "GlimCore/Text/EscapeControlCharacters.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Text/Graphemes.hpp"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace glim::desktop {
namespace {

// The "image-data" hint's (iiibiiay).
struct ImageData {
    // The defaults describe 8-bit RGBA, so a caller sets just the size, the row stride and the
    // bytes.
    int width = 0;
    int height = 0;
    int rowstride = 0;
    bool alpha = true;
    int bitsPerSample = 8;
    int channels = 4;
    QByteArray data;
};

}  // namespace
}  // namespace glim::desktop

// The macro specialises a Qt template and has to stand at global scope, which is why both
// namespaces are closed before it and opened again after.
Q_DECLARE_METATYPE(glim::desktop::ImageData)

namespace glim::desktop {
namespace {

// The order and types of the fields written here make up the D-Bus signature, so a changed order
// would give a structure the server does not recognise.
QDBusArgument& operator<<(QDBusArgument& argument, const ImageData& image) {
    argument.beginStructure();
    argument << image.width << image.height << image.rowstride << image.alpha << image.bitsPerSample
             << image.channels << image.data;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ImageData& image) {
    argument.beginStructure();
    argument >> image.width >> image.height >> image.rowstride >> image.alpha >> image.bitsPerSample >>
        image.channels >> image.data;
    argument.endStructure();
    return argument;
}

// The static registers the type with QtDBus once, on first use; without that the variant could not
// be marshalled. Rows are packed with four bytes per pixel: an image 48 wide has a stride of 192.
QVariant imageHint(const NotificationImage& image) {
    static const QMetaType registered = qDBusRegisterMetaType<ImageData>();
    (void)registered;
    return QVariant::fromValue(ImageData{.width = image.width,
                                         .height = image.height,
                                         .rowstride = image.width * 4,
                                         .data = QByteArray::fromStdString(image.rgba)});
}

// Numbers outside 1 to 3 become undefined, so a code the server makes up is still reported as a
// close.
NotificationCloseReason closeReason(uint reason) {
    switch (reason) {
        case 1:
            return NotificationCloseReason::expired;
        case 2:
            return NotificationCloseReason::dismissed;
        case 3:
            return NotificationCloseReason::closedByCall;
        default:
            return NotificationCloseReason::undefined;
    }
}

const sys::Log log("notifications");

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

// Limits for the body: lines first, then characters as the reader sees them. The ellipsis counts
// as one of the 300.
constexpr std::size_t bodyLines = 6;
constexpr std::size_t bodyCharacters = 300;
const std::string ellipsis = "\u2026";
// The longest the destructor waits for the server's answers, for all notifications together.
constexpr auto quitWait = std::chrono::milliseconds(500);

// The service name is also the name of its interface, hence its double use.
QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(service, path, service, method);
}

QDBusMessage busCall(const QString& method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                          QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), method);
}

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// Works in one pass over the input, so the ampersands it writes itself are not escaped a second
// time.
std::string escapeMarkup(std::string_view body) {
    std::string escaped;
    for (const char c : body) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

}  // namespace

// The signals are connected before the first Notify can be sent, so no close or click is missed.
// With a record file and a bus, withdrawing_ holds back new notifications until finishWithdrawal
// runs.
FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, Options options)
    : bus_(std::move(bus)),
      options_(std::move(options)),
      watcher_(service, bus_, QDBusServiceWatcher::WatchForOwnerChange) {
    bus_.connect(service, path, service, QStringLiteral("ActionInvoked"), this,
                 SLOT(actionInvoked(uint, QString)));
    bus_.connect(service, path, service, QStringLiteral("NotificationClosed"), this,
                 SLOT(notificationClosed(uint, uint)));
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { ownerChanged(); });
    if (options_.recordFile.empty() || !bus_.isConnected()) return;
    withdrawing_ = true;
    std::vector<ShownNotification> previous;
    try {
        // A record that cannot be loaded leaves the list empty, yet withdrawPrevious still runs:
        // it also fetches the bus id that saveShown writes, and it ends the holding back.
        previous =
            ShownNotificationsFile{options_.recordFile}.load().value_or(std::vector<ShownNotification>{});
    } catch (const std::runtime_error& error) {
        log.warning("{}; the previous run's notifications stay on screen", error.what());
    }
    withdrawPrevious(std::move(previous));
}

// Closes what the previous run left, but only where the same server on the same bus still owns
// the name: the ids of any other server may be other programs' notifications.
void FreedesktopNotifications::withdrawPrevious(std::vector<ShownNotification> previous) {
    // Two calls in a row: first the bus's id, then the current owner of the notification name.
    // Each path ends in finishWithdrawal, also after an error, or held notifications would never
    // be sent.
    auto* identity = new QDBusPendingCallWatcher(bus_.asyncCall(busCall(QStringLiteral("GetId"))), this);
    connect(identity, &QDBusPendingCallWatcher::finished, this,
            [this, identity, previous = std::move(previous)] {
                identity->deleteLater();
                const QDBusPendingReply<QString> reply = *identity;
                if (!reply.isError()) busID_ = reply.value();
                if (previous.empty()) {
                    finishWithdrawal();
                    return;
                }
                QDBusMessage ownerCall = busCall(QStringLiteral("GetNameOwner"));
                ownerCall << service;
                auto* owner = new QDBusPendingCallWatcher(bus_.asyncCall(ownerCall), this);
                connect(owner, &QDBusPendingCallWatcher::finished, this, [this, owner, previous] {
                    owner->deleteLater();
                    const QDBusPendingReply<QString> name = *owner;
                    for (const ShownNotification& entry : previous) {
                        // Both have to match. Unique names such as ":1.5" are handed out anew on
                        // each bus, so after a new login the same name may belong to a different
                        // server; the bus id tells them apart.
                        if (!name.isError() && !busID_.isEmpty() && text(entry.busID) == busID_ &&
                            text(entry.owner) == name.value()) {
                            close(entry.serverID);
                        }
                    }
                    // Nothing new has been sent yet, so no entry has an id and this empties the
                    // record. It comes before finishWithdrawal, which starts filling it again.
                    saveShown();
                    finishWithdrawal();
                });
            });
}

// Writes just the entries that have a server id, since without one the next start could close
// nothing. A failed write is logged and changes nothing for the running program.
void FreedesktopNotifications::saveShown() const {
    if (options_.recordFile.empty()) return;
    std::vector<ShownNotification> shown;
    for (const auto& [identifier, entry] : shown_) {
        if (entry.serverID)
            shown.push_back({identifier, *entry.serverID, entry.owner.toStdString(), busID_.toStdString()});
    }
    try {
        ShownNotificationsFile{options_.recordFile}.save(shown);
    } catch (const std::exception& error) {
        log.warning("could not keep the shown notifications for the next start: {}", error.what());
    }
}

FreedesktopNotifications::~FreedesktopNotifications() {
    if (bus_.isConnected()) closeShownBeforeExit();
}

// Escapes control characters, cuts to the line limit, then to the character limit, and escapes
// markup last. In that order an entity is neither cut in half nor counted as several characters.
std::string FreedesktopNotifications::preparedBody(std::string_view body, bool markup) {
    std::string escaped = escapeControlCharacters(body, TabsAndLineFeeds::keep);
    bool cut = false;
    std::size_t lineEnd = 0;
    // Each round finds the next line feed, so after six rounds lineEnd is the end of the sixth
    // line: "a" to "g" on seven lines is cut after "f". The test for npos also keeps npos + 1 from
    // wrapping to 0 and starting the search over.
    for (std::size_t line = 0; line < bodyLines && lineEnd != std::string::npos; ++line) {
        lineEnd = escaped.find('\n', line == 0 ? 0 : lineEnd + 1);
    }
    if (lineEnd != std::string::npos) {
        escaped.resize(lineEnd);
        cut = true;
    }
    // A text already cut by lines has to leave room for the ellipsis. An uncut body of 300
    // characters stays whole; one of 301 becomes 299 and the ellipsis, 300 again.
    if (sys::graphemeCount(escaped) > bodyCharacters - (cut ? 1 : 0)) {
        escaped = sys::prefixGraphemes(escaped, bodyCharacters - 1);
        cut = true;
    }
    if (cut) escaped += ellipsis;
    return markup ? escapeMarkup(escaped) : escaped;
}

// done is called later, from the event loop. After an error the list is empty, so send then leaves
// out buttons and markup as for a server that offers neither.
void FreedesktopNotifications::readCapabilities(std::function<void(std::optional<std::string> error)> done) {
    auto* watcher =
        new QDBusPendingCallWatcher(bus_.asyncCall(call(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, done = std::move(done)] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *watcher;
        if (reply.isError()) {
            capabilities_.clear();
            capabilitiesKnown_ = false;
            done(reply.error().message().toStdString());
            return;
        }
        capabilities_ = reply.value();
        capabilitiesKnown_ = true;
        if (!capabilities_.contains(QStringLiteral("actions"))) {
            log.notice("the notification server shows no buttons; answer requests in the queue");
        }
        done(std::nullopt);
    });
}

// Granted means that the server answered GetCapabilities; D-Bus notifications have no permission
// to ask for. Without a bus done is called at once, before this method returns.
void FreedesktopNotifications::requestAuthorization(
    std::function<void(bool granted, std::optional<std::string> error)> done) {
    if (!bus_.isConnected()) {
        done(false, "There is no session bus.");
        return;
    }
    readCapabilities([done = std::move(done)](std::optional<std::string> error) { done(!error, error); });
    // The server's name and version are asked for once per object, however often authorization is
    // requested.
    if (serverLogged_) return;
    serverLogged_ = true;
    auto* watcher =
        new QDBusPendingCallWatcher(bus_.asyncCall(call(QStringLiteral("GetServerInformation"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QString, QString, QString, QString> reply = *watcher;
        if (reply.isError()) return;
        log.notice("notifications go to {} {}", reply.argumentAt<0>().toStdString(),
                   reply.argumentAt<2>().toStdString());
    });
}

// Replaces the whole table. Of two categories with the same identifier the later one wins.
void FreedesktopNotifications::setCategories(std::vector<NotificationCategory> categories) {
    categories_.clear();
    for (NotificationCategory& category : categories)
        categories_[category.identifier] = std::move(category.actions);
}

void FreedesktopNotifications::add(NotificationRequest request, Completion done) {
    const std::string identifier = request.identifier;
    // A new request takes the place of a waiting one with the same identifier, whether or not it
    // has a trigger itself.
    pending_.erase(identifier);
    if (request.triggerSeconds) {
        const double seconds = *request.triggerSeconds;
        auto trigger = options_.timers->deadline(seconds, [this, identifier] {
            // Looked up by identifier when the time comes, so a request removed in the meantime is
            // not shown.
            const auto found = pending_.find(identifier);
            if (found == pending_.end()) return;
            NotificationRequest due = std::move(found->second.request);
            pending_.erase(found);
            send(std::move(due), [identifier](std::optional<std::string> error) {
                if (error) log.warning("could not show notification {}: {}", identifier, *error);
            });
        });
        pending_[identifier] = Waiting{std::move(request), std::move(trigger)};
        // Reports that the request was accepted, not that it was shown. A failure at the trigger
        // time can only be logged, as done has been used by then.
        done(std::nullopt);
        return;
    }
    send(std::move(request), std::move(done));
}

// Builds the complete Notify message from what the server can do, then chooses between three ways:
// park it behind a first Notify still in flight, park it until the withdrawal ends, or dispatch it
// now.
void FreedesktopNotifications::send(NotificationRequest request, Completion done) {
    const bool actions = capabilities_.contains(QStringLiteral("actions"));
    const bool markup = capabilities_.contains(QStringLiteral("body-markup"));
    QStringList actionList;
    // The request's own actions win over its category, and an empty list of them means no buttons
    // at all, not even the default one. The list alternates identifier and title, as the protocol
    // wants.
    if (actions && request.actions) {
        for (const NotificationAction& action : *request.actions)
            actionList << text(action.identifier) << text(action.title);
    } else if (actions) {
        const auto category = categories_.find(request.categoryIdentifier);
        if (category != categories_.end()) {
            for (const NotificationAction& action : category->second)
                actionList << text(action.identifier) << text(action.title);
        }
        // Added for an unknown category too, so a click on the notification itself can still be
        // reported.
        actionList << QString::fromLatin1(NotificationResponse::defaultAction) << QStringLiteral("View");
    }
    QVariantMap hints;
    // The protocol wants a byte here; a plain 1 would be sent as a 32-bit integer.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(1));
    hints.insert(QStringLiteral("category"), request.identifier.starts_with("glim.welcome-back.")
                                                 ? QStringLiteral("x-glimagents.welcome-back")
                                                 : QStringLiteral("x-glimagents.approval"));
    hints.insert(QStringLiteral("desktop-entry"), text(options_.desktopEntry));
    if (request.sound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);
    if (playsOwnSound(request)) hints.insert(QStringLiteral("sound-file"), text(options_.ownSound->file));
    if (request.image) hints.insert(QStringLiteral("image-data"), imageHint(*request.image));
    if (request.resident && capabilities_.contains(QStringLiteral("persistence"))) {
        hints.insert(QStringLiteral("resident"), true);
    }
    // In the protocol 0 means that it does not expire and -1 leaves the time to the server. The 0
    // is sent even where the resident hint above is left out.
    const int expiry = request.resident ? 0 : -1;

    const std::string identifier = request.identifier;
    // Replacing 0 asks for a new notification; an id known from an earlier reply updates that one
    // in place.
    std::uint32_t replaces = 0;
    const auto previous = shown_.find(identifier);
    if (previous != shown_.end() && previous->second.serverID) replaces = *previous->second.serverID;

    // The argument order is the protocol's. The replaced id is at index 1, which dispatch relies
    // on when it fills in an id learned later. The title is sent without markup escaping, being
    // plain text.
    QDBusMessage message = call(QStringLiteral("Notify"));
    message << text(options_.applicationName) << replaces << QString()
            << text(escapeControlCharacters(request.title, TabsAndLineFeeds::escape))
            << text(preparedBody(request.body, markup)) << actionList << hints << expiry;
    if (previous != shown_.end() && !previous->second.serverID && previous->second.notify &&
        !previous->second.closeOnArrival) {
        // An update while the first Notify is in flight waits for its id, so it replaces it
        // rather than showing a second notification.
        previous->second.request = std::move(request);
        // Only the newest update is kept. With A in flight, B and then C arriving, B's completion
        // is told of no error and C alone follows A. That completion runs last, after C is in
        // place, since it may call back into this object.
        if (auto earlier = afterReply_.find(identifier); earlier != afterReply_.end()) {
            Completion replaced = std::move(earlier->second.done);
            earlier->second = {identifier, std::move(message), std::move(done)};
            if (replaced) replaced(std::nullopt);
        } else {
            afterReply_.emplace(identifier, Deferred{identifier, std::move(message), std::move(done)});
        }
        return;
    }
    // The entry exists before the message is sent, so deliveredIdentifiers and removeDelivered
    // know it at once. It keeps the old server id, by which removals and signals find it until the
    // new reply comes.
    shown_[identifier] =
        Shown{std::move(request), previous != shown_.end() ? previous->second.serverID : std::nullopt};
    // Nothing is sent before the bus id has been asked for: a record with an empty bus id would
    // match nothing at the next start.
    if (withdrawing_) {
        // A later addition of the same identifier replaces one still waiting to be sent.
        const auto earlier =
            std::find_if(afterWithdrawal_.begin(), afterWithdrawal_.end(),
                         [&](const Deferred& deferred) { return deferred.identifier == identifier; });
        Completion replaced;
        if (earlier != afterWithdrawal_.end()) {
            replaced = std::move(earlier->done);
            afterWithdrawal_.erase(earlier);
        }
        afterWithdrawal_.push_back({identifier, std::move(message), std::move(done)});
        if (replaced) replaced(std::nullopt);
        return;
    }
    dispatch(identifier, std::move(message), std::move(done));
}

// True when the request wants a sound, one is configured and the server does not claim to play
// sounds, so the two are not heard together.
bool FreedesktopNotifications::playsOwnSound(const NotificationRequest& request) const {
    return request.sound && options_.ownSound && !capabilities_.contains(QStringLiteral("sound"));
}

// Sends the message and handles its reply. The entry in shown_ has to exist by now; if it was
// removed while the message was parked, nothing is sent and done hears of no error.
void FreedesktopNotifications::dispatch(const std::string& identifier, QDBusMessage message,
                                        Completion done) {
    const auto waiting = shown_.find(identifier);
    if (waiting == shown_.end() || (waiting->second.closeOnArrival && !waiting->second.serverID)) {
        if (waiting != shown_.end()) shown_.erase(waiting);
        done(std::nullopt);
        return;
    }
    const QDBusPendingCall pending = bus_.asyncCall(message);
    // The entry shares the call with the watcher below. It marks the Notify as in flight, and
    // closeShownBeforeExit polls it when no event loop is left to run the watcher.
    waiting->second.notify = pending;
    auto* watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, identifier, done = std::move(done)] {
                watcher->deleteLater();
                const QDBusPendingReply<uint> reply = *watcher;
                // Searched again because the entry may have been removed or replaced while the
                // call was under way.
                const auto found = shown_.find(identifier);
                if (found != shown_.end()) found->second.notify.reset();
                if (reply.isError()) {
                    // A failed first Notify leaves nothing on screen, so its entry goes. After a
                    // failed update the earlier notification may still be there, and its entry
                    // stays.
                    if (found != shown_.end() && !found->second.serverID) shown_.erase(found);
                    replayEarlySignals();
                    done(reply.error().message().toStdString());
                    return;
                }
                std::optional<Deferred> update;
                // Taken out before the branches below: one completes the update unsent, the other
                // lets it be sent with the new id.
                if (const auto waiting = afterReply_.find(identifier); waiting != afterReply_.end()) {
                    update = std::move(waiting->second);
                    afterReply_.erase(waiting);
                }
                // Removed while the id was unknown: now that it is known, the notification is
                // closed right away. The identifier is kept under the id so that the close signal
                // can still reach its handler.
                if (found == shown_.end() || found->second.closeOnArrival) {
                    close(reply.value());
                    if (closeHandlers_.contains(identifier)) closingIdentifiers_[reply.value()] = identifier;
                    if (found != shown_.end()) shown_.erase(found);
                    if (update && update->done) update->done(std::nullopt);
                    update.reset();
                } else {
                    found->second.serverID = reply.value();
                    // The unique name of the connection that answered. The next start compares it
                    // with the owner of the service name before closing anything.
                    found->second.owner = watcher->reply().service();
                    // Played only after the server has accepted the notification, so a failed
                    // Notify makes no sound.
                    if (playsOwnSound(found->second.request)) options_.ownSound->play();
                }
                if (update) {
                    QList<QVariant> arguments = update->message.arguments();
                    // The parked message was built when no id was known and says to replace 0.
                    // With a reply of 42 the argument becomes 42, and the server updates the first
                    // notification. The cast keeps the D-Bus type unsigned.
                    arguments[1] = QVariant::fromValue(static_cast<std::uint32_t>(reply.value()));
                    update->message.setArguments(arguments);
                    dispatch(identifier, std::move(update->message), std::move(update->done));
                }
                saveShown();
                // Comes after the id is stored, so that a signal which overtook this reply now
                // finds its entry.
                replayEarlySignals();
                done(std::nullopt);
            });
}

void FreedesktopNotifications::finishWithdrawal() {
    // Cleared first, and the list is moved out before the loop, because a completion may add a
    // notification: that one is then sent directly and does not change the list being walked.
    withdrawing_ = false;
    for (Deferred& deferred : std::exchange(afterWithdrawal_, {})) {
        dispatch(deferred.identifier, std::move(deferred.message), std::move(deferred.done));
    }
}

// Does not wait. The call is kept in closing_ for closeShownBeforeExit, and finished ones are
// dropped here so that the list does not grow with each close.
QDBusPendingCall FreedesktopNotifications::close(std::uint32_t serverID) {
    QDBusMessage message = call(QStringLiteral("CloseNotification"));
    message << serverID;
    const QDBusPendingCall pending = bus_.asyncCall(message);
    auto* watcher = new QDBusPendingCallWatcher(pending, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher, &QObject::deleteLater);
    std::erase_if(closing_, [](const QDBusPendingCall& close) { return close.isFinished(); });
    closing_.push_back(pending);
    return pending;
}

// The event loop has ended, so the replies are polled; the bus's own thread still receives them.
void FreedesktopNotifications::closeShownBeforeExit() {
    const auto deadline = std::chrono::steady_clock::now() + quitWait;
    std::vector<std::pair<std::string, QDBusPendingCall>> closes;
    // Entries with neither an id nor a call were never sent, so there is nothing to close or wait
    // for.
    std::erase_if(shown_, [](const auto& entry) { return !entry.second.serverID && !entry.second.notify; });
    for (const auto& [identifier, entry] : shown_) {
        if (entry.serverID) closes.emplace_back(identifier, close(*entry.serverID));
    }
    while (std::chrono::steady_clock::now() < deadline) {
        // A first Notify answered during the wait is closed as soon as its id is known. A failed
        // one loses its call, which makes it count as settled, and is erased after the loop.
        for (auto& [identifier, entry] : shown_) {
            if (entry.serverID || !entry.notify || !entry.notify->isFinished()) continue;
            const QDBusPendingReply<uint> reply = *entry.notify;
            entry.notify.reset();
            if (reply.isError()) continue;
            entry.serverID = reply.value();
            entry.owner = reply.reply().service();
            closes.emplace_back(identifier, close(*entry.serverID));
        }
        // The wait ends early once no entry is waiting for its first id and each close has been
        // answered, including those that removeDelivered started earlier.
        const bool sent = std::none_of(shown_.begin(), shown_.end(), [](const auto& entry) {
            return !entry.second.serverID && entry.second.notify.has_value();
        });
        const bool answered = std::all_of(closing_.begin(), closing_.end(),
                                          [](const QDBusPendingCall& close) { return close.isFinished(); });
        if (sent && answered) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Only confirmed closes leave shown_. One that failed or ran out of time stays in the record,
    // so the next start can try again.
    for (const auto& [identifier, pending] : closes) {
        if (pending.isFinished() && !pending.isError()) shown_.erase(identifier);
    }
    // Without an id there is nothing the next start could close.
    std::erase_if(shown_, [](const auto& entry) { return !entry.second.serverID; });
    saveShown();
}

void FreedesktopNotifications::removePending(const std::vector<std::string>& identifiers) {
    for (const std::string& identifier : identifiers) {
        pending_.erase(identifier);
    }
}

// An entry with a server id is closed and forgotten now. One still waiting for its id is only
// marked, and dispatch closes it on arrival or drops it unsent. Unknown identifiers are skipped.
void FreedesktopNotifications::removeDelivered(const std::vector<std::string>& identifiers) {
    for (const std::string& identifier : identifiers) {
        const auto found = shown_.find(identifier);
        if (found == shown_.end()) continue;
        if (found->second.serverID) {
            close(*found->second.serverID);
            // The entry is about to leave shown_, so notificationClosed needs another way from the
            // id to the handler. Without a handler nothing is kept.
            if (closeHandlers_.contains(identifier))
                closingIdentifiers_[*found->second.serverID] = identifier;
            shown_.erase(found);
            saveShown();
        } else {
            found->second.closeOnArrival = true;
        }
    }
}

std::vector<NotificationRequest> FreedesktopNotifications::pendingRequests() const {
    std::vector<NotificationRequest> requests;
    for (const auto& [identifier, waiting] : pending_) requests.push_back(waiting.request);
    return requests;
}

// Includes notifications whose reply is still awaited, but not those already marked for removal.
std::vector<std::string> FreedesktopNotifications::deliveredIdentifiers() const {
    std::vector<std::string> identifiers;
    for (const auto& [identifier, shown] : shown_) {
        if (!shown.closeOnArrival) identifiers.push_back(identifier);
    }
    return identifiers;
}

void FreedesktopNotifications::setResponseHandler(std::function<void(const NotificationResponse&)> handler) {
    handler_ = std::move(handler);
}

// Takes precedence over the general handler for this identifier. An empty function silences it:
// actionInvoked does not fall back to the general one.
void FreedesktopNotifications::setResponseHandler(const std::string& identifier,
                                                  std::function<void(const NotificationResponse&)> handler) {
    responseHandlers_[identifier] = std::move(handler);
}

// The handler stays after it has been called, so a later notification with the same identifier
// reports to it too.
void FreedesktopNotifications::setCloseHandler(const std::string& identifier,
                                               std::function<void(NotificationCloseReason)> handler) {
    closeHandlers_[identifier] = std::move(handler);
}

// None means that no read has succeeded since the start or the last change of server; an empty
// list means that the server claims nothing.
std::optional<std::vector<std::string>> FreedesktopNotifications::serverCapabilities() const {
    if (!capabilitiesKnown_) return std::nullopt;
    std::vector<std::string> names;
    for (const QString& name : capabilities_) names.push_back(name.toStdString());
    return names;
}

void FreedesktopNotifications::actionInvoked(uint id, const QString& action) {
    for (const auto& [identifier, shown] : shown_) {
        // An entry without an id compares unequal to any number, so it is never taken for the one
        // clicked.
        if (shown.serverID != id) continue;
        // A copy, because the handler may remove the entry. For the same reason the loop is left
        // right after the call.
        const NotificationResponse response{action.toStdString(), identifier, shown.request.approvalID};
        if (const auto own = responseHandlers_.find(identifier); own != responseHandlers_.end()) {
            if (own->second) own->second(response);
        } else if (handler_) {
            handler_(response);
        }
        return;
    }
    // The server may signal before the reply with the id has been handled, so an unknown id is
    // kept while a Notify is in flight. Otherwise it belongs to another program and is ignored.
    if (notifyInFlight()) early_.push_back({id, action, 0});
}

// An id is looked for among the shown entries, then among those this program closed itself, and is
// otherwise kept as early if a reply is still due.
void FreedesktopNotifications::notificationClosed(uint id, uint reason) {
    const auto found = std::find_if(shown_.begin(), shown_.end(),
                                    [id](const auto& entry) { return entry.second.serverID == id; });
    if (found != shown_.end()) {
        // Copied before the erase destroys the key. The handler runs last, when entry and record
        // are up to date, so it may add the same identifier again.
        const std::string identifier = found->first;
        shown_.erase(found);
        saveShown();
        closed(identifier, closeReason(reason));
    } else if (const auto closing = closingIdentifiers_.find(id); closing != closingIdentifiers_.end()) {
        const std::string identifier = closing->second;
        closingIdentifiers_.erase(closing);
        closed(identifier, closeReason(reason));
    } else if (notifyInFlight()) {
        early_.push_back({id, std::nullopt, reason});
    }
}

void FreedesktopNotifications::closed(const std::string& identifier, NotificationCloseReason reason) {
    const auto handler = closeHandlers_.find(identifier);
    if (handler != closeHandlers_.end() && handler->second) handler->second(reason);
}

// The call is set in dispatch and reset when its reply is handled, so a value means that an id may
// still be on its way.
bool FreedesktopNotifications::notifyInFlight() const {
    return std::any_of(shown_.begin(), shown_.end(),
                       [](const auto& entry) { return entry.second.notify.has_value(); });
}

// A signal whose id is still unknown waits again while another Notify is in flight; once none
// is, it names a notification that is not ours.
void FreedesktopNotifications::replayEarlySignals() {
    // The list is emptied before the loop, as a signal that still matches nothing may be put back
    // into it by the methods called here.
    for (const EarlySignal& early : std::exchange(early_, {})) {
        if (early.action)
            actionInvoked(early.id, *early.action);
        else
            notificationClosed(early.id, early.reason);
    }
}

// Another server knows nothing of our ids and may show other programs' notifications under them.
void FreedesktopNotifications::ownerChanged() {
    // Collected before the erase, since the handlers are told last. Entries without an id stay:
    // the reply to their Notify will bring one.
    std::vector<std::string> lost;
    for (const auto& [identifier, entry] : shown_) {
        if (entry.serverID) lost.push_back(identifier);
    }
    std::erase_if(shown_, [](const auto& entry) { return entry.second.serverID.has_value(); });
    closingIdentifiers_.clear();
    saveShown();
    // Until the new server has answered, serverCapabilities reports none instead of the old
    // server's list.
    capabilitiesKnown_ = false;
    readCapabilities([](std::optional<std::string>) {});
    // By now the old ids are gone from memory and from the record, so a handler that shows its
    // notification again starts with a new one instead of replacing a dead id.
    for (const std::string& identifier : lost) closed(identifier, NotificationCloseReason::serverLost);
}

}  // namespace glim::desktop
