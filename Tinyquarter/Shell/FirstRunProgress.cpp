/*
 * Stores the chosen harnesses as a JSON array and reads them back. The damaged_ flag ties the two
 * together: read sets it, and save first tries to move the damaged file away. While that move
 * fails, save neither deletes nor overwrites the file. Since save does not inspect the file
 * itself, it knows of damage only from an earlier read on the same object.
 */
#include "Tinyquarter/Shell/FirstRunProgress.hpp"

#include "GlimCore/Configuration/ConfigurationLocations.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "Tinyquarter/Shell/FirstRunFiles.hpp"

#include <nlohmann/json.hpp>

#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>

namespace glim::app {
namespace {

const sys::Log log("shell");

constexpr std::size_t progressLimit = 65'536;

std::string utcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    // With a four-digit year the stamp takes 16 characters and a terminator. It has no colons or
    // spaces, which keeps the file name plain.
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

}  // namespace

FirstRunProgress::FirstRunProgress(std::string configurationDirectory)
    : directory_(std::move(configurationDirectory)) {}

std::string FirstRunProgress::path() const {
    return directory_ + "/" + firstRunFiles::progressName;
}

// An empty array gives an empty set, which differs from none: a setup was begun with nothing
// chosen.
std::optional<std::set<HarnessID>> FirstRunProgress::read() {
    std::error_code missing;
    if (!std::filesystem::exists(path(), missing)) return std::nullopt;
    try {
        const auto json = nlohmann::json::parse(sys::readFile(path(), progressLimit));
        if (json.is_array()) {
            std::set<HarnessID> chosen;
            bool strings = true;
            for (const auto& entry : json) {
                // One entry of another type spoils the whole list: ["a", 3] gives none, not a set
                // holding "a".
                if (!entry.is_string())
                    strings = false;
                else
                    chosen.insert(HarnessID{entry.get<std::string>()});
            }
            if (strings) return chosen;
        }
        if (!damaged_) log.warning("{} is not a list of harnesses; setup starts afresh", path());
    } catch (const std::exception& error) {
        if (!damaged_) log.warning("cannot read {}; setup starts afresh: {}", path(), error.what());
    }
    // Set after the warnings, which test it, so that repeated reads of the same damaged file log
    // once.
    damaged_ = true;
    return std::nullopt;
}

void FirstRunProgress::setDamagedFileAside() {
    if (!damaged_) return;
    const std::string aside = path() + ".unreadable-" + utcStamp();
    std::error_code error;
    std::filesystem::rename(path(), aside, error);
    // The flag stays set when the move fails, so the next save tries again.
    if (error)
        log.warning("cannot move {} aside: {}", path(), error.message());
    else
        damaged_ = false;
}

std::optional<std::string> FirstRunProgress::save(const std::optional<std::set<HarnessID>>& chosen) {
    if (std::optional<std::string> withoutHome = configurationFolderWithoutHome(directory_))
        return withoutHome;
    setDamagedFileAside();
    if (!chosen) {
        std::error_code ignored;
        // Deleting is best effort: a file that is already gone is no error, and no failure is
        // reported. A damaged file that could not be moved is left in place.
        if (!damaged_) std::filesystem::remove(path(), ignored);
        return std::nullopt;
    }
    nlohmann::json list = nlohmann::json::array();
    // The set iterates in order, which is what makes the stored list sorted and free of
    // duplicates.
    for (const HarnessID& harness : *chosen) list.push_back(harness.rawValue);
    std::optional<std::string> failure;
    std::error_code folder;
    // The folder's error is only kept here; if the write then fails, it is given as the reason
    // instead of the write's own.
    std::filesystem::create_directories(directory_, folder);
    if (damaged_) {
        failure = "the unreadable " + std::string(firstRunFiles::progressName) + " could not be moved aside";
    } else {
        try {
            sys::writeFileAtomically(path(), list.dump());
        } catch (const sys::SystemError& error) {
            failure = folder ? folder.message() : std::string(std::strerror(error.code()));
        }
    }
    if (failure) log.warning("Glimagents could not save setup progress.");
    return failure;
}

}  // namespace glim::app
