#pragma once

#include "GlimAdapterClaudeCode/Recovery/RecoveryObservation.hpp"
#include "GlimAdapterClaudeCode/Recovery/RecoverySession.hpp"
#include "GlimSystem/Time/TimeZone.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace glim::claude {

// Reads Claude Code's live-session files and transcripts below its configuration directory and
// tells, for one session, whether its latest turn stopped on a usage limit or a retryable API
// failure. Reads only, keeps nothing between calls; safe from any thread.
class RecoveryObserver {
public:
    static constexpr std::int64_t recordBudget = 2 * 1024 * 1024;
    static constexpr std::int64_t promptBudget = 16 * 1024 * 1024;
    static constexpr std::int64_t chunkBytes = 32 * 1024;

    // `zone` reads the limit texts that name no zone of their own.
    explicit RecoveryObserver(std::string home, TimeZone zone = TimeZone::current());

    const std::string& home() const { return home_; }

    // The one live process of the session, with a messaging socket this system speaks to. Throws
    // RecoveryFailure, or sys::SystemError when the sessions folder cannot be listed.
    RecoverySession liveSession(std::string_view sessionID) const;
    // Throws RecoveryFailure, or sys::SystemError when a folder cannot be listed.
    RecoveryObservation observe(std::string_view sessionID) const;
    // The sessions Claude Code reports idle whose process runs, sorted and distinct.
    std::vector<std::string> idleSessionIDs() const;
    // Whether Claude Code lists a session whose process runs; false when the folder cannot be listed.
    bool hasLiveSession() const;
    // Where Claude Code lists its running sessions.
    std::string sessionsDirectory() const;

    // The record's "uuid", else the SHA-256 of its compact, sorted JSON in hex.
    static std::string recordMarker(const nlohmann::json& record);
    // The "text" items of message.content, joined by one space.
    static std::string messageText(const nlohmann::json& record);
    // "5h", "Week" or nothing, for a rate-limit API error.
    static std::optional<std::string> limitLabel(const nlohmann::json& record);
    // "quota", "overloaded", "server_error" or nothing, for an API error record.
    static std::optional<std::string> failureKind(const nlohmann::json& record);
    // Whether a user record was typed by the user rather than sent by the system or a peer.
    static bool isUserPrompt(const nlohmann::json& record);

private:
    struct FailedChild;

    static std::optional<nlohmann::json> newestRecord(
        const std::string& path, const std::set<std::string>& types, std::int64_t budget,
        const std::function<bool(const nlohmann::json&)>& where);
    std::optional<FailedChild> failedChild(const std::string& transcript, std::optional<Date> since) const;
    std::vector<RecoverySession> sessionFiles(bool listingErrorsThrow) const;
    std::string transcriptFor(std::string_view sessionID) const;

    std::string home_;
    TimeZone zone_;
};

}  // namespace glim::claude
