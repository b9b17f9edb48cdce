/*
 * Derives what the first-run pages list from the gathered facts and the outcomes of setup. rows()
 * keeps the harnesses that can be offered and joins each with its hooks, extensions and
 * connection; the other functions select from those rows or sum them up. Nothing is stored here,
 * so the results must be computed again when facts, outcomes or ticks change.
 */
#include "Tinyquarter/FirstRun/FirstRunRows.hpp"

#include "GlimSystem/Files/Paths.hpp"

#include <algorithm>

namespace glim::app::firstRun {
namespace {

bool offered(const SettingsDiagnostics::WatchFact& fact) {
    // Only an `installed` equal to false rules a harness out, while installedHarnesses asks for
    // one equal to true: a value that is neither is offered but not counted as installed. The
    // watch must be present because makeRow dereferences it.
    return fact.enabled && fact.installed != false && fact.watch.has_value();
}

bool failedIn(const Outcomes& outcomes, const HarnessID& harness) {
    return std::any_of(outcomes.begin(), outcomes.end(),
                       [&](const auto& outcome) { return outcome.id == harness && !outcome.succeeded(); });
}

Row makeRow(const SettingsDiagnostics::WatchFact& fact, const SettingsDiagnostics::Facts& facts,
            const Outcomes& outcomes) {
    // The connection starts as Write and is replaced only if setup did not fail for this harness.
    // After a failure it stays Write, whatever the facts say, so the row keeps asking to be set
    // up.
    Row row{fact, {}, std::nullopt, Connection{Connection::Write{}}};
    std::vector<SettingsDiagnostics::HookFact> hooks;
    for (const auto& hook : facts.hooks) {
        if (hook.id != fact.id) continue;
        hooks.push_back(hook);
        row.targets.push_back({sys::expandTilde(hook.settingsPath), false, hook.isPlugin,
                               hook.status == hooks::GeneratedIntegrationStatus::current});
        // The first hook with a trust guide supplies the row's guide; later ones do not replace
        // it.
        if (!row.guide && hook.trustGuide) row.guide = hook.trustGuide;
    }
    for (const auto& extension : facts.extensions) {
        if (extension.id == fact.id)
            row.targets.push_back({sys::expandTilde(extension.path), true, false,
                                   extension.status == hooks::GeneratedIntegrationStatus::current});
    }
    if (!failedIn(outcomes, fact.id)) row.connection = connection(*fact.watch, hooks);
    return row;
}

std::set<HarnessID> installedHarnesses(const SettingsDiagnostics::Facts& facts) {
    std::set<HarnessID> installed;
    for (const auto& fact : facts.watches) {
        if (fact.installed == true) installed.insert(fact.id);
    }
    return installed;
}

}  // namespace

std::vector<Row> rows(const SettingsDiagnostics::Facts& facts, const Outcomes& outcomes) {
    std::vector<Row> result;
    for (const auto& fact : facts.watches) {
        if (offered(fact)) result.push_back(makeRow(fact, facts, outcomes));
    }
    return result;
}

std::vector<Row> selectedRows(const std::vector<Row>& rows, const std::set<HarnessID>& checked) {
    std::vector<Row> selected;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(selected),
                 [&](const Row& row) { return checked.count(row.fact.id) > 0; });
    return selected;
}

std::optional<Row> firstPendingRow(const std::vector<Row>& selected) {
    // The order of the rows decides which one comes first, so pending harnesses are dealt with in
    // the order they are listed.
    const auto pending = std::find_if(selected.begin(), selected.end(),
                                      [](const Row& row) { return !row.connection.isReady(); });
    if (pending == selected.end()) return std::nullopt;
    return *pending;
}

std::optional<Row> tourRow(const std::vector<Row>& selected) {
    // Only the ability to resolve approvals counts here; the row found may still have a connection
    // that is not ready.
    const auto found = std::find_if(selected.begin(), selected.end(),
                                    [](const Row& row) { return row.fact.resolvesApprovals; });
    if (found == selected.end()) return std::nullopt;
    return *found;
}

std::set<HarnessID> harnesses(const std::vector<Row>& rows) {
    std::set<HarnessID> ids;
    for (const Row& row : rows) ids.insert(row.fact.id);
    return ids;
}

std::string primaryTitle(const std::vector<Row>& selected, bool writing) {
    if (writing) return "Setting up…";
    if (selected.empty()) return "Set Up";
    std::vector<const Row*> writes;
    for (const Row& row : selected) {
        // Only rows that need writing are counted: with three selected and one of them ready, the
        // title is "Set Up 2 Agents". Rows that need only review or enabling lead to "Continue".
        if (row.connection.needsWriting()) writes.push_back(&row);
    }
    if (writes.empty()) return "Continue";
    if (writes.size() == 1) return "Set Up " + writes.front()->fact.name;
    return "Set Up " + std::to_string(writes.size()) + " Agents";
}

std::set<HarnessID> checkedAfterFacts(const std::set<HarnessID>& checked,
                                      const SettingsDiagnostics::Facts& before,
                                      const SettingsDiagnostics::Facts& after, const Outcomes& outcomes) {
    const std::set<HarnessID> offeredNow = harnesses(rows(after, outcomes));
    const std::set<HarnessID> installedBefore = installedHarnesses(before);
    const std::set<HarnessID> installedAfter = installedHarnesses(after);
    std::set<HarnessID> result;
    for (const HarnessID& harness : offeredNow) {
        // A harness that appeared between the two sets of facts is ticked for the user. One
        // installed both before and after keeps its tick or lack of one, so a harness the user
        // unticked does not come back. A ticked harness that is no longer offered drops out,
        // because only offeredNow is walked.
        const bool newlyInstalled = installedAfter.count(harness) > 0 && installedBefore.count(harness) == 0;
        if (checked.count(harness) > 0 || newlyInstalled) result.insert(harness);
    }
    return result;
}

}  // namespace glim::app::firstRun
