#pragma once

#include <memory>
#include <optional>
#include <string>

class QSettings;

namespace glim::desktop {

// The user's interface choices (presentation, placement, hidden surfaces): an INI file,
// "defaults.ini" beside config.json, through QSettings. GUI thread only.
class UserDefaults {
public:
    explicit UserDefaults(const std::string& path);
    ~UserDefaults();

    std::optional<std::string> text(const std::string& key) const;
    std::optional<bool> flag(const std::string& key) const;
    void setText(const std::string& key, const std::string& value);
    void setFlag(const std::string& key, bool value);
    void remove(const std::string& key);

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::unique_ptr<QSettings> settings_;
};

}  // namespace glim::desktop
