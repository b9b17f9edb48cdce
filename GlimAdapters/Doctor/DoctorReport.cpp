/*
 * Builds the terminal lines that describe one harness adapter, from its availability down to
 * whether Watch can see it. section() asks the adapter for its facts, then passes one vector of
 * lines through a series of add helpers, so the order of those calls is the order of the printed
 * text. The caller's audit entries are the shared input: the hook, plugin and Watch parts pick out
 * the entries that carry the adapter's id. Paths, error texts and other outside sentences go
 * through sanitize() before they are set between the spans of a Style, and with empty spans the
 * same code yields plain text.
 */
#include "GlimAdapters/Doctor/DoctorReport.hpp"
#include "GlimCore/Files/FileLocation.hpp"

#include <map>
#include <utility>

#include <fmt/format.h>

#include "GlimAdapters/WatchAssignment/Overloaded.hpp"
#include "GlimHookTransport/Setup/ExtensionInstaller.hpp"
#include "GlimHookTransport/Setup/HookInstaller.hpp"
#include "GlimHookTransport/Setup/HookTrust.hpp"
#include "GlimHookTransport/Setup/IntegrationProtocols.hpp"
#include "GlimSystem/Text/CharacterProperties.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim::adapters::DoctorReport {

namespace {

using hooks::GeneratedIntegrationStatus;
using hooks::IntegrationSetup::AuditEntry;
using hooks::IntegrationSetup::BlindReason;
using hooks::IntegrationSetup::RelayProblem;

// Label and detail are each closed by their own reset, so no colour runs into the next line.
// Neither is cleaned here: a caller with outside text must pass it through sanitize() first.
std::string statusLine(const std::string& colour, std::string_view label, std::string_view detail,
                       const Style& style) {
    return fmt::format("   {}{}{} {}{}{}", colour, label, style.reset, style.dim, detail, style.reset);
}

std::string plainLine(const std::string& colour, std::string_view text, const Style& style) {
    return fmt::format("   {}{}{}", colour, text, style.reset);
}

// The path is cleaned here, so callers pass it raw and use the result as a finished detail.
std::string installHint(std::string_view path, const HarnessID& harness) {
    return fmt::format("{} — run `glim hooks install {}`", sanitize(path), harness.rawValue);
}

// Only these two states give a line. A status that is neither missing nor outdated adds nothing,
// so a healthy install stays silent.
void addInstallState(std::vector<std::string>& lines, GeneratedIntegrationStatus status,
                     std::string_view missing, std::string_view outdated, const std::string& hint,
                     const Style& style) {
    if (status == GeneratedIntegrationStatus::missing)
        lines.push_back(statusLine(style.amber, missing, hint, style));
    if (status == GeneratedIntegrationStatus::outdated)
        lines.push_back(statusLine(style.amber, outdated, hint, style));
}

void addCapabilities(std::vector<std::string>& lines, const AdapterCapabilities& capabilities,
                     const Style& style) {
    // The array order is the print order. The two optional capabilities count as unsupported when
    // the adapter leaves them unset, so "not stated" and "no" look the same.
    const std::pair<std::string_view, bool> tags[] = {
        {"resolve", capabilities.resolvesApprovals},
        {"approvals", capabilities.reportsApprovalRequests},
        {"questions", capabilities.reportsInputRequests},
        {"answers", capabilities.resolvesInputRequests},
        {"tool-calls", capabilities.reportsToolCalls},
        {"tool-outcomes", capabilities.reportsToolOutcomes.value_or(false)},
        {"file-paths", capabilities.reportsFilePaths},
        {"approval-diff", capabilities.reportsApprovalDiff},
        {"errors", capabilities.reportsErrors},
        {"tokens", capabilities.reportsTokenUsage},
        {"limits", capabilities.reportsUsageLimits},
        {"compaction", capabilities.reportsContextCompaction},
        {"interrupt-turn", capabilities.interruptsTurns.value_or(false)},
        {"discovery", capabilities.discoversExistingSessions},
    };
    std::string line = "   ";
    for (const auto& [name, supported] : tags) {
        // The line starts as the three-space indent, so a size above 3 means a tag is already
        // there. The first tag sees size 3 and gets no separator; the second sees a longer line
        // and is set off by two spaces.
        if (line.size() > 3) line += "  ";
        line += capabilityTag(name, supported, style);
    }
    line += fmt::format("  timing={}", toString(capabilities.timingFidelity));
    lines.push_back(std::move(line));
}

void addApprovals(std::vector<std::string>& lines, const AdapterCapabilities& capabilities,
                  const Style& style) {
    // Built up front because two branches below use it: calls can be answered, but the harness
    // does not report its own approval requests.
    const std::string heldOnly =
        statusLine(style.amber, "sees only held calls",
                   "— calls Glimagents holds appear here; the harness's own prompts do not", style);
    // The order of the branches matters. "Resolvable" needs both the flag and a named mechanism;
    // an adapter that resolves and reports but names no mechanism falls to the next branch and
    // shows as "observe-only". One that resolves without mechanism or reports gets the held-calls
    // line, and only one that does neither is "blind to approvals".
    if (capabilities.resolvesApprovals && capabilities.resolutionMechanism) {
        lines.push_back(fmt::format("   {}resolvable{} {}via {}{}", style.green, style.reset, style.dim,
                                    toString(*capabilities.resolutionMechanism), style.reset));
        // A second line, not a replacement: the adapter can answer the calls it holds, yet other
        // prompts of the harness stay unseen.
        if (!capabilities.reportsApprovalRequests) lines.push_back(heldOnly);
    } else if (capabilities.reportsApprovalRequests) {
        lines.push_back(
            statusLine(style.amber, "observe-only", "— blocks are shown, not answerable from here", style));
    } else if (capabilities.resolvesApprovals) {
        lines.push_back(heldOnly);
    } else {
        lines.push_back(statusLine(style.amber, "blind to approvals",
                                   "— this harness's blocks will not appear at all", style));
    }
}

// A null entry means the audit has no hook entry for this harness. The relay line is then left
// out, while the settings and trust lines are still worked out from the adapter itself.
void addHooks(std::vector<std::string>& lines, const hooks::HookConfigurableAdapter& hooksAdapter,
              const HarnessID& harness, const sys::Url& relay, const AuditEntry* entry, const Style& style) {
    const sys::Url settings = hooksAdapter.hookSettingsURL();
    // An install would refuse the file as it refuses it here: the line says why, not to install. A
    // launch without a relay has no audit, so the file is asked itself.
    const std::optional<std::string> refusal =
        entry ? entry->refusal : hooks::HookInstaller::refusal(settings, hooksAdapter.hookConfigLayout());
    // A refusal replaces the install state, since a file that cannot be read says nothing about
    // which hooks it holds. The relay and trust lines below are still added.
    if (refusal) {
        lines.push_back(statusLine(style.red, "settings unreadable", sanitize(*refusal), style));
    } else {
        // The status comes from comparing the settings the adapter would generate for this relay
        // with the file on disk, so the relay passed in affects whether the hooks count as
        // current.
        addInstallState(lines,
                        hooks::HookInstaller::status(hooksAdapter.hookSettings(relay), settings,
                                                     hooksAdapter.hookConfigLayout()),
                        "hooks not installed", "hooks need repair", installHint(filePath(settings), harness),
                        style);
    }
    if (entry) {
        if (std::optional<std::string> line = relayLine(entry->relayProblem, "hooks", style))
            lines.push_back(*line);
    }
    const std::optional<hooks::HookTrustState> trust = hooksAdapter.hookTrust();
    // An adapter without a trust state ends here, so a line meant for every hook adapter has to go
    // above this return.
    if (!trust) return;
    const std::string detail = sanitize(hooks::text(*trust));
    // Each trust state has its own lambda and there is no catch-all, so a new alternative in the
    // variant stops the build until it gets a line here.
    std::visit(Overloaded{
                   [&](const hooks::HookTrustRecorded&) {
                       lines.push_back(statusLine(style.green, "hook trust recorded", detail, style));
                   },
                   [&](const hooks::HookTrustReviewRequired&) {
                       lines.push_back(statusLine(style.amber, "hook trust review required", detail, style));
                   },
                   [&](const hooks::HookTrustUnknown&) {
                       lines.push_back(statusLine(style.amber, "hook trust unknown", detail, style));
                   },
               },
               *trust);
}

void addExtension(std::vector<std::string>& lines, const hooks::ExtensionInstallableAdapter& extension,
                  const HarnessID& harness, const Style& style) {
    const sys::Url file = extension.extensionURL();
    // This start value is what remains when the source or the status call throws. The report then
    // says "extension needs repair" and goes on to the next part instead of losing the section.
    GeneratedIntegrationStatus status = GeneratedIntegrationStatus::outdated;
    try {
        status = hooks::ExtensionInstaller::status(extension.extensionSource(), file);
    } catch (const std::exception&) {
        // A source that cannot be generated cannot be what is installed either.
    }
    addInstallState(lines, status, "extension not installed", "extension needs repair",
                    installHint(filePath(file), harness), style);
}

void addPlugins(std::vector<std::string>& lines, const std::vector<AuditEntry>& audit,
                const HarnessID& harness, const Style& style) {
    // A harness may have several plugin entries, and each is reported on its own. The three checks
    // are independent: one entry can be outdated, call a missing relay and be turned off, which
    // gives three lines.
    for (const AuditEntry& entry : audit) {
        if (entry.id != harness || !entry.isPlugin) continue;
        addInstallState(lines, entry.status, "plugin not installed", "plugin needs repair",
                        installHint(entry.path, harness), style);
        if (std::optional<std::string> line = relayLine(entry.relayProblem, "the plugin's scripts", style))
            lines.push_back(*line);
        // The optional holds the text that explains the switch-off, so its presence is the flag
        // and its content is the detail.
        if (entry.disabled)
            lines.push_back(statusLine(style.amber, "plugin turned off", sanitize(*entry.disabled), style));
    }
}

void addRepairs(std::vector<std::string>& lines, const std::shared_ptr<HarnessAdapter>& adapter,
                hooks::IntegrationRepairs::Seconds limit, const Style& style, const Clock& clock) {
    // The cast only tests whether the adapter offers repairs. The shared pointer itself is passed
    // on below, not the cast result.
    if (!dynamic_cast<hooks::IntegrationRepairing*>(adapter.get())) return;
    std::optional<std::vector<hooks::IntegrationRepair>> repairs;
    try {
        repairs = hooks::IntegrationRepairs::repairs(adapter, limit, clock);
    } catch (const std::exception& error) {
        // A failed check becomes a line of its own, so the Watch verdict that follows is still
        // printed.
        lines.push_back(statusLine(style.amber, "repair check failed", sanitize(error.what()), style));
        return;
    }
    // An empty optional means the wait ran out, while an empty list means there is nothing to
    // repair and prints nothing. The {:g} format drops trailing zeros: a limit of 5.0 reads "5 s",
    // one of 2.5 reads "2.5 s".
    if (!repairs) {
        lines.push_back(statusLine(
            style.amber, "repair check timed out",
            fmt::format("stopped waiting after {:g} s; run `glim doctor` again", limit.count()), style));
        return;
    }
    // Here the label is outside text too, unlike the fixed labels elsewhere, so both halves are
    // cleaned.
    for (const hooks::IntegrationRepair& repair : *repairs)
        lines.push_back(statusLine(style.amber, sanitize(repair.problem), sanitize(repair.action), style));
}

void addWatch(std::vector<std::string>& lines, const std::shared_ptr<HarnessAdapter>& adapter,
              const std::vector<AuditEntry>& audit, const HarnessID& harness, const Style& style) {
    std::vector<AuditEntry> own;
    // Points into audit, which stays unchanged during the call. A pointer into own would dangle as
    // soon as a later push_back moved its elements.
    const AuditEntry* unreadable = nullptr;
    for (const AuditEntry& entry : audit) {
        // Entries of every kind count here, hooks, extension and plugins alike, because the
        // verdict is about the harness as a whole. The first refusal found supplies the path for
        // the repair advice.
        if (entry.id != harness) continue;
        own.push_back(entry);
        if (entry.refusal && !unreadable) unreadable = &entry;
    }
    const std::optional<hooks::IntegrationSetup::Watch> watch = hooks::IntegrationSetup::watch(own);
    if (!watch) return;
    const std::optional<bool> present = hooks::IntegrationSetup::isHarnessPresent(adapter);
    // The answer has three states. Only a definite "no" ends here and overrides the verdict; an
    // empty optional does not equal false, so an unknown presence goes on to the visit.
    if (present == false) {
        lines.push_back(plainLine(style.dim, "not installed", style));
        return;
    }
    std::visit(Overloaded{
                   [&](const hooks::IntegrationSetup::Watch::Watched&) {
                       lines.push_back(plainLine(style.green, "watching", style));
                   },
                   [&](const hooks::IntegrationSetup::Watch::NeedsRepair&) {
                       // Nothing is known of what is installed in a file that cannot be read.
                       const std::string detail =
                           unreadable ? unreadableSettingsAdvice(unreadable->path, harness)
                                      : std::string("still watching through what is installed");
                       lines.push_back(statusLine(style.amber, "needs repair", detail, style));
                   },
                   [&](const hooks::IntegrationSetup::Watch::Blind& blind) {
                       // An unknown presence prints nothing here, since "not watching" would be
                       // misleading for a harness that may not be there. The watching and
                       // needs-repair lines above are printed even when presence is unknown.
                       if (present != true) return;
                       lines.push_back(fmt::format("   {}not watching{} {}{}{}", style.red, style.reset,
                                                   style.dim, blindReasonText(blind.reason), style.reset));
                   },
               },
               watch->value);
}

}  // namespace

