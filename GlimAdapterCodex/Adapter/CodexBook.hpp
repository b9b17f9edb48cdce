#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "GlimAdapterCodex/Questions/AsyncQuestion.hpp"
#include "GlimAdapterCodex/Questions/EditorLookup.hpp"
#include "GlimCore/Adapters/CompletionHandoffPolicy.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/SessionLocation.hpp"
#include "GlimCore/Model/ToolOutcome.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim::codex {

// Every table the Codex adapter keeps about sessions, requests and followed rollouts, behind one
// lock. Each operation is one short section that neither waits nor calls out, except the wait for
// an asynchronous question, which holds the lock only to look.
class CodexBook {
public:
    struct Approval {
        ApprovalID id;
        SessionID session;
    };

    // How a call ended, as a record before its output said; the output row reports it.
    struct RecordedOutcome {
        std::string file;
        bool failed = false;
        std::string text;
        std::optional<std::string> fingerprint{};
    };

    struct Model {
        std::string model;
        std::optional<std::string> effort{};
    };

    // Sessions whose start was reported. True when `native` was new.
    bool noteKnown(const std::string& native);
    void forgetKnown(const std::string& native);
    void noteHookBacked(const std::string& native);
    bool isHookBacked(const std::string& native) const;

    void recordApproval(const ApprovalID& id, const std::string& correlation, const SessionID& session,
                        Date at, bool live);
    std::optional<std::string> correlation(const ApprovalID& id) const;
    // Held on the decision socket, where an answer or a pass-through can still reach Codex.
    bool isLiveApproval(const ApprovalID& id) const;
    std::optional<Approval> forgetApproval(const std::string& correlation);
    // What a live approval asked for (session, call and input), so that the relay's spooled copy
    // of it can be known once it is passed through.
    void noteAskedFor(const ApprovalID& id, std::string askedFor);
    // The approval is being handed to Codex's own prompt: its spooled copy is the same request.
    // What it asked for, to be taken back when the hand-over fails.
    std::optional<std::string> notePassedThrough(const ApprovalID& id);
    // True once for a request that was passed through; it is then forgotten.
    bool takePassedThrough(const std::string& askedFor);
    // The session's approvals, live ones only when asked, requested before the cut-off when one
    // is given; they leave the tables.
    std::vector<ApprovalID> takePendingApprovals(const SessionID& session, std::optional<Date> cutoff,
                                                 bool includeLive);
    void noteProgress(const SessionID& session, Date at);
    bool progressedAfter(const SessionID& session, Date at) const;

    // Blocking questions by the call that asked them. False when the call is already recorded.
    bool addQuestion(const std::string& callID, const InputRequestID& id);
    bool isAsyncQuestion(const std::string& callID) const;
    std::optional<InputRequestID> removeQuestion(const std::string& callID);
    // Answers one index of an asynchronous question; the request once every index is answered.
    std::optional<InputRequestID> answerAsyncIndex(const std::string& callID, const InputRequestID& expected,
                                                   std::size_t index);
    bool holdsQuestion(const InputRequestID& id) const;

    // An asynchronous question, every index shown and no owner; false when its call is recorded.
    bool addAsyncQuestion(const std::string& callID, const InputRequest& request, std::string messageID);
    std::map<InputRequestID, AsyncQuestion> asyncQuestions() const;
    bool hasAsyncQuestions() const;
    // Returns once an asynchronous question is open; false when `stop` fires first.
    bool waitForAsyncQuestion(std::stop_token stop) const;
    // The asynchronous question of the request's session with its shown indices, when any is shown.
    std::optional<AsyncQuestion> currentAsyncQuestion(const InputRequest& request) const;
    bool holdsAsyncQuestion(const InputRequest& request) const;
    // Whether replies built for this owner and these indices still fit the question.
    bool isReplyCurrent(const InputRequestID& id, const std::string& callID,
                        const std::optional<QuestionOwner>& owner,
                        const std::set<std::size_t>& indices) const;
    void forgetAsyncQuestion(const InputRequestID& id, const std::string& callID);
    // Leaves the question to Codex; its call stays recorded. False when it is not held here.
    bool releaseAsyncQuestion(const InputRequest& request);

    // An answer being delivered; the owner pass leaves the question alone meanwhile. False when
    // one is being delivered already.
    bool beginSubmitting(const InputRequestID& id);
    void endSubmitting(const InputRequestID& id);
    bool isSubmitting(const InputRequestID& id) const;

