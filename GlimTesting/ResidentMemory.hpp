#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

namespace glim::testing {

// How much memory this process holds resident at most while a piece of a test runs. The kernel's
// peak (VmHWM) is process-wide, so it is first reset to what is resident now: what ran before in
// this process (other tests, the set-up, freed memory a sanitizer still keeps) does not count.
// Page cache of files the test writes or reads is never resident memory of the process.
class ResidentMemoryPeak {
public:
    // Throws std::runtime_error where the kernel cannot reset the peak (before Linux 4.0).
    ResidentMemoryPeak() {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
        reset.close();
        if (!reset) throw std::runtime_error("the resident memory peak cannot be reset here");
        start_ = statusBytes("VmRSS:");
    }

    // The peak since the reset above what was resident at it, in bytes.
    std::uint64_t aboveStart() const {
        const std::uint64_t peak = statusBytes("VmHWM:");
        return peak > start_ ? peak - start_ : 0;
    }

private:
    static std::uint64_t statusBytes(const std::string& field) {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind(field, 0) == 0) return std::stoull(line.substr(field.size())) * 1024;
        }
        throw std::runtime_error("/proc/self/status has no " + field);
    }

    std::uint64_t start_ = 0;
};

// Appends one line of `length` bytes (`head`, then `fill` repeated, then `tail` and a line feed)
// in pieces of 1 MiB, so the test never holds it.
inline void appendLongLine(const std::string& path, const std::string& head, char fill, std::uint64_t length,
                           const std::string& tail) {
    std::ofstream file(path, std::ios::binary | std::ios::app);
    file << head;
    const std::string piece(std::size_t{1} << 20, fill);
    for (std::uint64_t left = length - head.size() - tail.size() - 1; left > 0;) {
        const std::uint64_t now = std::min<std::uint64_t>(left, piece.size());
        file.write(piece.data(), static_cast<std::streamsize>(now));
        left -= now;
    }
    file << tail << '\n';
    if (!file.flush()) throw std::runtime_error("could not write a long line to " + path);
}

}  // namespace glim::testing
