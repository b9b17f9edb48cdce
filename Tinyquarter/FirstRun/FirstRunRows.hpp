#pragma once

#include "GlimHookTransport/Setup/HookTrust.hpp"
#include "GlimHookTransport/Setup/IntegrationSetup.hpp"
#include "Tinyquarter/Diagnostics/SettingsDiagnostics.hpp"
#include "Tinyquarter/FirstRun/FirstRunConnection.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace glim::app::firstRun {

// A file or folder setup writes for a harness.
struct TargetInfo {
    // "~" already expanded.
    std::string path;
    bool isExtension = false;
    bool isPlugin = false;
    // The audit finds it holds what setup would write.
    bool current = false;

    bool operator==(const TargetInfo&) const = default;
};

// One harness the window offers.
struct Row {
    SettingsDiagnostics::WatchFact fact;
    std::vector<TargetInfo> targets;
    std::optional<hooks::HookTrustGuide> guide;
    Connection connection;

    bool operator==(const Row&) const = default;
};

using Outcomes = std::vector<hooks::IntegrationSetup::Outcome>;

// One row per enabled harness that is not known to be absent and has something to audit, in the
// facts' order. A harness whose install failed in this window needs writing again.
std::vector<Row> rows(const SettingsDiagnostics::Facts& facts, const Outcomes& outcomes);
std::vector<Row> selectedRows(const std::vector<Row>& rows, const std::set<HarnessID>& checked);
// The first selected row that is not ready.
std::optional<Row> firstPendingRow(const std::vector<Row>& selected);
// The first selected row whose approvals this program answers: the one the tour practises on.
std::optional<Row> tourRow(const std::vector<Row>& selected);
std::set<HarnessID> harnesses(const std::vector<Row>& rows);

// The choose page's primary button: "Setting up…", "Set Up Codex", "Set Up 2 Agents", "Continue"
// or "Set Up".
std::string primaryTitle(const std::vector<Row>& selected, bool writing);

// The selection once newer facts arrive on the first two pages: the chosen harnesses still offered,
// plus those newly installed since the facts before.
std::set<HarnessID> checkedAfterFacts(const std::set<HarnessID>& checked,
                                      const SettingsDiagnostics::Facts& before,
                                      const SettingsDiagnostics::Facts& after, const Outcomes& outcomes);

}  // namespace glim::app::firstRun