// Every span is empty, so the format calls leave only the text. The static is built once, on first
// use, and the returned reference stays valid for callers that keep it.
const Style& Style::plain() {
    static const Style style{};
    return style;
}

const Style& Style::terminal() {
    // The values are matched to the fields by position: reset, dim, bold, amber, red, green.
    // Reordering the members of Style without this list would swap colours and still compile.
    static const Style style{"\x1b[0m", "\x1b[2m", "\x1b[1m", "\x1b[33m", "\x1b[31m", "\x1b[32m"};
    return style;
}

// Works on whole scalars, not bytes, so multi-byte letters survive. An escape sequence loses its
// lead: ESC followed by "[31m" becomes "?[31m" and prints as ordinary text. A newline also turns
// into "?", which keeps each report entry on one line.
std::string sanitize(std::string_view text) {
    std::string clean;
    // Only a starting size: an ill-formed byte can grow into the three bytes of U+FFFD, and the
    // string then reallocates.
    clean.reserve(text.size());
    sys::forEachScalar(text, [&](char32_t scalar) {
        if (sys::isControlOrFormat(scalar))
            clean += '?';
        else
            sys::appendUtf8(clean, scalar);
    });
    return clean;
}

std::string blindReasonText(const BlindReason& reason) {
    // std::visit needs one return type from every lambda, hence the std::string around the
    // literals. Only the relay path comes from outside, and it is cleaned here, so the result
    // needs no second pass.
    return std::visit(
        Overloaded{
            [](const BlindReason::RelayMissing& missing) {
                return "hooks call a missing relay " + sanitize(missing.installed);
            },
            [](const BlindReason::Untrusted&) { return std::string("waiting for trust in the harness"); },
            [](const BlindReason::DisabledInHarness&) { return std::string("turned off in the harness"); },
            [](const BlindReason::NotHooked&) { return std::string("not hooked"); },
        },
        reason.value);
}

