#pragma once

#include <string_view>

namespace glim::hooks {

// What is on disk of the files this build generates for a harness (hook settings, an extension
// file, a plugin folder), compared with what it would write.
enum class GeneratedIntegrationStatus {
    missing,   // nothing of this build's files is there
    current,   // exactly what this build would write
    outdated,  // something is there but differs, cannot be read, or leaves stray backups
};

// "missing", "current" or "outdated".
std::string_view toString(GeneratedIntegrationStatus status);

}  // namespace glim::hooks
