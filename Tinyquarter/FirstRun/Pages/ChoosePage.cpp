/*
 * Builds the page where the user ticks the agents to connect, and returns the footer buttons that
 * go with it. Each build reads the shared state afresh, fills the column from top to bottom and
 * wires the controls. Agent buttons and footer buttons act through the host, while the option
 * boxes and the details button write to the state themselves. The agents chosen, and among them
 * those whose connection still needs writing, decide which notes, previews and warnings appear and
 * whether the main button can be pressed.
 */
#include "Tinyquarter/FirstRun/Pages/ChoosePage.hpp"

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Paths/AbbreviateHome.hpp"
#include "GlimHookTransport/Relay/RelayExecutable.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/FirstRun/SetupPreview.hpp"
#include "Tinyquarter/FirstRun/Welcome/WelcomeAgentButton.hpp"
#include "Tinyquarter/Palette/Palette.hpp"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include <QCheckBox>
#include <QGridLayout>

namespace glim::app::firstRun {
namespace {

using Tone = PaneButton::Tone;

// Picks the line under an agent's name from its connection's type. The first three types have
// fixed texts; for the others a problem outranks detection, and an installed fact that is anything
// but true reads as unknown.
std::string subtitle(const Row& row) {
    return std::visit(
        [&](const auto& value) -> std::string {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, Connection::Review>)
                return "Review required";
            else if constexpr (std::is_same_v<Case, Connection::Enable>)
                return "Disabled in agent";
            else if constexpr (std::is_same_v<Case, Connection::Ready>)
                return "Already set up";
            else if (value.problem)
                return "Settings can’t be read";
            else
                return row.fact.installed == true ? "Detected" : "Installation unknown";
        },
        row.connection.value);
}

}  // namespace

