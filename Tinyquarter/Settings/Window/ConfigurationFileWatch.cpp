/*
 * Turns raw notifications from Qt's file watcher into one call of the owner's callback, made when
 * a single-shot timer runs out while watching is on. The folder is watched along with the file, so
 * a file that is missing at the start is picked up once it appears, and a change to a neighbouring
 * file leads to the callback too.
 */
#include "Tinyquarter/Settings/Window/ConfigurationFileWatch.hpp"

#include <filesystem>

namespace glim::app {

ConfigurationFileWatch::ConfigurationFileWatch(std::string path, std::function<void()> changed,
                                               QObject* parent)
    : QObject(parent), path_(std::move(path)), changed_(std::move(changed)) {
    quiet_.setSingleShot(true);
    quiet_.setInterval(settle);
    connect(&quiet_, &QTimer::timeout, this, [this] {
        if (watching_ && changed_) changed_();
    });
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { noticed(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { noticed(); });
}

void ConfigurationFileWatch::start() {
    watching_ = true;
    const QString folder = QString::fromStdString(std::filesystem::path(path_).parent_path().string());
    if (!watcher_.directories().contains(folder)) watcher_.addPath(folder);
    const QString file = QString::fromStdString(path_);
    if (!watcher_.files().contains(file) && exists()) watcher_.addPath(file);
}

void ConfigurationFileWatch::stop() {
    watching_ = false;
    quiet_.stop();
    if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
}

bool ConfigurationFileWatch::exists() const {
    std::error_code error;
    return std::filesystem::exists(path_, error);
}

void ConfigurationFileWatch::noticed() {
    if (!watching_) return;
    // A rename over the file ends the watch on the old one: the new file is watched from here.
    const QString file = QString::fromStdString(path_);
    if (!watcher_.files().contains(file) && exists()) watcher_.addPath(file);
    // Starting a running timer sets it back to the full `settle`: notifications at 0 and 100 ms
    // give one call at about 250 ms.
    quiet_.start();
}

}  // namespace glim::app
