/*
 * Builds the status menu and moves the app between its window and its floating bar with office.
 * Clicks, menu entries and shortcuts end in a few methods that first ask hostsWindowed() which
 * presentation is in use and then act on either modeWindow_ or strip_. applyLayout records the
 * user's choice and passes a change of mode to switchPresentationMode, which tears down one
 * presentation before it brings up the other. The menu's state is gathered afresh from these same
 * members each time it is filled.
 */
#include "Tinyquarter/Shell/AppDelegate.hpp"

#include "Tinyquarter/Menu/StatusMenu.hpp"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

namespace glim::app {

// The saved mode is one of three inputs: with overlay saved but no status item, this still returns
// true. Code that needs to know what is on screen has to ask here, not read presentationMode_.
bool AppDelegate::hostsWindowed() const {
    // Without a bar or a tray, the floating presentation runs in the window, unsaved.
    return presentationMode_ == PresentationMode::windowed || !environment_.surfaces.strip ||
           !environment_.statusItem;
}

// A live office knows its own preference, so the stored flag is read just when there is no office.
// A missing store or a missing flag counts as not hidden.
OfficePresentation AppDelegate::currentLayout() const {
    if (hostsWindowed()) return OfficePresentation::windowed;
    const bool hidden =
        office_ ? office_->preferredHidden()
                : environment_.defaults && environment_.defaults->flag("OfficeHidden").value_or(false);
    return resolve(PresentationMode::overlay, hidden);
}

// An empty result means there is nothing to show or hide: the app is paused, or the window or bar
// has not been built. A value therefore proves that the object for the current presentation
// exists, and toggleVisibility relies on that. Minimised and tucked both count as hidden.
std::optional<bool> AppDelegate::presentationHidden() const {
    if (paused_) return std::nullopt;
    if (hostsWindowed()) {
        if (!modeWindow_) return std::nullopt;
        return !modeWindow_->isVisible() || modeWindow_->isMinimised();
    }
    if (!strip_) return std::nullopt;
    return strip_->preferredHidden() || strip_->isTucked();
}

StatusItemMenuSpec::State AppDelegate::statusMenuState() const {
    StatusItemMenuSpec::State state;
    state.paused = paused_;
    state.ownerStatus = latestSnapshot_ ? latestSnapshot_->ownerStatus : OwnerStatus::available;
    state.layout = currentLayout();
    state.hidden = presentationHidden();
    // Until an update status has arrived, Starting stands in, so the menu item has something to
    // describe.
    state.update = (updates_ ? *updates_ : UpdateStatus{UpdateStatus::Starting{}}).menuItem();
    state.problemReportAvailable = problemReportAvailable();
    state.setupPending = pendingSetup().has_value();
    if (office_ && watch_) state.unreadWatchResult = watch_->unreadLetterTitle();
    return state;
}

// Entries that depend on a surface, the watch or the first run get their action just when that
// part is present; the others are set unconditionally.
void AppDelegate::fillStatusMenu(QMenu& menu) {
    StatusMenuActions actions;
    actions.togglePause = [this] { togglePause(); };
    actions.toggleVisibility = [this] { toggleVisibility(); };
    actions.selectLayout = [this](OfficePresentation choice) { applyLayout(choice); };
    actions.selectOwnerStatus = [this](OwnerStatus status) { setOwnerStatus(status); };
    if (watch_)
        actions.readWatchResult = [this] {
            // The watch is tested again here because it may have gone between filling the menu and
            // choosing the entry.
            if (watch_) watch_->showUnreadLetter();
        };
    if (environment_.surfaces.settings) {
        actions.openSettings = [this] { showSettings(); };
    }
    if (environment_.surfaces.problemReport) {
        actions.reportProblem = [this] { reportProblem(); };
    }
    if (firstRunBuilt() && !arguments_.simulate) actions.openSetupGuide = [this] { openSetupGuide(); };
    actions.quit = [this] { quit(0); };
    // The namespace is required: inside this member the plain name would find the method itself,
    // not the free function. The last value tells the menu that it has no status item and so lives
    // in the window.
    app::fillStatusMenu(menu, {environment_.edition, statusMenuState(), !environment_.statusItem}, actions);
}

void AppDelegate::showStatusMenu(QPoint position) {
    if (!environment_.statusItem || firstRunInFront()) return;
    openMenu_ = std::make_unique<QMenu>();
    fillStatusMenu(*openMenu_);
    // The menu exists only while it is open.
    connect(openMenu_.get(), &QMenu::aboutToHide, this, [this] {
        // The menu is still emitting this signal, so it must not be destroyed on the spot.
        // Ownership is released first and deletion left to the event loop, which also keeps
        // openMenu_ from deleting it a second time.
        if (openMenu_) openMenu_.release()->deleteLater();
    });
    environment_.statusItem->popUp(*openMenu_, position);
}

// The two positions serve different hosts: point goes to the office's own menu, while screenPoint
// is the global position that QMenu::popup expects.
void AppDelegate::showOwnerStatusChoice(QPointF point, QPoint screenPoint) {
    if (!office_) return;
    const QPointer<AppDelegate> guard(this);
    // The callback is handed to other objects, so it holds a QPointer and does nothing if the
    // delegate has been destroyed by then.
    const auto choose = [guard](OwnerStatus status) {
        if (guard) guard->setOwnerStatus(status);
    };
    if (!hostsWindowed()) {
        office_->showOwnerMenu(choose, point);
        return;
    }
    openMenu_ = std::make_unique<QMenu>();
    fillOwnerStatusMenu(*openMenu_, latestSnapshot_ ? latestSnapshot_->ownerStatus : OwnerStatus::available,
                        choose);
    connect(openMenu_.get(), &QMenu::aboutToHide, this, [this] {
        if (openMenu_) openMenu_.release()->deleteLater();
    });
    openMenu_->popup(screenPoint);
}

void AppDelegate::statusItemTriggered() {
    if (firstRunInFront()) return;
    if (!popover_) {
        showStatusMenu(QCursor::pos());
        return;
    }
    togglePopover();
}

void AppDelegate::showQueue() {
    if (!popover_) {
        showOffice(std::nullopt);
        return;
    }
    // Leaving early keeps an open popover open and avoids refreshing the watch again.
    if (popover_->isShown()) return;
    if (environment_.surfaces.refreshIntegrationWatch) environment_.surfaces.refreshIntegrationWatch();
    popover_->show();
}

void AppDelegate::showAwayHandoffs() {
    if (!popover_) return;
    if (hud_) hud_->hide();
    // The content is selected before the popover appears; showQueue then opens it, or leaves it
    // alone if it is already up.
    popover_->showAwayHandoffs();
    showQueue();
}

// Needs a popover: statusItemTriggered checks for one, and the menu bar entry is added just when
// one exists.
void AppDelegate::togglePopover() {
    if (popover_->isShown()) {
        popover_->close();
        return;
    }
    const auto now = environment_.clock->monotonic();
    // The click that dismisses the popover may also arrive here, and would reopen it at once.
    // Closed at 10.000 s, a click at 10.250 s is ignored and one at 10.251 s opens it.
    if (popoverClosedAt_ && now - *popoverClosedAt_ <= std::chrono::milliseconds(250)) return;
    if (environment_.surfaces.refreshIntegrationWatch) environment_.surfaces.refreshIntegrationWatch();
    popover_->show();
}

void AppDelegate::installWindowActions() {
    QWidget* window = modeWindow_ ? modeWindow_->widget() : nullptr;
    if (!window) return;
    const auto add = [&](const char* title, QKeySequence keys, std::function<void()> run) {
        // The window is the parent, so the actions die with it and a new window needs this method
        // to run again.
        auto* action = new QAction(QString::fromUtf8(title), window);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, std::move(run));
        window->addAction(action);
    };
    add("Settings…", QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] { showSettings(); });
    add("Quit", QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { quit(0); });
    add("Close Window", QKeySequence(Qt::CTRL | Qt::Key_W), [this] {
        if (modeWindow_) modeWindow_->close();
    });
    if (environment_.statusItem) return;
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        // Without a tray icon to click, the queue is the menu bar's first entry.
        if (popover_) main->menuBar()->addAction(QStringLiteral("Queue"), this, [this] { togglePopover(); });
        windowStatusMenu_ =
            main->menuBar()->addMenu(QString::fromStdString(std::string(displayName(environment_.edition))));
        // Refilled on each opening, so pause, layout and update entries match the state at that
        // moment.
        connect(windowStatusMenu_, &QMenu::aboutToShow, this, [this] { fillStatusMenu(*windowStatusMenu_); });
        fillStatusMenu(*windowStatusMenu_);
    }
}