std::vector<FooterButton> ChoosePage::build(Column& column) const {
    // The handlers below capture these two references rather than the page object, so the state
    // and the host must outlive the widgets and the footer buttons.
    State& state = state_;
    PageHost& host = host_;
    const auto all = state.rows();
    const FooterButton later{"Set up later", Tone::neutral, KeyCommand::close,
                             [&host] { host.finishLater(); }};
    if (all.empty()) {
        column.addTitle("No agents found yet");
        column.addBody(
            "Open your coding agent once, then scan again. You can also finish later in Settings → "
            "Harnesses.");
        if (state.rechecked) column.addNote("No new agents were detected.");
        return {later,
                {state.checking ? "Scanning…" : "Scan again", Tone::approve, KeyCommand::commit,
                 [&host] { host.checkAgain(); }}};
    }
    column.addTitle("Who’s joining you?");
    column.addBody("Choose the coding agents you’d like to see in Glimagents.");
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    // Two agents to a row, filled left to right: the third (i = 2) lands in row 1, column 0.
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Row& row = all[i];
        std::optional<PixelImage> portrait;
        if (renderer_)
            portrait =
                renderer_->character(row.fact.variant, AgentIconRenderer::Style::head, false, std::nullopt);
        auto* button = new WelcomeAgentButton(row.fact.name, subtitle(row), std::move(portrait),
                                              state.checked.count(row.fact.id) > 0, column.widget());
        button->setEnabled(!state.busy());
        // The id is copied into the handler because the row belongs to a local list that is gone
        // once the page is built.
        QObject::connect(button, &QAbstractButton::clicked, button,
                         [&host, id = row.fact.id] { host.toggle(id); });
        grid->addWidget(button, static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    column.add(grid);
    // Problems are listed for agents that are not ticked too, so the user can see why one can't be
    // read before choosing it.
    for (const Row& row : all) {
        if (const auto problem = row.connection.problem())
            column.addNote(abbreviateHomeInText(*problem), &palette::warning());
    }

    const auto chosen = state.selected();
    addOptions(column, chosen);
    std::vector<Row> writes;
    std::copy_if(chosen.begin(), chosen.end(), std::back_inserter(writes),
                 [](const Row& row) { return row.connection.needsWriting(); });
    if (!writes.empty()) {
        // The backup note appears only when a plain settings file is already there; extensions and
        // plugins don't count. With the error code, a path that can't be examined counts as absent
        // instead of throwing.
        const bool existing = std::any_of(writes.begin(), writes.end(), [](const Row& row) {
            return std::any_of(row.targets.begin(), row.targets.end(), [](const TargetInfo& target) {
                std::error_code error;
                return !target.isExtension && !target.isPlugin && std::filesystem::exists(target.path, error);
            });
        });
        if (existing) column.addNote(backupNote);
        for (const Row& row : writes) {
            const auto found = state.notes.find(row.fact.id);
            const std::vector<std::string> notes =
                found == state.notes.end() ? std::vector<std::string>{} : found->second;
            // The guide's summary goes first unless the notes already hold the very same text:
            // summary A with notes A, B shows A, B, and with note B alone it also shows A, B.
            if (row.guide && !row.guide->summary.empty() &&
                std::find(notes.begin(), notes.end(), row.guide->summary) == notes.end())
                column.addNote(row.guide->summary);
            for (const std::string& note : notes) column.addNote(note);
        }
        // One expanded agent is enough to count as open. If A is expanded and B is ticked
        // afterwards, the button offers to hide, only A's preview shows, and a press collapses
        // everything; the next press expands both.
        const bool open = std::any_of(writes.begin(), writes.end(),
                                      [&](const Row& row) { return state.expanded.count(row.fact.id) > 0; });
        auto* details = new PaneButton(open ? "Hide changes ▴" : "What changes? ▾", PaneButton::Size::small,
                                       column.widget());
        details->setObjectName(QStringLiteral("whatChanges"));
        details->setPlain(true);
        // Works on copies of what this build saw, so the page must be rendered again for the label
        // and the previews to follow the change.
        details->onPress = [&state, &host, open, writes] {
            if (open)
                state.expanded.clear();
            else
                for (const Row& row : writes) state.expanded.insert(row.fact.id);
            host.render();
        };
        column.add(details);
        for (const Row& row : writes) {
            if (state.expanded.count(row.fact.id) == 0) continue;
            column.addNote(row.fact.name);
            column.addChangesPreview(row, state.configuration, state.relay());
        }
    }
    column.addApprovalNotes(chosen);
    if (!writes.empty() && !state.relay()) {
        // Names the helper in use, or else the place where one is expected, so that the warning
        // can give the reason it was turned down.
        const auto helper =
            state.facts.launch.relay ? state.facts.launch.relay : state.facts.launch.expectedHelper();
        const auto distrust =
            helper ? hooks::RelayExecutable::helperDistrust(filePath(*helper)) : std::nullopt;
        column.addNote("Setup needs the glim helper installed with Glimagents: " +
                           distrust.value_or("this copy of Glimagents has no helper beside it"),
                       &palette::warning());
    }
    std::vector<HarnessID> toWrite;
    for (const Row& row : writes) toWrite.push_back(row.fact.id);
    FooterButton primary{QString::fromStdString(primaryTitle(chosen, state.writing)), Tone::approve,
                         KeyCommand::commit, [&host, toWrite] { host.setUp(toWrite); }};
    // Needs at least one chosen agent, and a relay only if something must be written. With every
    // chosen agent already set up, the button works without a relay and passes on an empty list.
    primary.enabled = !chosen.empty() && (writes.empty() || state.relay().has_value());
    return {later, primary};
}

void ChoosePage::addOptions(Column& column, const std::vector<Row>& chosen) const {
    State& state = state_;
    for (const Row& row : chosen) {
        const auto found = state.facts.options.find(row.fact.id);
        if (found == state.facts.options.end()) continue;
        const hooks::IntegrationOption& option = found->second;
        const auto choice = state.optionChoices.find(row.fact.id);
        auto* box = new QCheckBox(QString::fromStdString(option.title), column.widget());
        // The user's earlier choice wins over the setting found, so an option that is on but was
        // unticked here stays unticked after a render. It is set before the signal is connected,
        // so that filling in the box isn't recorded as a choice.
        box->setChecked(choice != state.optionChoices.end() ? choice->second : option.isOn);
        box->setEnabled(option.canChange && !state.busy());
        // Only remembers the choice; the integration itself is not switched here.
        QObject::connect(box, &QCheckBox::toggled, box,
                         [&state, id = row.fact.id](bool on) { state.optionChoices[id] = on; });
        column.add(box);
        if (!option.detail.empty()) column.addNote(option.detail);
    }
}

}  // namespace glim::app::firstRun
