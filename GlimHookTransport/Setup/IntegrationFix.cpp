/*
 * Carries out the doctor fix as one pass that appends to a single list of steps. parseArguments
 * and refusal decide whether the pass may start; run then audits the harnesses that may be
 * present, installs the targets needing work, performs the adapters' repairs and audits again for
 * the verdicts. The order matters: repairs come after installs, and verdicts describe the state
 * both have left. A failed install or repair is recorded as a step and the pass goes on, so one
 * harness does not keep the others from being handled.
 */
#include "GlimHookTransport/Setup/IntegrationFix.hpp"
#include "GlimCore/Files/FileLocation.hpp"

#include <utility>

#include "GlimHookTransport/Setup/IntegrationProtocols.hpp"
#include "GlimSystem/Url/Url.hpp"

namespace glim::hooks::IntegrationFix {

namespace {

// Gathers the call operators of several lambdas into one overload set, so std::visit picks the
// lambda by the case held. A variant case no lambda accepts fails to compile.
template <class... Cases>
struct Visitor : Cases... {
    using Cases::operator()...;
};

// A target whose status is current still needs work when the audit reports a problem with its
// relay.
bool needsWork(const IntegrationSetup::AuditEntry& entry) {
    return entry.status != GeneratedIntegrationStatus::current || entry.relayProblem.has_value();
}

// The steps of one repairing adapter: its check, then each repair in turn.
void repair(const std::shared_ptr<HarnessAdapter>& adapter, IntegrationRepairs::Seconds checkLimit,
            IntegrationRepairs::Seconds repairLimit, const Clock& clock, std::vector<Step>& steps) {
    const HarnessIdentity identity = adapter->identity();
    // Reports a check that threw or timed out as a manual repair, so it appears among the steps as
    // Unrepaired and makes the run fail. The reason is copied into the repair first and moved into
    // the step afterwards.
    auto unfinishedCheck = [&](std::string reason) {
        IntegrationRepair diagnosis = IntegrationRepair::manual(
            identity.id.rawValue + ".diagnosis",
            "Checking " + identity.displayName + " for problems did not finish.", reason);
        steps.push_back({Step::Unrepaired{std::move(diagnosis), std::move(reason)}});
    };

    std::optional<std::vector<IntegrationRepair>> repairs;
    try {
        repairs = IntegrationRepairs::repairs(adapter, checkLimit, clock);
    } catch (...) {
        unfinishedCheck(IntegrationRepairs::describe(std::current_exception()));
        return;
    }
    // An empty optional means the check ran out of time; an empty list means it finished and found
    // nothing to repair, which adds no step.
    if (!repairs) {
        unfinishedCheck("Stopped waiting after " + IntegrationRepairs::limitText(checkLimit) +
                        ". Run `glim doctor --fix` again.");
        return;
    }
    for (IntegrationRepair& each : *repairs) {
        if (!each.isPerformable) {
            // A repair that cannot be performed here gives its own action text as the reason. It
            // is copied out before `each` is moved into the step.
            std::string reason = each.action;
            steps.push_back({Step::Unrepaired{std::move(each), std::move(reason)}});
            continue;
        }
        IntegrationRepairs::Outcome outcome;
        try {
            outcome = IntegrationRepairs::perform(each, repairLimit, {}, clock);
        } catch (...) {
            // An exception becomes a Failed outcome, so it is reported like any other failure and
            // the remaining repairs still get their turn.
            outcome = IntegrationRepairs::Failed{std::current_exception()};
        }
        std::visit(
            Visitor{
                [&](const IntegrationRepairs::Done&) { steps.push_back({Step::Repaired{std::move(each)}}); },
                [&](const IntegrationRepairs::Failed& failed) {
                    std::string reason = IntegrationRepairs::describe(failed.error);
                    steps.push_back({Step::Unrepaired{std::move(each), std::move(reason)}});
                },
                [&](const IntegrationRepairs::TimedOut&) {
                    std::string reason =
                        "Did not finish within " + IntegrationRepairs::limitText(repairLimit) + ".";
                    steps.push_back({Step::Unrepaired{std::move(each), std::move(reason)}});
                },
            },
            outcome);
    }
}

}  // namespace

// The base class is initialised before case_, so message reads the parameter while it is still
// whole; only then is it moved.
Refusal::Refusal(Case refusal) : Error(message(refusal)), case_(std::move(refusal)) {}

std::string Refusal::message(const Case& refusal) {
    return std::visit(
        Visitor{
            [](const Usage& usage) {
                return "unknown argument " + usage.argument + ". Usage: glim doctor --fix [harness]";
            },
            [](const UnknownHarness& unknown) { return "no enabled harness matched " + unknown.identifier; },
            [](const NoRelay& noRelay) {
                if (noRelay.expectedHelper)
                    return "This launch has no glim helper at " + *noRelay.expectedHelper +
                           ", so there is no relay path the app can vouch for.";
                // Both returns of this lambda must have the same type for it to be deduced, hence
                // the explicit std::string around the literal.
                return std::string(
                    "This launch is not an app bundle, so there is no relay path the app can vouch for.");
            },
            [](const UntrustedHelper& untrusted) {
                return "The glim helper at " + untrusted.helper +
                       " is not one the app can vouch for: " + untrusted.distrust + ".";
            },
        },
        refusal);
}

int Refusal::exitCode() const {
    return std::holds_alternative<NoRelay>(case_) || std::holds_alternative<UntrustedHelper>(case_) ? 1 : 2;
}

std::optional<std::string> parseArguments(const std::vector<std::string>& arguments) {
    if (arguments.empty()) throw Refusal(Refusal::Usage{""});
    auto flag = arguments.begin();
    while (flag != arguments.end() && *flag != "--fix") ++flag;
    // The flag must come first: {"alpha", "--fix"} is refused naming "alpha", and so is {"alpha"},
    // where the search ends without finding the flag.
    if (flag != arguments.begin()) throw Refusal(Refusal::Usage{arguments.front()});
    std::optional<std::string> harness;
    for (auto argument = flag + 1; argument != arguments.end(); ++argument) {
        // A second harness or anything starting with a dash is refused: {"--fix", "alpha", "beta"}
        // names "beta", and {"--fix", "--fix"} names the second flag.
        if (harness || argument->starts_with("-")) throw Refusal(Refusal::Usage{*argument});
        harness = *argument;
    }
    return harness;
}

std::optional<Refusal> refusal(const std::optional<sys::Url>& relay,
                               const std::optional<sys::Url>& expectedHelper,
                               const std::vector<std::shared_ptr<HarnessAdapter>>& adapters,
                               const std::optional<std::string>& harness) {
    // The relay is checked before the harness name, so with both wrong the missing relay is
    // reported and the exit code is 1, not 2.
    if (!relay) {
        std::optional<std::string> expected;
        if (expectedHelper) expected = filePath(*expectedHelper);
        return Refusal(Refusal::NoRelay{std::move(expected)});
    }
    if (harness) {
        for (const std::shared_ptr<HarnessAdapter>& adapter : adapters) {
            if (adapter && adapter->identity().id.rawValue == *harness) return std::nullopt;
        }
        return Refusal(Refusal::UnknownHarness{*harness});
    }
    return std::nullopt;
}

Result run(const std::vector<std::shared_ptr<HarnessAdapter>>& adapters,
           const std::optional<std::string>& harness, const sys::Url& relay, const sys::Url& backupsFolder,
           IntegrationRepairs::Seconds checkLimit, IntegrationRepairs::Seconds repairLimit,
           const std::shared_ptr<const Clock>& clock) {
    // A harness that is not on this computer is left alone: setting it up would create its folders.
    std::vector<std::shared_ptr<HarnessAdapter>> selected;
    // `selected` holds every adapter that gets a verdict, `present` the subset that may be
    // installed to and repaired.
    std::vector<std::shared_ptr<HarnessAdapter>> present;
    for (const std::shared_ptr<HarnessAdapter>& adapter : adapters) {
        if (!adapter || (harness && adapter->identity().id.rawValue != *harness)) continue;
        selected.push_back(adapter);
        // Presence has three answers. An adapter that cannot tell gives none, which differs from
        // false, so its harness is handled as present.
        if (IntegrationSetup::isHarnessPresent(adapter) != false) present.push_back(adapter);
    }

    Result result;
    const std::vector<IntegrationSetup::Target> targets = IntegrationSetup::targets(present);
    // The loop below pairs targets and entries by index, so the audit must give one entry per
    // target in the same order.
    const std::vector<IntegrationSetup::AuditEntry> entries = IntegrationSetup::audit(targets, relay);
    std::vector<IntegrationSetup::Target> stale;
    for (std::size_t index = 0; index < targets.size(); ++index) {
        if (!needsWork(entries[index])) continue;
        stale.push_back(targets[index]);
        // A note goes out here, ahead of the installs, unless its target asks for it to follow
        // setup; the loop over the outcomes handles those.
        if (std::optional<std::string> note = targets[index].setupNote();
            note && !targets[index].noteFollowsSetup())
            result.steps.push_back({Step::Note{std::move(*note)}});
    }
    bool failed = false;
    std::vector<IntegrationSetup::Outcome> outcomes =
        IntegrationSetup::install(stale, relay, backupsFolder, clock);
    for (std::size_t index = 0; index < outcomes.size(); ++index) {
        // Success is read before the outcome is moved into its step. outcomes[index] belongs to
        // stale[index], so the order of `stale` must not change after the install.
        const bool installed = outcomes[index].succeeded();
        failed = failed || !installed;
        result.steps.push_back({Step::Installed{std::move(outcomes[index])}});
        // What to do after setup, only once there was one.
        if (std::optional<std::string> note = stale[index].setupNote();
            note && installed && stale[index].noteFollowsSetup())
            result.steps.push_back({Step::Note{std::move(*note)}});
    }

    for (const std::shared_ptr<HarnessAdapter>& adapter : present) {
        if (!adopted<IntegrationRepairing>(adapter)) continue;
        // Remembers where this adapter's steps begin, so only the steps repair has just added are
        // searched for unrepaired ones.
        const std::size_t before = result.steps.size();
        repair(adapter, checkLimit, repairLimit, *clock, result.steps);
        for (std::size_t index = before; index < result.steps.size(); ++index)
            failed = failed || std::holds_alternative<Step::Unrepaired>(result.steps[index].value);
    }

    bool allWatched = true;
    for (const std::shared_ptr<HarnessAdapter>& adapter : selected) {
        const HarnessIdentity identity = adapter->identity();
        // Audits this adapter again by itself, after the installs and repairs, so the verdict does
        // not rest on the entries gathered earlier. An adapter without a watch gets no verdict and
        // does not affect success.
        const std::optional<IntegrationSetup::Watch> watch =
            IntegrationSetup::watch(IntegrationSetup::audit(IntegrationSetup::targets({adapter}), relay));
        if (!watch) continue;
        const std::optional<bool> installed = IntegrationSetup::isHarnessPresent(adapter);
        // Only a definite false excuses an unwatched harness. With an unknown presence the harness
        // must be watched, or the run does not succeed.
        allWatched = allWatched && (watch->isWatched() || installed == false);
        result.steps.push_back({Step::Verdict{identity.id, identity.displayName, *watch, installed}});
    }
    // With no adapters selected nothing has failed and allWatched is still true, so the run
    // succeeds with no steps.
    result.succeeded = !failed && allWatched;
    return result;
}

}  // namespace glim::hooks::IntegrationFix
