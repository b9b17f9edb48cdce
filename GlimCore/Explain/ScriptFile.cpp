#include "GlimCore/Explain/ScriptFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Text/Trim.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim {
namespace {

// Non-blocking, so a FIFO planted under a script's name opens at once and is then refused as
// not a regular file instead of waiting for a writer.
constexpr int directoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
constexpr int fileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

}  // namespace

std::optional<std::string> readScriptFile(const ScriptSource::File& file) {
    const std::optional<std::string> rootPath = sys::pathFromFileURL(file.root.text());
    if (!rootPath) return std::nullopt;

    sys::FileDescriptor current(::open(rootPath->c_str(), directoryFlags));
    for (std::size_t index = 0; index < file.parts.size() && current.isOpen(); ++index) {
        const bool last = index + 1 == file.parts.size();
        current.reset(::openat(current.get(), file.parts[index].c_str(), last ? fileFlags : directoryFlags));
    }
    if (!current.isOpen()) return std::nullopt;

    struct stat status {};
    if (::fstat(current.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    if (status.st_size < 1 || static_cast<std::size_t>(status.st_size) > ScriptSource::maximumFileBytes)
        return std::nullopt;
    if (file.ownedOnly && status.st_uid != ::geteuid()) return std::nullopt;

    // One byte more than recorded, so a file that grew since fstat shows up as a wrong count.
    const auto size = static_cast<std::size_t>(status.st_size);
    std::string contents(size + 1, '\0');
    ssize_t count = 0;
    do {
        count = ::read(current.get(), contents.data(), contents.size());
    } while (count < 0 && errno == EINTR);
    if (count < 0 || static_cast<std::size_t>(count) != size) return std::nullopt;
    contents.resize(size);

    if (!sys::isValidUtf8(contents) || sys::trimmed(contents).empty()) return std::nullopt;
    return contents;
}

}  // namespace glim
