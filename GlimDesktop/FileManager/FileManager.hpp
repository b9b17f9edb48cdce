#pragma once

#include <functional>
#include <string>

#include <QDBusConnection>

namespace glim::desktop {

// Shows a file selected in the desktop's file manager (org.freedesktop.FileManager1 ShowItems);
// when no file manager answers within the limit, the file's folder is opened instead.
class FileManager {
public:
    // Opens a folder some other way; called on the GUI thread.
    using OpenFolder = std::function<void(const std::string& folder)>;

    static constexpr int answerLimitMs = 2000;

    FileManager(QDBusConnection bus, OpenFolder openFolder, int answerLimitMs = FileManager::answerLimitMs);

    // Returns at once; the fallback runs once the call failed or timed out.
    void reveal(const std::string& path) const;

private:
    QDBusConnection bus_;
    OpenFolder openFolder_;
    int answerLimitMs_;
};

}  // namespace glim::desktop
