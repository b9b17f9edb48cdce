/*
 * Switches VS Code's Codex executable setting to a launcher and back, and describes the present
 * state as an option the owner can change. integrationOption reads the settings, record and
 * launcher and hands out callbacks that carry the raw setting it saw. Those callbacks run apply,
 * which takes the folder lock, reads the files afresh and refuses if the setting has changed
 * since. Installing writes the launcher, the record and then the settings; removing restores the
 * settings first, then updates the record and deletes the launcher, so the setting does not name a
 * launcher already gone.
 */
#include "GlimAdapterCodex/Questions/EditorQuestionSetup.hpp"

#include <fcntl.h>

#include <cerrno>
#include <filesystem>

#include "GlimAdapterCodex/Questions/DesktopQuestionClient.hpp"
#include "GlimAdapterCodex/Questions/EditorSettingsDocument.hpp"
#include "GlimAdapterCodex/Questions/EditorSetupError.hpp"
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Files/Directories.hpp"
#include "GlimSystem/Files/ExecutableFile.hpp"
#include "GlimSystem/Files/FileCalls.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/Paths.hpp"
#include "GlimSystem/Files/PrivateFolder.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Files/RegularFile.hpp"
#include "GlimSystem/Files/RemoveIfPresent.hpp"
#include "GlimSystem/Process/CurrentProcess.hpp"
#include "GlimSystem/Process/Process.hpp"