    // What one owner pass changed: a question announced anew, or answered in an editor (no request).
    struct OwnerChange {
        InputRequestID id;
        std::optional<InputRequest> announced;
        bool operator==(const OwnerChange&) const = default;
    };
    // Applies one pass's findings to the questions that were not registered anew or answered
    // meanwhile. `desktopOwners` maps a thread to the desktop client found holding it.
    std::vector<OwnerChange> applyOwnerPass(const std::map<InputRequestID, EditorLookup>& lookups,
                                            const std::map<InputRequestID, AsyncQuestion>& snapshot,
                                            const std::map<std::string, std::string>& desktopOwners);
    std::vector<InputRequestID> closeSessionQuestions(const std::string& native);

    void setHandoffPolicy(std::optional<CompletionHandoffPolicy> policy);
    std::optional<CompletionHandoffPolicy> handoffPolicy() const;

    void registerRollout(const std::string& file, const std::string& native, SessionLocation location);
    std::optional<std::string> sessionOfFile(const std::string& file) const;
    // Whether the file's session was reported ended (by its last hook) and nothing of it came since.
    bool sessionOfFileEnded(const std::string& file) const;
    // A copy of every followed rollout file's session.
    std::map<std::string, std::string> sessionsByFile() const;
    std::optional<SessionLocation> questionLocation(const std::string& file) const;
    // The location of the first followed file of the session.
    std::optional<SessionLocation> questionLocationOfSession(const std::string& native) const;
    void setModel(const std::string& file, Model model);
    void recordModelIfAbsent(const std::string& file, Model model);
    std::optional<Model> model(const std::string& file) const;
    // True, and stored, when the value differs from the last one kept for the session.
    bool titleChanged(const std::string& native, const std::string& title);
    bool saidChanged(const std::string& native, const std::string& text);

    void noteMessageCall(const std::string& callID);
    bool takeMessageCall(const std::string& callID);
    void recordFailedCall(const std::string& callID, std::string text);
    std::optional<std::string> takeFailedCall(const std::string& callID);
    void recordOutcome(const std::string& callID, RecordedOutcome outcome);
    std::optional<RecordedOutcome> takeOutcome(const std::string& callID);
    // Outcomes of the file that no output used, dropped at its turn's end, with its shell runs.
    void dropOutcomes(const std::string& file);

    // The command a shell call runs, or a "write_stdin" call continues, until its output says
    // whether the command still runs; a running one is kept by its session for the calls that
    // type into it, until the file's turn ends.
    void noteShellCall(const std::string& file, const std::string& callID, std::string command);
    void shellCallOutput(const std::string& callID, std::optional<std::int64_t> runningSession);
    std::optional<std::string> runningShell(const std::string& file, std::int64_t session) const;

    void armHandoff(const std::string& file);
    // True when the file was armed.
    bool disarmHandoff(const std::string& file);

private:
    struct ShellRun {
        std::string file;
        std::string command;
    };

    mutable std::mutex mutex_;
    mutable std::condition_variable_any questionAdded_;
    std::set<std::string> knownSessions_;
    std::set<std::string> hookBackedSessions_;
    std::map<std::string, ApprovalID> pending_;
    std::map<ApprovalID, std::string> correlationByApproval_;
    std::map<ApprovalID, Date> requestedAtByApproval_;
    std::set<ApprovalID> liveApprovals_;
    std::map<ApprovalID, SessionID> sessionsByApproval_;
    std::map<ApprovalID, std::string> askedForByApproval_;
    // One entry per passed request: the same call can be asked and passed twice before a copy is read.
    std::multiset<std::string> passedThrough_;
    std::map<SessionID, Date> latestProgressBySession_;
    std::map<std::string, InputRequestID> pendingInputsByCall_;
    std::map<std::string, std::set<std::size_t>> asyncQuestionIndicesByCall_;
    std::map<InputRequestID, AsyncQuestion> asyncQuestions_;
    std::set<InputRequestID> submitting_;
    std::optional<CompletionHandoffPolicy> handoffPolicy_;
    std::map<std::string, std::string> sessionIDsByFile_;
    std::map<std::string, SessionLocation> questionLocationsByFile_;
    std::map<std::string, Model> modelsByFile_;
    std::map<std::string, std::string> titles_;
    std::map<std::string, std::string> lastSaid_;
    std::set<std::string> messageCalls_;
    std::map<std::string, std::string> failedCalls_;
    std::map<std::string, RecordedOutcome> outcomes_;
    std::map<std::string, ShellRun> shellCallsByCall_;
    std::map<std::pair<std::string, std::int64_t>, std::string> runningShells_;
    std::set<std::string> handoffRollouts_;
};

}  // namespace glim::codex
