/*
 * Builds and removes a per-user desktop entry whose icon line names a chosen file. forInstall
 * settles where the installed entry and the user's folder are, and write then reads the installed
 * entry afresh, passes its text through withIcon and replaces the override atomically. Because the
 * source is the installed entry and not the earlier override, one choice leaves no trace in the
 * next. Problems come back as a Failure built by failure(), while names() simply answers false
 * when the override cannot be read.
 */
#include "Tinyquarter/AppIcon/MenuEntryOverride.hpp"

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Files/HomeFolderProblem.hpp"
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Files/ReadFile.hpp"

#include <filesystem>
#include <sstream>
#include <system_error>

namespace glim::app {
namespace {

// A menu entry is a few hundred bytes; a larger file is no entry of ours.
constexpr std::size_t largestEntry = 1 << 20;

// Nothing when the entry is missing, too large or no regular file (a named pipe would never end).
std::optional<std::string> readEntry(const std::string& path) {
    // readFile reports trouble by throwing; here it becomes none, which write turns into a failure
    // and names into false.
    try {
        return sys::readFile(path, largestEntry);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The entry with every icon key of its main group, localised ones included, replaced by one.
std::string withIcon(const std::string& entry, const std::string& iconPath) {
    std::istringstream lines(entry);
    std::string line;
    std::string result;
    bool mainGroup = false;
    bool placed = false;
    while (std::getline(lines, line)) {
        if (line.starts_with('[')) {
            // The main group ends here without an icon key, so the line has to go in before the
            // next header is copied. For "[Desktop Entry]", "Name=A", "[Desktop Action New]" it
            // lands after "Name=A"; any later and it would belong to the action.
            if (mainGroup && !placed) {
                result += "Icon=" + iconPath + "\n";
                placed = true;
            }
            mainGroup = line == "[Desktop Entry]";
        } else if (mainGroup && (line.starts_with("Icon=") || line.starts_with("Icon["))) {
            // The first icon key is replaced where it stands and later ones, such as "Icon[de]=",
            // are dropped, since a localised key left behind would win over the new one in that
            // language. Icon keys of other groups are copied unchanged.
            if (!placed) result += "Icon=" + iconPath + "\n";
            placed = true;
            continue;
        }
        result += line + "\n";
    }
    // The main group may also be the last one, with no header after it to trigger the insertion
    // above.
    if (mainGroup && !placed) result += "Icon=" + iconPath + "\n";
    return result;
}

}  // namespace

MenuEntryOverride::MenuEntryOverride(std::optional<std::string> installedEntry,
                                     std::string applicationsDirectory)
    : installedEntry_(std::move(installedEntry)), applicationsDirectory_(std::move(applicationsDirectory)) {}

MenuEntryOverride MenuEntryOverride::forInstall(const std::optional<std::string>& prefix,
                                                const std::map<std::string, std::string>& environment) {
    std::optional<std::string> installed;
    if (prefix) {
        const std::string path = *prefix + "/share/applications/" + entryName;
        // With an error code the check does not throw; a path that cannot be examined counts as
        // not installed.
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) installed = path;
    }
    const auto value = [&environment](const char* name) {
        const auto found = environment.find(name);
        return found == environment.end() ? std::string() : found->second;
    };
    std::string dataHome = value("XDG_DATA_HOME");
    std::optional<std::string> withoutHome;
    // An unset, empty or relative XDG_DATA_HOME falls back to the home folder. HOME is checked
    // only in that case, as an absolute XDG_DATA_HOME makes it unnecessary.
    if (!dataHome.starts_with('/')) {
        dataHome = appendingPathComponent(homeDirectoryPath(environment), ".local/share");
        if (!value("HOME").starts_with('/')) withoutHome = homeFolderProblem();
    }
    MenuEntryOverride made(std::move(installed), dataHome + "/applications");
    made.withoutHome_ = std::move(withoutHome);
    return made;
}

AppIconSelection::Failure MenuEntryOverride::failure(const std::string& informative) const {
    return {"Glimagents could not write its menu entry in " + applicationsDirectory_ + ".", informative};
}

std::optional<AppIconSelection::Failure> MenuEntryOverride::write(
    const std::optional<std::string>& iconPath) const {
    // Comes before the removal too, so nothing on disk is touched under a folder made without a
    // usable HOME.
    if (withoutHome_) return failure(*withoutHome_);
    if (!iconPath) {
        std::error_code error;
        // Removing a file that is not there is no error, so going back to the installed icon twice
        // succeeds both times.
        std::filesystem::remove(overridePath(), error);
        if (error) return failure(error.message());
        return std::nullopt;
    }
    if (!installedEntry_) return std::nullopt;
    // Read before the folder is created, so an unreadable entry leaves no new folder behind.
    const std::optional<std::string> entry = readEntry(*installedEntry_);
    if (!entry) return failure("The installed entry " + *installedEntry_ + " could not be read.");
    std::error_code error;
    std::filesystem::create_directories(applicationsDirectory_, error);
    if (error) return failure(error.message());
    try {
        sys::writeFileAtomically(overridePath(), withIcon(*entry, *iconPath), {.mode = 0644});
    } catch (const std::exception& thrown) {
        return failure(thrown.what());
    }
    return std::nullopt;
}

bool MenuEntryOverride::names(const std::string& iconPath) const {
    const std::optional<std::string> entry = readEntry(overridePath());
    if (!entry) return false;
    std::istringstream lines(*entry);
    std::string line;
    while (std::getline(lines, line)) {
        // The whole line must match, so a path that merely begins with `iconPath` does not count.
        if (line == "Icon=" + iconPath) return true;
    }
    return false;
}

}  // namespace glim::app
