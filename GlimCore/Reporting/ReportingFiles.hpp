#pragma once

#include <string>
#include <string_view>

namespace glim {

// The private files of the state directory: folders only the owner can enter, files only the
// owner can read, each replaced whole. Failures are sys::SystemError.
struct ReportingFiles {
    ReportingFiles() = delete;

    enum class Permissions { keep, reset };

    // Creates the folder and any missing parents, mode 0700. An existing folder keeps its mode
    // unless `permissions` is reset, which makes it 0700. Something other than a folder at the
    // location fails.
    static void prepareDirectory(const std::string& path, Permissions permissions);

    // Replaces the file atomically with `bytes`, mode 0600. A symbolic link at the path is
    // replaced, never followed. On failure the old file is left as it was.
    static void write(std::string_view bytes, const std::string& path);
};

}  // namespace glim
