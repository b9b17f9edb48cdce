#include "GlimCore/Explain/ScriptFile.hpp"

#include <cstdint>

#include "GlimSystem/Files/RegularFile.hpp"
#include "GlimSystem/Process/CurrentProcess.hpp"
#include "GlimSystem/Text/Trim.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim {

std::optional<std::string> readScriptFile(const ScriptSource::File& file) {
    const std::optional<std::string> rootPath = sys::pathFromFileURL(file.root.text());
    if (!rootPath) return std::nullopt;

    // Non-blocking, so a FIFO planted under a script's name is refused as not a regular file
    // instead of waiting for a writer.
    const std::optional<sys::RegularFile> opened = sys::RegularFile::openLinkFree(*rootPath, file.parts);
    if (!opened) return std::nullopt;
    const std::uint64_t size = opened->stamp().size;
    if (size < 1 || size > ScriptSource::maximumFileBytes) return std::nullopt;
    if (file.ownedOnly && opened->owner() != sys::effectiveUser()) return std::nullopt;

    // One byte more than recorded, so a file that grew since it was opened shows up as a wrong count.
    std::optional<std::string> contents = opened->readAt(0, static_cast<std::size_t>(size) + 1);
    if (!contents || contents->size() != size) return std::nullopt;

    if (!sys::isValidUtf8(*contents) || sys::trimmed(*contents).empty()) return std::nullopt;
    return contents;
}

}  // namespace glim
