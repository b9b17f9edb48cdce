#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "GlimSystem/Time/Date.hpp"

namespace glim::hooks {

// The name of a backup beside a file in a harness's configuration: the stem, ".backup-", the
// whole seconds since 1970 and the suffix; once that is taken, "-2", "-3", … after the seconds.
// A settings file keeps its extension as the suffix ("settings.backup-<s>.json"); an extension
// file puts its whole name in the stem and has no suffix ("ext.ts.backup-<s>"), so a harness that
// loads every ".ts" file of its folder never loads a backup.
struct BackupName {
    std::string stem{};
    std::string suffix{};
    std::int64_t seconds = 0;

    // Whole seconds since 1970 of `date`, rounded down.
    static std::int64_t secondsOf(Date date);

    // ordinal 1 is the plain name, 2 and on carry "-<ordinal>".
    std::string candidate(int ordinal) const;

    bool operator==(const BackupName&) const = default;
};

// Writes `bytes` under the first free candidate in `directory`, never replacing a file, with
// exactly `mode`; returns its path. A partly written backup is removed. Throws SystemError.
std::string writeBackupFile(const std::string& directory, const BackupName& name, std::string_view bytes,
                            mode_t mode);

// Renames `source` to the first free candidate in `directory`, never replacing a file; returns the
// new path. Throws SystemError.
std::string moveToBackupFile(const std::string& source, const std::string& directory, const BackupName& name);

}  // namespace glim::hooks
