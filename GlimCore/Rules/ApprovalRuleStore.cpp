/*
 * Keeps the rules in memory, saves changes through the persistence and approves live requests that
 * a rule matches. addRule, removeRule and recordUse share one shape: take a WriteTurn, copy the
 * list under mutex_, save the changed copy with the mutex free, then swap it in under the mutex.
 * applyRules reads the list, delivers the approval through the resolver and then calls recordUse.
 * While error_ is set, nothing is added or matched.
 */
#include "GlimCore/Rules/ApprovalRuleStore.hpp"

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>
#include <variant>

#include "GlimCore/Agent/Agent.hpp"
#include "GlimCore/Rules/RuleError.hpp"
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimCore/Store/Snapshot.hpp"

namespace glim {
namespace {

bool isAvailable(const std::shared_ptr<const ApprovalRuleStore::StatusProvider>& provider) {
    if (!provider) return false;
    const OwnerStatus status = (*provider)();
    return status == OwnerStatus::available || status == OwnerStatus::busy;
}

// A saved rule that already says what a new one would: same kind, and the same command text as
// the new rule would store, so a rule saved with other spacing is not taken for it.
bool isEquivalent(const ApprovalRule& rule, const ApprovalRuleContext& context, ApprovalRuleMatch match) {
    // Matching alone does not make a rule equivalent: a stored prefix may match with fewer words
    // than the new rule would hold, which the text comparison below tells apart.
    if (rule.match != match || !rule.matches(context)) return false;
    const std::string command =
        match == ApprovalRuleMatch::exact ? context.command.text : context.command.prefixCommand();
    return rule.command == command;
}

}  // namespace

// Saving happens outside the lock, so changes take turns: each waits for the one before it
// to be saved and committed, and none works from a list that another is about to replace.
class ApprovalRuleStore::WriteTurn {
public:
    // Returns with mutex_ free and writing_ set, so the holder can lock mutex_ for short steps
    // while other writers keep waiting. A method that holds a turn must not start a second one,
    // for example by calling recordUse, because that wait would never end.
    explicit WriteTurn(ApprovalRuleStore& store) : store_(store) {
        std::unique_lock lock(store_.mutex_);
        store_.writerDone_.wait(lock, [this] { return !store_.writing_; });
        store_.writing_ = true;
    }
    WriteTurn(const WriteTurn&) = delete;
    WriteTurn& operator=(const WriteTurn&) = delete;
    // Locks mutex_ itself, so a turn must be declared before a lock_guard that lives to the end of
    // the method: locals are destroyed in reverse order, and the guard has to let go first. It
    // also runs when a save throws, so a failed change still lets the next one in.
    ~WriteTurn() {
        {
            std::lock_guard lock(store_.mutex_);
            store_.writing_ = false;
        }
        store_.writerDone_.notify_one();
    }

private:
    ApprovalRuleStore& store_;
};

ApprovalRuleStore::ApprovalRuleStore(std::shared_ptr<ApprovalRulePersistence> persistence,
                                     std::shared_ptr<const Clock> clock)
    : persistence_(std::move(persistence)), clock_(std::move(clock)) {
    if (!persistence_) return;
    try {
        rules_ = persistence_->load();
    } catch (const std::exception& error) {
        loadFailed_ = true;
        error_ = std::string("Could not load approval rules: ") + error.what();
    }
}

ApprovalRulesSnapshot ApprovalRuleStore::snapshot() const {
    std::lock_guard lock(mutex_);
    // Both are copied under one lock, so the rules and the error belong to the same moment.
    return ApprovalRulesSnapshot{.rules = rules_, .error = error_};
}

void ApprovalRuleStore::setStatusProvider(StatusProvider provider) {
    std::shared_ptr<const StatusProvider> shared;
    if (provider) shared = std::make_shared<const StatusProvider>(std::move(provider));
    std::lock_guard lock(mutex_);
    statusProvider_ = std::move(shared);
}

// Hands out shared ownership, so the provider can run after the lock is released and stays alive
// even if setStatusProvider replaces it during the call.
std::shared_ptr<const ApprovalRuleStore::StatusProvider> ApprovalRuleStore::currentStatusProvider() const {
    std::lock_guard lock(mutex_);
    return statusProvider_;
}

bool ApprovalRuleStore::rulesAvailable() const {
    return isAvailable(currentStatusProvider());
}

ApprovalRule ApprovalRuleStore::addRule(const ApprovalRuleContext& context, std::string_view harnessName,
                                        ApprovalRuleMatch match) {
    // Taken before the checks, so they see the result of the change before this one. When two
    // calls add the same command at once, the second finds the first one's rule and returns it
    // instead of adding a twin.
    WriteTurn turn(*this);
    bool inError = false;
    {
        std::lock_guard lock(mutex_);
        inError = error_.has_value();
    }
    if (inError || !rulesAvailable()) throw RuleError(RuleError::Kind::unavailable);

    std::vector<ApprovalRule> updated;
    {
        std::lock_guard lock(mutex_);
        const auto saved = std::find_if(rules_.begin(), rules_.end(), [&](const ApprovalRule& rule) {
            return isEquivalent(rule, context, match);
        });
        if (saved != rules_.end()) return *saved;
        updated = rules_;
    }
    const ApprovalRule rule = ApprovalRule::make(context, harnessName, match, clock_->now());
    updated.push_back(rule);
    // Only the copy has changed so far, so a throw here leaves rules_ as it was. Unlike in
    // recordUse, the failure goes to the caller and is not kept in error_.
    if (persistence_) persistence_->save(updated);
    std::lock_guard lock(mutex_);
    rules_ = std::move(updated);
    return rule;
}

void ApprovalRuleStore::removeRule(const UUID& id) {
    WriteTurn turn(*this);
    // Read without mutex_, as both fields are set in the constructor and not changed after it.
    if (persistence_ && loadFailed_) throw RuleError(RuleError::Kind::invalidFile);
    std::vector<ApprovalRule> updated;
    {
        std::lock_guard lock(mutex_);
        std::copy_if(rules_.begin(), rules_.end(), std::back_inserter(updated),
                     [&](const ApprovalRule& rule) { return rule.id != id; });
    }
    if (persistence_) persistence_->save(updated);
    std::lock_guard lock(mutex_);
    rules_ = std::move(updated);
    error_.reset();
}

void ApprovalRuleStore::recordUse(const UUID& id, Date date) {
    WriteTurn turn(*this);
    std::vector<ApprovalRule> updated;
    {
        std::lock_guard lock(mutex_);
        const auto used = std::find_if(rules_.begin(), rules_.end(),
                                       [&](const ApprovalRule& rule) { return rule.id == id; });
        // After a failed load the list stays empty, so this return also keeps a stamp from
        // replacing the unread file or clearing the load error.
        if (used == rules_.end()) return;
        updated = rules_;
        updated[static_cast<std::size_t>(used - rules_.begin())].lastUsedAt = date;
    }
    std::optional<std::string> failure;
    if (persistence_) {
        try {
            persistence_->save(updated);
        } catch (const std::exception& error) {
            failure = std::string("Could not save rule use: ") + error.what();
        }
    }
    std::lock_guard lock(mutex_);
    rules_ = std::move(updated);
    // A failure here turns matching off for later requests, while a good save clears an earlier
    // failure. Each save writes the full list, so a stamp that was not saved goes out with the
    // next one.
    error_ = std::move(failure);
}

bool ApprovalRuleStore::applyRules(const AgentEvent& event, AgentStore& store, const Resolver& resolver,
                                   const RiskClassifier& classifier) {
    if (event.delivery != Delivery::live) return false;
    const auto* blocked = std::get_if<AgentEventKind::Blocked>(&event.kind.value);
    if (!blocked) return false;
    {
        std::lock_guard lock(mutex_);
        if (error_) return false;
    }
    const ApprovalRequest& request = blocked->request;

    const Snapshot snapshot = store.makeSnapshot(clock_->now());
    const std::optional<AdapterCapabilities> capabilities = resolver.capabilities(request.session.harness);
    const auto agent =
        std::find_if(snapshot.agents.begin(), snapshot.agents.end(),
                     [&](const SharedValue<Agent>& candidate) { return candidate->id == request.session; });
    // Points into the local snapshot, which must therefore outlive it. Without an agent the
    // pointer is null, and forRequest then gives no context.
    const Agent* sessionAgent = agent == snapshot.agents.end() ? nullptr : &agent->get();
    if (sessionAgent && sessionAgent->isPassthrough) return false;
    const std::optional<ApprovalRuleContext> context =
        ApprovalRuleContext::forRequest(request, sessionAgent, capabilities, classifier);
    if (!context) return false;

    std::optional<UUID> ruleID;
    {
        // Read again: a save may have failed, or the rules changed, while the store and the resolver
        // answered.
        std::lock_guard lock(mutex_);
        if (error_) return false;
        const auto rule = std::find_if(rules_.begin(), rules_.end(), [&](const ApprovalRule& candidate) {
            return candidate.matches(*context);
        });
        if (rule == rules_.end()) return false;
        // The id is copied out because the iterator may dangle once the lock is released and
        // another change replaces rules_.
        ruleID = rule->id;
    }
    // The owner may have gone away while the request was being matched.
    if (!rulesAvailable()) return false;

    // Delivery comes before the stamp and the store update, so a failed one leaves no trace of an
    // approval. Once it has succeeded the result must be true, or the caller would apply a request
    // that is already answered.
    try {
        resolver.resolve(ApprovalDecision{ApprovalDecision::Approve{}}, request);
    } catch (const std::exception&) {
        return false;
    }
    // Takes its own turn, so it may wait for another save. If the rule was removed in the
    // meantime, nothing is stamped.
    recordUse(*ruleID, clock_->now());
    store.applyApprovedByRule(event, *ruleID);
    return true;
}

}  // namespace glim
