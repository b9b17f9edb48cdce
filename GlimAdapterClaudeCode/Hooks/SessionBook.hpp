#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "GlimAdapterClaudeCode/Files/LiveSessionRegistry.hpp"
#include "GlimAdapterClaudeCode/Files/LiveSessionSweep.hpp"
#include "GlimCore/Adapters/CompletionHandoffPolicy.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/PendingRequest.hpp"
#include "GlimCore/Model/PendingRequestID.hpp"
#include "GlimCore/Model/SessionTelemetry.hpp"
#include "GlimCore/Model/ToolCall.hpp"
#include "GlimHookTransport/Messages/JSONValue.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim::claude {

// The Claude Code adapter's per-session bookkeeping: the requests still waiting for an outcome,
// the sessions seen, where their transcripts are, and what was last reported for each. Sessions
// are keyed by their native identifier; requests by their correlation key.
//
// One lock guards everything. Each operation takes it, does only what it says and releases it, so
// it is never held while a file is read, a reply is written or a callback runs. Safe on any thread.
class SessionBook {
public:
    // What a request's correlation key named when it was taken out.
    using TakenRequest = std::variant<ApprovalID, InputRequestID>;

    // The requests of one session, each group in identifier order.
    struct SessionRequests {
        std::vector<ApprovalID> approvals{};
        std::vector<InputRequestID> questions{};

        bool operator==(const SessionRequests&) const = default;
    };

    // What a tool hook that names no waiting request is matched by: a request read from the spool
    // of the same session for the same tool with the same input (the tool-input fingerprint).
    struct ToolCallMatch {
        std::string native{};
        std::string toolName{};
        std::optional<std::string> inputFingerprint{};

        bool operator==(const ToolCallMatch&) const = default;
    };

    // A session's root and the root's transcript, when one arrived, with the root's last title;
    // both are kept after the root ended, since its team is still shown.
    struct RootTranscript {
        std::string root{};
        std::optional<std::string> transcript{};
        std::optional<std::string> title{};

        bool operator==(const RootTranscript&) const = default;
    };

    void rememberRoot(const std::string& sessionID);
    std::set<std::string> roots() const;
    // Returns once a root is remembered; false when `stop` fires first. Without one the
    // live-session sweep has nothing to end.
    bool waitForRoot(std::stop_token stop) const;
    // The roots the live-session sweep ends, judged in the same hold of the lock as the roots
    // themselves, so a session forgotten meanwhile gets no sweep state back. Roots in `busy` are
    // left as they are this round. The ended ones stay in the book until forgotten.
    std::vector<std::string> sweepLiveSessions(const std::optional<LiveSessionRegistry::Listing>& listing,
                                               const std::set<std::string>& busy);

    // True when the session was not known before.
    bool markKnown(const std::string& native);
    // True when the session was known.
    bool forgetKnown(const std::string& native);
    bool isKnown(const std::string& native) const;

    void noteChild(const std::string& agentID, const std::string& rootSessionID);
    void noteRootTranscript(const std::string& sessionID, const std::string& transcriptPath);
    // The root is the session's own identifier unless it is a known subagent.
    RootTranscript rootAndTranscript(const std::string& native) const;
    // Absent for a subagent, whose evidence is its root's.
    std::optional<std::string> transcriptForWatch(const std::string& native) const;

    // `spooled` is given for a request read from the spool, which its tool hook cannot name.
    void recordApproval(const std::string& correlationKey, const ApprovalID& id,
                        std::optional<ToolCallMatch> spooled = std::nullopt);
    void recordQuestion(const std::string& correlationKey, const InputRequestID& id,
                        hooks::JSONObject toolInput, std::optional<ToolCallMatch> spooled = std::nullopt);
    // Removes the request waiting under the key with its reverse entries; approvals are looked up
    // before questions.
    std::optional<TakenRequest> takeRequest(const std::string& correlationKey);
    // Removes the oldest spooled request that matches, as takeRequest does.
    std::optional<TakenRequest> takeSpooledRequest(const ToolCallMatch& match);
    // Removes every request whose identifier starts with `prefix`.
    SessionRequests takeSessionRequests(const std::string& prefix);
    // A held request as it was offered, kept while its connection waits.
    void noteHeld(const std::string& correlationKey, PendingRequest request);
    // Claude Code let go of the held request before its transcript recorded the answer: it stays
    // waiting for that record, and is returned as it now stands (answered in its terminal).
    std::optional<PendingRequest> letGo(const std::string& correlationKey);
    // Whether a connection still waits on the request, so that an answer from here can reach it.
    bool waitsHere(const PendingRequest& request) const;
    std::optional<std::string> approvalCorrelation(const ApprovalID& id) const;
    // The request waiting under the key, left in place.
    std::optional<PendingRequestID> waitingRequest(const std::string& correlationKey) const;
    std::optional<std::string> questionCorrelation(const InputRequestID& id) const;
    std::optional<hooks::JSONObject> questionPayload(const InputRequestID& id) const;
    // Removes a request once its answer went out; finding nothing is no error.
    void removeApproval(const ApprovalID& id);
    void removeQuestion(const InputRequestID& id);

