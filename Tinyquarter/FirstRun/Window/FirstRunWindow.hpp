#pragma once

#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimDesktop/HotKeys/GlobalHotkey.hpp"
#include "GlimDesktop/Timers/UiTimers.hpp"
#include "GlimHookTransport/Relay/RelayExecutable.hpp"
#include "Tinyquarter/Diagnostics/SettingsDiagnostics.hpp"
#include "Tinyquarter/FirstRun/FirstRunColumn.hpp"
#include "Tinyquarter/FirstRun/FirstRunPage.hpp"
#include "Tinyquarter/FirstRun/FirstRunRows.hpp"
#include "Tinyquarter/FirstRun/FirstRunState.hpp"
#include "Tinyquarter/FirstRun/OfficeTour.hpp"
#include "Tinyquarter/FirstRun/Welcome/WelcomeOfficeView.hpp"
#include "Tinyquarter/Keys/Key.hpp"
#include "Tinyquarter/Surfaces/ShellSurfaces.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QPoint>
#include <QWidget>

class QScrollArea;

namespace glim::app {

// The window that greets a new user, lets them pick the harnesses found here and sets up their
// hooks, then says what changed. It keeps the pages' state, moves between them and saves the
// progress; each page lays itself out. The slow work (gathering facts, installing) runs on workers;
// results that come back after the window closed are dropped.
class FirstRunWindow : public QWidget, public FirstRunSurface, private firstRun::PageHost {
public:
    using Page = firstRun::Page;

    // The blocking work behind the window, replaceable by tests.
    struct Operations {
        std::function<SettingsDiagnostics::Facts(const Configuration&)> gather;
        std::function<firstRun::Outcomes(const Configuration&, const sys::Url& relay, const HarnessID&)>
            install;
        // Switches optional integrations; the error sentence per harness whose switch failed.
        std::function<std::map<HarnessID, std::string>(const std::map<HarnessID, hooks::IntegrationOption>&,
                                                       const std::map<HarnessID, bool>&)>
            applyOptions;
        // The setup notes of each harness's targets, in order.
        std::function<std::map<HarnessID, std::vector<std::string>>(const Configuration&,
                                                                    const std::vector<HarnessID>&)>
            notes;
        // Shows a file in the file manager; on the GUI thread, returning at once. `unshown` runs
        // later, on the GUI thread, when nothing could show it.
        std::function<void(const std::string& path, std::function<void()> unshown)> reveal;

        // The built-in harnesses, audited against `launch`, installed with backups; files revealed
        // through the session's file manager, else their folder opened.
        static Operations standard(hooks::RelayExecutable launch);
    };

    // The office above the page draws with `renderer` (none: no characters) and paces its frames
    // with `timers` on the `uptime` clock.
    FirstRunWindow(const FirstRunRequest& request, Operations operations,
                   std::shared_ptr<AgentIconRenderer> renderer, desktop::UiTimers& timers,
                   std::function<double()> uptime, QWidget* parent = nullptr);

    void show() override;
    bool tourRunning() const override { return tour_ != nullptr; }
    void tourShortcutPressed(Shortcut shortcut) override;
    // Without one there is no tour to offer.
    void setTourFactory(OfficeTourFactory factory);
    void applyFacts(const SettingsDiagnostics::Facts& facts) override;

    Page page() const { return page_; }
    const std::set<HarnessID>& checked() const { return state_.checked; }
    bool isWriting() const { return state_.writing; }
    bool isChecking() const { return state_.checking; }
    bool isClosed() const { return closed_; }
    // None in reporting-only mode.
    WelcomeOfficeView* scene() const { return scene_; }
    const firstRun::Outcomes& outcomes() const { return state_.outcomes; }
    // The footer's buttons, in order.
    std::vector<PaneButton*> footerButtons() const;
    // Every text the page shows, in order.
    std::vector<std::string> pageTexts() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void go(Page page) override;
    void finishLater() override;
    void finish() override;
    void toggle(const HarnessID& harness) override;
    void setUp(std::vector<HarnessID> harnesses) override;
    void checkAgain() override;
    bool offersTour() const override { return tourFactory_ != nullptr; }
    void startTour() override;
    void reveal(const std::string& path) override;
    void shareReports(bool share) override;
    void render() override;

    // The page in force, laid out in `column`; the buttons of the footer under it.
    std::vector<firstRun::FooterButton> buildPage(firstRun::Column& column);
    void saveProgress(const std::optional<std::set<HarnessID>>& chosen);
    // The tour's hot key: the configured one (else the default), held by the application already
    // or registered for the tour while the window shows; none when neither works.
    std::optional<desktop::HotkeySpec> tourShortcut(Shortcut shortcut);
    void endTour();
    void tourFinished();
    MainTask runSetup(std::vector<HarnessID> harnesses);
    MainTask loadNotes();
    MainTask recheck(bool showResult);
    void layOut();
    // Moves the window up as far as its bottom lies below the screen's visible area.
    void keepOnScreen();
    // Out of the window now, deleted once the event being handled is over.
    static void retire(QWidget* widget);
    // The control with the keyboard, by its name or else its title, so that a render hands the
    // keyboard to the control that takes its place, or else to the window itself.
    QString focusedControl() const;
    void focusControl(const QString& control);
    void updateScene();

    Operations operations_;
    const std::optional<std::string> configurationProblem_;
    // Draws the agents' portraits on the choose page; none without art.
    const std::shared_ptr<AgentIconRenderer> renderer_;
    firstRun::State state_;
    Page page_ = Page::welcome;
    bool closed_ = false;
    bool finished_ = false;
    bool reportedDisclosure_ = false;

    WelcomeOfficeView* scene_ = nullptr;
    OfficeTourFactory tourFactory_;
    std::unique_ptr<OfficeTour> tour_;
    // Where the window's content stood when the last tour took it away; it comes back there.
    std::optional<QPoint> beforeTour_;
    std::vector<std::unique_ptr<desktop::GlobalHotkey>> temporaryHotkeys_;
    QScrollArea* scroll_ = nullptr;
    QWidget* pageWidget_ = nullptr;
    QWidget* footer_ = nullptr;
    QWidget* footerContent_ = nullptr;
    std::vector<PaneButton*> footerButtons_;
    std::vector<std::pair<KeyCommand, PaneButton*>> keyed_;
};

}  // namespace glim::app
