#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimDesktop/Appearance/PortalAppearanceSource.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "PrivateBus.hpp"

#include <chrono>
#include <functional>
#include <memory>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QPalette>
#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

namespace glim::desktop {
namespace {

// The portal's Settings interface as a desktop serves it: Read answers a variant in a variant.
class StandInPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Keyed by settings group and key; a test fills it before the source starts to read.
    std::map<std::pair<QString, QString>, QVariant> values;

public slots:
    QDBusVariant Read(const QString& group, const QString& key) {
        const auto found = values.find({group, key});
        // An unset key answers 0 as an unsigned number rather than an error, so a test lists only
        // the settings it cares about.
        const QVariant value = found == values.end() ? QVariant(0u) : found->second;
        // Wrapped twice on purpose: the inner QDBusVariant is the value, and the outer one is the
        // slot's declared return type.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(value)));
    }
};

class AppearanceTest : public ::testing::Test {
protected:
    // The application must exist before a palette or widget is used, and the report is cleared in
    // case earlier code left one behind.
    void SetUp() override {
        testing::qtApplication();
        Appearance::shared().clearReport();
    }
    void TearDown() override {
        Appearance::shared().clearReport();
        QApplication::setPalette(QPalette());
    }
};

TEST_F(AppearanceTest, FollowsThePaletteWindowLightnessWithoutAPortal) {
    QPalette palette;
    // The two greys sit on either side of the limit: a window lightness of 127 counts as dark and
    // 128 as light.
    palette.setColor(QPalette::Window, QColor(127, 127, 127));
    QApplication::setPalette(palette);
    EXPECT_TRUE(Appearance::shared().options().dark);
    palette.setColor(QPalette::Window, QColor(128, 128, 128));
    QApplication::setPalette(palette);
    EXPECT_FALSE(Appearance::shared().options().dark);
    EXPECT_FALSE(Appearance::shared().options().reduceTransparency);
}

TEST_F(AppearanceTest, AForcedLightSubtreeStaysLightInADarkProgram) {
    Appearance::shared().report({.dark = true});
    QWidget menu;
    QWidget row(&menu);
    QWidget other;
    // The row takes the light look from its parent, while a widget outside that subtree still
    // follows the dark report.
    forceLightAppearance(menu);
    EXPECT_FALSE(appearanceFor(&row).dark);
    EXPECT_TRUE(appearanceFor(&other).dark);
}

TEST_F(AppearanceTest, ReadsThePortalAndFollowsItsChanges) {
    PrivateBus bus;
    ASSERT_TRUE(bus.ready());
    QDBusConnection portalBus = bus.connect(QStringLiteral("portal"));
    ASSERT_TRUE(portalBus.isConnected());
    StandInPortal portal;
    portal.values[{QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme")}] =
        QVariant(1u);
    portal.values[{QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations")}] =
        QVariant(false);
    portal.values[{QStringLiteral("org.gnome.desktop.a11y.interface"), QStringLiteral("high-contrast")}] =
        QVariant(true);
    ASSERT_TRUE(portalBus.registerService(QString::fromLatin1(PortalAppearanceSource::service)));
    ASSERT_TRUE(portalBus.registerObject(QString::fromLatin1(PortalAppearanceSource::path), &portal,
                                         QDBusConnection::ExportAllSlots));

    int changes = 0;
    // Context for the connection: it is destroyed before the counter its lambda refers to, which
    // ends the connection in time.
    QObject receiver;
    QObject::connect(&Appearance::shared(), &Appearance::changed, &receiver, [&changes] { ++changes; });
    // Created only after the service and its object are registered, so that the first reads find
    // someone to answer. The three values map to dark, reduced motion (animations off) and
    // increased contrast.
    auto source = std::make_unique<PortalAppearanceSource>(bus.connect(QStringLiteral("client")));
    ASSERT_TRUE(eventually([] {
        const AppearanceOptions options = Appearance::shared().options();
        return options.dark && options.reduceMotion && options.increaseContrast;
    }));
    // At least one, because the three settings may arrive together or one by one.
    EXPECT_GE(changes, 1);

    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(PortalAppearanceSource::path),
                                                     QString::fromLatin1(PortalAppearanceSource::interface),
                                                     QStringLiteral("SettingChanged"));
    // The signal wraps its value once, unlike the answer of Read; a colour scheme of 2 asks for
    // light.
    signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
           << QVariant::fromValue(QDBusVariant(QVariant(2u)));
    ASSERT_TRUE(portalBus.send(signal));
    EXPECT_TRUE(eventually([] { return !Appearance::shared().options().dark; }));
    // A change to one setting must leave the values read earlier for the others in place.
    EXPECT_TRUE(Appearance::shared().options().reduceMotion);
}

}  // namespace
}  // namespace glim::desktop

#include "AppearanceTests.moc"
