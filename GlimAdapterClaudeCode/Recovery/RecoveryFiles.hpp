#pragma once

#include "GlimSystem/Time/Date.hpp"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// The small JSON record files of the recovery's diagnostics.
namespace glim::claude::RecoveryFiles {

// The file's JSON object, or nothing when it is missing, unreadable, no JSON or no object.
std::optional<nlohmann::json> readObject(const std::string& path);
// Compact with sorted keys, replaced atomically with mode 0600 (temporary file and rename, not
// flushed to the disk: a power loss may bring back the previous copy). Failures are dropped: these
// files are evidence, and losing one must not stop the work they describe.
void writeObject(const nlohmann::json& object, const std::string& path);
// The file's modification time, or the distant past when it cannot be read.
Date modificationDate(const std::string& path);

}  // namespace glim::claude::RecoveryFiles
