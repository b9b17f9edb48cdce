/*
 * Opens the transcript anew for each lookup, refusing a symbolic link, and leaves the backward
 * search to the opened file, so no handle or read position is carried from one call to the next.
 */
#include "GlimAdapterClaudeCode/Files/TranscriptScan.hpp"

#include "GlimSystem/Files/RegularFile.hpp"

namespace glim::claude::TranscriptScan {

std::optional<std::string> newestLine(const std::string& transcriptPath,
                                      const std::function<bool(std::string_view line)>& accepts) {
    if (transcriptPath.empty()) return std::nullopt;
    const std::optional<sys::RegularFile> file =
        sys::RegularFile::open(transcriptPath, sys::RegularFile::FinalLink::refuse);
    if (!file) return std::nullopt;
    return file->newestLine(byteBudget, chunkSize, accepts);
}

}  // namespace glim::claude::TranscriptScan
