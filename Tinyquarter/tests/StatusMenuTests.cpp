/*
 * Checks the entries that fillStatusMenu puts into a menu for a given edition, state and tray
 * setting, and what those entries do. Each test fills a QMenu with actions from recording, looks
 * entries up by position or exact title, and reads their text, enabled state or check mark.
 * Triggering an entry appends a name to a shared Recorded, so the list shows which actions ran and
 * in what order.
 */
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/Menu/StatusMenu.hpp"
#include "Tinyquarter/Palette/Palette.hpp"

#include <gtest/gtest.h>

#include <QMenu>

#include <vector>

namespace glim::app {
namespace {

struct Recorded {
    std::vector<std::string> calls;
};

// The callbacks hold a reference to recorded, so it must outlive the menu's use of them. Without
// withSettings the settings action stays unset, which is how a missing surface is represented.
StatusMenuActions recording(Recorded& recorded, bool withSettings = true) {
    StatusMenuActions actions;
    const auto note = [&recorded](std::string name) {
        // The name is copied into the callback because the parameter is gone once note returns.
        return [&recorded, name] { recorded.calls.push_back(name); };
    };
    actions.togglePause = note("pause");
    actions.toggleVisibility = note("visibility");
    actions.selectLayout = [&recorded](OfficePresentation p) {
        recorded.calls.push_back(std::string(toString(p)));
    };
    actions.selectOwnerStatus = [&recorded](OwnerStatus s) {
        recorded.calls.push_back(std::string(toString(s)));
    };
    if (withSettings) actions.openSettings = note("settings");
    actions.quit = note("quit");
    return actions;
}

std::vector<QAction*> items(const QMenu& menu) {
    // QMenu::actions returns a new list by value, so one copy is kept; begin and end taken from
    // two calls would belong to different lists.
    const auto actions = menu.actions();
    return {actions.begin(), actions.end()};
}

// Gives the first entry whose title matches exactly, or null if there is none.
QAction* named(const QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions()) {
        if (action->text() == title) return action;
    }
    return nullptr;
}

TEST(StatusMenu, TheLocalEditionHasItsHeaderAndQuitTitle) {
    glim::testing::qtApplication();
    Recorded recorded;
    QMenu local;
    fillStatusMenu(local, {AppEdition::local, {}, false}, recording(recorded));
    const auto localItems = items(local);
    EXPECT_EQ(localItems[0]->text(), "Glimagents Local");
    EXPECT_FALSE(localItems[0]->isEnabled());
    EXPECT_TRUE(localItems[1]->isSeparator());
    EXPECT_TRUE(named(local, "Quit Glimagents Local"));

    QMenu standard;
    fillStatusMenu(standard, {AppEdition::standard, {}, false}, recording(recorded));
    // The standard edition has no header, so the owner status entry, not a disabled title, comes
    // first.
    EXPECT_EQ(items(standard)[0]->text(), "Status: Available");
    EXPECT_TRUE(named(standard, "Quit Glimagents"));
    // Separators are actions too and are part of this number.
    EXPECT_EQ(standard.actions().size(), 11);
}

TEST(StatusMenu, NoShortcutsOneTooltipAndActionsRun) {
    glim::testing::qtApplication();
    Recorded recorded;
    QMenu menu;
    fillStatusMenu(menu, {AppEdition::standard, {.hidden = false}, false}, recording(recorded));
    int tooltips = 0;
    for (QAction* action : menu.actions()) {
        EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
        // An action with no tooltip of its own returns its text, so a difference means that one
        // was set.
        if (!action->isSeparator() && action->toolTip() != action->text()) ++tooltips;
    }
    EXPECT_EQ(tooltips, 1);
    EXPECT_EQ(named(menu, "Pause All")->toolTip(),
              "Pause monitoring and notifications. Your agents keep running.");
    named(menu, "Pause All")->trigger();
    named(menu, "Hide Glimagents")->trigger();
    named(menu, "Settings…")->trigger();
    named(menu, "Quit Glimagents")->trigger();
    // Comparing the whole list also catches an action that ran twice or out of order. The extra
    // parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(recorded.calls, (std::vector<std::string>{"pause", "visibility", "settings", "quit"}));
}

TEST(StatusMenu, AMissingSurfaceDisablesItsItemAndTheTraylessMenuSaysWhy) {
    glim::testing::qtApplication();
    Recorded recorded;
    QMenu menu;
    fillStatusMenu(menu, {AppEdition::standard, {}, true}, recording(recorded, false));
    EXPECT_EQ(items(menu)[0]->text(), "No system tray: this menu stands in for the status item");
    EXPECT_FALSE(items(menu)[0]->isEnabled());
    EXPECT_FALSE(named(menu, "Settings…")->isEnabled());
    // The recording helper never sets an action for this entry, whatever withSettings says.
    EXPECT_FALSE(named(menu, "Report a Problem…")->isEnabled());
}

TEST(StatusMenu, LayoutAndOwnerStatusSubmenusCheckTheCurrentChoice) {
    glim::testing::qtApplication();
    Recorded recorded;
    QMenu menu;
    fillStatusMenu(menu, {AppEdition::standard, {.layout = OfficePresentation::floatingBar}, false},
                   recording(recorded));
    QMenu* layout = named(menu, "Layout")->menu();
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->actions().size(), 3);
    EXPECT_EQ(layout->actions()[0]->text(), "Floating Office");
    EXPECT_TRUE(layout->actions()[1]->isChecked());
    EXPECT_FALSE(layout->actions()[0]->isChecked());
    // Choosing the layout that is already checked must still run the action, which leaves
    // "Floating Bar" as the first recorded call.
    layout->actions()[1]->trigger();

    QMenu* status = named(menu, "Status: Available")->menu();
    ASSERT_TRUE(status);
    const auto entries = items(*status);
    ASSERT_EQ(entries.size(), 5u);
    // A section header in a QMenu is a separator that carries text, so the four statuses start at
    // index 1.
    EXPECT_TRUE(entries[0]->isSeparator());  // the section header
    EXPECT_EQ(entries[0]->text(), "Your Status");
    EXPECT_EQ(entries[1]->text(), "Available");
    EXPECT_TRUE(entries[1]->isChecked());
    EXPECT_EQ(entries[4]->text(), "Off");
    // The entry's data holds the status name, the same text that triggering it records below.
    EXPECT_EQ(entries[3]->data().toString(), "away");
    const QImage dot = entries[2]->icon().pixmap(7, 7).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(QColor(dot.pixel(3, 3)), palette::ownerStatusColour(OwnerStatus::busy).light());
    // The centre is filled and the corner left clear, as expected of a round dot in a 7 by 7 icon.
    EXPECT_EQ(qAlpha(dot.pixel(0, 0)), 0);
    entries[3]->trigger();
    EXPECT_EQ(recorded.calls, (std::vector<std::string>{"Floating Bar", "away"}));
}

}  // namespace
}  // namespace glim::app
