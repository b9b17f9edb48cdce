#pragma once

#include "GlimDesktop/Appearance/AppearanceOptions.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariant>

namespace glim::desktop {

// Reads the desktop portal's settings (colour scheme, GNOME's animations and high contrast)
// and keeps `Appearance` current through SettingChanged. Nothing here blocks: every call is
// asynchronous. Without a portal the appearance keeps its palette fallback.
class PortalAppearanceSource : public QObject {
    Q_OBJECT

public:
    explicit PortalAppearanceSource(QDBusConnection bus, QObject* parent = nullptr);

    // The session bus's portal, started once for the process.
    static void startForSessionBus();

    static constexpr const char* service = "org.freedesktop.portal.Desktop";
    static constexpr const char* path = "/org/freedesktop/portal/desktop";
    static constexpr const char* interface = "org.freedesktop.portal.Settings";

private slots:
    void settingChanged(const QDBusMessage& message);

private:
    void read(const QString& group, const QString& key);
    void apply(const QString& group, const QString& key, const QVariant& value);

    QDBusConnection bus_;
    AppearanceOptions options_{};
    bool colourSchemeKnown_ = false;
};

}  // namespace glim::desktop
