#include "GlimDesktop/FileManager/FileManager.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "PrivateBus.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <optional>
#include <vector>

namespace glim::desktop {
namespace {

// A file manager on the private bus that records what it was asked to show.
class FileManagerStandIn final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Returning false leaves the message unhandled, and Qt answers it with an error.
        if (message.member() != QLatin1String("ShowItems")) return false;
        shown.push_back(message.arguments().value(0).toStringList());
        // Without a reply the caller would see an unanswered call, which is the case that opens
        // the folder.
        connection.send(message.createReply());
        return true;
    }
    std::vector<QStringList> shown;
};

TEST(FileManagerTest, AFileManagerOnTheBusGetsTheFilesUriElseTheFolderOpens) {
    glim::testing::qtApplication();
    PrivateBus bus;
    ASSERT_TRUE(bus.ready());
    std::vector<std::string> opened;
    const FileManager manager(
        bus.connect(QStringLiteral("caller")), [&](const std::string& folder) { opened.push_back(folder); },
        500);

    manager.reveal("/home/u/.claude/settings.backup-17 x.json");
    ASSERT_TRUE(eventually([&] { return !opened.empty(); })) << "nobody answers: the folder opens";
    // The fallback gets the containing folder, not the file.
    EXPECT_EQ(opened, std::vector<std::string>{"/home/u/.claude"});

    QDBusConnection service = bus.connect(QStringLiteral("file-manager"));
    FileManagerStandIn standIn;
    // The object is registered before the service name, so a call that arrives once the name is
    // owned finds it.
    ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &standIn));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    manager.reveal("/home/u/.claude/settings.backup-17 x.json");
    ASSERT_TRUE(eventually([&] { return !standIn.shown.empty(); }));
    // The path travels as a file URI, so the space becomes %20.
    EXPECT_EQ(standIn.shown.front(),
              QStringList{QStringLiteral("file:///home/u/.claude/settings.backup-17%20x.json")});
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.size(), 1u) << "an answered call opens nothing more";
    service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

}  // namespace
}  // namespace glim::desktop
