#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "GlimHookTransport/Setup/GeneratedIntegrationStatus.hpp"
#include "GlimHookTransport/Setup/InstalledFile.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "GlimSystem/Url/Url.hpp"

// Writes and checks one generated extension source file in a harness's folder. Backups of an
// earlier file sit beside it as "<name>.backup-<seconds>" (see BackupName). An older naming put the
// extension last ("ext.backup-<seconds>.ts"), which a harness loads as a second extension: those
// stray backups make the file outdated and are renamed by the next install.
namespace glim::hooks::ExtensionInstaller {

// missing when no file is at `file`; current when its bytes equal `expectedSource` and no stray
// backup lies beside it; outdated otherwise, including a file that cannot be read and a URL that
// names no local file. Never throws.
GeneratedIntegrationStatus status(std::string_view expectedSource, const sys::Url& file);

// Renames the stray backups, backs up a previous file whose bytes differ from `source`, then
// writes `source` atomically, creating the folder (0700) when needed. The new file and the backup
// keep the permissions of the file they replace, without group or other write access and always
// readable and writable by the owner; a first file gets 0644. A previous file that is not valid UTF-8 is
// backed up byte for byte; one that exists but cannot be read stops the install, so nothing is
// replaced without a backup. Throws glim::Error (SystemError for the file system's refusals);
// the previous file stays in place when the write fails, and a backup made before is kept.
InstalledFile install(std::string_view source, const sys::Url& file, Date now);
// As above at the system clock's time.
InstalledFile install(std::string_view source, const sys::Url& file);

// The names of the stray backups of `fileName` in `directory`, sorted; none when the name has
// no extension or the directory does not exist. Throws SystemError when it cannot be listed.
std::vector<std::string> strayBackupNames(const std::string& directory, std::string_view fileName);

}  // namespace glim::hooks::ExtensionInstaller
