#pragma once

#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimCore/Model/OwnerStatus.hpp"
#include "GlimReporting/Consent/ReportingConsentState.hpp"
#include "Tinyquarter/SettingsStore/SettingsContext.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace glim::app {

// The settings' writers of config.json, one per setting a page edits. Each reads the file, changes
// a copy and saves it only when it differs, keeping every key this build does not know. Then, on
// success or no change, the application is told the reminder, circles and Watch settings, in that
// order; on failure `failed` gets the reason and the application is told nothing. Without a home
// folder each refuses with the sentence that says to set HOME and writes nothing. Either way the
// pages are rebuilt from the file. None validates its input: the pages do.
class SettingsWriters {
public:
    // "The config file could not be saved." with this informative text.
    using Failure = std::function<void(const std::string& informative)>;

    SettingsWriters(const SettingsContext& context, Failure failed, std::function<void()> reloadPages);

    static constexpr const char* failureMessage = "The config file could not be saved.";

    void saveOfficeHotkey(const std::string& text);
    void saveGlobalHotkey(const std::string& text);
    void saveStandingInstruction(const std::string& text, OwnerStatus status, RequestKind kind);
    void saveNumber(double value, double Configuration::*field);
    void saveApprovalOptIn(const std::string& harness, const std::string& key, const std::string& value);
    void saveAdapterEnabled(const std::string& harness, bool enabled);
    void saveCircleThresholds(std::int64_t failedRuns, std::int64_t repeatedCalls,
                              std::int64_t minutesWithoutFiles);
    void saveRemindersEnabled(bool enabled);
    void saveReminderMinutes(const std::vector<std::int64_t>& minutes);
    void saveExplainProvider(const std::string& provider, const std::string& harness);
    void resetExplainProvider(const std::string& harness);
    void saveWatchLetterModel(const std::string& harness, const std::optional<std::string>& model);
    void saveWatchBudgets(std::int64_t callsPerSession, std::int64_t callsPerDay);
    void saveSameHarnessWatch(bool allowed);
    void saveWatcherEnabled(bool enabled, const std::string& harness);
    // The consent now in force is handed to the application: the saved one, or after a failed
    // save the file's with nothing switched on that the user switched off. Returns that consent.
    reporting::ReportingConsentState saveReportingConsent(bool crash, bool on);

private:
    // Whether the change reached the file (or left it as it was).
    bool write(const std::function<void(Configuration&)>& change);

    const SettingsContext& context_;
    Failure failed_;
    std::function<void()> reloadPages_;
};

}  // namespace glim::app
