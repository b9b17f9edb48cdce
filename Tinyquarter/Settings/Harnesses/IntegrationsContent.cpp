/*
 * Turns the page's state into plain rows of text, status dots, switches and buttons, each control
 * carrying the Action it stands for. `build` is the entry: it lays out the launch group, then,
 * once facts exist, the set-up group, the latest outcomes and a block of rows for each adapter.
 * The row helpers append to a shared vector, so the order of their calls is the order on the page.
 * Switches follow the configuration, while statuses follow the gathered facts, so the two can
 * differ until the next gathering. The remaining functions prune old repair errors, find a
 * harness's name, normalise typed tool lists and word the set-up confirmation.
 */
#include "Tinyquarter/Settings/Harnesses/IntegrationsContent.hpp"

#include <algorithm>
#include <variant>

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Paths/AbbreviateHome.hpp"
#include "GlimHookTransport/Setup/HookTrust.hpp"
#include "GlimHookTransport/Setup/IntegrationRepairs.hpp"
#include "Tinyquarter/Settings/Form/SingleLine.hpp"
#include "Tinyquarter/Settings/IntegrationWatch/UnwatchedWarningCopy.hpp"

namespace glim::app::integrationsContent {

namespace {

using hooks::GeneratedIntegrationStatus;
namespace setup = hooks::IntegrationSetup;

// Passed to singleLine for text that comes from elsewhere, such as paths, error messages and
// repair descriptions, which has no length known here.
constexpr std::size_t outsideTextLimit = 200;
// Rows under a harness's head use this indent; the head itself sets none.
constexpr int harnessIndent = 42;
// One level deeper, for rows that belong to an option or opt-in switch drawn at harnessIndent.
constexpr int optionIndent = 62;

// `fixing` is keyed by repair and holds the harness as its value, so the values have to be
// scanned; several repairs may point at the same harness.
bool anyFixing(const State& state, const HarnessID& harness) {
    return std::ranges::any_of(state.fixing, [&](const auto& entry) { return entry.second == harness; });
}

// The trailing status of a hook, plugin, extension or option, with its set-up button when this
// launch can vouch for a relay, else its command to copy.
void statusControl(Row& row, const State& state, GeneratedIntegrationStatus status,
                   const std::string& command, bool showCommand, const std::optional<HarnessID>& harness,
                   bool isPlugin, bool isOption) {
    std::string buttonTitle;
    // `current` returns from inside the switch, so an installed row gets neither a button nor a
    // command. The other two states leave with the title their button needs.
    switch (status) {
        case GeneratedIntegrationStatus::current:
            row.status = StatusLine{"Installed", Dot::success};
            return;
        case GeneratedIntegrationStatus::outdated:
            row.status = StatusLine{isPlugin ? "Plugin needs repair" : "Needs repair", Dot::warning};
            buttonTitle = "Repair…";
            break;
        case GeneratedIntegrationStatus::missing:
            row.status = StatusLine{isPlugin ? "Plugin not installed" : "Not installed", Dot::failure};
            buttonTitle = "Set Up…";
            break;
    }
    // A harness takes precedence over showCommand. The button stays visible but disabled during a
    // set-up or a repair of this same harness; a repair of another harness does not block it.
    if (harness) {
        row.button =
            Button{buttonTitle, !state.setupInProgress && !anyFixing(state, *harness),
                   Action{isOption ? Action::Kind::confirmOption : Action::Kind::setUpHarness, *harness, {}}};
    } else if (showCommand) {
        // The command is both shown on the row and carried by the action, which names no harness.
        // Copying changes nothing, so this button is enabled even while a set-up runs.
        row.command = command;
        row.button = Button{"Copy", true, Action{Action::Kind::copyCommand, {}, command}};
    }
}

// Works before any facts exist: it then describes the launch handed in by the caller and shows the
// relay as "Checking…". With facts, the launch they were gathered for takes over, so this group
// agrees with the rest of the page.
Group launchGroup(const State& state, const hooks::RelayExecutable& currentLaunch) {
    const SettingsDiagnostics::LaunchFacts launch(state.facts ? state.facts->launch : currentLaunch);
    Group group;
    group.rows.push_back(Row{.title = "Launched from", .subtitle = launch.detail, .monospaced = launch.path});
    Row relay{.title = "Approval relay", .subtitle = "The path your installed integrations call."};
    if (!state.facts) {
        relay.monospaced = "Checking…";
    } else if (!state.facts->relayPath) {
        relay.status = StatusLine{"Nothing installed", Dot::neutral};
    } else {
        const auto& facts = *state.facts;
        // The dot tells only whether the relay file exists. A relay that exists but lies elsewhere
        // keeps the success dot, and the subtitle below explains the difference.
        relay.status = StatusLine{singleLine(abbreviateHome(*facts.relayPath), outsideTextLimit),
                                  facts.relayExists ? Dot::success : Dot::failure};
        // One hook with a Moved problem is enough. A hook without a relay problem is skipped
        // before its value is read.
        const bool moved = std::ranges::any_of(facts.hooks, [](const SettingsDiagnostics::HookFact& fact) {
            return fact.relayProblem &&
                   std::holds_alternative<setup::RelayProblem::Moved>(fact.relayProblem->value);
        });
        // A missing relay is reported ahead of a moved one, so at most one sentence is appended
        // even when both hold.
        if (!facts.relayExists) {
            relay.subtitle +=
                " It no longer exists, so every integration falls through to the harness's own prompt. "
                "Set up again to repair it.";
        } else if (moved) {
            relay.subtitle += " It is not the helper inside this app. Set up again to point them here.";
        }
    }
    group.rows.push_back(std::move(relay));
    return group;
}

// Reads `state.facts` without a check, so it may be called only once facts are present; `build`
// returns earlier otherwise.
Group setupGroup(const State& state) {
    Group group;
    // Stricter than the buttons on single rows: a running repair of whichever harness disables
    // these, since setting up everything can reach all enabled harnesses.
    const bool idle = !state.setupInProgress && state.fixing.empty();
    // Three cases: no value draws no guide row, true offers to resume, and false offers to open
    // the guide.
    if (state.setupGuidePending) {
        const bool pending = *state.setupGuidePending;
        group.rows.push_back(Row{.title = "Guided setup",
                                 .subtitle = pending
                                                 ? "Pick up where you left off and check your connections."
                                                 : "Connect an agent and try a practice approval.",
                                 .button = Button{pending ? "Resume Setup…" : "Open Setup Guide…", idle,
                                                  Action{Action::Kind::openSetupGuide, {}, {}}}});
    }
    const hooks::RelayExecutable& launch = state.facts->launch;
    Row row{.title = "Agent integrations"};
    if (!launch.relay) {
        // expectedHelper can be empty. With a path, the text names where the helper was looked
        // for; without one, it says that the launch is not an installed copy.
        const auto helper = launch.expectedHelper();
        row.subtitle =
            (helper ? "This launch has no glim helper at " + abbreviateHome(filePath(*helper)) + ", "
                    : std::string("This launch is not an installed copy, ")) +
            "so there is no relay path the app can vouch for. Install it with cmake --install (see the "
            "README), or "
            "run the command shown on each row from a checkout.";
        // Shown disabled instead of left out, so the row still explains why set-up is unavailable.
        // The same absent relay makes `build` clear canSetUp, which puts the commands mentioned
        // here on the hook and extension rows.
        row.button = Button{"Set Up Agent Integrations…", false, Action{Action::Kind::setUpAll, {}, {}}};
    } else {
        row.subtitle = "Set up or repair all enabled harnesses.";
        row.button = Button{"Set Up Agent Integrations…", idle, Action{Action::Kind::setUpAll, {}, {}}};
    }
    group.rows.push_back(std::move(row));
    return group;
}

// Gives one row per outcome, in order, plus a trust row where one is due. The title takes the
// first kind that applies: "X plugin", else "X extension", else "X hooks".
Group outcomesGroup(const std::vector<setup::Outcome>& outcomes) {
    Group group;
    for (const setup::Outcome& outcome : outcomes) {
        Row row{.title = outcome.name + (outcome.isPlugin      ? " plugin"
                                         : outcome.isExtension ? " extension"
                                                               : " hooks")};
        if (const auto* installed = std::get_if<setup::Outcome::Installed>(&outcome.result)) {
            row.subtitle = abbreviateHome(installed->path);
            if (installed->backup) row.subtitle += " · backup " + abbreviateHome(*installed->backup);
            row.status = StatusLine{"Installed", Dot::success};
        } else {
            // An outcome that is not Installed has to be Failed: std::get throws
            // std::bad_variant_access for anything else, so a new kind of result needs its own
            // branch here. Home folders are shortened before the text is cut, which leaves more of
            // the message within the limit.
            row.subtitle =
                singleLine(abbreviateHomeInText(std::get<setup::Outcome::Failed>(outcome.result).text),
                           outsideTextLimit);
            row.status = StatusLine{"Failed", Dot::failure};
        }
        group.rows.push_back(std::move(row));
        // Tested apart from the result above. Only a required review adds a row here; the
        // harness's own rows show the other trust states too.
        if (outcome.trust && std::holds_alternative<hooks::HookTrustReviewRequired>(*outcome.trust)) {
            group.rows.push_back(
                Row{.title = outcome.name + " trust",
                    .subtitle = singleLine(hooks::text(*outcome.trust), instructionTextLimit),
                    .status = StatusLine{"Trust required", Dot::warning}});
        }
    }
    return group;
}

// Adds at most one warning, and only for an enabled, installed integration whose watch is blind
// for one of two reasons: the relay is missing, or the harness has it disabled. Other reasons draw
// nothing here.
void warningRows(std::vector<Row>& rows, const SettingsDiagnostics::Facts& facts, const HarnessID& harness) {
    const auto fact = std::ranges::find(facts.watches, harness, &SettingsDiagnostics::WatchFact::id);
    // `installed` must be exactly true, so an unknown value gives no warning. The end check comes
    // first because the later tests dereference the iterator.
    if (fact == facts.watches.end() || !fact->enabled || fact->installed != true || !fact->watch) return;
    const auto* blind = std::get_if<setup::Watch::Blind>(&fact->watch->value);
    if (!blind || !(std::holds_alternative<setup::BlindReason::RelayMissing>(blind->reason.value) ||
                    std::holds_alternative<setup::BlindReason::DisabledInHarness>(blind->reason.value))) {
        return;
    }
    const UnwatchedWarningCopy copy = UnwatchedWarningCopy::make(*fact);
    rows.push_back(Row{.title = singleLine(copy.title, outsideTextLimit),
                       .subtitleStatus = StatusLine{singleLine(copy.body, outsideTextLimit), Dot::warning},
                       .indent = harnessIndent});
}

void integrationRows(std::vector<Row>& rows, const State& state, const HarnessID& harness, bool canSetUp) {
    const auto& facts = *state.facts;
    // Set only when set-up is possible, while showCommand is passed as the opposite. Each row that
    // needs work therefore gets either a set-up button or a command to copy, not both.
    const std::optional<HarnessID> setUpHarness = canSetUp ? std::optional(harness) : std::nullopt;
    for (const SettingsDiagnostics::HookFact& fact : facts.hooks) {
        if (fact.id != harness) continue;
        Row row{.title = fact.isPlugin ? "Plugin" : "Hooks",
                .subtitle = singleLine(fact.settingsPath, outsideTextLimit),
                .indent = harnessIndent};
        // Appended after the path has been cut, so a long path cannot push the time out of the
        // row. The age is measured against `state.now`, not a clock read here.
        if (fact.updatedAt)
            row.subtitle += " · updated " + state.relativeFormatter.format(*fact.updatedAt, state.now);
        statusControl(row, state, fact.status, fact.installCommand, !canSetUp, setUpHarness, fact.isPlugin,
                      false);
        rows.push_back(std::move(row));
        // A hook without a trust state ends here, with no trust row; one with a state gets it
        // directly below its own row.
        if (!fact.trustState) continue;
        Row trust{.title = "Trust",
                  .subtitle = singleLine(hooks::text(*fact.trustState), instructionTextLimit),
                  .indent = harnessIndent};
        if (std::holds_alternative<hooks::HookTrustRecorded>(*fact.trustState)) {
            trust.status = StatusLine{"Trust recorded", Dot::success};
        } else if (std::holds_alternative<hooks::HookTrustReviewRequired>(*fact.trustState)) {
            trust.status = StatusLine{"Review required", Dot::warning};
        } else {
            // Catches each trust state other than the two named above, so a kind added later would
            // also read "Unknown".
            trust.status = StatusLine{"Unknown", Dot::neutral};
        }
        rows.push_back(std::move(trust));
    }
    for (const SettingsDiagnostics::ExtensionFact& fact : facts.extensions) {
        if (fact.id != harness) continue;
        Row row{.title = "Extension", .subtitle = fact.path, .indent = harnessIndent};
        statusControl(row, state, fact.status, fact.installCommand, !canSetUp, setUpHarness, false, false);
        rows.push_back(std::move(row));
    }
}

void optionRows(std::vector<Row>& rows, const State& state, const HarnessID& harness,
                const hooks::IntegrationOption& option) {
    // Kept as an iterator because the error matters twice: it forces the installation row to
    // appear, and then supplies its text.
    const auto error = state.optionErrors.find(harness);
    rows.push_back(Row{.title = option.title,
                       .toggle = Toggle{option.isOn, option.canChange && !state.setupInProgress,
                                        Action{Action::Kind::toggleOption, harness, {}}, option.title},
                       .indent = harnessIndent});
    // Skips the second row when it has nothing to add. Without this, an option that is off and up
    // to date would read "Installed" beneath its switch. An option that is off but outdated, or
    // has an error, still gets the row.
    if (!option.isOn && option.status == GeneratedIntegrationStatus::current && option.canChange &&
        error == state.optionErrors.end()) {
        return;
    }
    Row installation{.title = option.installationTitle,
                     .subtitle = singleLine(option.detail, outsideTextLimit),
                     .indent = optionIndent};
    if (error != state.optionErrors.end()) {
        installation.subtitleStatus = StatusLine{singleLine(error->second, outsideTextLimit), Dot::failure};
    }
    // An option that cannot be changed gets no status or button. The command is empty and
    // showCommand false because options have nothing to copy; the last argument makes the button
    // ask for confirmation of the option instead of setting up the harness.
    if (option.canChange) statusControl(installation, state, option.status, {}, false, harness, false, true);
    rows.push_back(std::move(installation));
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    // The separator goes in front of a part once there is text, so none trails: "a" and "b" with
    // ", " give "a, b". An empty list gives an empty string.
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
    return text;
}

void approvalOptInRows(std::vector<Row>& rows, const State& state, const HarnessID& harness,
                       const hooks::ApprovalOptIn& optIn) {
    // Read from the configuration, not the facts, so a saved change shows at the next render
    // without a new gathering.
    const hooks::ApprovalOptIn::Settings settings = state.configuration.settingsForAdapter(harness);
    const bool on = optIn.isEnabled(settings);
    rows.push_back(
        Row{.title = optIn.toggleTitle,
            .toggle = Toggle{on, true, Action{Action::Kind::toggleOptIn, harness, {}}, optIn.toggleTitle},
            .indent = harnessIndent});
    // Placed before the return for a switched-off opt-in, because turning it off needs the same
    // steps to take effect as turning it on.
    if (state.approvalsToggled.contains(harness)) {
        rows.push_back(Row{.title = "Takes effect after Repair, then Pause All → Resume, or a restart.",
                           .isNote = true,
                           .indent = optionIndent});
    }
    if (!on) return;
    const std::optional<hooks::ApprovalOptIn::Scope> scope = optIn.selectedScope(settings);
    Choice choice{.action = Action{Action::Kind::chooseOptInScope, harness, {}}};
    // Converts the selected scope to its position in the list: with scopes a, b and c and b
    // selected, `selected` becomes 1. The test for a negative value keeps the first match, and
    // relies on Choice starting out negative.
    for (std::size_t index = 0; index < optIn.scopes.size(); ++index) {
        choice.titles.push_back(optIn.scopes[index].title);
        if (scope && optIn.scopes[index].value == scope->value && choice.selected < 0)
            choice.selected = static_cast<int>(index);
    }
    rows.push_back(Row{.title = "Hold",
                       .subtitle = scope ? scope->detail : "",
                       .choice = std::move(choice),
                       .indent = optionIndent});
    // The tool list applies to the custom scope alone, so the entry field is hidden for the
    // others.
    if (scope && scope->value == optIn.customScope) {
        std::string subtitle =
            "Only these tools are held. Glimagents can hold " + joined(optIn.holdable, ", ") + ".";
        // Entries that cannot be held are named to the user here and not dropped silently. This
        // text lists tool names, hence a limit well above the usual one.
        const auto unknown = optIn.unknownCustomEntries(settings);
        if (!unknown.empty()) subtitle += " Never held, so ignored: " + joined(unknown, ", ") + ".";
        rows.push_back(
            Row{.title = "Custom tools",
                .subtitle = singleLine(subtitle, 600),
                .entry = TextEntry{joined(optIn.customEntries(settings), ", "), optIn.customPlaceholder,
                                   Action{Action::Kind::editOptInCustomTools, harness, {}}},
                .indent = optionIndent});
    }
    rows.push_back(Row{.title = optIn.note, .isNote = true, .indent = optionIndent});
}

// Repairs are matched by id in both `fixing` and `fixErrors`, so progress and failure appear on
// the very row whose button was pressed.
void repairRows(std::vector<Row>& rows, const State& state, const HarnessID& harness) {
    const auto& facts = *state.facts;
    if (const auto repairs = facts.repairs.find(harness); repairs != facts.repairs.end()) {
        for (const hooks::IntegrationRepair& repair : repairs->second) {
            Row row{.title = singleLine(repair.problem, outsideTextLimit),
                    .subtitle = singleLine(repair.action, outsideTextLimit),
                    .indent = harnessIndent};
            // A repair that cannot be performed from here shows its problem and action as text
            // only. While one runs, its own button is disabled; other repairs of the same harness
            // remain available.
            if (repair.isPerformable) {
                const bool running = state.fixing.contains(repair.id);
                row.button = Button{running ? "Fixing…" : "Fix", !running && !state.setupInProgress,
                                    Action{Action::Kind::fix, harness, repair.id}};
            }
            if (const auto error = state.fixErrors.find(repair.id); error != state.fixErrors.end()) {
                row.subtitleStatus = StatusLine{
                    "Not fixed — " + singleLine(error->second.text, outsideTextLimit), Dot::failure};
            }
            rows.push_back(std::move(row));
        }
    }
    // Independent of the list above: a harness can show repairs and the timeout together, or the
    // timeout alone.
    if (facts.repairChecksTimedOut.contains(harness)) {
        rows.push_back(
            Row{.title = "Repair check timed out",
                .subtitle = "Stopped waiting after " +
                            hooks::IntegrationRepairs::limitText(hooks::IntegrationRepairs::checkLimit) +
                            ". It is checked again when this page next opens.",
                .indent = harnessIndent});
    }
}

std::vector<Row> harnessBlock(const State& state, const SettingsDiagnostics::AdapterFact& fact,
                              bool canSetUp) {
    const HarnessID harness{fact.id};
    // Taken from the configuration on show, whereas `fact.enabled` is what the gathering saw. The
    // status below needs both.
    const bool enabled = state.configuration.isAdapterEnabled(fact.id);
    Row head{.title = fact.name,
             .toggle = Toggle{enabled, true, Action{Action::Kind::toggleAdapter, harness, {}},
                              "Watch " + fact.name},
             .head = fact};
    // The adapter's own sentence names its folders in full.
    const std::string detail = abbreviateHomeInText(fact.detail.value_or(""));
    // A harness just switched on is enabled in the configuration while its fact still says
    // disabled. It matches neither found nor not found and reads "Checking…" until new facts
    // arrive, so an outdated answer is not shown.
    if (!enabled) {
        head.subtitleStatus = StatusLine{"Disabled", Dot::neutral};
    } else if (fact.enabled && fact.available == true) {
        head.subtitleStatus = StatusLine{"Found · " + singleLine(detail, outsideTextLimit), Dot::success};
    } else if (fact.enabled && fact.available == false) {
        head.subtitleStatus =
            StatusLine{"Enabled, not found — " + singleLine(detail, outsideTextLimit), Dot::failure};
    } else {
        head.subtitleStatus = StatusLine{"Checking…", Dot::neutral};
    }
    std::vector<Row> rows{std::move(head)};
    // A disabled harness keeps only its head row, whose switch is the way to turn it back on.
    if (!enabled) return rows;
    warningRows(rows, *state.facts, harness);
    integrationRows(rows, state, harness, canSetUp);
    if (const auto option = state.facts->options.find(harness); option != state.facts->options.end()) {
        optionRows(rows, state, harness, option->second);
    }
    if (fact.approvalOptIn) approvalOptInRows(rows, state, harness, *fact.approvalOptIn);
    repairRows(rows, state, harness);
    return rows;
}

}  // namespace

Content build(const State& state, const hooks::RelayExecutable& currentLaunch) {
    Content content;
    content.groups.push_back(launchGroup(state, currentLaunch));
    // The helpers called further down dereference `state.facts`, so this return has to stay ahead
    // of them.
    if (!state.facts) {
        content.groups.push_back(Group{{Row{.title = "Checking…"}}});
        return content;
    }
    content.groups.push_back(setupGroup(state));
    if (state.outcomes) content.groups.push_back(outcomesGroup(*state.outcomes));
    // Decided once for the whole page, so all harnesses agree on offering set-up buttons or
    // commands.
    const bool canSetUp = state.facts->launch.relay.has_value();
    Group harnesses;
    for (const SettingsDiagnostics::AdapterFact& fact : state.facts->adapters) {
        for (Row& row : harnessBlock(state, fact, canSetUp)) harnesses.rows.push_back(std::move(row));
    }
    content.groups.push_back(std::move(harnesses));
    content.footnote =
        "What glim doctor sees, live. An adapter can be enabled and still not found; that is said, never "
        "hidden. New "
        "harness sessions are needed after any install. Existing ones keep their own prompts.";
    if (state.toggledThisRender) content.footnote += " Takes effect after Pause All → Resume.";
    return content;
}

// Drops the errors of repairs that the new facts no longer offer. If harness H has errors for
// repairs p and q and the facts list only q, the error for p goes.
void keepOfferedFixErrors(std::map<std::string, FixError>& fixErrors,
                          const SettingsDiagnostics::Facts& facts) {
    std::erase_if(fixErrors, [&facts](const auto& entry) {
        // A check that timed out cannot show that a repair is gone, so its harness's errors are
        // kept. This must come before the lookup, which would treat an absent list as nothing
        // offered.
        if (facts.repairChecksTimedOut.contains(entry.second.harness)) return false;
        const auto offered = facts.repairs.find(entry.second.harness);
        return offered == facts.repairs.end() ||
               std::ranges::find(offered->second, entry.first, &hooks::IntegrationRepair::id) ==
                   offered->second.end();
    });
}

// Tries adapters, then hooks, then extensions, and takes the first match. Without facts or a match
// it returns the raw id, so the caller always has something to show.
std::string displayName(const std::optional<SettingsDiagnostics::Facts>& facts, const HarnessID& harness) {
    if (facts) {
        for (const auto& fact : facts->adapters) {
            if (fact.id == harness.rawValue) return fact.name;
        }
        for (const auto& fact : facts->hooks) {
            if (fact.id == harness) return fact.name;
        }
        for (const auto& fact : facts->extensions) {
            if (fact.id == harness) return fact.name;
        }
    }
    return harness.rawValue;
}

// Wraps the typed text in temporary settings so that customEntries parses it by the same rules
// used when the saved value is read. The result is joined with a bare comma, while the entry field
// shows the entries with a comma and a space.
std::string customToolsValue(const hooks::ApprovalOptIn& optIn, const std::string& typed) {
    return joined(optIn.customEntries({{optIn.customKey, typed}}), ",");
}

// An absent name means all enabled harnesses, which changes both the text for an empty target list
// and the closing sentence. The relay path is given in full, unlike the targets' paths, which are
// shortened.
std::string setUpConfirmationText(const std::optional<std::string>& name,
                                  const std::vector<SettingsDiagnostics::SetupTarget>& targets,
                                  const std::string& relayPath) {
    std::string text;
    if (targets.empty()) {
        text = name ? *name + " has no hooks, extension or plugin to write."
                    : "No enabled harness has hooks, an extension or a plugin to write.";
    } else {
        text = "Glimagents will update the following integrations.\n\n";
        for (std::size_t index = 0; index < targets.size(); ++index) {
            // The break goes between targets only, because the paragraph after the list brings its
            // own blank line.
            if (index > 0) text += '\n';
            text += "• " + targets[index].name + ": " + abbreviateHome(targets[index].path);
        }
        text +=
            "\n\nFile backups stay beside the originals. Plugin backups go to Glimagents’ backups folder.";
    }
    // Collected apart from the list so that notes follow all targets, separated by blank lines.
    // With no notes, nothing is added and no gap is left.
    std::string notes;
    for (const auto& target : targets) {
        if (!target.note) continue;
        notes += (notes.empty() ? "" : "\n\n") + *target.note;
    }
    if (!notes.empty()) text += "\n\n" + notes;
    // Added even when there are no targets, so the relay sentence ends each version of the text.
    text += "\n\nEach integration will call " + relayPath;
    text += name ? ". Open a new " + *name + " session afterwards."
                 : ". Open a new session in each harness afterwards.";
    return text;
}

}  // namespace glim::app::integrationsContent
