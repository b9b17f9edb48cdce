/*
 * Reduces a harness's watch verdict and hook facts to the one thing it still needs: writing,
 * review, enabling, or nothing. The checks run from the most basic need to the least, and the
 * first match decides. Within the hook facts, too, the first one with something to say supplies
 * the text.
 */
#include "Tinyquarter/FirstRun/FirstRunConnection.hpp"

namespace glim::app::firstRun {
namespace {

using Watch = hooks::IntegrationSetup::Watch;
using BlindReason = hooks::IntegrationSetup::BlindReason;

// The first hook fact that holds the harness back; none when all are trusted.
std::optional<Connection> untrustedHook(const std::vector<SettingsDiagnostics::HookFact>& hooks) {
    for (const auto& hook : hooks) {
        // A hook with no trust state matters only if it comes with a guide for trusting it;
        // otherwise it is passed over and the next one is looked at.
        if (!hook.trustState) {
            if (hook.trustGuide) return Connection{Connection::Review{"Trust could not be verified."}};
            continue;
        }
        if (const auto* review = std::get_if<hooks::HookTrustReviewRequired>(&*hook.trustState))
            return Connection{Connection::Review{review->text}};
        if (const auto* unknown = std::get_if<hooks::HookTrustUnknown>(&*hook.trustState))
            return Connection{Connection::Review{unknown->text}};
    }
    return std::nullopt;
}

// The first hook fact's reason why setup cannot add to its settings file, as the row says it.
std::optional<std::string> refusal(const std::vector<SettingsDiagnostics::HookFact>& hooks) {
    for (const auto& hook : hooks) {
        if (hook.refusal) return hook.name + "’s settings file could not be read. " + *hook.refusal;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> Connection::problem() const {
    const auto* write = std::get_if<Write>(&value);
    return write ? write->problem : std::nullopt;
}

Connection connection(const Watch& watch, const std::vector<SettingsDiagnostics::HookFact>& hooks) {
    // Repair comes before trust: a harness with both broken wiring and an untrusted hook is
    // reported as Write.
    if (std::holds_alternative<Watch::NeedsRepair>(watch.value))
        return Connection{Connection::Write{refusal(hooks)}};
    const auto* blind = std::get_if<Watch::Blind>(&watch.value);
    // A watch that is not blind is still not enough for Ready, since one of its hooks may be
    // waiting for trust.
    if (blind == nullptr) return untrustedHook(hooks).value_or(Connection{Connection::Ready{}});
    if (const auto* untrusted = std::get_if<BlindReason::Untrusted>(&blind->reason.value))
        return Connection{Connection::Review{untrusted->text}};
    if (const auto* disabled = std::get_if<BlindReason::DisabledInHarness>(&blind->reason.value))
        return Connection{Connection::Enable{disabled->text}};
    // Blindness for any other reason is answered by writing the hooks again, with the first
    // refusal, if there is one, as the problem.
    return Connection{Connection::Write{refusal(hooks)}};
}

}  // namespace glim::app::firstRun