    // A call refused in Claude Code's own prompt, with the request (an approval, or a question
    // for AskUserQuestion) that asked for it when that still waited here (it is taken out).
    struct RefusedCall {
        ToolCall call{};
        std::optional<PendingRequestID> request{};

        bool operator==(const RefusedCall&) const = default;
    };

    // The open call whose permission a request asked, and where its session's transcript is.
    struct AskedCall {
        std::string native{};
        std::string callID{};
        std::optional<std::string> transcript{};

        bool operator==(const AskedCall&) const = default;
    };

    // The call a session announced last, until its end is reported. A permission request names
    // no call of its own, and Claude Code reports nothing more of a call denied at its request,
    // so the denial ends the call taken here: the session's call of that tool.
    void noteCallStarted(const std::string& native, ToolCall call);
    // Each hook runs as a process of its own, so the end of a call can come after the next call's
    // start: an end naming another call than the open one leaves that one open.
    void noteCallEnded(const std::string& native, const std::optional<std::string>& callID);
    std::optional<ToolCall> takeStartedCall(const std::string& native, const std::string& toolName);
    // The calls a session announced, kept past their end, the newest `announcedCallLimit`: a request
    // the relay spooled late (one it held until the program quit, while the session went on) names no
    // call, only the call's tool and input.
    static constexpr std::size_t announcedCallLimit = 64;
    void noteCallAnnounced(const ToolCallMatch& match, std::string callID);
    // The identifier of the session's newest announced call of this tool and input.
    std::optional<std::string> announcedCall(const ToolCallMatch& match) const;
    // The announced call asked for permission through `request`, at `at`. Refused in Claude
    // Code's own prompt, it gets no hook of its end: its transcript, else the turn's end, the
    // next prompt or the next call (unless the transcript records it began), takes it as refused. Returns
    // when the agent began to wait: a second request for the same open call (the copy the relay spools of one
    // handed back to Claude Code's prompt) keeps the first one's date.
    Date noteCallAsked(const std::string& native, const std::string& toolName,
                       const PendingRequestID& request, Date at, std::optional<std::string> transcript);
    // The asked call was granted, here or in Claude Code's prompt: it runs, and ends by its hook.
    void noteCallGranted(const std::string& native);
    std::optional<RefusedCall> takeRefusedCall(const std::string& native);
    // The same, only when the session's open asked call is the one named.
    std::optional<RefusedCall> takeRefusedCall(const std::string& native, const std::string& callID);
    // The session's open asked call of that identifier began: its request, when it still waited
    // here, is taken out as granted; the call stays open.
    std::optional<PendingRequestID> takeGrantedRequest(const std::string& native, const std::string& callID);
    // The open asked call that `request` asked for, while it is the session's latest request.
    std::optional<AskedCall> askedCall(const PendingRequestID& request) const;
    // The session's open asked call.
    std::optional<AskedCall> askedCallOf(const std::string& native) const;
    // Whether the session's announced call is still open and starts subagents (conferring).
    bool confers(const std::string& native) const;

    // The lead's call that launched a subagent in the background, which returned at once: it ends
    // when the subagent stops.
    struct LaunchedSubagent {
        std::string lead{};
        ToolCall call{};

        bool operator==(const LaunchedSubagent&) const = default;
    };

    void noteSubagentLaunched(const std::string& agentID, LaunchedSubagent launched);
    bool launchedInBackground(const std::string& agentID) const;
    std::optional<LaunchedSubagent> takeLaunchedSubagent(const std::string& agentID);

