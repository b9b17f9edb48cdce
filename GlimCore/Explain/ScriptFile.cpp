#include "GlimCore/Explain/ScriptFile.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "GlimCore/Files/LinkFreeOpen.hpp"
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Text/Trim.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim {

std::optional<std::string> readScriptFile(const ScriptSource::File& file) {
    const std::optional<std::string> rootPath = sys::pathFromFileURL(file.root.text());
    if (!rootPath) return std::nullopt;

    // Non-blocking, so a FIFO planted under a script's name is refused as not a regular file
    // instead of waiting for a writer.
    const sys::FileDescriptor current = openLinkFree(*rootPath, file.parts);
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
