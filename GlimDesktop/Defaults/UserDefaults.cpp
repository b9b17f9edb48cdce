/*
 * Stores texts, flags and lists of texts in one INI file through QSettings. Each change is synced
 * at once, so it does not wait for the event loop or the destructor to reach the file. Getters
 * answer nullopt for a missing key, which lets callers tell "never chosen" from a stored value.
 */
#include "GlimDesktop/Defaults/UserDefaults.hpp"

#include <QSettings>

namespace glim::desktop {

UserDefaults::UserDefaults(const std::string& path)
    : path_(path),
      settings_(std::make_unique<QSettings>(QString::fromStdString(path), QSettings::IniFormat)) {}

// Defined here because the unique_ptr needs the complete QSettings type to delete it, and the
// header only declares it.
UserDefaults::~UserDefaults() = default;

std::optional<std::string> UserDefaults::text(const std::string& key) const {
    const QVariant value = settings_->value(QString::fromStdString(key));
    if (!value.isValid()) return std::nullopt;
    return value.toString().toStdString();
}

std::optional<bool> UserDefaults::flag(const std::string& key) const {
    // Only the exact texts setFlag writes count: "1" or "True" reads as nullopt, like a missing
    // key.
    const auto value = text(key);
    if (value == "true") return true;
    if (value == "false") return false;
    return std::nullopt;
}

void UserDefaults::setText(const std::string& key, const std::string& value) {
    settings_->setValue(QString::fromStdString(key), QString::fromStdString(value));
    settings_->sync();
}

void UserDefaults::setFlag(const std::string& key, bool value) {
    setText(key, value ? "true" : "false");
}

std::optional<std::vector<std::string>> UserDefaults::textList(const std::string& key) const {
    const QVariant value = settings_->value(QString::fromStdString(key));
    if (!value.isValid()) return std::nullopt;
    std::vector<std::string> texts;
    for (const QString& text : value.toStringList()) texts.push_back(text.toStdString());
    return texts;
}

void UserDefaults::setTextList(const std::string& key, const std::vector<std::string>& values) {
    QStringList list;
    for (const std::string& value : values) list << QString::fromStdString(value);
    settings_->setValue(QString::fromStdString(key), list);
    settings_->sync();
}

void UserDefaults::remove(const std::string& key) {
    // QSettings also removes the keys below this one, so removing "a" takes "a/b" with it.
    settings_->remove(QString::fromStdString(key));
    settings_->sync();
}

}  // namespace glim::desktop
