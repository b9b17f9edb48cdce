/*
 * Builds menus on demand from the shell's actions and its current state. A popped-up menu is
 * filled first, then stored as the open one, then shown, and it is given up when it hides. The
 * office window gets key actions and, without a status item, a lasting menu that is refilled at
 * each opening.
 */
#include "Tinyquarter/Shell/ShellMenus.hpp"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

namespace glim::app {

ShellMenus::ShellMenus(const LiveSurfaces& surfaces, Shell shell, QObject* parent)
    : QObject(parent), surfaces_(surfaces), shell_(std::move(shell)) {}

ShellMenus::~ShellMenus() = default;

void ShellMenus::fillStatusMenu(QMenu& menu) {
    // A copy takes the Watch entry, so the shared actions stay without it and each filling decides
    // afresh.
    StatusMenuActions actions = shell_.actions;
    if (surfaces_.watch)
        actions.readWatchResult = [this] {
            // Tested again at the click, because the Watch may have gone since the menu was
            // filled.
            if (surfaces_.watch) surfaces_.watch->showUnreadLetter();
        };
    app::fillStatusMenu(menu, {shell_.edition, shell_.state(), !shell_.statusItem}, actions);
}

void ShellMenus::showStatusMenu(QPoint position) {
    if (!shell_.statusItem || shell_.firstRunInFront()) return;
    auto menu = std::make_unique<QMenu>();
    fillStatusMenu(*menu);
    popUp(std::move(menu));
    // popUp() has moved the menu into `openMenu_`, so the local pointer is empty by now.
    shell_.statusItem->popUp(*openMenu_, position);
}

void ShellMenus::showOwnerStatusMenu(OwnerStatus current, QPoint screenPoint) {
    auto menu = std::make_unique<QMenu>();
    fillOwnerStatusMenu(*menu, current, [guard = QPointer<ShellMenus>(this)](OwnerStatus status) {
        if (guard) guard->shell_.actions.selectOwnerStatus(status);
    });
    popUp(std::move(menu));
    openMenu_->popup(screenPoint);
}

void ShellMenus::popUp(std::unique_ptr<QMenu> menu) {
    // Replacing the pointer deletes a menu still held from before.
    openMenu_ = std::move(menu);
    connect(openMenu_.get(), &QMenu::aboutToHide, this, [this] {
        // openMenu() turns null at once, but the deletion waits for the event loop: the menu is
        // still running its own code here, and the chosen action may be triggered only after it
        // hides.
        if (openMenu_) openMenu_.release()->deleteLater();
    });
}

void ShellMenus::installWindowActions() {
    QWidget* window = surfaces_.officeWindow ? surfaces_.officeWindow->widget() : nullptr;
    if (!window) return;
    const auto add = [&](const char* title, QKeySequence keys, std::function<void()> run) {
        auto* action = new QAction(QString::fromUtf8(title), window);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, std::move(run));
        window->addAction(action);
    };
    add("Settings…", QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] { shell_.showSettings(); });
    add("Quit", QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { shell_.actions.quit(); });
    add("Close Window", QKeySequence(Qt::CTRL | Qt::Key_W), [this] {
        if (surfaces_.officeWindow) surfaces_.officeWindow->close();
    });
    if (shell_.statusItem) return;
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        // Without a tray icon to click, the queue is the menu bar's first entry.
        if (surfaces_.popover)
            main->menuBar()->addAction(QStringLiteral("Queue"), this, [this] { shell_.togglePopover(); });
        windowStatusMenu_ =
            main->menuBar()->addMenu(QString::fromStdString(std::string(displayName(shell_.edition))));
        // Refilled at each opening to follow the current state; the filling below keeps it from
        // starting out empty.
        connect(windowStatusMenu_, &QMenu::aboutToShow, this, [this] { fillStatusMenu(*windowStatusMenu_); });
        fillStatusMenu(*windowStatusMenu_);
    }
}

}  // namespace glim::app
