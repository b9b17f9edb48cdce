#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Files/FileCalls.hpp"

namespace glim::testing {

// A folder this process cannot write into, root included. Modes do not stop root, so for root
// the folder gets the immutable attribute (CAP_LINUX_IMMUTABLE, on a file system that keeps it);
// anyone else gets mode 0500. Undone on destruction, so the folder can be removed.
class UnwritableFolder {
public:
    explicit UnwritableFolder(std::string path) : path_(std::move(path)) {
        std::filesystem::create_directories(path_);
        asRoot_ = ::geteuid() == 0;
        if (asRoot_ ? !immutable(true) : ::chmod(path_.c_str(), 0500) != 0) {
            failure_ = "the folder could not be made unwritable";
            return;
        }
        // Proven the way the program would find out.
        const std::string probe = path_ + "/probe";
        if (::mkdir(probe.c_str(), 0700) == 0) {
            ::rmdir(probe.c_str());
            failure_ = "this process can still write into a folder made unwritable";
        }
    }
    ~UnwritableFolder() {
        if (asRoot_)
            immutable(false);
        else
            ::chmod(path_.c_str(), 0700);
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    const std::string& path() const { return path_; }
    // Why the folder is not unwritable here, for a skip; none when it is.
    const std::optional<std::string>& failure() const { return failure_; }

private:
    bool immutable(bool on) const {
        const sys::FileDescriptor folder = sys::tryOpen(path_, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (!folder.isOpen()) return false;
        int flags = 0;
        bool done = ::ioctl(folder.get(), FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        return done && ::ioctl(folder.get(), FS_IOC_SETFLAGS, &flags) == 0;
    }

    std::string path_;
    bool asRoot_ = false;
    std::optional<std::string> failure_;
};

}  // namespace glim::testing
