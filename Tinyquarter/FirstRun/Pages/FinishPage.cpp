/*
 * Builds the last page of the window and hands its footer buttons back to the caller. One of three
 * openings is chosen from the state: reporting alone, setup put off, or the office ready. After
 * that, the reporting switch is added whenever the state carries a disclosure. The page only reads
 * the state; whatever the user does goes out through the page host, from callbacks that run after
 * the build has returned.
 */
#include "Tinyquarter/FirstRun/Pages/FinishPage.hpp"

#include "GlimReporting/Consent/ReportingConsent.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QUrl>

namespace glim::app::firstRun {

std::vector<FooterButton> FinishPage::build(Column& column) const {
    const State& state = state_;
    PageHost& host = host_;
    if (!state.reportingOnly) {
        if (state.deferred) {
            column.addTitle("Come back anytime");
            column.addBody("Choose Resume Setup… in Settings → Harnesses to pick up where you left off.");
        } else {
            column.addTitle("Your office is ready!");
            const auto& shortcuts = state.tourShortcuts;
            // The sentence names both shortcuts, so one missing is enough to fall back to the text
            // without keys.
            if (shortcuts && shortcuts->officeShortcut && shortcuts->hudShortcut) {
                column.addBody("Press " + shortcuts->hudShortcut->display + " to toggle the HUD. Use " +
                               shortcuts->officeShortcut->display + " to show or hide the room.");
            } else {
                column.addBody(
                    "Look for your little teammates in the panel. Click an agent to see what needs your "
                    "attention.");
            }
        }
        if (state.saveProblem) {
            column.addNote("Glimagents could not save to " + state.configurationDirectory + " (" +
                               *state.saveProblem + "), so this window opens again at the next start.",
                           &palette::warning());
        }
        if (state.disclosure) column.addBody("Share anonymous usage and crash reports?", true);
    } else {
        column.addTitle("Share anonymous usage and crash reports?");
    }
    if (state.disclosure) addShareSwitch(column);
    const bool done = state.reportingOnly || state.deferred;
    std::vector<FooterButton> buttons;
    // A replay needs all three: shortcuts for the tour, a host that offers it, and a chosen
    // harness the tour can run with.
    if (state.tourShortcuts && host.offersTour() && tourRow(state.selected()))
        buttons.push_back(
            {"Replay tour", PaneButton::Tone::neutral, std::nullopt, [&host] { host.startTour(); }});
    buttons.push_back({done ? "Done" : "Start using Glimagents", PaneButton::Tone::approve,
                       KeyCommand::commit, [&host] { host.finish(); }});
    return buttons;
}

// Call it only with a disclosure in the state, as build does: the optional is read here unchecked.
void FinishPage::addShareSwitch(Column& column) const {
    PageHost& host = host_;
    column.addNote(*state_.disclosure);
    auto* shareRow = new QHBoxLayout;
    shareRow->setSpacing(12);
    TextLabel::Style shareStyle{.points = 13};
    auto* shareLabel = new TextLabel("Share reports", shareStyle, column.widget());
    Column::fitLabel(*shareLabel, 150);
    shareRow->addWidget(shareLabel);
    auto* share = new QCheckBox(column.widget());
    share->setObjectName(QStringLiteral("shareReports"));
    // Set before the signal is connected, so showing the stored answer is not reported to the host
    // as a new one.
    share->setChecked(state_.reportingAllow);
    share->setAccessibleName(QStringLiteral("Share anonymous usage and crash reports?"));
    QObject::connect(share, &QCheckBox::toggled, share, [&host](bool on) { host.shareReports(on); });
    shareRow->addWidget(share);
    column.add(shareRow);
    const std::string page = reporting::ReportingConsent::privacyPage();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test; a
    // page with another scheme gets no button.
    if (page.rfind("https://", 0) == 0) {
        auto* sent = new PaneButton("What is sent", PaneButton::Size::small, column.widget());
        sent->setPlain(true);
        sent->onPress = [page] { QDesktopServices::openUrl(QUrl(QString::fromStdString(page))); };
        column.add(sent);
    }
}

}  // namespace glim::app::firstRun
