#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "Tinyquarter/Settings/Approvals/ApprovalsPage.hpp"
#include "Tinyquarter/Settings/Approvals/StandingInstructionField.hpp"
#include "Tinyquarter/Settings/Explain/ExplainPage.hpp"
#include "Tinyquarter/Settings/Pages/PrivacyPage.hpp"
#include "Tinyquarter/Settings/Pages/RemindersPage.hpp"
#include "Tinyquarter/Settings/Window/SidebarRow.hpp"
#include "Tinyquarter/tests/SettingsPagesFixture.hpp"
#include "Tinyquarter/tests/TabStops.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace glim::app {
namespace {

class SettingsFocusTest : public SettingsPagesTest {
protected:
    SettingsFocusTest() {
        context.explainHarnesses = {
            {HarnessID{"claude-code"}, "Claude Code", SpriteVariantID{"claude"}, "#d9765a"},
            {HarnessID{"codex"}, "Codex", SpriteVariantID{"codex"}, "#3aa89a"}};
        context.explainProviders = {{HarnessID{"claude-code"}, "Claude Code", "haiku"},
                                    {HarnessID{"codex"}, "Codex", "gpt-5-mini"}};
    }

    // The window open and active on `label`, Tab pressed from its sidebar row until the control
    // `find` gives once the page is built has the keyboard.
    void openOn(const std::string& label, const std::function<QWidget*()>& find) {
        window().present();
        QApplication::setActiveWindow(&window());
        select(label);
        window().row(window().selectedIndex()).setFocus(Qt::OtherFocusReason);
        QWidget* control = find();
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(tabReaches(*control)) << "Tab never reached " << describedStop(*control);
    }
};

// Space as a person presses it, at whatever has the keyboard.
void pressSpace() {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr) << "nothing has the keyboard";
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(focused, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(QApplication::focusWidget(), &release);
}

QPushButton* shownButton(QWidget& page, const QString& text) {
    for (QPushButton* button : page.findChildren<QPushButton*>())
        if (button->text() == text && button->isVisible()) return button;
    return nullptr;
}

// Every change is saved and the pages rebuilt from the file, which hides or replaces the control
// that was used: the keyboard stays on it, on the one built in its place, or, where it went, on
// the control that came after it, never on the sidebar.
TEST_F(SettingsFocusTest, ASavedChangeLeavesTheKeyboardOnTheControlThatMadeIt) {
    const auto saved = [&] { return ConfigurationLoader::load(context.store.url).configuration; };
    {
        SCOPED_TRACE("a switch the page keeps");
        auto& reminders = page<RemindersPage>("Reminders and holds");
        ASSERT_NO_FATAL_FAILURE(openOn("Reminders and holds", [&] { return &reminders.enabledSwitch(); }));
        const bool was = saved().approvalReminders.enabled;
        ASSERT_NO_FATAL_FAILURE(pressSpace());
        EXPECT_NE(saved().approvalReminders.enabled, was) << "Space saved nothing";
        EXPECT_EQ(QApplication::focusWidget(), &reminders.enabledSwitch());
        EXPECT_TRUE(reminders.enabledSwitch().isVisible());
    }
    {
        SCOPED_TRACE("a button built again with the page");
        auto& reminders = page<RemindersPage>("Reminders and holds");
        ASSERT_NO_FATAL_FAILURE(openOn("Reminders and holds", [&] {
            return shownButton(reminders, QStringLiteral("Save thresholds"));
        }));
        reminders.failedRunsField().setText(QStringLiteral("7"));
        ASSERT_NO_FATAL_FAILURE(pressSpace());
        EXPECT_EQ(saved().circles.failedRuns, 7);
        EXPECT_EQ(QApplication::focusWidget(), shownButton(reminders, QStringLiteral("Save thresholds")));
        saveShot("settings-keyboard-after-a-save");
    }
    {
        SCOPED_TRACE("a switch whose save reads the page twice");
        auto& privacy = page<PrivacyPage>("Privacy");
        ASSERT_NO_FATAL_FAILURE(openOn("Privacy", [&] { return &privacy.usageSwitch(); }));
        ASSERT_NO_FATAL_FAILURE(pressSpace());
        EXPECT_EQ(QApplication::focusWidget(), &privacy.usageSwitch());
    }
    {
        SCOPED_TRACE("a button the change takes away");
        write(R"({"explainHarnessOverrides": {"claude-code": "codex"}})");
        auto& explain = page<ExplainPage>("Explain");
        ASSERT_NO_FATAL_FAILURE(openOn("Explain", [&] { return explain.rows().at(0).useDefault; }));
        ASSERT_NO_FATAL_FAILURE(pressSpace());
        EXPECT_TRUE(saved().explainHarnessOverrides.empty());
        ASSERT_EQ(explain.rows().at(0).useDefault, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), explain.rows().at(1).popUp)
            << "the next row's provider comes after it";
    }
    for (int index = 0; index < window().pageCount(); ++index)
        EXPECT_FALSE(window().row(index).hasFocus()) << window().label(index);
}

// What Tab reaches on each page is a control the page shows with the keyboard on it: nothing that
// takes the keyboard without showing it, as each page's scrolling area and a flat button did.
TEST_F(SettingsFocusTest, EveryTabStopOfEachPageShowsTheKeyboard) {
    window().present();
    QApplication::setActiveWindow(&window());
    for (int index = 0; index < window().pageCount(); ++index) {
        SCOPED_TRACE(window().label(index));
        window().selectPage(index);
        window().row(index).setFocus(Qt::TabFocusReason);
        for (const TabStop& stop : tabStops(window()))
            EXPECT_TRUE(stop.showsFocus) << stop.name << " takes Tab unseen";
    }
    select("Approvals");
    auto& approvals = page<ApprovalsPage>("Approvals");
    const auto fields = approvals.findChildren<StandingInstructionField*>();
    ASSERT_FALSE(fields.isEmpty());
    fields.front()->resetButton().setFocus(Qt::TabFocusReason);
    saveShot("settings-approvals-reset-with-the-keyboard");
}

}  // namespace
}  // namespace glim::app
