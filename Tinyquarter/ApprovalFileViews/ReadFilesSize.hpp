#pragma once

#include "GlimCore/Model/ApprovalFileChange.hpp"
#include "GlimSystem/Url/Url.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace glim::app {

// The bytes a request that only reads its files would read: the sizes of the files as they are
// now, paths taken from the working directory and "~" from the home. None when a change is not a
// read, or a file is missing or no plain file.
std::optional<std::int64_t> readFilesSize(const std::vector<ApprovalFileChange>& changes,
                                          const std::optional<sys::Url>& workingDirectory);

// "1 byte", "512 bytes", "1.5 KB", "2.0 MB", "1.2 GB", counted in 1024s.
std::string fileSizeText(std::int64_t bytes);

}  // namespace glim::app
