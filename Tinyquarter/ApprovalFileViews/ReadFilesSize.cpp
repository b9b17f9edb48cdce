/*
 * Sums the sizes on disk of files named in read-only changes and words a byte count for display.
 * The sum is all or nothing: one file that cannot be measured gives none rather than a total that
 * is too small.
 */
#include "Tinyquarter/ApprovalFileViews/ReadFilesSize.hpp"

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Queue/QueueItemFiles.hpp"

#include <array>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

namespace glim::app {

std::optional<std::int64_t> readFilesSize(const std::vector<ApprovalFileChange>& changes,
                                          const std::optional<sys::Url>& workingDirectory) {
    if (changes.empty()) return std::nullopt;
    const std::optional<std::string> directory =
        workingDirectory ? sys::pathFromFileURL(workingDirectory->text()) : std::nullopt;
    std::int64_t total = 0;
    for (const ApprovalFileChange& change : changes) {
        // A change with no note also compares unequal, so it ends the sum too.
        if (change.note != onlyReadNote) return std::nullopt;
        // The tilde is expanded before the relative test, since "~/a" would otherwise be joined to
        // the working directory.
        std::filesystem::path path = expandingTilde(change.path);
        if (path.is_relative()) {
            if (!directory) return std::nullopt;
            path = std::filesystem::path(*directory) / path;
        }
        std::error_code error;
        // Folders, pipes and missing files end the sum here; links are followed to their target.
        if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        if (error) return std::nullopt;
        total += static_cast<std::int64_t>(size);
    }
    return total;
}

std::string fileSizeText(std::int64_t bytes) {
    if (bytes < 1024) return fmt::format("{} {}", bytes, bytes == 1 ? "byte" : "bytes");
    constexpr std::array<const char*, 4> units = {"KB", "MB", "GB", "TB"};
    // 1,536 bytes read "1.5 KB". 1,048,570 bytes are 1023.99 KB, which would print as 1024.0, so
    // they become "1.0 MB". TB is the last unit and its number simply keeps growing.
    double size = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // A size that would round up to 1024.0 reads in the next unit.
    while (size >= 1023.95 && unit + 1 < units.size()) {
        size /= 1024;
        ++unit;
    }
    return fmt::format("{:.1f} {}", size, units[unit]);
}

}  // namespace glim::app
