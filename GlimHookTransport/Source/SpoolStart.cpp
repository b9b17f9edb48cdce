#include "GlimHookTransport/Source/SpoolStart.hpp"

#include <fcntl.h>

#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "GlimCore/Time/ISO8601.hpp"
#include "GlimHookTransport/Messages/SpoolRecord.hpp"
#include "GlimSystem/Core/FileDescriptor.hpp"
#include "GlimSystem/Files/FileCalls.hpp"
#include "GlimSystem/Json/JsonObject.hpp"

namespace glim::hooks {
namespace {

constexpr std::size_t chunkSize = 64 * 1024;
// No relay writes a longer record, so a line past this is no landmark.
constexpr std::uint64_t longestLandmark = longestSpoolLine;
// Bytes a probe may step over looking for a line with a stamp before it gives up.
constexpr std::uint64_t probeBudget = 4 * 1024 * 1024;
// Below this span bisection stops; the age test drops what is left over.
constexpr std::uint64_t resolution = 64 * 1024;

struct Landmark {
    std::uint64_t end = 0;
    Date stamp{};
};

class SpoolReader {
public:
    SpoolReader(sys::FileDescriptor file, std::uint64_t size) : file_(std::move(file)), size_(size) {}

    // The first line start at or after `position`.
    std::optional<std::uint64_t> lineStartFrom(std::uint64_t position) {
        if (position == 0) return 0;
        const auto feed = find('\n', position - 1, size_);
        if (!feed || *feed + 1 >= size_) return std::nullopt;
        return *feed + 1;
    }

    // The complete line from `start`, with the offset just past its line feed.
    std::optional<std::pair<std::string, std::uint64_t>> lineAt(std::uint64_t start) {
        const std::uint64_t limit = std::min(size_, start + longestLandmark);
        const auto feed = find('\n', start, limit);
        if (!feed) return std::nullopt;
        std::string text(static_cast<std::size_t>(*feed - start), '\0');
        if (!readExactly(text.data(), text.size(), start)) return std::nullopt;
        return std::pair{std::move(text), *feed + 1};
    }

private:
    std::optional<std::uint64_t> find(char byte, std::uint64_t from, std::uint64_t limit) {
        char buffer[chunkSize];
        for (std::uint64_t position = from; position < limit;) {
            const auto wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(chunkSize, limit - position));
            const std::size_t count = readAt(buffer, wanted, position);
            if (count == 0) return std::nullopt;
            if (const void* hit = std::memchr(buffer, byte, count))
                return position + static_cast<std::uint64_t>(static_cast<const char*>(hit) - buffer);
            position += count;
        }
        return std::nullopt;
    }

    bool readExactly(char* into, std::size_t length, std::uint64_t position) {
        while (length > 0) {
            const std::size_t count = readAt(into, length, position);
            if (count == 0) return false;
            into += count;
            length -= count;
            position += count;
        }
        return true;
    }

    // How many bytes came; 0 at the end of the file or on a read error, which ends the search alike.
    std::size_t readAt(char* into, std::size_t length, std::uint64_t position) {
        return sys::tryPread(file_, into, length, static_cast<off_t>(position)).value_or(0);
    }

    sys::FileDescriptor file_;
    std::uint64_t size_;
};

std::optional<Date> stampOf(std::string_view line) {
    const std::optional<nlohmann::json> record = json::objectFrom(line);
    if (!record) return std::nullopt;
    const auto found = record->find("received_at");
    if (found == record->end() || !found->is_string()) return std::nullopt;
    return ISO8601::parse(found->get_ref<const std::string&>());
}

// The first stamped line starting at or after `position` and before `before`.
std::optional<Landmark> probe(SpoolReader& reader, std::uint64_t position, std::uint64_t before) {
    auto start = reader.lineStartFrom(position);
    while (start && *start < before && *start - position <= probeBudget) {
        auto line = reader.lineAt(*start);
        if (!line) return std::nullopt;
        if (const auto stamp = stampOf(line->first)) return Landmark{line->second, *stamp};
        start = line->second;
    }
    return std::nullopt;
}

}  // namespace

std::uint64_t spoolStartOffset(const std::string& path, std::uint64_t size, Date keepFrom,
                               std::chrono::seconds slack) {
    sys::FileDescriptor file = sys::tryOpen(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (!file.isOpen()) return 0;
    SpoolReader reader(std::move(file), size);

    const Date oldEnough = keepFrom.advanced(-static_cast<double>(slack.count()));
    // Invariant: every record before `found` was stamped before keepFrom. Each landmark old
    // enough proves it for everything up to its own end, so stamps out of order within the slack
    // may mislead the bisection into a later start than needed, never past a record to keep.
    std::uint64_t found = 0;
    std::uint64_t low = 0;
    std::uint64_t high = size;
    while (low + resolution < high) {
        const std::uint64_t middle = low + (high - low) / 2;
        const auto landmark = probe(reader, middle, high);
        if (landmark && landmark->stamp < oldEnough) {
            found = landmark->end;
            low = landmark->end;
        } else {
            high = middle;
        }
    }
    return found;
}

}  // namespace glim::hooks
