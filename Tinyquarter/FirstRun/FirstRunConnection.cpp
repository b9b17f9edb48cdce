#include "Tinyquarter/FirstRun/FirstRunConnection.hpp"

namespace glim::app::firstRun {
namespace {

using Watch = hooks::IntegrationSetup::Watch;
using BlindReason = hooks::IntegrationSetup::BlindReason;

// The first hook fact that holds the harness back; none when all are trusted.
std::optional<Connection> untrustedHook(const std::vector<SettingsDiagnostics::HookFact>& hooks) {
    for (const auto& hook : hooks) {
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

}  // namespace

Connection connection(const Watch& watch, const std::vector<SettingsDiagnostics::HookFact>& hooks) {
    const auto* blind = std::get_if<Watch::Blind>(&watch.value);
    if (blind == nullptr) return untrustedHook(hooks).value_or(Connection{Connection::Ready{}});
    if (const auto* untrusted = std::get_if<BlindReason::Untrusted>(&blind->reason.value))
        return Connection{Connection::Review{untrusted->text}};
    if (const auto* disabled = std::get_if<BlindReason::DisabledInHarness>(&blind->reason.value))
        return Connection{Connection::Enable{disabled->text}};
    return Connection{Connection::Write{}};
}

}  // namespace glim::app::firstRun
