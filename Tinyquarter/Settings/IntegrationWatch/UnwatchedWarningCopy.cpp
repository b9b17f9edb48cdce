/*
 * Chooses the warning card's texts from a fact's watch state. A blind state with a specific reason
 * gets its own wording, and everything else falls through to the general "not hooked" text.
 */
#include "Tinyquarter/Settings/IntegrationWatch/UnwatchedWarningCopy.hpp"

#include <variant>

#include "GlimCore/Paths/AbbreviateHome.hpp"
#include "Tinyquarter/Settings/Form/SingleLine.hpp"

namespace glim::app {

namespace {

namespace setup = hooks::IntegrationSetup;

}  // namespace

std::string UnwatchedWarningCopy::relayAppPath(std::string_view path) {
    // The first ".app/" counts, and adding 4 keeps ".app" without the slash:
    // "/Applications/Demo.app/Contents/relay" gives "/Applications/Demo.app".
    const auto bundle = path.find(".app/");
    const std::string_view shown = bundle == std::string_view::npos ? path : path.substr(0, bundle + 4);
    return abbreviateHome(shown);
}

UnwatchedWarningCopy UnwatchedWarningCopy::make(const SettingsDiagnostics::WatchFact& fact) {
    const std::string& name = fact.name;
    const std::string turnOff = "Turn " + name + " Off";
    // Points into `fact`, and is null both without a watch and in any state other than blind.
    const setup::Watch::Blind* blind =
        fact.watch ? std::get_if<setup::Watch::Blind>(&fact.watch->value) : nullptr;
    if (blind) {
        const auto& reason = blind->reason.value;
        if (const auto* missing = std::get_if<setup::BlindReason::RelayMissing>(&reason)) {
            return {name + "'s hooks point at a moved app",
                    "They call " + singleLine(relayAppPath(missing->installed), instructionTextLimit) +
                        ", which is gone, so " + name + " asks you itself. Set up again to point them here.",
                    "Set Up Again", "Turn Off"};
        }
        if (const auto* untrusted = std::get_if<setup::BlindReason::Untrusted>(&reason)) {
            // The body is the text carried by the reason. Without a set-up title the card offers
            // only the turn-off button, here and in the disabled case below.
            return {name + " has the hooks but has not trusted them",
                    singleLine(untrusted->text, instructionTextLimit), std::nullopt, turnOff};
        }
        if (const auto* disabled = std::get_if<setup::BlindReason::DisabledInHarness>(&reason)) {
            return {name + " has the integration turned off",
                    singleLine(disabled->text, instructionTextLimit), std::nullopt, turnOff};
        }
    }
    // Also reached by a blind harness whose reason is none of the three above, and by a fact with
    // no watch.
    return {
        name + " is installed but not hooked",
        "Its sessions run without Glimagents. Their approvals do not appear here, and they are not counted.",
        "Set Up " + name, turnOff};
}

}  // namespace glim::app
