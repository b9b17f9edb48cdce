#pragma once

#include <functional>
#include <string>

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

namespace glim::app {

// Tells its owner once the configuration file may have changed on disk: written in place, or
// replaced by a rename, as every atomic save does. A burst of changes is told once, after it has
// been quiet for `settle`; nothing runs while the file stays as it is.
class ConfigurationFileWatch : public QObject {
public:
    static constexpr int settle = 150;  // ms

    ConfigurationFileWatch(std::string path, std::function<void()> changed, QObject* parent = nullptr);

    // Watches the file and its folder; idempotent.
    void start();
    // Watches nothing and drops a change not yet told.
    void stop();
    bool isWatching() const { return watching_; }

private:
    void noticed();
    bool exists() const;

    std::string path_;
    std::function<void()> changed_;
    QFileSystemWatcher watcher_;
    QTimer quiet_;
    bool watching_ = false;
};

}  // namespace glim::app