namespace glim::codex {

namespace {

using hooks::GeneratedIntegrationStatus;
using hooks::IntegrationOption;

// Far beyond any settings file, record or launcher; a larger file is not one of ours to rewrite.
constexpr std::size_t maxOwnedFileBytes = 64 * 1024 * 1024;

const std::string requirements =
    "Requires the local VS Code extension, Python 3.9+ and the bundled Glimagents launcher.";
const std::string savedSettingMissing =
    "The saved VS Code setting is missing. Review chatgpt.cliExecutable in User Settings.";
const std::string executableChanged = "The VS Code executable changed. Reopen Harnesses to review it.";

std::string fileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Holds the launcher folder's advisory lock, so two setups (of this or another process) never
// interleave.
sys::FileDescriptor lockLauncherDirectory(const std::string& directory) {
    sys::createDirectories(directory, 0700);
    const std::optional<sys::PathInfo> status = sys::lstatIfAny(directory);
    if (!status || !sys::isOwnPrivateFolder(*status))
        throw EditorSetupError("The launcher directory must be private to your account.");
    // The lock is the folder's own, not a lock file's as sys::FileLock takes.
    bool locked = false;
    sys::FileDescriptor fd;
    try {
        // The flags make the open fail if the folder was swapped for a link or a file after the
        // check above. The lock lasts while the returned descriptor is open, so the caller must
        // keep it for the whole change.
        fd = sys::open(directory, O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
        locked = sys::tryLockExclusive(fd, directory);
    } catch (const sys::SystemError&) {
        throw EditorSetupError("Cannot open the launcher directory.");
    }
    if (!locked) throw EditorSetupError("Another setup is running. Try again.");
    return fd;
}

// Replaces a file atomically with its present mode kept, or `fresh` for a new one.
void replaceFile(const std::string& path, const std::string& bytes, mode_t fresh) {
    // The mask keeps the permission bits together with setuid, setgid and sticky: a settings file
    // at 0644 stays 0644, whatever fresh says.
    const auto info = sys::lstat(path);
    sys::writeFileAtomically(path, bytes, {.mode = info ? info->permissions & 07777 : fresh});
}

}  // namespace

// Nullopt means only that nothing exists at the path; a link, another user's file or a failed read
// throws. Callers depend on the difference, since they take nullopt as leave to create the file.
std::optional<std::string> EditorQuestionSetup::readOwnedFile(const std::string& path) {
    const std::string name = fileName(path);
    const EditorSetupError refused("Refusing to change a linked or unowned " + name + ".");
    const std::optional<sys::PathInfo> entry = sys::lstatIfAny(path);
    if (!entry) return std::nullopt;
    if (entry->type != sys::FileType::regular || entry->uid != sys::effectiveUser()) throw refused;
    // The open refuses a link put in its place since, and the owner is asked of what was opened.
    const std::optional<sys::RegularFile> file =
        sys::RegularFile::open(path, sys::RegularFile::FinalLink::refuse);
    if (file && file->owner() != sys::effectiveUser()) throw refused;
    const std::optional<std::string> bytes = file ? file->readAll(maxOwnedFileBytes) : std::nullopt;
    if (!bytes) throw EditorSetupError("Cannot read " + name + ".");
    return bytes;
}

std::optional<EditorInstallation> EditorQuestionSetup::loadInstallation() const {
    const auto bytes = readOwnedFile(locations_.record());
    if (!bytes) return std::nullopt;
    return EditorInstallation::decode(*bytes);
}

bool EditorQuestionSetup::extensionCLIAvailable() const {
    std::error_code error;
    // An error from the constructor or from increment ends the loop instead of throwing, so a
    // missing extensions folder just means no extension.
    for (std::filesystem::directory_iterator entry(locations_.extensions, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!name.starts_with("openai.chatgpt-")) continue;
        // Either architecture will do, without asking which one this machine has. A folder
        // openai.chatgpt-1.0 counts when it holds, say, an executable bin/linux-x86_64/codex.
        for (const char* architecture : {"aarch64", "x86_64"})
            if (sys::isExecutableFile(entry->path().string() + "/bin/linux-" + architecture + "/codex"))
                return true;
    }
    return false;
}

void EditorQuestionSetup::checkPython() const {
    sys::ProcessOptions options;
    // Python compares and reports through its exit status: 3.8 gives True and exit 1, 3.9.1 gives
    // False and exit 0. With -I, Python's environment variables and the user's site packages do
    // not influence the check.
    options.arguments = {locations_.python, "-I", "-c", "import sys; sys.exit(sys.version_info < (3, 9))"};
    options.standardError = sys::ErrorOutput::discard;
    options.timeLimit = std::chrono::seconds(30);
    if (!sys::runProcess(options).status.succeeded())
        throw EditorSetupError(
            "Install Python 3.9 or later (the python3 package) to answer Codex questions in VS Code.");
}

// The shipped resource may belong to root, so it is read as any file; only our own files must be
// the user's.
std::optional<std::string> EditorQuestionSetup::resourceBytes() const {
    if (!source_) return std::nullopt;
    try {
        return sys::readFile(*source_, maxOwnedFileBytes);
    } catch (const Error&) {
        return std::nullopt;  // an unreadable resource counts as missing
    }
}

bool EditorQuestionSetup::installable() const {
    return source_ && sys::isExecutableFile(locations_.python);
}

bool EditorQuestionSetup::launcherCurrent() const {
    const auto installed = readOwnedFile(locations_.launcher());
    // Whole contents are compared, with absence as a value of its own, so an installed launcher
    // whose shipped resource cannot be read is not current.
    if (installed != resourceBytes()) return false;
    return !installed || sys::isExecutableFile(locations_.launcher());
}

bool EditorQuestionSetup::editorConnected(std::stop_token stop) const {
    for (const std::string& socket : DesktopQuestionClient::editorSockets(sockets_)) {
        // Sockets are tried in turn, each for up to a quarter of a second, so four silent ones
        // take about a second; the stop is therefore checked between them and reads as not
        // connected.
        if (stop.stop_requested()) return false;
        if (DesktopQuestionClient::canConnect(socket, clock_)) return true;
    }
    return false;
}

IntegrationOption EditorQuestionSetup::option(std::string detail, bool on, GeneratedIntegrationStatus status,
                                              bool canChange,
                                              const std::optional<std::string>& expected) const {
    IntegrationOption option;
    option.title = title;
    option.installationTitle = installationTitle;
    option.detail = std::move(detail);
    option.isOn = on;
    option.status = status;
    option.canChange = canChange;
    // The callbacks hold a copy of the setup, so they may outlive this object, and the setting as
    // it was when the option was made, so apply can detect a later change. They ignore their stop
    // token: a change once begun is not cancelled.
    option.savePreference = [setup = *this, expected](bool value, std::stop_token) {
        setup.apply(value, expected, Mode::preferenceOnly);
    };
    option.setEnabled = [setup = *this, expected](bool value, std::stop_token) {
        setup.apply(value, expected, Mode::full);
    };
    return option;
}

std::optional<IntegrationOption> EditorQuestionSetup::integrationOption(std::stop_token stop) const {
    const bool extension = extensionCLIAvailable();
    bool recorded = true;  // a record that cannot be looked at shows its failure
    try {
        recorded = sys::lstat(locations_.record()).has_value();
    } catch (const Error&) {
    }
    // A record alone is enough to show the option, so an earlier setup can still be undone after
    // the extension is gone.
    if (!extension && !recorded) return std::nullopt;
    try {
        const auto record = loadInstallation();
        const auto document = EditorSettingsDocument::parseFile(readOwnedFile(locations_.settingsFile));
        const auto expected = document.rawExecutable();
        const bool pointsAtLauncher = document.executable() == locations_.launcher();
        const bool canInstall = extension && installable();
        if (pointsAtLauncher) {
            // Only an enabled record knows what the setting held before. The throw lands in the
            // catch below and shows as an option that cannot be changed.
            if (!record || !record->enabled) throw EditorSetupError(savedSettingMissing);
            // The wish is off while the setting still names the launcher, the state preferenceOnly
            // leaves behind. The option shows as off but outdated because the restore is still
            // due.
            if (!record->preference.value_or(true))
                return option(
                    "Repair restores the previous VS Code executable setting. Reload the window afterwards.",
                    false, GeneratedIntegrationStatus::outdated, true, expected);
            if (launcherCurrent()) {
                return editorConnected(stop)
                           ? option("Connected to VS Code.", true, GeneratedIntegrationStatus::current, true,
                                    expected)
                           : option("Waiting for VS Code. Reload the window and open Codex.", true,
                                    GeneratedIntegrationStatus::current, true, expected);
            }
            return option(canInstall ? "The launcher is missing or outdated. Reload VS Code after repair."
                                     : requirements,
                          true, GeneratedIntegrationStatus::outdated, true, expected);
        }
        if (!canInstall)
            return option(requirements, false, GeneratedIntegrationStatus::current, false, expected);
        // Without a record, setup is offered as wanted. An enabled record disagrees with a setting
        // that names something else, and the setting wins, so off. A disabled record follows its
        // saved preference, or off when it has none.
        const bool wish = !record ? true : record->enabled ? false : record->preference.value_or(false);
        const std::string custom = document.executable() ? "Your custom path will be saved. " : "";
        const std::string detail =
            "Experimental. Setup installs a launcher and changes chatgpt.cliExecutable in VS Code User "
            "Settings. " +
            custom + "Reload VS Code after setup.";
        return wish ? option(detail, true, GeneratedIntegrationStatus::missing, true, expected)
                    : option(detail, false, GeneratedIntegrationStatus::current, true, expected);
    } catch (const Error& error) {
        IntegrationOption failed =
            option(error.description(), false, GeneratedIntegrationStatus::current, false, {});
        const auto rethrow = [message = error.description()](bool, std::stop_token) {
            throw EditorSetupError(message);
        };
        // Both callbacks repeat the message instead of running apply on a state that could not be
        // read.
        failed.savePreference = rethrow;
        failed.setEnabled = rethrow;
        return failed;
    }
}

void EditorQuestionSetup::installLauncher(const std::string& resource) const {
    const std::string launcher = locations_.launcher();
    const auto installed = readOwnedFile(launcher);
    const auto info = sys::lstat(launcher);
    // Equal bytes are not enough: a launcher at 0755 is written again to bring it to exactly 0700.
    if (installed == resource && info && (info->permissions & 07777) == 0700) return;
    sys::writeFileAtomically(launcher, resource, {.mode = 0700});
    if (!sys::isExecutableFile(launcher) || readOwnedFile(launcher) != resource)
        throw EditorSetupError("Could not verify the installed launcher.");
}

void EditorQuestionSetup::apply(bool value, const std::optional<std::string>& expected, Mode mode) const {
    if (locations_.withoutHome) throw EditorSetupError(*locations_.withoutHome);
    // Taken before the first read and held until return, so another setup cannot change the files
    // between reading and writing. VS Code does not take part in this lock, hence the second look
    // at the settings below.
    const sys::FileDescriptor lock = lockLauncherDirectory(locations_.launcherDirectory);
    const std::string& settingsFile = locations_.settingsFile;
    const auto settingsBytes = readOwnedFile(settingsFile);
    const auto document = EditorSettingsDocument::parseFile(settingsBytes);
    const auto record = loadInstallation();
    const auto recordBytes = readOwnedFile(locations_.record());

    const auto current = document.rawExecutable();
    const bool pointsAtLauncher = document.executable() == locations_.launcher();
    // Past this test, pointsAtLauncher implies an enabled record; the uses of record->previous
    // below rely on it.
    if (current != expected || (pointsAtLauncher && !(record && record->enabled)))
        throw EditorSetupError(executableChanged);

    const auto writeRecord = [&](const EditorInstallation& installation) {
        const std::string encoded = installation.encoded();
        if (recordBytes != encoded) sys::writeFileAtomically(locations_.record(), encoded, {.mode = 0600});
    };

    if (mode == Mode::preferenceOnly) {
        // Only the wish is stored. enabled follows the setting, not the wish: switching off while
        // the launcher is in use records enabled true and preference false, and keeps previous for
        // the later restore.
        writeRecord({.enabled = pointsAtLauncher,
                     .previous = pointsAtLauncher ? record->previous : std::nullopt,
                     .preference = value});
        return;
    }

    // The raw JSON text the setting should end with. On gives the quoted launcher path. Off gives
    // back the saved text, or none if there was none. Off when the launcher is not in use keeps
    // the present text, so the settings file is left alone.
    const std::optional<std::string> next = value ? std::optional(jsonStringLiteral(locations_.launcher()))
                                            : pointsAtLauncher ? record->previous
                                                               : current;
    const std::string text = document.withRawExecutable(next);
    // preference stays unset, so a full run clears a wish stored earlier.
    EditorInstallation installation{.enabled = value};
    // On a repair, current is the launcher path itself, and saving it would lose the owner's
    // value: with "/opt/codex" saved, a second run keeps "/opt/codex".
    if (value) installation.previous = pointsAtLauncher ? record->previous : current;

    std::optional<std::string> resource;
    if (value) {
        if (!extensionCLIAvailable() || !source_)
            throw EditorSetupError("Check the VS Code extension and Glimagents installation.");
        checkPython();
        resource = sys::readFile(*source_, maxOwnedFileBytes);
        const auto installed = readOwnedFile(locations_.launcher());
        // A file that differs from the resource is replaced only when the setting already names
        // it; otherwise it may belong to something else and stays.
        if (!resource || resource->empty() || (installed && installed != resource && !pointsAtLauncher))
            throw EditorSetupError("An existing file occupies the launcher path.");
        installLauncher(*resource);
        // Written before the settings change, so the previous value is on disk by the time it is
        // overwritten.
        writeRecord(installation);
    }

    if (next != current) {
        sys::createDirectories(sys::parentDirectory(settingsFile), 0700);
        // The whole file is compared, not just the executable, because text was built from the
        // earlier read and would undo any other edit saved meanwhile.
        if (readOwnedFile(settingsFile) != settingsBytes)
            throw EditorSetupError("VS Code settings changed during setup. Try again.");
        replaceFile(settingsFile, text, 0600);
        if (EditorSettingsDocument::parseFile(readOwnedFile(settingsFile)).rawExecutable() != next)
            throw EditorSetupError("Could not verify the VS Code executable setting.");
    }

    if (!value) {
        // Comes after the restore: if that throws, the record still holds the previous value for
        // another try.
        writeRecord(installation);
        if (pointsAtLauncher && source_) {
            const auto installed = readOwnedFile(locations_.launcher());
            // A launcher that differs from the shipped resource stays, as does one whose resource
            // cannot be read, because nullopt does not equal its bytes.
            if (installed && installed == resourceBytes() && !sys::removeIfPresent(locations_.launcher()))
                throw sys::SystemError("unlink", errno, locations_.launcher());
        }
    }
}

}  // namespace glim::codex
