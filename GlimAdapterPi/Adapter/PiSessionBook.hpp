#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "GlimCore/Adapters/CompletionHandoffPolicy.hpp"
#include "GlimCore/Model/Identifiers.hpp"

namespace glim::pi {

// The pi adapter's bookkeeping behind one lock that is never held across I/O or a callback: the
// sessions already announced, the text last spoken per session, the approvals held on the socket
// and the completion hand-off policy.
class PiSessionBook {
public:
    // One approval held on the decision socket. A spool record about the same call names it by
    // session and tool-use id; the socket's correlation id is the connection's own.
    struct Held {
        ApprovalID id{};
        std::string native{};
        std::optional<std::string> toolUseID{};
        bool operator==(const Held&) const = default;
    };

    // True when the session was not announced yet (it is now).
    bool announce(const std::string& native);
    void forget(const std::string& native);
    // True when the text differs from what was last spoken for the session; it is remembered.
    bool speak(const std::string& native, const std::string& text);
    void setSpoken(const std::string& native, const std::string& text);

    void hold(const std::string& correlationID, Held held);
    std::optional<std::string> correlationOf(const ApprovalID& id) const;
    void release(const ApprovalID& id);
    std::optional<ApprovalID> takeByCorrelation(const std::string& correlationID);
    std::optional<ApprovalID> takeByCall(const std::string& native, const std::string& toolUseID);
    // Every held approval of the session, compared by its stored native id.
    std::vector<ApprovalID> takeSession(const std::string& native);

    void setPolicy(std::optional<CompletionHandoffPolicy> policy);
    std::optional<CompletionHandoffPolicy> policy() const;

private:
    mutable std::mutex mutex_;
    std::set<std::string> known_;
    std::map<std::string, std::string> spoken_;
    std::map<std::string, Held> held_;  // by correlation id
    std::optional<CompletionHandoffPolicy> policy_;
};

}  // namespace glim::pi