// Windowed asks for the window; the two floating choices differ just in whether the office is
// hidden beside the bar.
void AppDelegate::applyLayout(OfficePresentation choice) {
    if (choice == OfficePresentation::windowed) {
        if (hostsWindowed()) {
            if (!paused_ && modeWindow_) showWindowedMode();
        } else {
            switchPresentationMode(PresentationMode::windowed);
        }
    } else {
        const bool hide = choice == OfficePresentation::floatingBar;
        if (office_ && strip_) {
            if (office_->preferredHidden() != hide) {
                office_->setPreferredHidden(hide);
                if (hide)
                    office_->hide();
                else
                    office_->show();
            }
            showBar();
        } else {
            // Reached when the office or the bar is missing, as in windowed mode. The preferences
            // are stored before the switch so that they are in place when the floating
            // presentation is built, and an earlier hidden or tucked bar is cleared so that the
            // choice becomes visible.
            if (office_)
                office_->setPreferredHidden(hide);
            else if (environment_.defaults)
                environment_.defaults->setFlag("OfficeHidden", hide);
            if (environment_.defaults) {
                environment_.defaults->setFlag("StripHidden", false);
                environment_.defaults->remove("StripTuckedEdge");
            }
            switchPresentationMode(PresentationMode::overlay);
        }
    }
    if (settingsWindow_) settingsWindow_->refreshGeneral();
}

