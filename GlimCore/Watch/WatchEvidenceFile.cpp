/*
 * Reads bounded parts of transcript files and cuts bytes into lines or excerpts. The three reading
 * methods go through openTranscript, which filters by name and refuses a symbolic link as the last
 * path component, then take the size from the opened file's stamp to choose what to read. An empty
 * file comes back as absent. No state is shared between calls.
 */
#include "GlimCore/Watch/WatchEvidenceFile.hpp"

#include "GlimCore/Watch/WatchLetterRequestFailure.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim {
namespace {

bool hasTranscriptExtension(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // A name that is all extension (".jsonl") is a hidden file without one.
    if (dot == std::string_view::npos || dot == 0) return false;
    // Case-sensitive, and only the last extension counts: "a.b.jsonl" passes, "a.JSONL" and
    // "a.jsonl.bak" do not.
    return name.substr(dot + 1) == "jsonl";
}

// Everything after the first line feed; nothing when there is none.
std::optional<std::string> fromFirstWholeLine(std::string_view window) {
    const std::size_t lineFeed = window.find('\n');
    if (lineFeed == std::string_view::npos) return std::nullopt;
    return std::string(window.substr(lineFeed + 1));
}

std::optional<std::string> unlessEmpty(std::string bytes) {
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

}  // namespace

std::optional<sys::RegularFile> WatchEvidenceFile::openTranscript(const std::string& path) {
    if (!hasTranscriptExtension(path)) return std::nullopt;
    return sys::RegularFile::open(path, sys::RegularFile::FinalLink::refuse);
}

std::optional<std::string> WatchEvidenceFile::transcripts(const std::string& path, std::size_t limit) {
    const std::optional<sys::RegularFile> file = openTranscript(path);
    if (!file) return std::nullopt;
    if (file->stamp().size > limit) throw WatchLetterRequestFailure::evidenceTooLarge();
    // One byte more than allowed is asked for, since the file may have grown after its stamp: with
    // a limit of 100, a file stamped at 90 that now holds 150 gives 101 bytes and is refused
    // instead of silently cut.
    std::string bytes = file->read(0, limit + 1);
    if (bytes.size() > limit) throw WatchLetterRequestFailure::evidenceTooLarge();
    return unlessEmpty(std::move(bytes));
}

std::optional<WatchEvidenceFile::HeadAndTail> WatchEvidenceFile::readHeadAndTail(const std::string& path,
                                                                                 std::size_t limit,
                                                                                 std::size_t headSize) {
    if (headSize < 1 || headSize >= limit) return std::nullopt;
    const std::optional<sys::RegularFile> file = openTranscript(path);
    if (!file) return std::nullopt;
    const std::uint64_t size = file->stamp().size;
    if (size <= limit) {
        std::optional<std::string> whole = unlessEmpty(file->read(0, limit));
        if (!whole) return std::nullopt;
        return HeadAndTail{.head = std::move(*whole), .tail = std::nullopt};
    }
    std::optional<std::string> head = unlessEmpty(file->read(0, headSize));
    if (!head) return std::nullopt;
    const std::size_t tailLength = limit - headSize;
    // The file is larger than limit, so this window starts past the head and the two never
    // overlap. With limit 100, headSize 30 and size 250, the head is bytes 0 to 29 and the window
    // 180 to 249.
    const std::string window = file->read(size - tailLength, tailLength);
    return HeadAndTail{.head = std::move(*head), .tail = fromFirstWholeLine(window).value_or(std::string())};
}

std::optional<std::string> WatchEvidenceFile::readData(const std::string& path) {
    const std::optional<sys::RegularFile> file = openTranscript(path);
    if (!file) return std::nullopt;
    const std::uint64_t size = file->stamp().size;
    if (size <= tailWindow) return unlessEmpty(file->read(0, tailWindow));
    return fromFirstWholeLine(file->read(size - tailWindow, tailWindow));
}

std::vector<std::string> WatchEvidenceFile::readLines(std::string_view bytes) {
    std::vector<std::string> lines;
    const std::size_t last = bytes.rfind('\n');
    if (last == std::string_view::npos) return lines;
    std::size_t start = 0;
    while (start <= last) {
        // A line feed is found each time, because start is not past the last one. "a\n\nb\nc"
        // gives "a" and "b": the empty line has end equal to start, and "c" lies after the last
        // line feed.
        const std::size_t end = bytes.find('\n', start);
        if (end > start) lines.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string WatchEvidenceFile::clipExcerpt(std::string_view text) {
    if (text.size() <= excerptLimit) return std::string(text);
    // The cut counts bytes and can split a character, hence the lossy decode. The result can
    // exceed excerptLimit, since the suffix comes on top.
    std::string clipped = sys::decodeUtf8Lossy(text.substr(0, excerptLimit));
    clipped += excerptClippedSuffix;
    return clipped;
}

}  // namespace glim
