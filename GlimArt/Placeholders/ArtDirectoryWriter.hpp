#pragma once

#include <string>
#include <vector>

namespace glim::art {

// Writes new files strictly inside one art directory, whatever a manifest's paths say. A path
// that is empty, absolute or climbs out with "..", or a symbolic link among the directories on
// the way, is refused; a dangling link counts as an existing file; an existing file is never
// replaced, not even one that appears while the new one is written.
class ArtDirectoryWriter {
public:
    enum class Outcome { wrote, keptExisting };

    explicit ArtDirectoryWriter(std::string directory);

    // Whether the relative path is one this writer would ever write to.
    static bool isContained(const std::string& relativePath);
    // Something (a file, a directory, a link) exists at the relative path. Throws
    // PathRefused for a refused path.
    bool exists(const std::string& relativePath) const;
    // Creates missing directories (0755) and the file (0644). Throws PathRefused, or
    // SystemError when a directory cannot be made or the file cannot be written.
    Outcome write(const std::string& relativePath, const std::vector<char>& bytes) const;

    class PathRefused {};

private:
    std::string directory_;
};

}  // namespace glim::art
