#pragma once

#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimHookTransport/Relay/RelayExecutable.hpp"
#include "GlimDesktop/Timers/UiTimers.hpp"
#include "GlimDesktop/HotKeys/GlobalHotkey.hpp"
#include "Tinyquarter/FirstRun/FirstRunRows.hpp"
#include "Tinyquarter/FirstRun/OfficeTour.hpp"
#include "Tinyquarter/FirstRun/Welcome/WelcomeOfficeView.hpp"
#include "Tinyquarter/Keys/Key.hpp"
#include "Tinyquarter/Palette/Colour.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Diagnostics/SettingsDiagnostics.hpp"
#include "Tinyquarter/Shell/MainTask.hpp"
#include "Tinyquarter/Shell/ShellSurfaces.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QFont>
#include <QPoint>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace glim::app {


// The window that greets a new user, lets them pick the harnesses found here and sets up their
// hooks, then says what changed. The slow work (gathering facts, installing) runs on workers;
// results that come back after the window closed are dropped.
class FirstRunWindow : public QWidget, public FirstRunSurface {
public:
    // The raw value is the step the indicator shows, out of 5.
    enum class Page { welcome = 1, choose = 2, review = 3, finish = 5 };

    // The blocking work behind the window, replaceable by tests.
    struct Operations {
        std::function<SettingsDiagnostics::Facts(const Configuration&)> gather;
        std::function<firstRun::Outcomes(const Configuration&, const sys::Url& relay, const HarnessID&)> install;
        // Switches optional integrations; the error sentence per harness whose switch failed.
        std::function<std::map<HarnessID, std::string>(const std::map<HarnessID, hooks::IntegrationOption>&,
                                                       const std::map<HarnessID, bool>&)>
            applyOptions;
        // The setup notes of each harness's targets, in order.
        std::function<std::map<HarnessID, std::vector<std::string>>(const Configuration&, const std::vector<HarnessID>&)>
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
    FirstRunWindow(const FirstRunRequest& request, Operations operations, std::shared_ptr<AgentIconRenderer> renderer,
                   desktop::UiTimers& timers, std::function<double()> uptime, QWidget* parent = nullptr);

    void show() override;
    bool tourRunning() const override { return tour_ != nullptr; }
    void tourShortcutPressed(Shortcut shortcut) override;
    // Without one there is no tour to offer.
    void setTourFactory(OfficeTourFactory factory);
    void applyFacts(const SettingsDiagnostics::Facts& facts) override;

    static constexpr const char* unrevealedNote = "No file manager could show it. Its path, to copy:";

    Page page() const { return page_; }
    const std::set<HarnessID>& checked() const { return checked_; }
    bool isWriting() const { return writing_; }
    bool isChecking() const { return checking_; }
    bool isClosed() const { return closed_; }
    // None in reporting-only mode.
    WelcomeOfficeView* scene() const { return scene_; }
    const firstRun::Outcomes& outcomes() const { return outcomes_; }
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
    struct Footer {
        QString title;
        PaneButton::Tone tone;
        std::optional<KeyCommand> key;
        std::function<void()> action;
        bool enabled = true;
    };

    std::vector<firstRun::Row> rows() const;
    std::vector<firstRun::Row> selected() const;
    std::optional<sys::Url> relay() const;
    void render();
    void go(Page page);
    void finishLater();
    void finish();
    void toggle(const HarnessID& harness);
    void saveProgress(const std::optional<std::set<HarnessID>>& chosen);
    std::vector<Footer> welcomePage();
    std::vector<Footer> choosePage();
    std::vector<Footer> reviewPage();
    std::vector<Footer> finishPage();
    void addPreview(const firstRun::Row& row);
    void addChangedList();
    // What the page says under "Show in File Manager" when nothing could show the file.
    void addUnrevealedPath(const std::string& path);
    // "Codex's approvals stay in Codex." for each chosen harness whose approvals are not answered here.
    void addApprovalNotes(const std::vector<firstRun::Row>& chosen);
    void addLabel(const std::string& text, double points, QFont::Weight weight, const Colour* colour, int width);
    void addTitle(const std::string& text);
    void addBody(const std::string& text, bool strong = false);
    void addNote(const std::string& text, const Colour* colour = nullptr);
    // The tour's hot key: the configured one (else the default), held by the application already
    // or registered for the tour while the window shows; none when neither works.
    std::optional<desktop::HotkeySpec> tourShortcut(Shortcut shortcut);
    void startTour();
    void endTour();
    void tourFinished();
    void addOptions(const std::vector<firstRun::Row>& chosen);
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
    const Configuration configuration_;
    const bool reportingOnly_;
    const std::optional<std::string> disclosure_;
    const std::optional<std::string> configurationProblem_;
    const std::string configurationDirectory_;
    SettingsDiagnostics::Facts facts_;
    // Draws the agents' portraits on the choose page; none without art.
    const std::shared_ptr<AgentIconRenderer> renderer_;
    // The share switch: both kinds of reports, as the configuration had them until it is changed.
    bool reportingAllow_;
    Page page_ = Page::welcome;
    std::set<HarnessID> checked_;
    std::set<HarnessID> expanded_;
    // The file "Show in File Manager" could not show; its path is given to copy.
    std::optional<std::string> unrevealed_;
    std::map<HarnessID, bool> optionChoices_;
    std::map<HarnessID, std::string> optionErrors_;
    std::map<HarnessID, std::vector<std::string>> notes_;
    firstRun::Outcomes outcomes_;
    std::optional<std::string> saveProblem_;
    std::size_t route_ = 0;
    bool rechecked_ = false;
    bool checking_ = false;
    bool writing_ = false;
    bool closed_ = false;
    bool finished_ = false;
    bool deferred_ = false;
    bool reportedDisclosure_ = false;

    WelcomeOfficeView* scene_ = nullptr;
    OfficeTourFactory tourFactory_;
    std::unique_ptr<OfficeTour> tour_;
    // Where the window's content stood when the last tour took it away; it comes back there.
    std::optional<QPoint> beforeTour_;
    std::vector<std::unique_ptr<desktop::GlobalHotkey>> temporaryHotkeys_;
    // The hot keys the last tour used; kept after it ends.
    std::optional<OfficeTourSetup> tourShortcuts_;
    QScrollArea* scroll_ = nullptr;
    QWidget* pageWidget_ = nullptr;
    QVBoxLayout* pageLayout_ = nullptr;
    QWidget* footer_ = nullptr;
    QWidget* footerContent_ = nullptr;
    std::vector<PaneButton*> footerButtons_;
    std::vector<std::pair<KeyCommand, PaneButton*>> keyed_;
};

}  // namespace glim::app
