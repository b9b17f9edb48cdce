/*
 * Tests the Harnesses settings page at two levels. The first group calls content::build with facts
 * made by hand and compares the rows it returns, with no window. The second drives a real
 * SettingsWindow over a temporary home and fake adapters: it clicks or types, waits until the
 * page's content shows the result, then reads the config file, the recorded dialogs or the
 * widgets. Page and test share the registry and the config file, so a change made behind the
 * page's back shows after a refresh or reload.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <sys/stat.h>

#include "GlimCore/Adapters/AdapterRegistry.hpp"
#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimHookTransport/tests/SetupTestAdapters.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimTesting/Picture.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/Settings/Harnesses/IntegrationsContent.hpp"
#include "Tinyquarter/Settings/Window/SettingsWindow.hpp"
#include "Tinyquarter/Settings/Window/SidebarRow.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/ProjectArt.hpp"
#include "Tinyquarter/tests/TextFit.hpp"

namespace glim::app {
namespace {

namespace content = integrationsContent;
using content::Action;
using content::Dot;
using content::StatusLine;
using hooks::GeneratedIntegrationStatus;
using hooks::IntegrationOption;

// Facts for one harness that is enabled and found, with the state of its hooks left to the caller.
// The adapter and its hooks carry the same id, which the tests also use as the key for repairs,
// options and errors.
SettingsDiagnostics::Facts oneHarness(GeneratedIntegrationStatus hookStatus, bool withRelay,
                                      bool isPlugin = false) {
    SettingsDiagnostics::Facts facts;
    facts.launch.executable = fileLocation("/opt/glim/bin/glimagents");
    // Without a relay path the page cannot offer to install anything itself; tests use this to get
    // the "Copy" button with its command.
    if (withRelay) facts.launch.relay = fileLocation("/opt/glim/libexec/glimagents/glim");
    facts.adapters.push_back({.id = "claude-code",
                              .name = "Claude Code",
                              .enabled = true,
                              .available = true,
                              .detail = "claude 2.1.328"});
    facts.hooks.push_back({.id = HarnessID{"claude-code"},
                           .name = "Claude Code",
                           .settingsPath = "~/.claude/settings.json",
                           .status = hookStatus,
                           .installCommand = "glim hooks install claude-code",
                           .isPlugin = isPlugin});
    return facts;
}

// Takes the first row with this title in page order. When there is none it records a failure and
// returns an empty row, which has no button, toggle or choice to look into. It is therefore no
// good for polling a row that may not be there yet.
content::Row rowTitled(const content::Content& built, const std::string& title) {
    for (const auto& group : built.groups) {
        for (const auto& row : group.rows) {
            if (row.title == title) return row;
        }
    }
    ADD_FAILURE() << "no row " << title;
    return {};
}

TEST(IntegrationsContentTest, BeforeTheFirstFactsOnlyTheLaunchAndCheckingShow) {
    // The state is empty: facts have not been gathered at all, which is different from facts that
    // list no harness.
    const content::Content built = content::build({}, hooks::RelayExecutable{});
    ASSERT_EQ(built.groups.size(), 2u);
    EXPECT_EQ(built.groups[0].rows[0].title, "Launched from");
    EXPECT_EQ(built.groups[0].rows[1].monospaced, "Checking…");
    // Compares the whole row, so the placeholder may carry nothing but its title: no status, no
    // button.
    EXPECT_EQ(built.groups[1].rows, (std::vector<content::Row>{{.title = "Checking…"}}));
    EXPECT_TRUE(built.footnote.empty());
}

TEST(IntegrationsContentTest, TheStatusControlOffersSetUpWithARelayAndTheCommandWithout) {
    struct Case {
        GeneratedIntegrationStatus status;
        bool withRelay;
        bool isPlugin;
        StatusLine expected;
        std::optional<std::string> button;
        // The shell command that the row shows, expected in the cases without a relay.
        std::optional<std::string> command;
    };
    // The hook state picks the status text and the relay picks the way out. An outdated plugin
    // reads "Plugin needs repair" both times, but gets "Repair…" with a relay and "Copy" plus the
    // command without. Current hooks need no button.
    const std::vector<Case> cases{
        {GeneratedIntegrationStatus::current,
         true,
         false,
         {"Installed", Dot::success},
         std::nullopt,
         std::nullopt},
        {GeneratedIntegrationStatus::outdated,
         true,
         false,
         {"Needs repair", Dot::warning},
         "Repair…",
         std::nullopt},
        {GeneratedIntegrationStatus::missing,
         true,
         false,
         {"Not installed", Dot::failure},
         "Set Up…",
         std::nullopt},
        {GeneratedIntegrationStatus::outdated,
         true,
         true,
         {"Plugin needs repair", Dot::warning},
         "Repair…",
         std::nullopt},
        {GeneratedIntegrationStatus::outdated,
         false,
         true,
         {"Plugin needs repair", Dot::warning},
         "Copy",
         "glim hooks install claude-code"},
        {GeneratedIntegrationStatus::missing,
         false,
         false,
         {"Not installed", Dot::failure},
         "Copy",
         "glim hooks install claude-code"},
    };
    for (const Case& each : cases) {
        const content::Content built = content::build(
            {.facts = oneHarness(each.status, each.withRelay, each.isPlugin)}, hooks::RelayExecutable{});
        // The same facts appear under a different row title when the integration is a plugin.
        const content::Row row = rowTitled(built, each.isPlugin ? "Plugin" : "Hooks");
        EXPECT_EQ(row.status, each.expected);
        // Reduces the button to its title while keeping its absence, so a missing button and a
        // wrong title fail in the same comparison.
        EXPECT_EQ(row.button ? std::optional(row.button->title) : std::nullopt, each.button);
        EXPECT_EQ(row.command, each.command);
        // Whether the harness was found does not depend on the state of its hooks, so this line is
        // the same in all the cases.
        EXPECT_EQ(rowTitled(built, "Claude Code").subtitleStatus,
                  (StatusLine{"Found · claude 2.1.328", Dot::success}));
        const content::Row setUp = rowTitled(built, "Agent integrations");
        // The button for setting up everything follows the relay alone. It stays enabled even
        // where the hooks are already current.
        EXPECT_EQ(setUp.button->enabled, each.withRelay);
        if (!each.withRelay) {
            EXPECT_EQ(setUp.subtitle,
                      "This launch is not an installed copy, so there is no relay path the app can vouch "
                      "for. Install it "
                      "with cmake --install (see the README), or run the command shown on each row from a "
                      "checkout.");
        }
    }
}

// The sentences adapters and setup write name folders under the home in full; the page reads "~"
// there as it does in every path of its own.
TEST(IntegrationsContentTest, TheHomeFolderReadsAsATildeInTheSentencesItShows) {
    glim::testing::ScopedEnvironment environment;
    // Set before build runs, so that /home/dev is the prefix to be shortened, whoever runs the
    // test.
    environment.set("HOME", "/home/dev");
    SettingsDiagnostics::Facts facts = oneHarness(GeneratedIntegrationStatus::current, true);
    // Replaces the single default harness with two. The first is enabled but not available, which
    // gives "Enabled, not found" followed by the adapter's own sentence.
    facts.adapters = {{.id = "codex",
                       .name = "Codex",
                       .enabled = true,
                       .available = false,
                       .detail = "no Codex session logs at /home/dev/.codex/sessions"},
                      {.id = "claude-code",
                       .name = "Claude Code",
                       .enabled = true,
                       .available = true,
                       .detail = "claude at /home/dev/.local/bin/claude"}};
    // A failed set-up becomes a row titled with the harness's name and "hooks", and its message
    // goes through the same shortening.
    const std::vector<hooks::IntegrationSetup::Outcome> outcomes{
        {HarnessID{"claude-code"}, "Claude Code",
         hooks::IntegrationSetup::Outcome::Failed{"Left /home/dev/.claude/settings.json unchanged. Check "
                                                  "that the file is a valid JSON object, then retry "
                                                  "setup.",
                                                  "/home/dev/.claude/settings.json"}}};
    const content::Content built =
        content::build({.facts = facts, .outcomes = outcomes}, hooks::RelayExecutable{});
    EXPECT_EQ(
        rowTitled(built, "Codex").subtitleStatus,
        (StatusLine{"Enabled, not found \u2014 no Codex session logs at ~/.codex/sessions", Dot::failure}));
    EXPECT_EQ(rowTitled(built, "Claude Code").subtitleStatus,
              (StatusLine{"Found \u00b7 claude at ~/.local/bin/claude", Dot::success}));
    EXPECT_EQ(rowTitled(built, "Claude Code hooks").subtitle,
              "Left ~/.claude/settings.json unchanged. Check that the file is a valid JSON object, then "
              "retry setup.");
}

// A harness's own instruction ends in what to do: Codex's, listing every hook it has not trusted
// yet, runs past 200 characters and still reads whole on the Trust row and on the row of the
// set-up that installed the hooks, both of which wrap.
TEST(IntegrationsContentTest, AHarnessesTrustInstructionReadsWholeToWhatToDo) {
    const std::string instruction =
        "Not trusted yet: PermissionRequest, PostCompact, PostToolUse, PreCompact, PreToolUse, SessionEnd, "
        "SessionStart, Stop, SubagentStart, SubagentStop, UserPromptSubmit. Open Settings → Hooks in the "
        "Codex app or type /hooks in the Codex terminal session. Review and trust the Glimagents hooks, then "
        "start a fresh session.";
    // Guards the sample itself: a short text would come through whole even if the page cut it
    // early, and the test would prove nothing.
    ASSERT_GT(instruction.size(), 300u);
    SettingsDiagnostics::Facts facts = oneHarness(GeneratedIntegrationStatus::current, true);
    // The same instruction reaches the page by two ways, as the state of the hooks and as the
    // outcome of a set-up, and has to be whole on both rows.
    facts.hooks[0].trustState = hooks::HookTrustReviewRequired{instruction};
    const std::vector<hooks::IntegrationSetup::Outcome> outcomes{
        {.id = HarnessID{"claude-code"},
         .name = "Claude Code",
         .result = hooks::IntegrationSetup::Outcome::Installed{"~/.claude/settings.json", std::nullopt},
         .trust = hooks::HookTrustReviewRequired{instruction}}};
    const content::Content built =
        content::build({.facts = facts, .outcomes = outcomes}, hooks::RelayExecutable{});
    EXPECT_EQ(rowTitled(built, "Trust").subtitle, instruction);
    EXPECT_EQ(rowTitled(built, "Claude Code trust").subtitle, instruction);
    // A runaway text is still cut.
    facts.hooks[0].trustState = hooks::HookTrustReviewRequired{std::string(2000, 'x')};
    const std::string runaway =
        rowTitled(content::build({.facts = facts}, hooks::RelayExecutable{}), "Trust").subtitle;
    // The size counts bytes, and the ellipsis alone takes three in UTF-8. Together with the sample
    // above, this places the cut somewhere past the instruction's length and below 700 bytes.
    EXPECT_TRUE(runaway.ends_with("…")) << runaway.size();
    EXPECT_LT(runaway.size(), 700u);
}

TEST(IntegrationsContentTest, AHookFileSaysWhenItWasLastChangedWhenThatIsKnown) {
    // A fixed instant, so the age of the file does not depend on when the test runs.
    const Date now = Date::fromUnixSeconds(1'800'000'000);
    // Offsets in seconds from now: -300 is five minutes ago and -3 * 86400 is three days ago. No
    // value stands for a file whose time is unknown, and then the path is shown alone.
    const std::vector<std::pair<std::optional<double>, std::string>> cases{
        {std::nullopt, "~/.claude/settings.json"},
        {-300, "~/.claude/settings.json · updated 5 min. ago"},
        {-3 * 86400, "~/.claude/settings.json · updated 3 days ago"},
    };
    for (const auto& [offset, subtitle] : cases) {
        content::State state{.facts = oneHarness(GeneratedIntegrationStatus::current, true)};
        // The offset is added to now's own count of seconds, so both dates share one reference
        // point.
        if (offset) state.facts->hooks[0].updatedAt = Date{now.secondsSinceReferenceDate + *offset};
        // The wording "5 min. ago" belongs to a locale, so the formatter is pinned to one.
        state.relativeFormatter = RelativeDateTimeFormatter("en_US");
        state.now = now;
        EXPECT_EQ(rowTitled(content::build(state, hooks::RelayExecutable{}), "Hooks").subtitle, subtitle);
    }
}

TEST(IntegrationsContentTest, TheGuidedSetupRowOpensOrResumesTheGuideAndWaitsWhileBusy) {
    struct Case {
        // Three states: no value means that no guide is offered and there is no row, false offers
        // to open it, true offers to resume it.
        std::optional<bool> pending;
        // While a set-up runs the row stays in place with its button disabled.
        bool busy;
        std::optional<content::Row> expected;
    };
    const Action open{Action::Kind::openSetupGuide, {}, {}};
    const std::vector<Case> cases{
        {std::nullopt, false, std::nullopt},
        {false, false,
         content::Row{.title = "Guided setup",
                      .subtitle = "Connect an agent and try a practice approval.",
                      .button = content::Button{"Open Setup Guide…", true, open}}},
        {true, false,
         content::Row{.title = "Guided setup",
                      .subtitle = "Pick up where you left off and check your connections.",
                      .button = content::Button{"Resume Setup…", true, open}}},
        {true, true,
         content::Row{.title = "Guided setup",
                      .subtitle = "Pick up where you left off and check your connections.",
                      .button = content::Button{"Resume Setup…", false, open}}},
    };
    for (const Case& each : cases) {
        const content::Content built =
            content::build({.facts = oneHarness(GeneratedIntegrationStatus::current, true),
                            .setupInProgress = each.busy,
                            .setupGuidePending = each.pending},
                           {});
        const content::Group& setUp = built.groups[1];
        ASSERT_EQ(setUp.rows.back().title, "Agent integrations");
        // The guide's row stands in front of "Agent integrations" when it is there. Two rows mean
        // that the first is the guide; one row means that there is none.
        EXPECT_EQ(setUp.rows.size() == 2 ? std::optional(setUp.rows.front()) : std::nullopt, each.expected);
    }
}

TEST(IntegrationsContentTest, BusyStatesDisableSetUpButNotTheHarnessSwitch) {
    content::State state{.facts = oneHarness(GeneratedIntegrationStatus::missing, true)};
    // Registers a repair that the page could perform, so that its button would be enabled if
    // nothing were running.
    state.facts->repairs[HarnessID{"claude-code"}] = {
        {.id = "claude-code.fix", .problem = "Stale hook.", .action = "Rewrite it.", .isPerformable = true}};
    state.facts->repairChecksTimedOut.insert(HarnessID{"claude-code"});
    // Keyed by the repair's identifier, with its harness as the value. This entry is what makes
    // the page busy here; setupInProgress is left at its default.
    state.fixing["claude-code.fix"] = HarnessID{"claude-code"};
    // An earlier failure of the same repair is kept beside the running attempt, so the row has to
    // show both: "Fixing…" on the button and the failure beneath the title.
    state.fixErrors["claude-code.fix"] = {HarnessID{"claude-code"},
                                          "Did not finish within 30 s. It may still be running."};

    const content::Content built = content::build(state, {});
    EXPECT_FALSE(rowTitled(built, "Agent integrations").button->enabled);
    EXPECT_FALSE(rowTitled(built, "Hooks").button->enabled);
    // Switching a harness is a change of configuration, not an installation, so a running repair
    // does not block it.
    EXPECT_TRUE(rowTitled(built, "Claude Code").toggle->enabled);
    const content::Row repair = rowTitled(built, "Stale hook.");
    EXPECT_EQ(repair.button->title, "Fixing…");
    EXPECT_FALSE(repair.button->enabled);
    EXPECT_EQ(repair.subtitleStatus,
              (StatusLine{"Not fixed — Did not finish within 30 s. It may still be running.", Dot::failure}));
    EXPECT_EQ(rowTitled(built, "Repair check timed out").subtitle,
              "Stopped waiting after 5 s. It is checked again when this page next opens.");
}

// A checked refresh keeps a repair's failure while the repair is still offered, or while its harness's
// check timed out (its repairs are then unknown); otherwise the failure goes.
TEST(IntegrationsContentTest, ARepairsFailureStaysWhileOfferedOrWhileItsHarnessCheckTimedOut) {
    // Two harnesses are needed, because a failure belongs to a harness as well as to a repair
    // identifier.
    const HarnessID claude{"claude-code"};
    const HarnessID codex{"codex"};
    const hooks::IntegrationRepair stale{
        .id = "claude-code.fix", .problem = "Stale hook.", .action = "Rewrite it."};
    const hooks::IntegrationRepair other{.id = "claude-code.other", .problem = "Other.", .action = "Do it."};
    struct Case {
        const char* name;
        std::map<HarnessID, std::vector<hooks::IntegrationRepair>> repairs;
        std::set<HarnessID> timedOut;
        bool kept;
    };
    // The last two cases are the close ones. A timeout of codex says nothing about a failure under
    // claude, and the same repair identifier offered by codex does not keep it either: harness and
    // identifier must both match.
    const std::vector<Case> cases{
        {"still offered", {{claude, {other, stale}}}, {}, true},
        {"no longer offered", {{claude, {other}}}, {}, false},
        {"nothing offered", {}, {}, false},
        {"its harness's check timed out", {}, {claude}, true},
        {"another harness's check timed out", {}, {codex}, false},
        {"the same identifier under another harness", {{codex, {stale}}}, {}, false},
    };
    for (const Case& each : cases) {
        std::map<std::string, content::FixError> errors{{stale.id, {claude, "Not allowed."}}};
        SettingsDiagnostics::Facts facts;
        facts.repairs = each.repairs;
        facts.repairChecksTimedOut = each.timedOut;
        // Edits the map in place: entries that no longer apply are erased, so what is left in it
        // is the result.
        content::keepOfferedFixErrors(errors, facts);
        EXPECT_EQ(errors.contains(stale.id), each.kept) << each.name;
    }
}

TEST(IntegrationsContentTest, ADisabledHarnessShowsOnlyItsSwitchAndAToggleMarksTheFootnote) {
    content::State state{.facts = oneHarness(GeneratedIntegrationStatus::missing, true),
                         .toggledThisRender = true};
    // The facts still say enabled, as they would if gathered before the switch was turned. The
    // configuration has to win.
    state.configuration.disabledAdapters = {"claude-code"};
    const content::Content built = content::build(state, {});
    const content::Group& harnesses = built.groups.back();
    // Although the hooks are missing, there is no row for them: a harness that is switched off is
    // not asked to be set up.
    ASSERT_EQ(harnesses.rows.size(), 1u);
    EXPECT_EQ(harnesses.rows[0].subtitleStatus, (StatusLine{"Disabled", Dot::neutral}));
    EXPECT_FALSE(harnesses.rows[0].toggle->on);
    // Checks the end alone, because the note is added after the footnote's usual text.
    EXPECT_TRUE(built.footnote.ends_with(" Takes effect after Pause All → Resume."));
}

TEST(IntegrationsContentTest, AnOptionShowsItsInstallationUnlessItIsOffAndSettled) {
    // Builds the page with one option and, if given, an error under the same harness. A new state
    // is made on each call, so nothing carries over from one check to the next.
    const auto withOption = [](IntegrationOption option, std::optional<std::string> error) {
        content::State state{.facts = oneHarness(GeneratedIntegrationStatus::current, true)};
        state.facts->options.emplace(HarnessID{"claude-code"}, std::move(option));
        if (error) state.optionErrors[HarnessID{"claude-code"}] = *error;
        return content::build(state, {});
    };
    // Off, with a current status: nothing is wanted and nothing is left to install, so the
    // installation row has no reason to appear.
    const IntegrationOption settled{.title = "Answer questions here",
                                    .installationTitle = "VS Code launcher",
                                    .detail = "Off.",
                                    .isOn = false,
                                    .status = GeneratedIntegrationStatus::current,
                                    .canChange = true};
    const content::Content alone = withOption(settled, std::nullopt);
    EXPECT_EQ(alone.groups.back().rows.back().title, "Answer questions here");

    // The error alone brings the installation row back. It goes under the title, while the status
    // still reads "Installed", since the failure changed nothing there.
    const content::Content failed =
        withOption(settled, "The VS Code executable changed. Reopen Harnesses to review it.");
    const content::Row installation = rowTitled(failed, "VS Code launcher");
    EXPECT_EQ(installation.subtitleStatus,
              (StatusLine{"The VS Code executable changed. Reopen Harnesses to review it.", Dot::failure}));
    EXPECT_EQ(installation.status, (StatusLine{"Installed", Dot::success}));

    // Now the option is wanted but not installed. The row offers a button whose action asks for
    // confirmation.
    IntegrationOption wanted = settled;
    wanted.isOn = true;
    wanted.status = GeneratedIntegrationStatus::missing;
    const content::Row missing = rowTitled(withOption(wanted, std::nullopt), "VS Code launcher");
    EXPECT_EQ(missing.status, (StatusLine{"Not installed", Dot::failure}));
    EXPECT_EQ(missing.button->action, (Action{Action::Kind::confirmOption, HarnessID{"claude-code"}, {}}));
}

// One description of the approval setting, shared by the content tests and by the fake adapter of
// the page tests. "Writes" comes first and "Custom" second, and the tests pick them by those
// positions. "Grep" is missing from the holdable tools, which one test relies on.
hooks::ApprovalOptIn holdOptIn() {
    return hooks::ApprovalOptIn{
        .toggleTitle = "Hold tool calls for approval",
        .enabledKey = "holdApprovals",
        .scopeKey = "holdScope",
        .scopes = {{"writes", "Writes", "File changes only."}, {"custom", "Custom", "You choose."}},
        .customScope = "custom",
        .customKey = "holdTools",
        .holdable = {"Bash", "Read", "Write"},
        .customPlaceholder = "Bash, Write",
        .note = "Held calls wait in the queue."};
}

TEST(IntegrationsContentTest, TheApprovalOptInShowsItsScopeAndCustomToolsOnlyWhileOn) {
    // Builds the page with the given saved settings and returns the titles from the approval
    // switch to the end, which leaves out the rows above it. If the switch is missing the list is
    // empty and the comparison fails.
    const auto rowsOf = [](std::map<std::string, std::string> settings, bool toggled) {
        content::State state{.facts = oneHarness(GeneratedIntegrationStatus::current, true)};
        state.facts->adapters[0].approvalOptIn = holdOptIn();
        state.configuration.adapterSettings["claude-code"] = std::move(settings);
        // Records that the switch was used while the page was open, which is separate from the
        // value that is saved.
        if (toggled) state.approvalsToggled.insert(HarnessID{"claude-code"});
        std::vector<std::string> titles;
        const auto built = content::build(state, {});
        const auto& rows = built.groups.back().rows;
        const auto start =
            std::ranges::find(rows, std::string("Hold tool calls for approval"), &content::Row::title);
        for (auto row = start; row != rows.end(); ++row) titles.push_back(row->title);
        return std::pair(titles, built);
    };
    // No saved value counts as off.
    EXPECT_EQ(rowsOf({}, false).first, (std::vector<std::string>{"Hold tool calls for approval"}));
    // Off, but changed just now: the scope is hidden, while the note on when the change takes
    // effect is shown.
    EXPECT_EQ(
        rowsOf({{"holdApprovals", "off"}}, true).first,
        (std::vector<std::string>{"Hold tool calls for approval",
                                  "Takes effect after Repair, then Pause All → Resume, or a restart."}));
    // The value has a space in front, as a file edited by hand may have, and still counts as on.
    EXPECT_EQ(
        rowsOf({{"holdApprovals", " on"}}, false).first,
        (std::vector<std::string>{"Hold tool calls for approval", "Hold", "Held calls wait in the queue."}));

    // The text " Bash , ,Read ,Grep" is tidied to "Bash, Read, Grep" for the field. Grep is not
    // among the holdable tools, so it stays in the text but is named below as ignored.
    const auto [titles, built] = rowsOf(
        {{"holdApprovals", "on"}, {"holdScope", "custom"}, {"holdTools", " Bash , ,Read ,Grep"}}, false);
    EXPECT_EQ(titles, (std::vector<std::string>{"Hold tool calls for approval", "Hold", "Custom tools",
                                                "Held calls wait in the queue."}));
    // The position of "custom" in the list of scopes, counted from zero.
    EXPECT_EQ(rowTitled(built, "Hold").choice->selected, 1);
    const content::Row custom = rowTitled(built, "Custom tools");
    EXPECT_EQ(custom.entry->text, "Bash, Read, Grep");
    EXPECT_EQ(
        custom.subtitle,
        "Only these tools are held. Glimagents can hold Bash, Read, Write. Never held, so ignored: Grep.");
}

TEST(IntegrationsContentTest, CustomToolsAreSavedAsTheNamesAloneJoinedByCommas) {
    // The saved form has no spaces, unlike the one shown in the field. Empty entries fall out, so
    // " Bash , ,Write ," becomes "Bash,Write" and a text made of commas and blanks becomes empty.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Bash, Write", "Bash,Write"},
        {" Bash , ,Write ,", "Bash,Write"},
        {"\tRead\n", "Read"},
        {"", ""},
        {" , , ", ""},
    };
    for (const auto& [typed, saved] : cases)
        EXPECT_EQ(content::customToolsValue(holdOptIn(), typed), saved) << typed;
}

TEST(IntegrationsContentTest, TheConfirmationListsEveryFileAndItsNotes) {
    glim::testing::ScopedEnvironment environment;
    environment.set("HOME", "/home/dev");
    // The third value is a note on what happens after the installation. One target has a note and
    // the other has none, and the text must print the note once, below the list of files.
    const std::vector<SettingsDiagnostics::SetupTarget> targets{
        {"Claude Code", "/home/dev/.claude/settings.json", std::nullopt},
        {"pi", "/home/dev/.pi/agent/extensions/glim.ts", "pi loads it at its next start."}};
    // No name stands for setting up all harnesses, which changes the last sentence to "in each
    // harness".
    EXPECT_EQ(content::setUpConfirmationText(std::nullopt, targets, "~/bin/glim"),
              "Glimagents will update the following integrations.\n\n"
              "• Claude Code: ~/.claude/settings.json\n• pi: ~/.pi/agent/extensions/glim.ts\n\n"
              "File backups stay beside the originals. Plugin backups go to Glimagents’ backups folder.\n\n"
              "pi loads it at its next start.\n\n"
              "Each integration will call ~/bin/glim. Open a new session in each harness afterwards.");
    // A named harness with no targets gets a sentence of its own in place of the list, and the
    // last sentence names it.
    EXPECT_EQ(content::setUpConfirmationText("Codex", {}, "~/bin/glim"),
              "Codex has no hooks, extension or plugin to write.\n\n"
              "Each integration will call ~/bin/glim. Open a new Codex session afterwards.");
    // 64 is the length of the expected sentence, so this compares the opening and ignores the
    // rest.
    EXPECT_EQ(content::setUpConfirmationText(std::nullopt, {}, "~/bin/glim").substr(0, 64),
              "No enabled harness has hooks, an extension or a plugin to write.");
}

// Types `text` over the field's contents as a person would, then presses Return.
void typeInto(QLineEdit& field, const std::string& text) {
    field.selectAll();
    for (const char character : text) {
        // The key code is left at 0, because a line edit inserts the text that the event carries.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(character)));
        QApplication::sendEvent(&field, &press);
    }
    // Return is what commits the text. Without it the field would hold the new text and nothing
    // would be saved.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&field, &enter);
}

// Opened in binary, so that comparing two results compares the files byte for byte. A file that
// cannot be opened gives an empty string.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Dialogs that answer every request with one chosen button.
class AnsweringDialogs final : public desktop::Dialogs {
public:
    // Answers before it returns, so the caller's continuation runs inside show and a test can look
    // at its effects right away. The accessory widget is deleted here, since no dialog is built
    // that would take it over.
    void show(QWidget*, Request request, std::function<void(std::size_t)> done) override {
        requests.push_back(request.message + " | " + request.informative);
        delete request.accessory;
        if (done) done(answer);
    }

    // The position of the button to press. 0 confirms; the tests that want to cancel set 1.
    std::size_t answer = 0;
    std::vector<std::string> requests;
};

// A hooks harness with an optional integration that records what it was asked.
class OptionAdapter : public hooks::fakes::TestHooksAdapter, public hooks::IntegrationOptionProviding {
public:
    using TestHooksAdapter::TestHooksAdapter;

    // The status comes from comparing the two flags: equal means current, different means that
    // something is still to be installed or removed. Switched off but still installed therefore
    // reads as missing. The callbacks hold a bare pointer to the adapter, which must outlive the
    // option.
    std::optional<IntegrationOption> integrationOptions(std::stop_token) override {
        const std::lock_guard lock(mutex);
        IntegrationOption option{.title = "Answer Codex questions in Glimagents",
                                 .installationTitle = "VS Code launcher",
                                 .detail = "The launcher starts the real CLI.",
                                 .isOn = wanted,
                                 .status = installed == wanted ? GeneratedIntegrationStatus::current
                                                               : GeneratedIntegrationStatus::missing,
                                 .canChange = true};
        // Changes the wish and leaves installed alone, which is why the option shows as not
        // installed after its switch is turned.
        option.savePreference = [this](bool on, std::stop_token) {
            const std::lock_guard lock(mutex);
            // Throws before the wish is changed, so a refused switch leaves the adapter as it was.
            if (failure) throw Error(*failure);
            wanted = on;
        };
        // Does the installation or removal: both flags end up equal and the status is current
        // again.
        option.setEnabled = [this](bool on, std::stop_token) {
            const std::lock_guard lock(mutex);
            wanted = on;
            installed = on;
        };
        return option;
    }

    // Guards the three fields below between the test and the page's calls. It is not recursive;
    // that works because integrationOptions only creates the callbacks, and they take the lock
    // later when they are called.
    std::mutex mutex;
    bool wanted = false;
    bool installed = false;
    // When set, the next attempt to save the wish fails with this text. Installing does not look
    // at it.
    std::optional<std::string> failure;
};

class HarnessesPageTest : public ::testing::Test {
protected:
    HarnessesPageTest() {
        // Has to come first: the window, and the widgets in it, need an application object.
        glim::testing::qtApplication();
        // Points the home at the temporary folder, so paths below it are shown with "~" and the
        // real home is left alone.
        environment_.set("HOME", home_.path());
        std::filesystem::create_directories(home_.path("harness"));
        std::filesystem::create_directories(home_.path("bin"));
        relay_ = home_.write("bin/glim", "#!/bin/sh\nexit 0\n");
        ::chmod(relay_.c_str(), 0755);
        // futureKey is a key that the configuration does not know. Tests look for it after a save
        // to see that the file was updated and not written anew from the known settings.
        configPath_ = home_.write(
            "config.json", R"({"futureKey": 1, "stateDirectoryPath": ")" + home_.path("state") + R"("})");
        context_.store.url = fileLocation(configPath_);
        // The hooks file named here does not exist yet, so the page starts out with "Not
        // installed".
        adapter_ = std::make_shared<OptionAdapter>(hooks::fakes::testIdentity("codex", "Codex"),
                                                   home_.path("harness/hooks.json"), home_.path("state"));
        // The factory hands out this same adapter for any configuration, so the flags that a test
        // sets or reads are those of the object that the page talks to.
        registry_->registerAdapter(adapter_->identity(),
                                   [adapter = adapter_](const Configuration&) { return adapter; });
    }
    // The appearance is shared by the whole process. Without this, a dark report from one test
    // would colour the next.
    ~HarnessesPageTest() override { desktop::Appearance::shared().clearReport(); }

    // Connects the page to the real diagnostics, but with this fixture's registry and launch
    // paths. The functions hold copies and a shared pointer to the registry, not the fixture, so
    // they stay valid on their own.
    HarnessesPage::Diagnostics diagnostics() {
        hooks::RelayExecutable launch{.executable = fileLocation(home_.path("bin/glimagents")),
                                      .relay = fileLocation(relay_)};
        // A local copy, because a capture by name takes local variables and not members.
        auto registry = registry_;
        return HarnessesPage::Diagnostics{
            .gather =
                [launch, registry](const Configuration& configuration, std::stop_token stop) {
                    return SettingsDiagnostics::gather(configuration, launch, *registry, stop);
                },
            .diagnoseRepairs =
                [registry](const Configuration& configuration, std::stop_token stop) {
                    return SettingsDiagnostics::diagnoseRepair(configuration, *registry, stop);
                },
            .setupTargets =
                [registry](const Configuration& configuration, std::optional<HarnessID> only) {
                    return SettingsDiagnostics::setupTargets(configuration, only, *registry);
                },
            .install =
                [registry](const Configuration& configuration, const sys::Url& relay,
                           std::optional<HarnessID> only) {
                    return SettingsDiagnostics::install(configuration, relay, only, *registry);
                }};
    }

    // Built at the first use, so a test can still write the config file, register adapters or fill
    // the context before the page reads them. Resetting window_ makes the next call build a new
    // one.
    SettingsWindow& window() {
        if (!window_) {
            window_ = std::make_unique<SettingsWindow>(context_, dialogs_, diagnostics());
            // General leads the sidebar; these tests look at the page after it.
            window_->selectPage(1);
        }
        return *window_;
    }
    HarnessesPage& page() { return *window().harnessesPage(); }

    // Waits for the page's latest refresh, repairs included.
    bool settled(const std::function<bool(const content::Content&)>& shown) {
        // The check for facts comes first for a reason. Before they arrive the page has one
        // "Checking…" row and no harness rows, and a condition that uses rowTitled would record a
        // failure for the row it misses. The condition runs many times, so it must not change
        // anything.
        return glim::testing::settle([&] { return page().state().facts && shown(page().content()); });
    }

    void click(const Action& action) {
        // The control is looked up at the moment of the click, because the page replaces its
        // widgets when it redraws.
        auto* button = qobject_cast<QAbstractButton*>(page().control(action));
        ASSERT_NE(button, nullptr);
        // A click on a disabled button is silently ignored, and the test would then fail much
        // later in some wait. An ASSERT leaves just this helper, so the calling test still runs
        // on.
        ASSERT_TRUE(button->isEnabled());
        button->click();
    }

    void saveShot(const std::string& name) {
        // Pictures go below the build tree, away from the temporary home that is gone after the
        // test.
        const std::string folder = std::string(GLIM_BUILD_TREE) + "/test-output/settings";
        std::filesystem::create_directories(folder);
        // Replaced rows are deleted later and the window grows to its content: let both happen.
        glim::testing::keepsHolding([] { return true; });
        glim::testing::saveGrab(window(), glim::testing::askedSize(window()), folder + "/" + name + ".png");
    }

    // A missing row is simply false here, which makes this fit for polling, unlike rowTitled. With
    // several harnesses more than one row may be called "Hooks"; one with the right status is
    // enough.
    static bool hasRow(const content::Content& built, const std::string& title, const std::string& status) {
        for (const auto& group : built.groups) {
            for (const auto& row : group.rows) {
                if (row.title == title && row.status && row.status->text == status) return true;
            }
        }
        return false;
    }

    // Declared first and so destroyed last: the folder outlasts the adapters, the context and the
    // window that use paths in it.
    glim::testing::TemporaryDirectory home_{"glim-harnesses"};
    glim::testing::ScopedEnvironment environment_;
    std::string relay_;
    std::string configPath_;
    SettingsContext context_;
    AnsweringDialogs dialogs_;
    std::shared_ptr<AdapterRegistry> registry_ = std::make_shared<AdapterRegistry>();
    std::shared_ptr<OptionAdapter> adapter_;
    // Declared last and so destroyed first, while the context and the dialogs it was given still
    // exist.
    std::unique_ptr<SettingsWindow> window_;
};

TEST_F(HarnessesPageTest, SetUpFromTheRowConfirmsEveryFileAndShowsTheHooksInstalled) {
    window().present();
    ASSERT_TRUE(
        settled([](const content::Content& built) { return hasRow(built, "Hooks", "Not installed"); }));
    saveShot("settings-harnesses-missing");

    click(Action{Action::Kind::setUpHarness, HarnessID{"codex"}, {}});
    // Two rows have to change: "Codex hooks" reports the outcome of this set-up, and "Hooks" shows
    // the state read back from the file, which takes another gathering.
    ASSERT_TRUE(
        settled([](const content::Content& built) { return hasRow(built, "Codex hooks", "Installed"); }));
    ASSERT_TRUE(settled([](const content::Content& built) { return hasRow(built, "Hooks", "Installed"); }));
    // Exactly one question for the whole set-up. The dialog's answer is 0, so it was confirmed at
    // once.
    ASSERT_EQ(dialogs_.requests.size(), 1u);
    EXPECT_EQ(dialogs_.requests[0].substr(0, dialogs_.requests[0].find('\n')),
              "Set up Codex? | Glimagents will update the following integrations.");
    // The temporary folder is the home here, so the path is expected in its short form.
    EXPECT_NE(dialogs_.requests[0].find("• Codex: ~/harness/hooks.json"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(home_.path("harness/hooks.json")));
    saveShot("settings-harnesses-installed");
}

TEST_F(HarnessesPageTest, TheSidebarSaysWhichHarnessesNeedRepairUntilTheyAreRepaired) {
    // Writes a file with other content than the adapter would write, which the page takes for an
    // outdated extension. The registry is the one that the page uses, so an adapter added after
    // the window opened is found at its next gathering.
    const auto olderExtension = [this](const std::string& id, const std::string& name) {
        const std::string path = home_.write("harness/" + id + ".ts", "// an extension from before\n");
        auto adapter =
            std::make_shared<hooks::fakes::TestExtensionAdapter>(hooks::fakes::testIdentity(id, name), path);
        registry_->registerAdapter(adapter->identity(), [adapter](const Configuration&) { return adapter; });
    };
    // The Harnesses row follows General.
    const auto notice = [this] { return window().row(1).accessibleDescription().toStdString(); };
    olderExtension("pi", "pi");
    window().present();
    // Names pi alone, although the fixture's codex has no hooks installed at this point: missing
    // hooks do not count as needing repair.
    ASSERT_TRUE(settled([&](const content::Content&) { return notice() == "pi needs repair"; })) << notice();
    EXPECT_TRUE(window().row(1).hasRepairNotice());

    olderExtension("zed", "Zed");
    // The page has already gathered its facts, so it must be asked again to notice the second
    // extension.
    page().refreshDiagnostics();
    // The names in order, joined as the locale writes a list ("pi and Zed" in English).
    ASSERT_TRUE(settled([&](const content::Content&) { return notice().ends_with(" need repair"); }))
        << notice();
    EXPECT_TRUE(notice().starts_with("pi ")) << notice();
    EXPECT_NE(notice().find(" Zed need repair"), std::string::npos) << notice();

    // Setting up everything rewrites both old files in one go, after which the description is
    // empty and the mark on the row is gone.
    click(Action{Action::Kind::setUpAll, {}, {}});
    ASSERT_TRUE(settled([&](const content::Content&) { return notice().empty(); })) << notice();
    EXPECT_FALSE(window().row(1).hasRepairNotice());
}

// On the page the Trust row wraps the harness's instruction to its last words, light and dark.
TEST_F(HarnessesPageTest, TheTrustRowShowsTheWholeInstruction) {
    const std::string instruction =
        "Not trusted yet: PermissionRequest, PostCompact, PostToolUse, PreCompact, PreToolUse, SessionEnd, "
        "SessionStart, Stop, SubagentStart, SubagentStop, UserPromptSubmit. Open Settings → Hooks in the "
        "Codex app or type /hooks in the Codex terminal session. Review and trust the Glimagents hooks, then "
        "start a fresh session.";
    // Set before the window is built, so the first gathering already carries it.
    adapter_->trust = hooks::HookTrustReviewRequired{instruction};
    window().present();
    ASSERT_TRUE(
        settled([](const content::Content& built) { return hasRow(built, "Trust", "Review required"); }));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Reports an appearance as the desktop would. The events are processed next, so the page
        // has redrawn in the new colours before anything is measured.
        desktop::Appearance::shared().report({.dark = dark});
        QApplication::processEvents();
        TextLabel* shown = nullptr;
        // The text must equal the instruction exactly, so a shortened version does not count, and
        // neither does a label that is hidden in the window.
        for (TextLabel* label : page().findChildren<TextLabel*>())
            if (label->text().toStdString() == instruction && label->isVisibleTo(&window())) shown = label;
        ASSERT_NE(shown, nullptr) << "no row shows the instruction as it came";
        // The row may lie below the visible part of the page. It is scrolled into view before the
        // test asks whether its whole text shows.
        page().ensureWidgetVisible(shown);
        QApplication::processEvents();
        EXPECT_TRUE(app::testing::showsWhole(*shown, window()))
            << shown->shownLines().join(" | ").toStdString();
        saveShot(std::string("settings-harnesses-trust-instruction") + (dark ? "-dark" : "-light"));
    }
}

TEST_F(HarnessesPageTest, TheGuidedSetupButtonOpensTheGuideTheContextOffers) {
    int opened = 0;
    bool pending = true;
    // Both callbacks are set before the window exists, because the window takes its context when
    // it is built.
    context_.onOpenSetupGuide = [&opened] { ++opened; };
    context_.setupPending = [&pending] { return pending; };
    window().present();
    ASSERT_TRUE(
        settled([](const content::Content& built) { return hasRow(built, "Hooks", "Not installed"); }));
    // Compared with true itself, since the value is optional: neither false nor a missing value
    // would pass.
    EXPECT_EQ(page().state().setupGuidePending, true);
    click(Action{Action::Kind::openSetupGuide, {}, {}});
    EXPECT_EQ(opened, 1);
    saveShot("settings-harnesses-guided-setup");
}

// A hand edit of config.json that switches a harness back on, heard while the page shows: the
// page gathers that harness's facts at once instead of reading "Checking…" until the next timed
// gathering.
TEST_F(HarnessesPageTest, AHarnessSwitchedOnAgainByAHandEditIsCheckedAtOnce) {
    // This entry is written into both versions of the file, so the only difference between them is
    // the list of disabled harnesses.
    const std::string state = R"("stateDirectoryPath": ")" + home_.path("state") + "\"";
    std::ofstream(configPath_, std::ios::trunc) << "{" << state << R"(, "disabledAdapters": ["codex"]})";
    // Gives the status line of the codex row, or an empty text when the row has none, so it can be
    // polled while the page is still checking.
    const auto codexSays = [this] {
        return rowTitled(page().content(), "Codex").subtitleStatus.value_or(StatusLine{}).text;
    };
    window().present();
    // Confirms the starting point: the page has read the file and shows the harness as off.
    ASSERT_TRUE(settled([&](const content::Content&) { return codexSays() == "Disabled"; })) << codexSays();
    std::ofstream(configPath_, std::ios::trunc) << "{" << state << "}";
    // What the file watch asks for once the writes are quiet.
    window().reloadPagesIfChanged();
    EXPECT_TRUE(settled([&](const content::Content&) { return codexSays().starts_with("Found"); }))
        << codexSays();
}

// A harness switched by keyboard: the save redraws the page with "Checking…", and again when the
// facts come; through both the keyboard stays on the switch drawn for that harness, not on the
// sidebar.
TEST_F(HarnessesPageTest, AHarnessSwitchedByKeyboardKeepsTheKeyboardThroughTheChecks) {
    // Identifies the switch across redraws. The widget behind it is replaced, so the test keeps
    // the action and asks for the control again.
    const Action codex{Action::Kind::toggleAdapter, HarnessID{"codex"}, {}};
    const auto codexSays = [this] {
        return rowTitled(page().content(), "Codex").subtitleStatus.value_or(StatusLine{}).text;
    };
    window().present();
    // QApplication::focusWidget reports a widget only while its window is the active one, so the
    // window is activated first.
    QApplication::setActiveWindow(&window());
    // Waits until no gathering is running as well. Otherwise a redraw left over from opening the
    // page could fall between the key press and the check.
    ASSERT_TRUE(settled([&](const content::Content&) {
        return !page().refreshing() && codexSays().starts_with("Found");
    })) << codexSays();
    QWidget* before = page().control(codex);
    ASSERT_NE(before, nullptr);
    before->setFocus(Qt::TabFocusReason);
    // A button reacts to Space when the key is released, so both events are sent.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(before, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(before, &release);
    // Read from the file right after the key, without waiting: the switch saves at once.
    ASSERT_FALSE(ConfigurationLoader::load(context_.store.url).configuration.isAdapterEnabled("codex"))
        << "Space switched nothing";
    // The first redraw comes with the save. The control is fetched again, since the widget in
    // before may have been replaced by now.
    EXPECT_EQ(QApplication::focusWidget(), page().control(codex)) << "the keyboard left with the save";
    // The second redraw comes when the new facts arrive, and the focus has to survive that one
    // too.
    ASSERT_TRUE(settled([&](const content::Content&) {
        return !page().refreshing() && codexSays() == "Disabled";
    })) << codexSays();
    QWidget* after = page().control(codex);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), after) << "the keyboard left with the checks";
    EXPECT_TRUE(after->isVisible());
    // If the focused widget were deleted with nothing to take over, Qt would move the focus on; a
    // sidebar row would be the place where it shows.
    for (int index = 0; index < window().pageCount(); ++index)
        EXPECT_FALSE(window().row(index).hasFocus()) << window().label(index);
}

// "Finish later" in the setup guide leaves harnesses to set up: once the guide's window closes,
// the page offers to resume it, as the status menu does.
TEST_F(HarnessesPageTest, AfterTheGuideClosesWithWorkLeftThePageOffersToResumeIt) {
    bool pending = false;
    context_.onOpenSetupGuide = [] {};
    context_.setupPending = [&pending] { return pending; };
    // The title of the guide's button, or an empty text if the row has none.
    const auto guideButton = [this] {
        const content::Row row = rowTitled(page().content(), "Guided setup");
        return row.button ? row.button->title : std::string();
    };
    window().present();
    ASSERT_TRUE(settled([&](const content::Content&) { return guideButton() == "Open Setup Guide\u2026"; }));
    // The context's callback refers to this variable, so it answers differently from here on, but
    // the page has not asked again yet.
    pending = true;
    // What the shell does as the first-run window closes.
    window().refreshPrivacy();
    // Checked with no wait in between: the call itself has to update the row. The next check makes
    // sure that the row still says so with facts present.
    EXPECT_EQ(guideButton(), "Resume Setup\u2026");
    EXPECT_TRUE(settled([&](const content::Content&) { return guideButton() == "Resume Setup\u2026"; }));
}

// The head shows the harness's character from the context's icon renderer, and only its ring without one.
TEST_F(HarnessesPageTest, TheHarnessHeadShowsItsCharacterWhenTheContextCanDrawIt) {
    // Opens the page and copies the picture at the head of the harness, recognised by its
    // accessible name and its size of 32 by 32. The image is converted to one fixed format so that
    // pixels from two windows can be compared.
    const auto headPixels = [this] {
        window().present();
        EXPECT_TRUE(
            settled([](const content::Content& built) { return hasRow(built, "Hooks", "Not installed"); }));
        glim::testing::keepsHolding([] { return true; });
        for (QWidget* child : page().findChildren<QWidget*>()) {
            if (child->accessibleName() == "Codex" && child->size() == QSize(32, 32) && child->isVisible())
                return child->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        }
        ADD_FAILURE() << "no head";
        return QImage();
    };
    const QImage ring = headPixels();
    // The old window was built without a renderer, so it is dropped and the next call builds one
    // from the changed context.
    window_.reset();
    context_.iconRenderer = std::make_shared<AgentIconRenderer>(testing::projectRenderer());
    const QImage character = headPixels();
    ASSERT_FALSE(ring.isNull());
    ASSERT_EQ(character.size(), ring.size());
    // Counts the pixels that differ, leaving out a border of 4. In an image of 32 by 32 that
    // covers 24 by 24, or 576 pixels, of which more than 40 must have changed.
    int changed = 0;
    for (int y = 4; y < ring.height() - 4; ++y)
        for (int x = 4; x < ring.width() - 4; ++x) changed += character.pixel(x, y) != ring.pixel(x, y);
    EXPECT_GT(changed, 40) << "the character fills the ring";
    saveShot("settings-harnesses-head");
}

TEST_F(HarnessesPageTest, CancellingTheSheetWritesNothing) {
    // Presses the second button of the dialog, which cancels.
    dialogs_.answer = 1;
    window().present();
    ASSERT_TRUE(
        settled([](const content::Content& built) { return hasRow(built, "Hooks", "Not installed"); }));
    click(Action{Action::Kind::setUpHarness, HarnessID{"codex"}, {}});
    ASSERT_TRUE(glim::testing::settle([&] { return dialogs_.requests.size() == 1; }));
    // Watches for a while instead of looking once, because a set-up started by mistake would show
    // its outcome later.
    EXPECT_TRUE(glim::testing::keepsHolding([&] { return !page().state().outcomes; }));
    EXPECT_FALSE(std::filesystem::exists(home_.path("harness/hooks.json")));
}

TEST_F(HarnessesPageTest, TheOptionIsSwitchedOnThenInstalledThenSwitchedOff) {
    window().present();
    const Action toggle{Action::Kind::toggleOption, HarnessID{"codex"}, {}};
    ASSERT_TRUE(settled([&](const content::Content&) { return page().control(toggle) != nullptr; }));

    // Turning the switch sets the wish and installs nothing, so the two flags differ and the
    // launcher's row asks to be set up.
    click(toggle);
    ASSERT_TRUE(settled(
        [](const content::Content& built) { return hasRow(built, "VS Code launcher", "Not installed"); }));
    EXPECT_FALSE(adapter_->installed);
    saveShot("settings-harnesses-option-wanted");

    // The confirmation is accepted by the fake dialog, the launcher is installed, and the flags
    // agree again.
    click(Action{Action::Kind::confirmOption, HarnessID{"codex"}, {}});
    ASSERT_TRUE(settled(
        [](const content::Content& built) { return hasRow(built, "VS Code launcher", "Installed"); }));
    EXPECT_TRUE(adapter_->installed);
    EXPECT_EQ(dialogs_.requests.back(), "Set Up VS Code launcher? | The launcher starts the real CLI.");

    // Off is again just a wish: the launcher is still there, so the flags differ and the row reads
    // "Not installed" until the removal is confirmed.
    click(toggle);
    ASSERT_TRUE(settled(
        [](const content::Content& built) { return hasRow(built, "VS Code launcher", "Not installed"); }));
    click(Action{Action::Kind::confirmOption, HarnessID{"codex"}, {}});
    // After the removal the option is off and settled, so its installation row disappears and
    // there is no text to wait for. The test reads the adapter's flag under its lock and also
    // waits for the page to finish its work.
    ASSERT_TRUE(glim::testing::settle([&] {
        const std::lock_guard lock(adapter_->mutex);
        return !adapter_->installed && !page().state().setupInProgress;
    }));
}

TEST_F(HarnessesPageTest, AFailingOptionShowsItsSentenceUnderTheOption) {
    window().present();
    const Action toggle{Action::Kind::toggleOption, HarnessID{"codex"}, {}};
    ASSERT_TRUE(settled([&](const content::Content&) { return page().control(toggle) != nullptr; }));
    {
        // The lock lives in its own block. Held any longer, it would block the page's next
        // question to the adapter, which takes the same mutex.
        const std::lock_guard lock(adapter_->mutex);
        adapter_->failure = "The VS Code executable changed. Reopen Harnesses to review it.";
    }
    // The option on show was made before the failure was set; a fresh one is asked for first.
    page().refreshDiagnostics();
    ASSERT_TRUE(glim::testing::settle([&] { return page().control(toggle) != nullptr; }));
    click(toggle);
    // The option is off and settled, so this row can only appear because of the error; its
    // sentence is what the wait looks for.
    ASSERT_TRUE(settled([](const content::Content& built) {
        for (const auto& group : built.groups) {
            for (const auto& row : group.rows) {
                if (row.title == "VS Code launcher" && row.subtitleStatus) return true;
            }
        }
        return false;
    }));
    EXPECT_EQ(page().state().optionErrors.at(HarnessID{"codex"}),
              "The VS Code executable changed. Reopen Harnesses to review it.");
}

// A hooks harness whose tool calls can be held for approval.
class OptInAdapter : public hooks::fakes::TestHooksAdapter, public hooks::ApprovalOptInAdapter {
public:
    using TestHooksAdapter::TestHooksAdapter;
    // Returns the same description as the content tests use, so the keys and positions named there
    // hold on the page as well.
    hooks::ApprovalOptIn approvalOptIn() const override { return holdOptIn(); }
};

TEST_F(HarnessesPageTest, TheApprovalOptInSavesItsSwitchScopeAndToolsKeepingUnknownKeys) {
    // Registered before the window is opened, next to the fixture's codex, so the first gathering
    // finds both.
    auto holding = std::make_shared<OptInAdapter>(hooks::fakes::testIdentity("holding", "Holding"),
                                                  home_.path("harness/holding.json"), home_.path("state"));
    registry_->registerAdapter(holding->identity(), [holding](const Configuration&) { return holding; });
    window().present();
    const HarnessID harness{"holding"};
    const Action toggle{Action::Kind::toggleOptIn, harness, {}};
    ASSERT_TRUE(settled([&](const content::Content&) { return page().control(toggle) != nullptr; }));
    // Loads the file again on each call, so it tells what was saved and not what the page
    // believes. A missing key gives "(none)", which keeps it apart from one saved as empty.
    const auto stored = [this](const std::string& key) {
        const auto settings = ConfigurationLoader::load(context_.store.url)
                                  .configuration.settingsForAdapter(HarnessID{"holding"});
        const auto found = settings.find(key);
        return found == settings.end() ? std::string("(none)") : found->second;
    };

    click(toggle);
    EXPECT_EQ(stored("holdApprovals"), "on");
    // The choice of scope exists only while the switch is on, so the test has to wait for the page
    // to draw it.
    const Action scope{Action::Kind::chooseOptInScope, harness, {}};
    ASSERT_TRUE(settled([&](const content::Content&) { return page().control(scope) != nullptr; }));
    auto* popUp = qobject_cast<QComboBox*>(page().control(scope));
    ASSERT_NE(popUp, nullptr);
    // Setting the index from code changes the display but does not emit activated, which Qt keeps
    // for choices made by the user. The signal is therefore sent by hand.
    popUp->setCurrentIndex(1);
    emit popUp->activated(1);
    EXPECT_EQ(stored("holdScope"), "custom");

    // The field for the tools appears only for the custom scope, so this wait depends on the step
    // before it.
    const Action tools{Action::Kind::editOptInCustomTools, harness, {}};
    ASSERT_TRUE(settled([&](const content::Content&) { return page().control(tools) != nullptr; }));
    typeInto(*qobject_cast<QLineEdit*>(page().control(tools)), " Bash , ,Write ,");
    EXPECT_EQ(stored("holdTools"), "Bash,Write");
    // Three saves have gone over the file by now, and the unknown key must have come through all
    // of them.
    EXPECT_NE(contents(configPath_).find("\"futureKey\""), std::string::npos);
    EXPECT_TRUE(page().state().approvalsToggled.contains(harness));
}

TEST_F(HarnessesPageTest, ASetUpAskedBeforeTheFactsRunsOnceWhenTheyArriveAndOnlyTheLastOne) {
    // Cancels, so the dialog is counted but nothing is written.
    dialogs_.answer = 1;
    auto other = std::make_shared<hooks::fakes::TestHooksAdapter>(
        hooks::fakes::testIdentity("pi", "pi"), home_.path("harness/pi.json"), home_.path("state"));
    registry_->registerAdapter(other->identity(), [other](const Configuration&) { return other; });
    // Both requests arrive before the page has any facts, so they have to wait. The second
    // replaces the first: one dialog appears, and it is about pi.
    window().setUpIntegration(HarnessID{"codex"}, "Codex");
    window().setUpIntegration(HarnessID{"pi"}, "pi");
    ASSERT_TRUE(glim::testing::settle([&] { return dialogs_.requests.size() == 1; }));
    EXPECT_TRUE(dialogs_.requests[0].starts_with("Set up pi? |"));
    // A later refresh finds nothing pending.
    page().refreshDiagnostics();
    // Keeps watching after the refresh, since a request that was not cleared would bring up a
    // second dialog with some delay.
    EXPECT_TRUE(glim::testing::keepsHolding([&] { return dialogs_.requests.size() == 1; }));
}

TEST_F(HarnessesPageTest, AWaitingTimeIsSavedAloneWhenCommittedAndRefusedTextSavesNothing) {
    window().present();
    HarnessesPage& harnesses = page();
    // The file names none of the three times, so the fields show the defaults.
    EXPECT_EQ(harnesses.dwellField().field().text(), "45");
    EXPECT_EQ(harnesses.knockField().field().text(), "120");
    EXPECT_EQ(harnesses.stallField().field().text(), "600");

    const std::string before = contents(configPath_);
    // Sets what the field shows without committing it, as opposed to typing and pressing Return.
    harnesses.dwellField().setValue(300);
    // This text and the next are typed and committed but not accepted, so the file must stay the
    // same byte for byte.
    typeInto(harnesses.knockField().field(), "12.5");
    typeInto(harnesses.stallField().field(), "4000");
    EXPECT_EQ(contents(configPath_), before) << "nothing refused or merely shown is saved";

    typeInto(harnesses.knockField().field(), "90");
    // Just the committed value may be written. The dwell field still shows 300, yet 45 is what
    // loads.
    const Configuration saved = ConfigurationLoader::load(context_.store.url).configuration;
    EXPECT_EQ(saved.knockEscalationSeconds, 90);
    EXPECT_EQ(saved.notificationDwellSeconds, 45);
    EXPECT_EQ(saved.stallThresholdSeconds, 600);
    EXPECT_NE(contents(configPath_).find("\"futureKey\""), std::string::npos);

    // A single click saves without Return. It counts from the saved 600 and gives 601, although
    // 4000 was typed into this field before.
    harnesses.stallField().stepUp().click();
    EXPECT_EQ(ConfigurationLoader::load(context_.store.url).configuration.stallThresholdSeconds, 601);
    EXPECT_EQ(harnesses.stallField().field().text(), "601");
}

TEST_F(HarnessesPageTest, AHandEditedTimeShowsAsWrittenAndAMalformedFileIsLeftAlone) {
    // Values that could not be entered in the fields, written before the window opens. The page
    // shows them as they are and does not round or limit them.
    std::ofstream(configPath_, std::ios::trunc)
        << R"({"notificationDwellSeconds": 12.5, "stallThresholdSeconds": 5000})";
    window().present();
    EXPECT_EQ(page().dwellField().field().text(), "12.5");
    EXPECT_EQ(page().stallField().field().text(), "5000");

    // Breaks off in the middle of an entry, after the page has already been drawn from the good
    // file. The page now holds values that the file no longer gives.
    std::ofstream(configPath_, std::ios::trunc) << R"({"knockEscalationSeconds": )";
    const std::string malformed = contents(configPath_);
    typeInto(page().knockField().field(), "90");
    // A file that cannot be parsed must not be replaced, because that would lose whatever the user
    // had in it. One dialog tells them instead.
    EXPECT_EQ(contents(configPath_), malformed);
    EXPECT_EQ(dialogs_.requests.size(), 1u);
}

// Every control of the page that saves: the harness switch, the three times and the opt-in's switch,
// scope and tools. Each keeps what this build does not know; over a malformed file each alerts and
// leaves the file as it was, byte for byte.
TEST_F(HarnessesPageTest, EverySavingControlKeepsUnknownKeysAndLeavesAMalformedFileAlone) {
    auto holding = std::make_shared<OptInAdapter>(hooks::fakes::testIdentity("holding", "Holding"),
                                                  home_.path("harness/holding.json"), home_.path("state"));
    registry_->registerAdapter(holding->identity(), [holding](const Configuration&) { return holding; });
    // Unknown keys sit at three depths: at the top, inside "watch" and among the harness's own
    // settings. The approval setting is on with the custom scope, so that the scope and the tools
    // have controls on the page.
    const std::string handEdited =
        R"({"futureKey": {"a": [1, 2]}, "watch": {"futureKey": true}, "stateDirectoryPath": ")" +
        home_.path("state") +
        R"(", "adapterSettings": {"holding": {"holdApprovals": "on", "holdScope": "custom", "mine": "kept"}}})";
    const HarnessID codex{"codex"};
    const HarnessID holdingID{"holding"};
    // Looks the control up anew on each call, because restoring the file redraws the page and
    // replaces the widgets.
    const auto pressed = [this](const Action& action) {
        auto* box = qobject_cast<QAbstractButton*>(page().control(action));
        ASSERT_NE(box, nullptr);
        box->click();
    };
    struct Case {
        const char* name;
        // Works the control as a user would. It is run twice, once over a good file and once over
        // a malformed one.
        std::function<void()> change;
        // Tells from the loaded configuration whether the change arrived.
        std::function<bool(const Configuration&)> saved;
    };
    // Each new value differs from what was there, so a save that did nothing cannot pass: 90
    // replaces 45, 91 replaces 120, and one step down from 600 gives 599. The tools are saved in
    // the order typed.
    const std::vector<Case> cases = {
        {"harness switch",
         [&] {
             pressed(Action{Action::Kind::toggleAdapter, codex, {}});
         },
         [](const Configuration& c) { return !c.isAdapterEnabled("codex"); }},
        {"notification dwell", [&] { typeInto(page().dwellField().field(), "90"); },
         [](const Configuration& c) { return c.notificationDwellSeconds == 90; }},
        {"knock escalation", [&] { typeInto(page().knockField().field(), "91"); },
         [](const Configuration& c) { return c.knockEscalationSeconds == 91; }},
        {"stall threshold", [&] { page().stallField().stepDown().click(); },
         [](const Configuration& c) { return c.stallThresholdSeconds == 599; }},
        {"opt-in switch",
         [&] {
             pressed(Action{Action::Kind::toggleOptIn, holdingID, {}});
         },
         [](const Configuration& c) {
             return c.settingsForAdapter(HarnessID{"holding"}).at("holdApprovals") == "off";
         }},
        {"hold scope",
         [&] {
             auto* popUp = qobject_cast<QComboBox*>(
                 page().control(Action{Action::Kind::chooseOptInScope, holdingID, {}}));
             ASSERT_NE(popUp, nullptr);
             popUp->setCurrentIndex(0);
             emit popUp->activated(0);
         },
         [](const Configuration& c) {
             return c.settingsForAdapter(HarnessID{"holding"}).at("holdScope") == "writes";
         }},
        {"custom tools",
         [&] {
             auto* field = qobject_cast<QLineEdit*>(
                 page().control(Action{Action::Kind::editOptInCustomTools, holdingID, {}}));
             ASSERT_NE(field, nullptr);
             typeInto(*field, "Read, Bash");
         },
         [](const Configuration& c) {
             return c.settingsForAdapter(HarnessID{"holding"}).at("holdTools") == "Read,Bash";
         }},
    };
    // The file as written by hand, and every control drawn from it.
    const auto restore = [&] {
        std::ofstream(configPath_, std::ios::trunc) << handEdited;
        window().reloadPages();
        page().refreshDiagnostics();
        // The tools field depends on the switch and on the scope, so once it is there, the page
        // has been drawn from the restored settings.
        return settled([&](const content::Content&) {
            return page().control(Action{Action::Kind::editOptInCustomTools, holdingID, {}}) != nullptr;
        });
    };
    window().present();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Each case starts from the same file, so no case depends on the one before it.
        ASSERT_TRUE(restore());
        row.change();
        // Parsed afresh with the JSON library and not through the configuration, which would not
        // show the unknown keys.
        const nlohmann::json document = nlohmann::json::parse(contents(configPath_));
        // Compares values, not text, so a save may lay the file out differently as long as the
        // content stays.
        EXPECT_EQ(document["futureKey"], nlohmann::json::parse(R"({"a": [1, 2]})"));
        EXPECT_EQ(document["watch"]["futureKey"], true);
        EXPECT_EQ(document["adapterSettings"]["holding"]["mine"], "kept");
        EXPECT_TRUE(row.saved(ConfigurationLoader::load(context_.store.url).configuration));

        // The page is drawn from a good file first and the file is broken afterwards. That way the
        // control exists to be used when its save meets the malformed text.
        ASSERT_TRUE(restore());
        const std::string malformed = R"({"futureKey": {"a": [1, 2]}, "knockEscalationSeconds": )";
        std::ofstream(configPath_, std::ios::trunc) << malformed;
        // The dialogs add up over the whole loop, so the count is taken before the change and must
        // grow by exactly one.
        const std::size_t asked = dialogs_.requests.size();
        row.change();
        EXPECT_EQ(contents(configPath_), malformed);
        ASSERT_EQ(dialogs_.requests.size(), asked + 1);
        EXPECT_TRUE(dialogs_.requests.back().starts_with("The config file could not be saved. | "))
            << dialogs_.requests.back();
    }
}

}  // namespace
}  // namespace glim::app
