/*
 * Decides where the office appears, in its own window or floating beside a bar, and carries out
 * requests to show, hide or switch it. The parts on screen are held in live_ and may each be
 * absent, so most paths test for them and fall back or do nothing. Queries such as currentLayout
 * and presentationHidden feed statusMenuState, while the actions in statusMenuActions lead back to
 * applyLayout and toggleVisibility. Saved preferences come into play when the live object that
 * would hold them does not exist.
 */
#include "Tinyquarter/Shell/AppDelegate.hpp"

#include <QCursor>
#include <QPointer>
#include <QWidget>

namespace glim::app {

// Being windowed is a result, not just a setting: a missing strip surface or status item forces it
// whatever mode is saved.
bool AppDelegate::hostsWindowed() const {
    // Without a bar or a tray, the floating presentation runs in the window, unsaved.
    return presentationMode_ == PresentationMode::windowed || !environment_.surfaces.strip ||
           !environment_.statusItem;
}

OfficePresentation AppDelegate::currentLayout() const {
    if (hostsWindowed()) return OfficePresentation::windowed;
    // The live office is asked first because it holds the current preference; the stored flag is
    // the fallback, and false is the fallback for that.
    const bool hidden =
        live_.office ? live_.office->preferredHidden()
                     : environment_.defaults && environment_.defaults->flag("OfficeHidden").value_or(false);
    return resolve(PresentationMode::overlay, hidden);
}

// Three answers: true, false, or none when paused or when the part concerned does not exist.
// Callers must not read none as visible.
std::optional<bool> AppDelegate::presentationHidden() const {
    if (paused_) return std::nullopt;
    if (hostsWindowed()) {
        if (!live_.officeWindow) return std::nullopt;
        return !live_.officeWindow->isVisible() || live_.officeWindow->isMinimised();
    }
    if (!live_.strip) return std::nullopt;
    return live_.strip->preferredHidden() || live_.strip->isTucked();
}

StatusItemMenuSpec::State AppDelegate::statusMenuState() const {
    StatusItemMenuSpec::State state;
    state.paused = paused_;
    // Before the first snapshot the owner is shown as available.
    state.ownerStatus = latestSnapshot() ? latestSnapshot()->ownerStatus : OwnerStatus::available;
    state.layout = currentLayout();
    state.hidden = presentationHidden();
    state.update = (updates_ ? *updates_ : UpdateStatus{UpdateStatus::Starting{}}).menuItem();
    state.problemReportAvailable = problemReportAvailable();
    state.setupPending = pendingSetup().has_value();
    if (live_.office && live_.watch) state.unreadWatchResult = live_.watch->unreadLetterTitle();
    return state;
}

// The closures capture this without a guard, so the actions must not be run after the delegate is
// gone. Settings, problem report and setup guide are left unset when their part is not available.
StatusMenuActions AppDelegate::statusMenuActions() {
    StatusMenuActions actions;
    actions.togglePause = [this] { togglePause(); };
    actions.toggleVisibility = [this] { toggleVisibility(); };
    actions.selectLayout = [this](OfficePresentation choice) { applyLayout(choice); };
    actions.selectOwnerStatus = [this](OwnerStatus status) { setOwnerStatus(status); };
    if (environment_.surfaces.settings) actions.openSettings = [this] { showSettings(); };
    if (environment_.surfaces.problemReport) actions.reportProblem = [this] { reportProblem(); };
    if (firstRunBuilt() && !arguments_.simulate) actions.openSetupGuide = [this] { openSetupGuide(); };
    actions.quit = [this] { quit(0); };
    return actions;
}

void AppDelegate::showOwnerStatusChoice(QPointF point, QPoint screenPoint) {
    if (!live_.office) return;
    const std::optional<Snapshot>& latest = latestSnapshot();
    const OwnerStatus current = latest ? latest->ownerStatus : OwnerStatus::available;
    // In the window the choice opens as an ordinary menu at the global position; the floating
    // office draws its own at point.
    if (hostsWindowed()) return menus_.showOwnerStatusMenu(current, screenPoint);
    live_.office->showOwnerMenu(
        [guard = QPointer<AppDelegate>(this)](OwnerStatus status) {
            if (guard) guard->setOwnerStatus(status);
        },
        point);
}

void AppDelegate::statusItemTriggered() {
    if (firstRunInFront()) return;
    if (!live_.popover) {
        // With no popover to toggle, a click on the status item opens the menu at the pointer
        // instead.
        menus_.showStatusMenu(QCursor::pos());
        return;
    }
    togglePopover();
}

void AppDelegate::showQueue() {
    if (!live_.popover) {
        // Without a popover the office itself stands in for the queue, with no session selected.
        showOffice(std::nullopt);
        return;
    }
    if (live_.popover->isShown()) return;
    if (environment_.surfaces.refreshIntegrationWatch) environment_.surfaces.refreshIntegrationWatch();
    live_.popover->show();
}

void AppDelegate::showAwayHandoffs() {
    if (!live_.popover) return;
    // The HUD is put away first, and the handoffs are chosen before showQueue opens the popover,
    // so it opens on them.
    if (live_.hud) live_.hud->hide();
    live_.popover->showAwayHandoffs();
    showQueue();
}

// The popover must exist; statusItemTriggered tests for it before calling.
void AppDelegate::togglePopover() {
    if (live_.popover->isShown()) {
        live_.popover->close();
        return;
    }
    const auto now = environment_.clock->monotonic();
    // Swallows a click that comes within 250 ms of closing, limit included, since it is probably
    // the one that closed the popover. After 100 ms nothing happens; after 300 ms the popover
    // opens.
    if (popoverClosedAt_ && now - *popoverClosedAt_ <= std::chrono::milliseconds(250)) return;
    if (environment_.surfaces.refreshIntegrationWatch) environment_.surfaces.refreshIntegrationWatch();
    live_.popover->show();
}

// The two hosts are judged differently: the window must also be the active one, because it can be
// visible yet covered, whereas the floating office counts once bar and office are visible and the
// bar is not tucked.
bool AppDelegate::officeInView() const {
    if (hostsWindowed()) {
        if (!live_.officeWindow || !live_.officeWindow->isVisible() || live_.officeWindow->isMinimised())
            return false;
        const QWidget* window = live_.officeWindow->widget();
        return window && window->isActiveWindow();
    }
    return live_.strip && live_.office && live_.strip->isVisible() && !live_.strip->isTucked() &&
           live_.office->isVisible();
}

void AppDelegate::applyLayout(OfficePresentation choice) {
    if (choice == OfficePresentation::windowed) {
        if (hostsWindowed()) {
            // Already in the window, so it is just brought up; while paused it stays as it is. The
            // saved mode is left alone, even when the window is forced by a missing surface.
            if (!paused_ && live_.officeWindow) showWindowedMode();
        } else {
            switchPresentationMode(PresentationMode::windowed);
        }
    } else {
        const bool hide = choice == OfficePresentation::floatingBar;
        if (live_.office && live_.strip) {
            // An office already in the wanted state is not hidden or shown again, but the bar is
            // still brought back below.
            if (live_.office->preferredHidden() != hide) {
                live_.office->setPreferredHidden(hide);
                if (hide)
                    live_.office->hide();
                else
                    live_.office->show();
            }
            showBar();
        } else {
            // No complete floating presentation exists here. What it should look like is written
            // down first, then the switch builds it if the host really changes.
            if (live_.office)
                live_.office->setPreferredHidden(hide);
            else if (environment_.defaults)
                environment_.defaults->setFlag("OfficeHidden", hide);
            if (environment_.defaults) {
                environment_.defaults->setFlag("StripHidden", false);
                environment_.defaults->remove("StripTuckedEdge");
            }
            switchPresentationMode(PresentationMode::overlay);
        }
    }
    // The settings window shows the layout too, so it is refreshed whichever branch ran.
    if (live_.settings) live_.settings->refreshGeneral();
}

void AppDelegate::switchPresentationMode(PresentationMode mode) {
    if (presentationMode_ == mode) return;
    // Must be read before presentationMode_ is assigned; afterwards the old host can no longer be
    // worked out.
    const bool wasWindowed = hostsWindowed();
    presentationMode_ = mode;
    if (environment_.defaults)
        environment_.defaults->setText("PresentationMode", std::string(toString(mode)));
    // The mode is saved by now, but if a missing surface keeps the app in its window there is
    // nothing to tear down.
    if (hostsWindowed() == wasWindowed) return;
    if (paused_) {
        if (!hostsWindowed()) {
            if (live_.officeWindow) live_.officeWindow->close();
            live_.officeWindow.reset();
            live_.office.reset();
        }
        return;
    }
    // With no office there is nothing to move; the saved mode is enough for later.
    if (!live_.office) return;
    if (hostsWindowed()) {
        if (live_.strip) live_.strip->hide();
        // The old host is hidden or closed, then destroyed, before the new one comes up, so the
        // two are not on screen together.
        live_.strip.reset();
        showWindowedMode();
    } else {
        if (live_.officeWindow) live_.officeWindow->close();
        live_.officeWindow.reset();
        installPresentation(false);
    }
}

// Clears the stored wish to hide, then the tuck, then shows the bar; missing any one of these
// could leave it out of sight.
void AppDelegate::showBar() {
    if (!live_.strip) return;
    live_.strip->setPreferredHidden(false);
    live_.strip->untuck();
    if (!live_.strip->isVisible()) live_.strip->show();
}

void AppDelegate::toggleVisibility() {
    const auto hidden = presentationHidden();
    // Past this line the window or the bar is known to exist, which is why both are used below
    // without a test.
    if (!hidden) return;
    if (hostsWindowed()) {
        if (*hidden)
            showWindowedMode();
        else
            live_.officeWindow->close();
    } else if (*hidden) {
        showBar();
    } else {
        live_.strip->setPreferredHidden(true);
        live_.strip->hide();
    }
    if (live_.settings) live_.settings->refreshGeneral();
}

void AppDelegate::toggleOffice() {
    if (hostsWindowed()) {
        if (live_.officeWindow) showWindowedMode();
        return;
    }
    if (!live_.office || !live_.strip) return;
    // Tucked counts as not shown, so the first press brings bar and office back and the next one
    // folds the office away.
    const bool barShown = !live_.strip->preferredHidden() && !live_.strip->isTucked();
    applyLayout(barShown && !live_.office->preferredHidden() ? OfficePresentation::floatingBar
                                                             : OfficePresentation::floatingOffice);
}

void AppDelegate::reopen() {
    // An unfinished first run takes precedence over the office.
    if (firstRunWindow_) {
        firstRunWindow_->show();
        return;
    }
    if (hostsWindowed() && live_.officeWindow) {
        showWindowedMode();
        return;
    }
    showOffice(std::nullopt);
}

void AppDelegate::showOffice(const std::optional<SessionID>& session) {
    if (!live_.office) return;
    if (hostsWindowed()) {
        if (live_.officeWindow) showWindowedMode();
    } else {
        if (live_.office->preferredHidden()) live_.office->show();
        showBar();
    }
    live_.office->select(session);
    // Showing a window does not by itself give it the focus, so it is activated last.
    if (live_.officeWindow && live_.officeWindow->widget()) live_.officeWindow->widget()->activateWindow();
}

}  // namespace glim::app
