#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace glim::testing {

// A named pipe at a path, held open by a writer that never writes: a read of it waits for ever,
// as one of another program's would. Opened for reading and writing, so making it never waits
// for a reader either. Closed and removed when the test ends.
class HeldFifo {
public:
    explicit HeldFifo(std::string path) : path_(std::move(path)) {
        std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
        if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed for " + path_);
        writer_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
        if (writer_ < 0) throw std::runtime_error("cannot hold open " + path_);
    }
    HeldFifo(const HeldFifo&) = delete;
    HeldFifo& operator=(const HeldFifo&) = delete;
    ~HeldFifo() {
        ::close(writer_);
        ::unlink(path_.c_str());
    }

    const std::string& path() const { return path_; }

private:
    std::string path_;
    int writer_ = -1;
};

}  // namespace glim::testing