    // A subagent whose stop the hooks reported, with its last words when the stop carried them:
    // Claude Code marks it finished in its own files only after the stop's hooks have run. Kept
    // until its root session is forgotten.
    struct StoppedSubagent {
        std::string root{};
        std::optional<std::string> report{};

        bool operator==(const StoppedSubagent&) const = default;
    };

    void noteSubagentStopped(const std::string& agentID, std::optional<std::string> report);
    std::optional<StoppedSubagent> stoppedSubagent(const std::string& agentID) const;

    // The tasks a session handed to subagents not yet started, oldest first: Claude Code names a
    // subagent's task only in the call that starts it.
    void noteSubagentTask(const std::string& native, std::string description);
    std::optional<std::string> takeSubagentTask(const std::string& native);

    // Stores the title and tells true when it differs from the last one.
    bool titleChanged(const std::string& native, const std::string& title);
    bool hasTitle(const std::string& native) const;
    // Stores the text and tells true when it differs from the last one spoken.
    bool spokenChanged(const std::string& native, const std::string& text);
    void setSpoken(const std::string& native, const std::string& text);
    std::optional<SessionTelemetry> telemetry(const std::string& native) const;
    // Stores the telemetry and tells true, unless the stored one has the same figures.
    bool telemetryChanged(const std::string& native, const SessionTelemetry& telemetry);

    // The session is no longer known or swept, and its reported title, telemetry and text are
    // dropped; its transcript and subagent links stay so that later lookups keep working.
    void forgetSession(const std::string& native);
    // Drops only what was last reported for a session.
    void forgetReports(const std::string& native);

    void setHandoffPolicy(std::optional<CompletionHandoffPolicy> policy);
    std::optional<CompletionHandoffPolicy> handoffPolicy() const;

private:
    struct SpooledRequest {
        std::uint64_t order = 0;
        ToolCallMatch match{};
    };

    void forgetReportsLocked(const std::string& native);
    std::optional<TakenRequest> takeRequestLocked(const std::string& correlationKey);
    void noteSpooledLocked(const std::string& correlationKey, std::optional<ToolCallMatch> spooled);
    void forgetHoldLocked(const std::string& correlationKey);

    mutable std::mutex mutex_;
    mutable std::condition_variable_any rootAdded_;
    std::map<std::string, ApprovalID> pending_;
    std::map<ApprovalID, std::string> correlationByApproval_;
    std::map<std::string, InputRequestID> pendingInputs_;
    std::map<InputRequestID, std::string> correlationByInput_;
    std::map<InputRequestID, hooks::JSONObject> inputPayloads_;
    // By correlation key, for the requests that came from the spool.
    std::map<std::string, SpooledRequest> spooled_;
    std::uint64_t spooledCount_ = 0;
    // By correlation key: the held requests as offered, and those Claude Code let go of.
    std::map<std::string, PendingRequest> held_;
    std::set<std::string> letGo_;
    std::set<std::string> knownSessions_;
    std::set<std::string> roots_;
    LiveSessionSweep sweep_;
    std::map<std::string, std::string> rootTranscripts_;
    std::map<std::string, std::string> rootOfChild_;
    std::map<std::string, std::string> titles_;
    std::map<std::string, std::string> rootTitles_;
    std::map<std::string, SessionTelemetry> telemetry_;
    std::map<std::string, std::string> spoken_;
    struct Asking {
        PendingRequestID request{};
        Date since{};
        std::optional<std::string> transcript{};
    };

    std::optional<RefusedCall> takeRefusedCallLocked(const std::string& native);
    std::optional<AskedCall> askedCallLocked(const std::string& native, const Asking& asking) const;
    std::optional<PendingRequestID> takeWaitingLocked(const PendingRequestID& request);

    std::map<std::string, ToolCall> startedCalls_;
    struct AnnouncedCall {
        ToolCallMatch match{};
        std::string callID{};
    };
    // Oldest first, by session.
    std::map<std::string, std::deque<AnnouncedCall>> announcedCalls_;
    std::map<std::string, Asking> askedCalls_;
    std::map<std::string, std::vector<std::string>> subagentTasks_;
    std::map<std::string, LaunchedSubagent> launchedSubagents_;
    std::map<std::string, StoppedSubagent> stoppedSubagents_;
    std::optional<CompletionHandoffPolicy> handoffPolicy_;
};

}  // namespace glim::claude
