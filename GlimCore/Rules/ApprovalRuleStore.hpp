#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "GlimCore/Adapters/AdapterCapabilities.hpp"
#include "GlimCore/Model/AgentEvent.hpp"
#include "GlimCore/Model/ApprovalDecision.hpp"
#include "GlimCore/Model/ApprovalRequest.hpp"
#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Model/OwnerStatus.hpp"
#include "GlimCore/Risk/RiskClassifier.hpp"
#include "GlimCore/Rules/ApprovalRule.hpp"
#include "GlimCore/Rules/ApprovalRuleContext.hpp"
#include "GlimCore/Rules/ApprovalRuleMatch.hpp"
#include "GlimCore/Rules/ApprovalRulePersistence.hpp"
#include "GlimCore/Rules/ApprovalRulesSnapshot.hpp"
#include "GlimSystem/Identity/UUID.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "GlimSystem/Time/Date.hpp"

namespace glim {

class AgentStore;

// The owner's "always allow" rules: keeps them in the order they were added, saves every change
// and approves a live request at once when a rule matches it. Thread-safe; no lock is held while
// it reads or writes the file or calls the status provider, the agent store or the resolver, and
// changes are applied one at a time in the order they arrive.
class ApprovalRuleStore {
public:
    // The owner's current status; it must answer at once, from any thread.
    using StatusProvider = std::function<OwnerStatus()>;

    // What applying rules needs of the approval resolver, which routes to the adapter of the
    // request's harness.
    struct Resolver {
        // The capabilities of a harness, absent for one without an adapter.
        std::function<std::optional<AdapterCapabilities>(const HarnessID&)> capabilities;
        // Delivers the decision to the request's harness; throws when it could not.
        std::function<void(const ApprovalDecision&, const ApprovalRequest&)> resolve;
    };

    // Loads the rules once; a failed load leaves no rules and the failure in the snapshot's
    // error, and rules stay off until a new store reads the file. Without a persistence nothing
    // is read or written.
    explicit ApprovalRuleStore(std::shared_ptr<ApprovalRulePersistence> persistence,
                               std::shared_ptr<const Clock> clock = Clock::system());

    ApprovalRulesSnapshot snapshot() const;

    // An empty provider removes it, and rules are unavailable until another is set.
    void setStatusProvider(StatusProvider provider);

    // True only while the provider says available or busy.
    bool rulesAvailable() const;

    // The rule that now stands for the request: an equivalent saved rule unchanged, or a new one
    // appended and saved. Throws RuleError::unavailable while rules are unavailable or in error,
    // the command's RuleCommand::prefixRefusal for a prefix rule it does not allow, and whatever
    // the save throws, leaving the rules as they were.
    ApprovalRule addRule(const ApprovalRuleContext& context, std::string_view harnessName,
                         ApprovalRuleMatch match);

    // Removes every rule with this id and saves, even when none had it, which clears an earlier
    // save failure. After a failed load it throws RuleError::invalidFile and writes nothing, so
    // an unreadable file is never replaced. Throws whatever the save throws, changing nothing.
    void removeRule(const UUID& id);

    // Stamps the first rule with this id as used at `date` and saves. Never throws: a failed
    // save becomes the store's error, and the stamp stays in memory.
    void recordUse(const UUID& id, Date date);

    // For every event from an adapter: true when a rule approved its request, which the agent
    // store then holds as approved by that rule. Only a live blocked event of a session not in
    // pass-through mode, whose request has a rule context, can be approved, by the first rule in
    // stored order that matches, and only while rules are available and not in error. Otherwise,
    // or when the resolver throws, nothing changes and the caller applies the event as usual.
    bool applyRules(const AgentEvent& event, AgentStore& store, const Resolver& resolver,
                    const RiskClassifier& classifier);

private:
    class WriteTurn;

    std::shared_ptr<const StatusProvider> currentStatusProvider() const;

    const std::shared_ptr<ApprovalRulePersistence> persistence_;
    const std::shared_ptr<const Clock> clock_;
    bool loadFailed_ = false;  // fixed at creation

    mutable std::mutex mutex_;
    std::condition_variable writerDone_;
    bool writing_ = false;  // a change is being saved; the next waits for it
    std::vector<ApprovalRule> rules_;
    std::optional<std::string> error_;
    std::shared_ptr<const StatusProvider> statusProvider_;
};

}  // namespace glim
