#include "GlimAdapterClaudeCode/Recovery/RecoveryFiles.hpp"

#include "GlimSystem/Files/AtomicWrite.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/ReadFile.hpp"
#include "GlimSystem/Json/JsonObject.hpp"
#include "GlimSystem/Json/JsonWrite.hpp"

namespace glim::claude::RecoveryFiles {
namespace {

// Far above any record these files hold.
constexpr std::size_t recordLimit = 16 * 1024 * 1024;
// 0001-01-01T00:00:00Z.
constexpr double distantPast = -63114076800;

}  // namespace

std::optional<nlohmann::json> readObject(const std::string& path) {
    try {
        return json::objectFrom(sys::readFile(path, recordLimit));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void writeObject(const nlohmann::json& object, const std::string& path) {
    try {
        // Rewritten at every trace event: two disk flushes each would wake the disk a dozen times
        // a pass, for evidence the next event writes again anyway.
        sys::writeFileAtomically(
            path,
            json::writeJson(object, {json::KeyOrder::sorted, json::Layout::compact, json::Slashes::escaped}),
            {.flush = sys::FlushToDisk::no});
    } catch (const std::exception&) {
    }
}

Date modificationDate(const std::string& path) {
    try {
        if (const std::optional<sys::PathInfo> info = sys::lstat(path))
            return Date::fromSystemClock(info->modificationTime);
    } catch (const std::exception&) {
    }
    return Date{distantPast};
}

}  // namespace glim::claude::RecoveryFiles
