#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "GlimCore/Adapters/CompletionHandoffPolicy.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/SessionTelemetry.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim::zcode {

// Everything the ZCode adapter remembers between hooks, behind the adapter's one mutex: the held
// requests by correlation key, the sessions seen, the last telemetry, spoken text and title of
// each, the running turns' marks and the sessions ZCode paused. Every member takes the lock for
// one short comparison or update and never calls out while holding it, with one exception stated
// at endTurn. In memory only: a restart forgets all of it.
class ZcodeBook {
public:
    // A held request taken out of the book, with the session it was held for. The session is kept
    // beside the identifier because a session id may itself hold colons.
    struct Taken {
        std::variant<ApprovalID, InputRequestID> id;
        SessionID session{};
        bool operator==(const Taken&) const = default;
    };

    // True the first time the session is seen.
    bool noteSession(const std::string& native);

    // A request held under `key` replaces one held there before.
    void holdApproval(const std::string& key, const ApprovalID& id, const SessionID& session);
    void holdInput(const std::string& key, const InputRequestID& id, const SessionID& session);
    std::optional<std::string> approvalKey(const ApprovalID& id) const;
    std::optional<std::string> inputKey(const InputRequestID& id) const;
    // The request held under `key`, an approval before a question set; nothing when none is.
    std::optional<Taken> take(const std::string& key);
    // Every request held for the session, approvals first.
    std::vector<Taken> takeSession(const SessionID& session);

    // The telemetry to report for a reading of the session (its model, provider, context used,
    // latest usage and time): the absent ones and every other figure taken from the last report,
    // recorded and returned; nothing when its figures are the last report's.
    std::optional<SessionTelemetry> telemetryChanged(const std::string& native,
                                                     const SessionTelemetry& reading);
    // Records the text; true when it differs from the session's last spoken text.
    bool spokenChanged(const std::string& native, const std::string& text);
    void setSpoken(const std::string& native, const std::string& text);
    bool titleChanged(const std::string& native, const std::string& title);

    void setHandoffPolicy(std::optional<CompletionHandoffPolicy> policy);
    std::optional<CompletionHandoffPolicy> handoffPolicy() const;

    // A prompt marks the turn (replacing an older mark) and a Stop clears it; both end a pause.
    void updateTurnMarks(const std::string& hookEventName, const std::string& native, Date receivedAt);
    std::map<std::string, Date> turnMarks() const;
    // Removes the mark only while it is still `mark`; true when it did.
    bool dropMark(const std::string& native, Date mark);
    // While the session's mark is still `mark`: removes it, pauses the session when `pause`, and
    // runs `yield` in the same hold, so no Stop or new prompt can slip between the check and the
    // event. `yield` must not block or take another lock. True when it ran.
    bool endTurn(const std::string& native, Date mark, bool pause, const std::function<void()>& yield);
    bool isPaused(const std::string& native) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::pair<ApprovalID, SessionID>> pending_;
    std::map<std::string, std::string> correlationByApproval_;
    std::map<std::string, std::pair<InputRequestID, SessionID>> pendingInputs_;
    std::map<std::string, std::string> correlationByInput_;
    std::set<std::string> knownSessions_;
    std::map<std::string, SessionTelemetry> telemetry_;
    std::map<std::string, std::string> spoken_;
    std::map<std::string, std::string> titles_;
    std::map<std::string, Date> turnStarts_;
    std::set<std::string> pausedSessions_;
    std::optional<CompletionHandoffPolicy> handoffPolicy_;
};

}  // namespace glim::zcode
