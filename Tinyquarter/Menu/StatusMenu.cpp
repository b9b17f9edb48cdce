/*
 * Turns the menu model into Qt actions and submenus. fillStatusMenu walks the model's items in
 * order, hands those with a submenu to the two submenu fillers and asks actionFor for the callback
 * of the rest. The connections keep copies of the callbacks, so the StatusMenuActions object need
 * not outlive the call, but whatever the callbacks refer to must still exist when an item is
 * triggered.
 */
#include "Tinyquarter/Menu/StatusMenu.hpp"

#include "Tinyquarter/Palette/Palette.hpp"

#include <QMenu>
#include <QPainter>

namespace glim::app {
namespace {

using StatusItemMenuSpec::Item;

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

QIcon dotIcon(OwnerStatus status) {
    QImage image(7, 7, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette::ownerStatusColour(status).light());
    painter.drawEllipse(QRectF(0, 0, 7, 7));
    // Painting ends before the conversion, so the pixmap is made from the finished drawing.
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

// The action of a model item; empty for the items that only carry a submenu.
std::function<void()> actionFor(const Item& item, const StatusMenuActions& actions) {
    // The update item is known by its flag, because its title changes with the update's state and
    // can contain a version, as in "Update to 1.4…".
    if (item.isUpdate) return actions.checkForUpdates;
    const std::string& title = item.title;
    if (title == "Pause All" || title == "Resume") return actions.togglePause;
    if (title == "Show Glimagents" || title == "Hide Glimagents") return actions.toggleVisibility;
    if (title == "Resume Setup…") return actions.openSetupGuide;
    if (title == "Settings…") return actions.openSettings;
    if (title == "Read Watch letter…" || title == "Watch letter unavailable…") return actions.readWatchResult;
    if (title == "Report a Problem…") return actions.reportProblem;
    if (title == "Quit Glimagents") return actions.quit;
    // A title not listed above also ends here, and fillStatusMenu then shows its item disabled.
    return {};
}

void fillLayoutMenu(QMenu& menu, OfficePresentation current,
                    const std::function<void(OfficePresentation)>& select) {
    // The ticks show `current` as it was at this call. No action group links them, so after a
    // change the menu has to be filled again to show the new layout.
    for (OfficePresentation presentation : allOfficePresentations) {
        QAction* action = menu.addAction(text(std::string(toString(presentation))));
        action->setCheckable(true);
        action->setChecked(presentation == current);
        action->setEnabled(static_cast<bool>(select));
        if (select)
            QObject::connect(action, &QAction::triggered, [select, presentation] { select(presentation); });
    }
}

}  // namespace

void fillOwnerStatusMenu(QMenu& menu, OwnerStatus current, const std::function<void(OwnerStatus)>& select) {
    // Emptied first so that filling the same menu again does not double its entries.
    // fillLayoutMenu has no such step and relies on being given a new submenu.
    menu.clear();
    menu.addSection(QStringLiteral("Your Status"));
    for (OwnerStatus status : allOwnerStatuses) {
        QAction* action = menu.addAction(dotIcon(status), text(StatusItemMenuSpec::ownerStatusTitle(status)));
        action->setCheckable(true);
        action->setChecked(status == current);
        // The action carries the status as its raw text. The handler parses it back when triggered
        // and calls nothing if the text is not a known status.
        action->setData(
            QString::fromUtf8(toString(status).data(), static_cast<qsizetype>(toString(status).size())));
        action->setEnabled(static_cast<bool>(select));
        if (select) {
            QObject::connect(action, &QAction::triggered, [select, action] {
                if (const auto chosen = parseOwnerStatus(action->data().toString().toStdString()))
                    select(*chosen);
            });
        }
    }
}

void fillStatusMenu(QMenu& menu, const StatusMenuContent& content, const StatusMenuActions& actions) {
    menu.clear();
    const std::string edition(displayName(content.edition));
    if (content.withoutTray) {
        menu.addAction(QStringLiteral("No system tray: this menu stands in for the status item"))
            ->setEnabled(false);
    }
    if (content.edition == AppEdition::local) {
        menu.addAction(text(edition))->setEnabled(false);
        menu.addSeparator();
    }
    for (const Item& item : StatusItemMenuSpec::items(content.state)) {
        if (item.isSeparator) {
            menu.addSeparator();
            continue;
        }
        // Only the shown title gets the edition's name. actionFor must still be given the item
        // with the model's title, since it looks for "Quit Glimagents" exactly.
        const std::string title = item.title == "Quit Glimagents" ? "Quit " + edition : item.title;
        if (item.submenu) {
            QMenu* submenu = menu.addMenu(text(title));
            if (*item.submenu == StatusItemMenuSpec::Submenu::layout) {
                fillLayoutMenu(*submenu, content.state.layout, actions.selectLayout);
            } else {
                fillOwnerStatusMenu(*submenu, content.state.ownerStatus, actions.selectOwnerStatus);
            }
            submenu->menuAction()->setEnabled(item.enabled);
            continue;
        }
        QAction* action = menu.addAction(text(title));
        const auto run = actionFor(item, actions);
        action->setEnabled(item.enabled && static_cast<bool>(run));
        if (item.title == "Pause All") {
            action->setToolTip(
                QStringLiteral("Pause monitoring and notifications. Your agents keep running."));
        }
        // An empty std::function throws when called, so only a filled one is connected.
        if (run) QObject::connect(action, &QAction::triggered, run);
    }
    // QMenu does not show the tooltips of its actions by default; without this the explanation on
    // "Pause All" would never appear.
    menu.setToolTipsVisible(true);
}

}  // namespace glim::app
