#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    // A list of texts; a single text reads as a list of one.
    std::optional<std::vector<std::string>> textList(const std::string& key) const;
    void setTextList(const std::string& key, const std::vector<std::string>& values);
    void remove(const std::string& key);

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::unique_ptr<QSettings> settings_;
};

}  // namespace glim::desktop