void AppDelegate::switchPresentationMode(PresentationMode mode) {
    if (presentationMode_ == mode) return;
    // Taken before the mode changes, to tell a real change of host from a saved one. Without a
    // tray, going from overlay to windowed is true before and after, so the choice is stored and
    // nothing is rebuilt.
    const bool wasWindowed = hostsWindowed();
    presentationMode_ = mode;
    if (environment_.defaults)
        environment_.defaults->setText("PresentationMode", std::string(toString(mode)));
    if (hostsWindowed() == wasWindowed) return;
    // While paused nothing new is shown; a move to floating just drops the window and its office.
    if (paused_) {
        if (!hostsWindowed()) {
            if (modeWindow_) modeWindow_->close();
            modeWindow_.reset();
            office_.reset();
        }
        return;
    }
    if (!office_) return;
    if (hostsWindowed()) {
        if (strip_) strip_->hide();
        strip_.reset();
        showWindowedMode();
    } else {
        if (modeWindow_) modeWindow_->close();
        modeWindow_.reset();
        installPresentation(false);
    }
}

void AppDelegate::showBar() {
    if (!strip_) return;
    // Hidden by preference, tucked and not visible are separate states, so each is undone in turn.
    strip_->setPreferredHidden(false);
    strip_->untuck();
    if (!strip_->isVisible()) strip_->show();
}

void AppDelegate::toggleVisibility() {
    const auto hidden = presentationHidden();
    if (!hidden) return;
    if (hostsWindowed()) {
        if (*hidden)
            showWindowedMode();
        else
            modeWindow_->close();
    } else if (*hidden) {
        showBar();
    } else {
        strip_->setPreferredHidden(true);
        strip_->hide();
    }
    if (settingsWindow_) settingsWindow_->refreshGeneral();
}

void AppDelegate::toggleOffice() {
    if (hostsWindowed()) {
        if (modeWindow_) showWindowedMode();
        return;
    }
    if (!office_ || !strip_) return;
    const bool barShown = !strip_->preferredHidden() && !strip_->isTucked();
    // The office is folded away just when bar and office are both wanted. With the bar tucked, the
    // same command brings the bar back with the office instead.
    applyLayout(barShown && !office_->preferredHidden() ? OfficePresentation::floatingBar
                                                        : OfficePresentation::floatingOffice);
}

void AppDelegate::reopen() {
    if (firstRunWindow_) {
        firstRunWindow_->show();
        return;
    }
    if (hostsWindowed() && modeWindow_) {
        showWindowedMode();
        return;
    }
    showOffice(std::nullopt);
}

void AppDelegate::showOffice(const std::optional<SessionID>& session) {
    if (!office_) return;
    if (hostsWindowed()) {
        if (modeWindow_) showWindowedMode();
    } else {
        if (office_->preferredHidden()) office_->show();
        showBar();
    }
    // Selection follows showing, and an empty session is passed on as it is.
    office_->select(session);
    if (modeWindow_ && modeWindow_->widget()) modeWindow_->widget()->activateWindow();
}

}  // namespace glim::app
