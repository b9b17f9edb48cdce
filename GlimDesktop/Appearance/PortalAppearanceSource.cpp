/*
 * Feeds the desktop portal's settings into the shared Appearance. The constructor subscribes to
 * changes and then sends three asynchronous reads; replies and change signals meet in apply. That
 * method keeps the values gathered so far in options_ and reports the whole set after each
 * recognised key, so replies may come in any order.
 */
#include "GlimDesktop/Appearance/PortalAppearanceSource.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace glim::desktop {
namespace {

const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colourSchemeKey = QStringLiteral("color-scheme");
const QString interfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");
const QString accessibilityGroup = QStringLiteral("org.gnome.desktop.a11y.interface");
const QString highContrastKey = QStringLiteral("high-contrast");

// Read answers a variant holding the value's variant; SettingChanged the value's variant.
QVariant unwrapped(QVariant value) {
    // Loops until the value is no longer a D-Bus variant, so one and two layers of wrapping both
    // end in the plain value.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

}  // namespace

PortalAppearanceSource::PortalAppearanceSource(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    // Subscribed before the reads go out, so a change made while they are under way is not missed.
    // SLOT matches by text at run time: renaming settingChanged or changing its parameter must be
    // repeated here.
    bus_.connect(QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(interface),
                 QStringLiteral("SettingChanged"), this, SLOT(settingChanged(QDBusMessage)));
    read(appearanceGroup, colourSchemeKey);
    read(interfaceGroup, animationsKey);
    read(accessibilityGroup, highContrastKey);
}

void PortalAppearanceSource::startForSessionBus() {
    // The static makes later calls do nothing; the source is never deleted.
    static PortalAppearanceSource* const source = new PortalAppearanceSource(QDBusConnection::sessionBus());
    (void)source;
}

void PortalAppearanceSource::read(const QString& group, const QString& key) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                       QString::fromLatin1(interface), QStringLiteral("Read"));
    call << group << key;
    // As a child of this object the watcher cannot outlive it. The group and key are captured by
    // value because the reply comes after read has returned.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, group, key](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusMessage reply = done->reply();
                // An error reply, such as the one for a missing portal, reports nothing, so
                // Appearance keeps the answer it had.
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
                apply(group, key, unwrapped(reply.arguments().constFirst()));
            });
}

void PortalAppearanceSource::settingChanged(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() != 3) return;
    apply(arguments[0].toString(), arguments[1].toString(), unwrapped(arguments[2]));
}

void PortalAppearanceSource::apply(const QString& group, const QString& key, const QVariant& value) {
    if (group == appearanceGroup && key == colourSchemeKey) {
        const uint scheme = value.toUInt();
        // 0 is "no preference": the palette decides, as without a portal.
        colourSchemeKnown_ = scheme == 1 || scheme == 2;
        options_.dark = scheme == 1;
    } else if (group == interfaceGroup && key == animationsKey) {
        // The setting says whether animations run, so its sense is turned round: false becomes
        // reduceMotion true.
        options_.reduceMotion = !value.toBool();
    } else if (group == accessibilityGroup && key == highContrastKey) {
        options_.increaseContrast = value.toBool();
    } else {
        return;
    }
    AppearanceOptions reported = options_;
    // If high contrast answers first, the scheme is still unknown; reporting the false in
    // options_.dark would turn a dark desktop light until the scheme arrived.
    if (!colourSchemeKnown_) reported.dark = Appearance::paletteFallback().dark;
    Appearance::shared().report(reported);
}

}  // namespace glim::desktop
