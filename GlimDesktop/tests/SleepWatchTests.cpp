/*
 * Plays logind on a private bus and checks that SleepWatch turns PrepareForSleep signals into its
 * sleep and wake callbacks. Three connections to one daemon share the parts: one owns the service
 * name, one sends the same signal without owning it, and one carries the watch. Signals arrive
 * through Qt's event loop, so the test waits in eventually() before it compares what was heard.
 */
#include "GlimDesktop/Session/SleepWatch.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "PrivateBus.hpp"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glim::desktop {
namespace {

void prepareForSleep(QDBusConnection& bus, bool start) {
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(SleepWatch::path),
                                                     QString::fromLatin1(SleepWatch::interface),
                                                     QStringLiteral("PrepareForSleep"));
    signal << start;
    ASSERT_TRUE(bus.send(signal));
}

TEST(SleepWatch, HearsLogindGoingToSleepAndWakingAndNobodyElse) {
    glim::testing::qtApplication();
    PrivateBus bus;
    ASSERT_TRUE(bus.ready());
    QDBusConnection login = bus.connect(QStringLiteral("login1"));
    ASSERT_TRUE(login.registerService(QString::fromLatin1(SleepWatch::service)));
    QDBusConnection impostor = bus.connect(QStringLiteral("impostor"));
    QDBusConnection shell = bus.connect(QStringLiteral("shell"));

    std::vector<std::string> heard;
    const SleepWatch watch(
        shell, [&] { heard.push_back("sleep"); }, [&] { heard.push_back("wake"); });
    ASSERT_TRUE(watch.isListening());
    // The name's owner is resolved asynchronously; wait until the match knows it.
    ASSERT_TRUE(eventually(
        [&] { return shell.interface()->serviceOwner(QString::fromLatin1(SleepWatch::service)).isValid(); }));

    // Sent before the genuine signal: if it were accepted, a second "sleep" would enter the list
    // and the final comparison would fail.
    prepareForSleep(impostor, true);
    prepareForSleep(login, true);
    ASSERT_TRUE(eventually([&] { return !heard.empty(); }));
    prepareForSleep(login, false);
    ASSERT_TRUE(eventually([&] { return heard.size() >= 2; }));
    EXPECT_EQ(heard, (std::vector<std::string>{"sleep", "wake"}));
}

}  // namespace
}  // namespace glim::desktop
