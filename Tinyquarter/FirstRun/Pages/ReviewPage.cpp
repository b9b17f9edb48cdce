/*
 * Shows how setup went for the chosen harnesses, one problem at a time. The build runs down a
 * chain of early returns: a checked harness that is gone, everything verified, a failed write to
 * retry, and last a harness that waits for the user to trust or enable it. Callbacks that change
 * what is shown write to the shared state, such as the picked route or the unfolded list, and then
 * ask the host to render, which builds the page again from that state.
 */
#include "Tinyquarter/FirstRun/Pages/ReviewPage.hpp"

#include "GlimCore/Paths/AbbreviateHome.hpp"
#include "Tinyquarter/FirstRun/SetupPreview.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QHBoxLayout>

namespace glim::app::firstRun {
namespace {

using Tone = PaneButton::Tone;

// Joins all but the last name with commas and puts "and" before the last: A, B and C give "A, B
// and C", while two names give "A and B".
std::string joinedNames(const std::vector<std::string>& names) {
    if (names.empty()) return "";
    if (names.size() == 1) return names.front();
    std::string joined;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) joined += (i == 0 ? "" : ", ") + names[i];
    return joined + " and " + names.back();
}

// Gives the text of the first failed outcome for this harness, or nothing when it has none, so
// that the caller can fall back to the connection's own problem.
std::optional<std::string> failureText(const Outcomes& outcomes, const HarnessID& harness) {
    for (const auto& outcome : outcomes) {
        if (outcome.id != harness) continue;
        if (const auto* failed = std::get_if<hooks::IntegrationSetup::Outcome::Failed>(&outcome.result))
            return failed->text;
    }
    return std::nullopt;
}

}  // namespace

std::vector<FooterButton> ReviewPage::build(Column& column) const {
    State& state = state_;
    PageHost& host = host_;
    const FooterButton later{"Finish later", Tone::neutral, KeyCommand::close,
                             [&host] { host.finishLater(); }};
    const FooterButton choose{"Choose agents", Tone::neutral, std::nullopt,
                              [&host] { host.go(Page::choose); }};
    const auto chosen = state.selected();
    // Fewer rows than checked ids means that a checked harness has no row any more, say two rows
    // for three ids. Going on would report on a part of the choice as if it were the whole.
    if (chosen.empty() || chosen.size() != state.checked.size()) {
        column.addTitle("Check your agents");
        column.addBody("An agent is no longer available. Choose which agents you want to set up.");
        return {later, choose};
    }
    for (const Row& row : chosen) {
        // An option's error takes the place of its detail, so a harness never shows both.
        if (const auto error = state.optionErrors.find(row.fact.id); error != state.optionErrors.end()) {
            column.addNote(row.fact.name + " · " + error->second, &palette::warning());
        } else if (const auto option = state.facts.options.find(row.fact.id);
                   option != state.facts.options.end() && option->second.isOn) {
            column.addNote(option->second.detail);
        }
    }
    const auto pending = firstPendingRow(chosen);
    if (!pending) {
        // With an option error listed above, the note vouches for the hooks alone and not for the
        // whole setup.
        column.addNote(state.optionErrors.empty() ? "✓  Setup verified" : "Agent hooks verified",
                       &palette::success());
        column.addTitle("Start a fresh session");
        std::vector<std::string> names;
        for (const Row& row : chosen) names.push_back(row.fact.name);
        column.addBody("Open a new session in " + joinedNames(names) +
                       " to use the integration. Existing sessions keep their own prompts.");
        addChangedList(column);
        if (!host.offersTour() || !tourRow(chosen)) {
            column.addApprovalNotes(chosen);
            return {choose,
                    {"Continue", Tone::approve, KeyCommand::commit, [&host] { host.go(Page::finish); }}};
        }
        return {choose,
                {"Try tutorial", Tone::approve, KeyCommand::commit, [&host] { host.startTour(); }},
                {"Skip tutorial", Tone::neutral, std::nullopt, [&host] { host.go(Page::finish); }}};
    }
    const std::string& name = pending->fact.name;
    if (pending->connection.needsWriting()) {
        column.addTitle("Couldn’t set up " + name);
        // The most specific reason wins: the failure of the last attempt, then the problem the
        // connection reports, then a general text.
        column.addBody(abbreviateHomeInText(
            failureText(state.outcomes, pending->fact.id)
                .value_or(pending->connection.problem().value_or(
                    "The integration was not found. Check the file locations and try again."))));
        if (!pending->targets.empty()) column.addChangesPreview(*pending, state.configuration, state.relay());
        // The callback runs after this build has returned and the local row is gone, so it keeps
        // its own copy of the id.
        FooterButton retry{state.writing ? "Retrying…" : QString::fromStdString("Retry " + name),
                           Tone::caution, std::nullopt, [&host, id = pending->fact.id] { host.setUp({id}); }};
        // Without a relay the hooks would have nothing to call, so the button is shown disabled.
        retry.enabled = state.relay().has_value();
        return {later, choose, retry};
    }
    if (const auto* review = std::get_if<Connection::Review>(&pending->connection.value)) {
        column.addTitle("One quick stop in " + name);
        if (pending->guide && !pending->guide->routes.empty()) {
            column.addBody("Your hooks are installed. Check that " + name + " has permission to run them.");
            addTrustSteps(column, *pending);
        } else {
            column.addBody(review->text);
        }
    } else {
        column.addTitle("Enable Glimagents in " + name);
        // What is left here must be the enable case, since writing and review were handled above;
        // std::get throws for any other kind of connection.
        column.addBody(std::get<Connection::Enable>(pending->connection.value).text);
    }
    if (chosen.size() > 1) {
        std::string status;
        for (const Row& row : chosen) {
            // The page is already about this harness, so the line lists only the others, as in "A
            // ✓     B · pending".
            if (row.fact.name == name) continue;
            if (!status.empty()) status += "     ";
            status += row.fact.name + (row.connection.isReady() ? " ✓" : " · pending");
        }
        column.addNote(status);
    }
    // Held back while a check is running, so that the warning speaks of a finished check and not
    // of the one before it.
    if (state.rechecked && !state.checking)
        column.addNote("We couldn’t verify " + name + " yet. Review the steps above and try again.",
                       &palette::warning());
    return {later, {state.checking ? "Checking…" : "Check again", Tone::approve, KeyCommand::commit, [&host] {
                        host.checkAgain();
                    }}};
}

