#pragma once

#include <string>
#include <string_view>

namespace glim::sys {

// The per-user temporary directory: $TMPDIR when it is an absolute path naming a directory,
// else P_tmpdir.
std::string userTemporaryDirectory();

// Removes path and everything below it without following a symbolic link anywhere: a link is
// removed, never what it points at. A missing path is not an error. Throws SystemError.
void removeTree(const std::string& path);

// A directory of our own, "<parent>/<prefix><UUID>", made with mode 0700 and without intermediate
// directories. An existing name makes creation fail rather than adopt it, so a parent that others
// can write to (/tmp) is safe. The directory goes with everything in it when the owner does,
// whichever way it leaves. Move-only.
class PrivateDirectory {
public:
    // Throws SystemError.
    static PrivateDirectory create(const std::string& parent, std::string_view prefix);
    // In userTemporaryDirectory().
    static PrivateDirectory createTemporary(std::string_view prefix);

    PrivateDirectory(PrivateDirectory&& other) noexcept;
    PrivateDirectory& operator=(PrivateDirectory&& other) noexcept;
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;
    ~PrivateDirectory();

    const std::string& path() const { return path_; }

private:
    explicit PrivateDirectory(std::string path) : path_(std::move(path)) {}
    void remove() noexcept;

    std::string path_;
};

}  // namespace glim::sys