// No problem gives no line, so callers can pass the audit field straight in. The subject must be a
// plural that reads well before "call", as in "hooks call <path>", and it is inserted as given. A
// missing relay is red because the calls lead nowhere; one that exists elsewhere is amber.
std::optional<std::string> relayLine(const std::optional<RelayProblem>& problem, std::string_view subject,
                                     const Style& style) {
    if (!problem) return std::nullopt;
    return std::visit(
        Overloaded{
            [&](const RelayProblem::Missing& missing) {
                return fmt::format(
                    "   {}relay missing{} {}{} call {}, which no longer exists — "
                    "reinstall to repair{}",
                    style.red, style.reset, style.dim, subject, sanitize(missing.installed), style.reset);
            },
            [&](const RelayProblem::Moved& moved) {
                return fmt::format(
                    "   {}relay elsewhere{} {}{} call {}, not this build — reinstall "
                    "to point them here{}",
                    style.amber, style.reset, style.dim, subject, sanitize(moved.installed), style.reset);
            },
        },
        problem->value);
}

// Takes the raw path and cleans it before the installer words the advice, so addWatch need not do
// so.
std::string unreadableSettingsAdvice(std::string_view path, const HarnessID& harness) {
    return hooks::HookInstaller::refusedSettingsAdvice(sanitize(path), harness.rawValue);
}

