/*
 * Puts into words what setup will do to a harness's files, and afterwards what it did. The preview
 * turns each target into a "Changes" row and a "Backup" row, then adds the relay that the hooks
 * call. It only looks at the disk to see whether a target exists and writes nothing, so the rows
 * hold for the moment they are made. Paths are shortened for display just as they enter a row.
 */
#include "Tinyquarter/FirstRun/SetupPreview.hpp"

#include "GlimCore/Files/HomeFolderProblem.hpp"
#include "GlimCore/Paths/AbbreviateHome.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimSystem/Files/Exists.hpp"

#include <filesystem>

namespace glim::app::firstRun {
namespace {

constexpr const char* timePlaceholder = "‹time›";

// The backup's path with the moment of the write left open.
std::string backupPath(const std::string& path, const hooks::BackupName& name) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // With stem "settings" and suffix ".json" in folder /a this gives
    // /a/settings.backup-‹time›.json.
    return folder + "/" + name.stem + ".backup-" + timePlaceholder + name.suffix;
}

void addPluginRows(std::vector<PreviewRow>& rows, const Row& row, const TargetInfo& target,
                   const std::string& backupsFolder) {
    rows.push_back({"Changes", abbreviateHome(target.path),
                    "A plugin folder of its own, which " + row.fact.name + " loads."});
    // The backup of a plugin goes to the common backups folder, not beside the target as for a
    // file, so only that folder is named.
    if (sys::entryExists(target.path))
        rows.push_back({"Backup", abbreviateHome(backupsFolder) + "/",
                        "A previous copy of the folder is kept in Glimagents’ backups folder first."});
    else
        rows.push_back({"Backup", std::nullopt, "No backup needed: the folder does not exist yet."});
}

void addFileRows(std::vector<PreviewRow>& rows, const TargetInfo& target) {
    rows.push_back(
        {"Changes", abbreviateHome(target.path),
         target.isExtension
             ? "A file of its own, which the harness loads."
             : "Glimagents adds its hooks for the events it handles and keeps every hook already there."});
    const std::string fileName = std::filesystem::path(target.path).filename().string();
    // The order matters: a current settings file exists too, and would otherwise be promised a
    // copy. An extension skips this test, since its note below already says that the copy depends
    // on a difference.
    if (target.current && !target.isExtension) {
        rows.push_back({"Backup", std::nullopt, "No backup needed: the file already holds these hooks."});
    } else if (!sys::entryExists(target.path)) {
        rows.push_back({"Backup", std::nullopt, "No backup needed: the file does not exist yet."});
    } else if (target.isExtension) {
        // The whole file name goes in as the stem, unlike for a settings file, whose name the
        // installer splits itself.
        rows.push_back(
            {"Backup", abbreviateHome(backupPath(target.path, hooks::BackupName{fileName, "", 0})),
             "A full copy of yours, written beside it first if it differs from what Glimagents writes."});
    } else {
        rows.push_back(
            {"Backup",
             abbreviateHome(backupPath(target.path, hooks::HookInstaller::backupName(fileName, {}))),
             "A full copy, written beside it before anything changes."});
    }
}

}  // namespace

std::vector<PreviewRow> changesPreview(const Row& row, const std::string& backupsFolder,
                                       const std::optional<sys::Url>& relay) {
    // Without a home folder the paths would name the root's, and the install refuses: say why instead.
    if (!row.targets.empty())
        if (const std::optional<std::string> problem = homeFolderProblem())
            return {{"Changes", std::nullopt, *problem}};
    std::vector<PreviewRow> rows;
    // Two passes put the plugin folders ahead of the single files, whatever order the targets come
    // in.
    for (const TargetInfo& target : row.targets) {
        if (target.isPlugin) addPluginRows(rows, row, target, backupsFolder);
    }
    for (const TargetInfo& target : row.targets) {
        if (!target.isPlugin) addFileRows(rows, target);
    }
    if (relay) {
        std::string note = "Move the app later and Glimagents will tell you to set up again.";
        if (row.fact.id == HarnessID{"claude-code"})
            note += " Your status line runs through glim statusline-relay, which still runs your command.";
        rows.push_back({"Calls", abbreviateHome(hooks::HookInstaller::argumentPath(*relay)), note});
    }
    // Reached with neither targets nor a relay; the caller still gets a row to show.
    if (rows.empty()) rows.push_back({"Setup", std::nullopt, "Check the installed app before continuing."});
    return rows;
}

std::string outcomeSummary(const hooks::IntegrationSetup::Outcome& outcome) {
    const auto* installed = std::get_if<hooks::IntegrationSetup::Outcome::Installed>(&outcome.result);
    // Relies on an outcome being either installed or failed; std::get would throw on a third kind.
    if (installed == nullptr) return std::get<hooks::IntegrationSetup::Outcome::Failed>(outcome.result).text;
    // A backup means that something was there before, so its path is the one worth showing;
    // without one the text says that the file or folder is new.
    if (installed->backup) return "backup " + abbreviateHome(*installed->backup);
    return "wrote " + abbreviateHome(installed->path) +
           (outcome.isPlugin ? " · new folder, no backup needed" : " · new file, no backup needed");
}

}  // namespace glim::app::firstRun
