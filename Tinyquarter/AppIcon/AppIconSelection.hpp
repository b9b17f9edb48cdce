#pragma once

#include "GlimDesktop/Defaults/UserDefaults.hpp"
#include "Tinyquarter/AppIcon/AppIconChoice.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QImage>

namespace glim::app {

// The icon choice in force: the five loaded icons, the choice remembered under "appIconChoice"
// in the user defaults, and the two ways an icon is applied: the menu entry naming its file, and
// the running program's window icon. One per process, GUI thread only.
class AppIconSelection {
public:
    struct Icon {
        QImage image;
        std::string path;
    };
    struct Failure {
        std::string message;
        std::string informative;

        bool operator==(const Failure&) const = default;
    };
    // Points the menu entry at the icon file, or back at the installed entry for none.
    using WriteIcon = std::function<std::optional<Failure>(const std::optional<std::string>& iconPath)>;
    // The windows' icon; none returns to the program's own.
    using DisplayIcon = std::function<void(const QImage* image)>;

    static constexpr const char* defaultsKey = "appIconChoice";

    // None unless "<choice>.png" in `folder` is a valid image for every choice.
    static std::unique_ptr<AppIconSelection> make(std::shared_ptr<desktop::UserDefaults> defaults,
                                                  const std::string& folder, WriteIcon writeIcon,
                                                  DisplayIcon displayIcon);

    // The remembered choice at launch: shown, and written first unless the entry already names it.
    // A failed write leaves codex in force.
    void applySaved(bool iconAlreadyWritten);
    // Applies and remembers a choice; a failure changes nothing and is given back.
    std::optional<Failure> select(AppIconChoice choice);

    // The remembered choice; codex when none or an unknown value is stored.
    AppIconChoice saved() const;
    AppIconChoice selected() const { return selected_; }
    const Icon& icon(AppIconChoice choice) const { return icons_.at(choice); }

private:
    AppIconSelection(std::shared_ptr<desktop::UserDefaults> defaults, std::map<AppIconChoice, Icon> icons,
                     WriteIcon writeIcon, DisplayIcon displayIcon);

    std::shared_ptr<desktop::UserDefaults> defaults_;
    WriteIcon writeIcon_;
    DisplayIcon displayIcon_;
    std::map<AppIconChoice, Icon> icons_;
    AppIconChoice selected_ = AppIconChoice::codex;
};

}  // namespace glim::app
