#pragma once

#include "Tinyquarter/Shell/AppDelegate.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace glim::app {

// The settings window's context as the shell fills it: values as they stand when the window is
// made, closures that hold the shell weakly and answer neutrally once it is gone, and the work those
// closures hand the shell. The history, rule and recovery closures also work while the runtime is
// stopped: they open its files through temporary stores.
class AppDelegate::SettingsContextFactory {
public:
    explicit SettingsContextFactory(AppDelegate& shell) : shell_(shell) {}

    SettingsContext make() const;

private:
    void addPresentation(SettingsContext& context) const;
    void addHotkeys(SettingsContext& context) const;
    void addOffice(SettingsContext& context) const;
    void addApprovals(SettingsContext& context) const;
    void addRecovery(SettingsContext& context) const;
    void addReportingAndSetup(SettingsContext& context) const;
    void addExplainAndWatch(SettingsContext& context) const;
    void addIconsAndIsland(SettingsContext& context) const;

    // Where the settings' stores open the runtime's files: the state directory, or its "simulate"
    // folder in a simulation. Needs a configuration.
    static std::string storesDirectory(const AppDelegate& shell);
    static MainTask clearOutcomeHistory(AppDelegate& shell, std::function<void(bool)> done);
    static MainTask readApprovalRules(AppDelegate& shell, std::function<void(ApprovalRulesSnapshot)> done);
    static MainTask removeApprovalRule(AppDelegate& shell, UUID rule,
                                       std::function<void(std::optional<std::string>)> done);
    static void changeCircles(AppDelegate& shell, const CirclesThresholds& thresholds);
    static void changeStandingInstructions(AppDelegate& shell,
                                           const std::map<std::string, StandingInstructions>& instructions);
    // Quota recovery's switches, through a recovery service made for the configuration in force.
    static std::optional<bool> recoveryFlag(const AppDelegate& shell,
                                            bool (adapters::RecoveryService::*read)() const);
    static void setRecoveryFlag(const AppDelegate& shell, void (adapters::RecoveryService::*write)(bool),
                                bool value);
    static std::string recoveryStatus(const AppDelegate& shell);

    AppDelegate& shell_;
};

}  // namespace glim::app