// Needs a row whose guide is set and has at least one route; build tests both before it calls.
void ReviewPage::addTrustSteps(Column& column, const Row& pending) const {
    State& state = state_;
    PageHost& host = host_;
    const auto& routes = pending.guide->routes;
    // The picked route lives in the shared state and may not fit this guide: index 2 with two
    // routes falls back to 0.
    const std::size_t chosenRoute = state.route < routes.size() ? state.route : 0;
    if (routes.size() > 1) {
        auto* routeRow = new QHBoxLayout;
        routeRow->setSpacing(8);
        for (std::size_t i = 0; i < routes.size(); ++i) {
            auto* button = new PaneButton(QString::fromStdString(routes[i].title), PaneButton::Size::small,
                                          column.widget());
            button->setTone(i == chosenRoute ? Tone::watch : Tone::neutral);
            button->onPress = [&state, &host, i] {
                state.route = i;
                host.render();
            };
            routeRow->addWidget(button);
        }
        column.add(routeRow);
    }
    // A copy, because the closing step is added to it and the row's guide has to stay as it is.
    std::vector<std::string> steps = routes[chosenRoute].steps;
    steps.push_back("Return here and choose Check again.");
    for (std::size_t i = 0; i < steps.size(); ++i) {
        TextLabel::Style style{.points = 13};
        style.lines.lineCap = 0;
        auto* step = new TextLabel(column.widget());
        step->setStyle(style);
        step->setRuns({{std::to_string(i + 1) + ".  ", &palette::success(), QFont::Bold}, {steps[i]}});
        // The height is measured at the same 415 width that is then fixed, so a step that wraps
        // gets room for its lines.
        step->setFixedSize(415, step->heightForWidth(415));
        column.add(step);
    }
}

void ReviewPage::addChangedList(Column& column) const {
    State& state = state_;
    PageHost& host = host_;
    if (state.outcomes.empty()) return;
    auto* toggleButton = new PaneButton(state.expanded.empty() ? "What changed? ▾" : "Hide changes ▴",
                                        PaneButton::Size::small, column.widget());
    toggleButton->setObjectName(QStringLiteral("whatChanged"));
    toggleButton->setPlain(true);
    // An empty set means folded. Unfolding fills it with the checked ids, and the render that
    // follows reads it again for the button's text and the list.
    toggleButton->onPress = [&state, &host] {
        if (state.expanded.empty())
            state.expanded = state.checked;
        else
            state.expanded.clear();
        host.render();
    };
    column.add(toggleButton);
    if (state.expanded.empty()) return;
    for (const auto& outcome : state.outcomes) {
        const auto* installed = std::get_if<hooks::IntegrationSetup::Outcome::Installed>(&outcome.result);
        // Failures changed nothing to list, and an outcome may belong to a harness that is no
        // longer checked.
        if (installed == nullptr || state.checked.count(outcome.id) == 0) continue;
        column.addNote(outcome.name + " · " + outcomeSummary(outcome));
        auto* reveal = new PaneButton("Show in File Manager", PaneButton::Size::small, column.widget());
        reveal->setPlain(true);
        // Points to the backup when one was made, otherwise to the file or folder that was
        // written.
        const std::string target = installed->backup.value_or(installed->path);
        reveal->onPress = [&host, target] { host.reveal(target); };
        column.add(reveal);
        // The state holds a single unrevealed path, so the text to copy appears only under the
        // entry whose target it is.
        if (state.unrevealed == target) addUnrevealedPath(column, target);
    }
}

void ReviewPage::addUnrevealedPath(Column& column, const std::string& path) const {
    column.addNote(unrevealedNote);
    TextLabel::Style style{.points = 12, .monospaced = true};
    style.lines = {.lineCap = 0, .wrap = TextLabel::Wrap::character};
    style.alignment = Qt::AlignHCenter;
    auto* shown = new TextLabel(path, style, column.widget());
    shown->setObjectName(QStringLiteral("unrevealedPath"));
    shown->setSelectable(true);
    Column::fitLabel(*shown, 464);
    column.add(shown);
}

}  // namespace glim::app::firstRun
