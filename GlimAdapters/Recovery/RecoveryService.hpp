#pragma once

#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "GlimAdapterClaudeCode/Recovery/QuotaRecovery.hpp"
#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimCore/Recovery/RecoverySnapshot.hpp"
#include "GlimCore/Recovery/SessionRecoveryProvider.hpp"
#include "GlimCore/Recovery/SessionRecoveryWorker.hpp"
#include "GlimSystem/Time/Clock.hpp"

namespace glim::adapters {

// Claude Code's quota recovery and the session recovery worker of the other harnesses behind
// one value. The quota recovery's saved switches govern both. A cheap value: copies share the
// worker. Safe to use from any thread.
class RecoveryService {
public:
    static constexpr std::string_view readErrorText =
        "Recovery status could not be read. Check Settings → General → Recovery status.";

    struct Parts {
        claude::QuotaRecovery original;
        // The worker keeps its job file here.
        std::string directory{};
        std::vector<std::shared_ptr<SessionRecoveryProvider>> providers{};
        std::shared_ptr<const Clock> clock = Clock::system();
        // Whether the quota worker looks at Claude Code sessions; it keeps the other worker's
        // retries awake either way.
        bool includeOriginal = true;
    };

    // The session worker gets pi's provider when the pi adapter is enabled.
    RecoveryService(const Configuration& configuration, const claude::QuotaRecovery::Environment& environment,
                    std::shared_ptr<const Clock> clock = Clock::system());
    explicit RecoveryService(Parts parts);

    const claude::QuotaRecovery& original() const { return original_; }
    const std::string& directory() const { return directory_; }
    bool includeOriginal() const { return includeOriginal_; }

    // The quota worker and the session recovery worker side by side until `stop` fires; returns
    // once both have ended.
    void run(std::stop_token stop) const;

    // Any read failure becomes readErrorText, with no jobs. Never throws.
    RecoverySnapshot snapshot() const;
    // What snapshot() reads: it changes only when one of these does.
    std::vector<std::string> statusFiles() const;
    // The quota recovery's text, the fixed lines on the other harnesses, then the worker's jobs.
    // Throws when either half cannot be read.
    std::string statusText() const;

    bool isEnabled() const { return original_.isEnabled(); }
    bool isKeepAwakeEnabled() const { return original_.isKeepAwakeEnabled(); }
    void setEnabled(bool enabled) { original_.setEnabled(enabled); }
    void setKeepAwakeEnabled(bool enabled) { original_.setKeepAwakeEnabled(enabled); }
    void arm(const std::vector<std::string>& sessions, Date now) { original_.arm(sessions, now); }
    std::string describeSessions(const std::vector<std::string>& sessions, Date now) const {
        return original_.describeSessions(sessions, now);
    }
    std::string saveDiagnostics(const std::optional<std::string>& directory) const {
        return original_.saveDiagnostics(directory);
    }
    // The worker's jobs first; when that fails nothing else is cancelled.
    void cancel(const std::vector<std::string>& sessions);

private:
    claude::QuotaRecovery original_;
    std::string directory_;
    bool includeOriginal_;
    std::shared_ptr<SessionRecoveryWorker> additional_;
};

}  // namespace glim::adapters
