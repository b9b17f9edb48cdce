#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "GlimCore/Recovery/RecoveryFailureKind.hpp"
#include "GlimSystem/Time/Date.hpp"

// The files the pi extension and the application exchange in the recovery folder: one session
// report per session and extension load, commands in, receipts out.
namespace glim::pi::PiRecoveryFiles {

inline constexpr std::size_t largestReport = 16'384;
inline constexpr std::size_t mostEntries = 10'000;

// A session report with every key the recovery provider reads; the interrupt reads its own view.
struct Report {
    std::string sessionID{};
    std::string incarnation{};
    std::string marker{};
    std::string state{};
    std::optional<RecoveryFailureKind> failureKind{};
    std::optional<Date> failedAt{};
    std::optional<Date> retryAt{};
    std::string detail{};
    std::int32_t pid = 0;
    std::string processToken{};
    std::string modelKey{};
    bool approvalWaiting = false;

    bool operator==(const Report&) const = default;

    // Nothing when a required key is missing or mistyped, a date-time has no zone or a failure
    // kind is unknown.
    static std::optional<Report> decode(std::string_view text);
    // The incarnation names this report's own process and token.
    bool namesItsProcess() const;
};

struct Receipt {
    std::string messageID{};
    std::string status{};
    std::optional<std::string> detail{};

    bool operator==(const Receipt&) const = default;

    static std::optional<Receipt> decode(std::string_view text);
};

struct Entry {
    std::string name{};
    std::string path{};
    std::uint64_t size = 0;
    std::chrono::system_clock::time_point modified{};
};

// The folder's entries; throws sys::SystemError when it cannot be listed.
std::vector<Entry> list(const std::string& directory);
bool isReportName(std::string_view name);
// 1 to 128 bytes, each an ASCII letter, digit, "-" or "_".
bool isValidMessageID(std::string_view id);
// At most `limit` bytes of a regular file; nothing otherwise.
std::optional<std::string> read(const std::string& path, std::size_t limit = largestReport);

// A report's process runs and is the one that wrote it: a process that started after the report
// was written has reused the id.
bool isLive(std::int32_t pid, std::chrono::system_clock::time_point written);

// Creates the folder (0700, also when it existed) and writes `value` atomically at 0600.
void writePrivate(const std::string& directory, const std::string& name, const nlohmann::ordered_json& value);
void remove(const std::string& path);
std::string join(const std::string& directory, const std::string& name);

}  // namespace glim::pi::PiRecoveryFiles
