/*
 * Asks the desktop's file manager over D-Bus to select a file, and hands the parent folder to the
 * injected opener when the bus is down or the call ends in an error.
 */
#include "GlimDesktop/FileManager/FileManager.hpp"

#include <filesystem>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QUrl>

namespace glim::desktop {

FileManager::FileManager(QDBusConnection bus, OpenFolder openFolder, int answerLimitMs)
    : bus_(std::move(bus)), openFolder_(std::move(openFolder)), answerLimitMs_(answerLimitMs) {}

void FileManager::reveal(const std::string& path) const {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (!bus_.isConnected()) {
        openFolder_(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    const QString uri = QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded);
    call << QStringList{uri} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, answerLimitMs_));
    // The lambda holds its own copies of the folder and the opener, so a late answer does not
    // depend on this object; the parentless watcher frees itself here.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, folder, open = openFolder_] {
        if (watcher->isError()) open(folder);
        watcher->deleteLater();
    });
}

}  // namespace glim::desktop