// Unsupported capabilities are kept in the list and dimmed rather than dropped, so every harness
// shows the same tags in the same places.
std::string capabilityTag(std::string_view name, bool supported, const Style& style) {
    return fmt::format("{}{}{}", supported ? style.green : style.dim, name, style.reset);
}

// Has no indent, because it belongs to no single harness section.
std::string stateFolderLine(const hooks::StateFolderProblem& problem, const Style& style) {
    return fmt::format("{}state folder unusable{} {}{}{}", style.red, style.reset, style.dim,
                       sanitize(problem.description()), style.reset);
}

std::vector<std::string> section(const std::shared_ptr<HarnessAdapter>& adapter, const sys::Url& relay,
                                 const std::vector<AuditEntry>& audit, const Style& style,
                                 hooks::IntegrationRepairs::Seconds repairTimeLimit, std::stop_token stop,
                                 const Clock& clock) {
    const HarnessIdentity identity = adapter->identity();
    const AdapterCapabilities capabilities = adapter->capabilities();
    // Stays null when the audit has no entry that is neither extension nor plugin for this id;
    // addHooks then asks the settings file directly. Of several matches the first one wins.
    const AuditEntry* hookEntry = nullptr;
    for (const AuditEntry& entry : audit) {
        if (entry.id == identity.id && !entry.isExtension && !entry.isPlugin) {
            hookEntry = &entry;
            break;
        }
    }

    // The stop token is handed over here and not used again. The repair check further down is
    // bounded by its time limit, not by this token.
    const AdapterAvailability availability = adapter->availability(std::move(stop));
    std::vector<std::string> lines;
    // In plain style the header reads "ok Name (id)", or "-- Name (id)" when the adapter is
    // unavailable. Unavailability does not end the section; all the parts below still run.
    lines.push_back(fmt::format("{}{}{} {}{}{} ({})", availability.isAvailable ? style.green : style.red,
                                availability.isAvailable ? "ok" : "--", style.reset, style.bold,
                                sanitize(identity.displayName), style.reset, identity.id.rawValue));
    lines.push_back(plainLine(style.dim, sanitize(availability.detail), style));
    addCapabilities(lines, capabilities, style);
    addApprovals(lines, capabilities, style);
    // What an adapter supports is told by the interfaces it implements. The two casts are
    // independent, so an adapter with both hooks and an extension gets both parts.
    if (const auto* hooksAdapter = dynamic_cast<const hooks::HookConfigurableAdapter*>(adapter.get()))
        addHooks(lines, *hooksAdapter, identity.id, relay, hookEntry, style);
    if (const auto* extension = dynamic_cast<const hooks::ExtensionInstallableAdapter*>(adapter.get()))
        addExtension(lines, *extension, identity.id, style);
    // Needs no cast: the audit entries alone decide whether there is a plugin to report.
    addPlugins(lines, audit, identity.id, style);
    addRepairs(lines, adapter, repairTimeLimit, style, clock);
    addWatch(lines, adapter, audit, identity.id, style);
    return lines;
}

}  // namespace glim::adapters::DoctorReport
