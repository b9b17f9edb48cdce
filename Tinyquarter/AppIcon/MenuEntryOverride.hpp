#pragma once

#include "Tinyquarter/AppIcon/AppIconSelection.hpp"

#include <map>
#include <optional>
#include <string>

namespace glim::app {

// The user's own copy of the installed menu entry, "$XDG_DATA_HOME/applications/glimagents.desktop",
// naming the chosen icon's file: the desktop prefers it to the installed one, which is shared
// and never written. A build that was not installed has no entry to copy, so nothing is written.
class MenuEntryOverride {
public:
    static constexpr const char* entryName = "glimagents.desktop";

    MenuEntryOverride(std::optional<std::string> installedEntry, std::string applicationsDirectory);

    // The entry installed under `<prefix>/share/applications` when there is one; the override
    // under XDG_DATA_HOME (an absolute path), else ~/.local/share.
    static MenuEntryOverride forInstall(const std::optional<std::string>& prefix,
                                        const std::map<std::string, std::string>& environment);

    // The installed entry with its icon replaced by `iconPath`, or no override for none. Refuses
    // with the sentence that says to set HOME when forInstall found no home to make the folder from.
    std::optional<AppIconSelection::Failure> write(const std::optional<std::string>& iconPath) const;
    // Whether the override is there and names `iconPath` as its icon.
    bool names(const std::string& iconPath) const;

    std::string overridePath() const { return applicationsDirectory_ + "/" + entryName; }

private:
    AppIconSelection::Failure failure(const std::string& informative) const;

    std::optional<std::string> installedEntry_;
    std::string applicationsDirectory_;
    std::optional<std::string> withoutHome_{};
};

}  // namespace glim::app
