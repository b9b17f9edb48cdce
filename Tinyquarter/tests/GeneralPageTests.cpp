/*
 * Sends synthetic Qt events to the hotkey recorder, the General settings page and the app icon
 * picker, and checks what reaches the callbacks, the disk and the labels. The recorder tests use
 * bare fields. GeneralPageTest puts a whole SettingsWindow over a temporary config file and a
 * context whose callbacks read and change the fixture's own fields, while AppIconTest gives the
 * icon choice temporary folders and a defaults file. A test usually sets a fixture field,
 * refreshes or clicks, and then reads the widgets and the logs the callbacks filled. Tests that
 * give the context a further callback do so before the window is first built, or reset window_ so
 * that it is built again.
 */
#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimDesktop/Dialogs/RecordingDialogs.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "GlimTesting/UnwritableFolder.hpp"
#include "GlimTesting/Urls.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/AppIcon/AppIconArt.hpp"
#include "Tinyquarter/AppIcon/MenuEntryOverride.hpp"
#include "Tinyquarter/Settings/General/AppIconPicker.hpp"
#include "Tinyquarter/Settings/General/GeneralPage.hpp"
#include "Tinyquarter/Settings/General/HotkeyRecorderField.hpp"
#include "Tinyquarter/Settings/General/SettingsAlertPreview.hpp"
#include "Tinyquarter/Settings/General/SettingsLayoutPreview.hpp"
#include "Tinyquarter/Settings/Window/SettingsWindow.hpp"
#include "Tinyquarter/Widgets/SegmentedControl.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/SettingsShots.hpp"

#include <gtest/gtest.h>

#include <QStandardItemModel>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>

namespace glim::app {
namespace {

// A key press as the X server delivers it while the field holds the keyboard.
void press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // sendEvent delivers at once and leaves ownership with the caller, so the event can live on
    // the stack and its handlers have run when press returns.
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &event);
}

void focusIn(QWidget& widget) {
    // The field's handler sees a focus change, but sending the event does not move Qt's own focus
    // widget. Tests that ask focusWidget() therefore call setFocus instead.
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&widget, &in);
}

// The keyboard brought to the field, then Space, which asks it to record.
void startRecording(QWidget& field) {
    focusIn(field);
    press(&field, Qt::Key_Space, Qt::NoModifier);
}

// Log of what a field tells its owner, in the order it came. The callbacks hold a pointer to this
// object, so it must stay where it is and be alive whenever the watched field reports.
struct Recording {
    std::vector<std::string> commits;
    std::vector<bool> reports;

    void watch(HotkeyRecorderField& field) {
        field.onCommit = [this](const std::string& text) { commits.push_back(text); };
        field.onRecordingChanged = [this](bool recording) { reports.push_back(recording); };
    }
};

TEST(HotkeyRecorder, RecordsTheFirstAcceptableCombination) {
    // Qt needs an application object before the first widget is made, so this comes ahead of every
    // field.
    glim::testing::qtApplication();
    // Flags built without a value hold no bit; this is the plain key press in the type the table
    // needs.
    const Qt::KeyboardModifiers none;
    // Each row sends its keys in order. The committed text uses the config file's words, opt for
    // Alt and cmd for Super, in the order ctrl, opt, shift, cmd, while shown is the label: Backtab
    // with Shift and Alt commits "opt+shift+tab" and shows "Alt+Shift+Tab". A row with nullopt
    // ends the recording without a commit, so the label set beforehand, "Alt+Space", has to come
    // back.
    const struct {
        const char* name;
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
        std::optional<std::string> committed;
        std::string shown;
    } cases[] = {
        {"ctrl alt k", {{Qt::Key_K, Qt::ControlModifier | Qt::AltModifier}}, "ctrl+opt+k", "Ctrl+Alt+K"},
        {"all four",
         {{Qt::Key_K, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier}},
         "ctrl+opt+shift+cmd+k",
         "Ctrl+Alt+Shift+Super+K"},
        {"alt space", {{Qt::Key_Space, Qt::AltModifier}}, "opt+space", "Alt+Space"},
        {"super digit", {{Qt::Key_7, Qt::MetaModifier}}, "cmd+7", "Super+7"},
        {"tab", {{Qt::Key_Tab, Qt::ControlModifier}}, "ctrl+tab", "Ctrl+Tab"},
        {"shift tab",
         {{Qt::Key_Backtab, Qt::ShiftModifier | Qt::AltModifier}},
         "opt+shift+tab",
         "Alt+Shift+Tab"},
        {"keypad enter",
         {{Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier}},
         "ctrl+return",
         "Ctrl+Return"},
        {"escape", {{Qt::Key_Escape, none}}, std::nullopt, "Alt+Space"},
        {"escape with a modifier", {{Qt::Key_Escape, Qt::ControlModifier}}, std::nullopt, "Alt+Space"},
        // Refused presses keep recording until an acceptable one comes.
        {"shift 1 then escape",
         {{Qt::Key_Exclam, Qt::ShiftModifier}, {Qt::Key_Escape, none}},
         std::nullopt,
         "Alt+Space"},
        {"modifier alone, then a key",
         {{Qt::Key_Control, Qt::ControlModifier},
          {Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier},
          {Qt::Key_O, Qt::ControlModifier | Qt::AltModifier}},
         "ctrl+opt+o",
         "Ctrl+Alt+O"},
        {"no modifier, an arrow, a function key, then a key",
         {{Qt::Key_K, none},
          {Qt::Key_Left, Qt::ControlModifier},
          {Qt::Key_F5, Qt::AltModifier},
          {Qt::Key_Comma, Qt::ControlModifier},
          {Qt::Key_J, Qt::ControlModifier}},
         "ctrl+j",
         "Ctrl+J"},
    };
    for (const auto& row : cases) {
        HotkeyRecorderField field;
        Recording recording;
        recording.watch(field);
        // Gives the label a known text, so the rows that end in Escape can tell a restored label
        // from one that was emptied or kept the recording prompt.
        field.setDisplay("Alt+Space");
        startRecording(field);
        ASSERT_TRUE(field.isRecording()) << row.name;
        EXPECT_EQ(field.shownText(), HotkeyRecorderField::recordingText) << row.name;
        // Recording is checked before each press, so a refused key that ends it too early is
        // caught at the key after it. In the last row K alone, Ctrl+Left, Alt+F5 and Ctrl+Comma
        // must all leave the field recording for Ctrl+J.
        for (std::size_t index = 0; index < row.keys.size(); ++index) {
            EXPECT_TRUE(field.isRecording()) << row.name << " before key " << index;
            press(&field, row.keys[index].first, row.keys[index].second);
        }
        EXPECT_FALSE(field.isRecording()) << row.name;
        // Compares the whole list, so a second commit from the same recording fails as surely as a
        // wrong text.
        EXPECT_EQ(recording.commits,
                  row.committed ? std::vector<std::string>{*row.committed} : std::vector<std::string>{})
            << row.name;
        EXPECT_EQ(field.shownText(), row.shown) << row.name;
        // One start and one end, however many presses were refused in between.
        EXPECT_EQ(recording.reports, (std::vector<bool>{true, false})) << row.name;
    }
}

TEST(HotkeyRecorder, RecordingEndsWithFalseHoweverTheFieldGoes) {
    glim::testing::qtApplication();
    // The window is passed by reference to its owning pointer so that the first row can destroy
    // it. The field goes with it there, so that row must not touch its field pointer afterwards.
    const struct {
        const char* name;
        std::function<void(std::unique_ptr<QWidget>&, HotkeyRecorderField*)> end;
    } cases[] = {
        {"destroyed", [](std::unique_ptr<QWidget>& window, HotkeyRecorderField*) { window.reset(); }},
        {"hidden", [](std::unique_ptr<QWidget>& window, HotkeyRecorderField*) { window->hide(); }},
        {"closed", [](std::unique_ptr<QWidget>& window, HotkeyRecorderField*) { window->close(); }},
        {"focus lost",
         [](std::unique_ptr<QWidget>&, HotkeyRecorderField* field) {
             // Sent straight to the field, so this row tests its focus handler alone, with the
             // window still open.
             QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
             QApplication::sendEvent(field, &out);
         }},
    };
    for (const auto& row : cases) {
        auto window = std::make_unique<QWidget>();
        // The window owns the field as its Qt parent. Resetting the window deletes the field in
        // the middle of a recording, and the closing false has to be reported during that
        // destruction.
        auto* field = new HotkeyRecorderField(window.get());
        window->show();
        std::vector<bool> reports;
        field->onRecordingChanged = [&reports](bool recording) { reports.push_back(recording); };
        startRecording(*field);
        row.end(window, field);
        EXPECT_EQ(reports, (std::vector<bool>{true, false})) << row.name;
        // A second start makes a new pair only.
        if (window) {
            // After hide or close the field still exists, and sendEvent reaches a widget that is
            // not on screen, so recording can start again in those rows too. Escape ends it while
            // reports is still there to take the second false.
            startRecording(*field);
            press(field, Qt::Key_Escape, Qt::NoModifier);
            EXPECT_EQ(reports, (std::vector<bool>{true, false, true, false})) << row.name;
        }
    }
}

// The keyboard alone never records: Tab and Shift+Tab pass through the field, and Space, Return
// or a click ask it to record the next combination; Escape ends that without a change, the
// keyboard still on the field.
TEST(HotkeyRecorder, OnlyAnAskStartsRecordingAndTabPassesThrough) {
    glim::testing::qtApplication();
    QWidget window;
    // Qt's default tab order follows the order in which the children are made, so Tab runs from
    // before to field to after. Making them in another order would break the checks below.
    auto* before = new QCheckBox(QStringLiteral("before"), &window);
    auto* field = new HotkeyRecorderField(&window);
    auto* after = new QCheckBox(QStringLiteral("after"), &window);
    field->move(0, 40);
    after->move(0, 80);
    window.show();
    // setFocus changes QApplication::focusWidget() only in the active window, so without this the
    // focus checks would not see the children.
    QApplication::setActiveWindow(&window);
    Recording recording;
    recording.watch(*field);
    field->setDisplay("Alt+Space");

    // Puts the focus on the first check box and sends it a Tab, so the field gets the keyboard
    // through Qt's own focus chain. The result is false when the focus ended up elsewhere.
    const auto reach = [&] {
        before->setFocus(Qt::TabFocusReason);
        press(before, Qt::Key_Tab, Qt::NoModifier);
        return QApplication::focusWidget() == field;
    };
    ASSERT_TRUE(reach()) << "Tab did not reach the field";
    EXPECT_FALSE(field->isRecording()) << "the keyboard alone started recording";
    press(field, Qt::Key_Tab, Qt::NoModifier);
    EXPECT_EQ(QApplication::focusWidget(), after) << "Tab stayed in the field";
    ASSERT_TRUE(reach());
    // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, not as Key_Tab.
    press(field, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), before) << "Shift+Tab stayed in the field";
    // Passing through in both directions must leave no trace: neither a commit nor a recording
    // report.
    EXPECT_TRUE(recording.commits.empty());
    EXPECT_TRUE(recording.reports.empty());

    // The ways to ask for a recording once the field has the keyboard. Each row runs its ask twice
    // below, so an ask must work again right after a recording has ended.
    const struct {
        const char* name;
        std::function<void()> ask;
    } asks[] = {
        {"space", [&] { press(field, Qt::Key_Space, Qt::NoModifier); }},
        {"return", [&] { press(field, Qt::Key_Return, Qt::NoModifier); }},
        {"keypad enter", [&] { press(field, Qt::Key_Enter, Qt::KeypadModifier); }},
        {"click",
         [&] {
             // The point is given in the field's own coordinates and again in global ones, as a
             // real click carries both. The event goes straight to the field, so its place in the
             // window does not matter.
             QMouseEvent down(QEvent::MouseButtonPress, QPointF(10, 10), field->mapToGlobal(QPointF(10, 10)),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(field, &down);
         }},
    };
    // Each row records twice, ending once with a commit and once with Escape, which makes the
    // reports true, false, true, false.
    for (const auto& row : asks) {
        // Only the reports are cleared for each row. The commits pile up, one per row, and are
        // counted after the loop.
        recording.reports.clear();
        ASSERT_TRUE(reach()) << row.name;
        row.ask();
        EXPECT_TRUE(field->isRecording()) << row.name;
        EXPECT_EQ(field->shownText(), HotkeyRecorderField::recordingText) << row.name;
        // Shift+Tab while recording is a combination like any other.
        press(field, Qt::Key_Backtab, Qt::ShiftModifier | Qt::ControlModifier);
        EXPECT_FALSE(field->isRecording()) << row.name;
        EXPECT_EQ(QApplication::focusWidget(), field) << row.name << ": the keyboard left with the commit";
        // There is no reach() before the second ask: it relies on the commit having left the
        // keyboard on the field.
        ASSERT_NO_FATAL_FAILURE(row.ask());
        press(field, Qt::Key_Escape, Qt::NoModifier);
        EXPECT_FALSE(field->isRecording()) << row.name;
        EXPECT_EQ(QApplication::focusWidget(), field) << row.name;
        EXPECT_EQ(recording.reports, (std::vector<bool>{true, false, true, false})) << row.name;
    }
    // Four asks give four commits. The Escape rounds add none, or the list would be longer.
    EXPECT_EQ(recording.commits, std::vector<std::string>(std::size(asks), "ctrl+shift+tab"));
    // Space with a modifier is the window's, not an ask.
    ASSERT_TRUE(reach());
    press(field, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_FALSE(field->isRecording());
}

// A settings window over a temporary config file and a pretend office. The context's callbacks
// read the fields below at the moment they are called, so a test can change a field, refresh and
// see the page follow. What the page asks of the program is logged in told, in order.
class GeneralPageTest : public ::testing::Test {
protected:
    // The fixture is constructed before SetUp runs, so the constructor must not build the window.
    // It is left to window(), which the test bodies call.
    void SetUp() override { glim::testing::qtApplication(); }
    // The shared appearance outlives the fixture, so a report left in it would carry over to later
    // tests.
    void TearDown() override { desktop::Appearance::shared().clearReport(); }

    GeneralPageTest() {
        // futureKey is there to see whether a save keeps an entry the page does not edit. The two
        // hotkeys are the ones the fields show as "Alt+Space" and "Alt+Shift+Space" until a test
        // records another.
        write(R"({"futureKey": [1, 2], "globalHotkey": "opt+space", "officeHotkey": "opt+shift+space"})");
        context.store.url = glim::testing::url(*sys::fileURL(path));
        context.layout = [this] { return layout; };
        // Logs the choice and then adopts it, so the layout callback reports the new layout from
        // here on.
        context.onSetLayout = [this](OfficePresentation chosen) {
            told.push_back("layout " + std::string(toString(chosen)));
            layout = chosen;
        };
        context.jumpState = [this] { return jump; };
        context.arrivalSound = [this] { return arrival; };
        context.officeVisible = [this] { return officeVisible; };
        // Flips the effective state as an office that accepts the click would. With no jump state,
        // meaning no office, the call is logged and nothing else changes.
        context.onToggleJump = [this] {
            told.push_back("jump");
            if (jump) jump->effective = !jump->effective;
        };
        context.onHotkeyChanged = [this](const std::string& text) { told.push_back("hud " + text); };
        context.onOfficeHotkeyChanged = [this](const std::string& text) { told.push_back("office " + text); };
        // Start and end go into the same log as the hotkey hand-overs, which lets a test check
        // their order against each other.
        context.onHotkeyRecording = [this](bool recording) {
            told.push_back(recording ? "recording" : "recorded");
        };
        context.recoveryEnabled = [this] { return recovery; };
        // Throws before anything is stored, so recoveryEnabled goes on reporting false after a
        // click.
        context.onSetRecoveryEnabled = [this](bool) { throw Error("The recovery file is read-only."); };
        // An empty optional means there is no setting to show, and the page answers it with a
        // disabled switch.
        context.recoveryKeepAwakeEnabled = [] { return std::optional<bool>(); };
        context.recoveryHarnesses = "Claude Code, pi";
    }

    // Replaces the whole content. The temporary stream closes at the end of the statement, so the
    // next reader finds the complete text.
    void write(const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }
    // Builds the window on first use, so a test can finish the context beforehand. After
    // window_.reset() the next call builds a new one from the context as it then stands.
    SettingsWindow& window() {
        if (!window_) {
            window_ = std::make_unique<SettingsWindow>(context, dialogs);
            // Answers whether a key is free: Ctrl+Alt+K counts as taken and any other display as
            // free. The log also shows which keys were turned down before the probe was asked.
            window_->generalPage().probe = [this](const desktop::HotkeySpec& spec) {
                probed.push_back(spec.display);
                return spec.display != "Ctrl+Alt+K";
            };
            window_->present();
        }
        return *window_;
    }
    GeneralPage& page() { return window().generalPage(); }
    std::string text(TextLabel* label) { return label ? label->text().toStdString() : "<none>"; }
    void record(HotkeyRecorderField& field, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        startRecording(field);
        press(&field, key, modifiers);
    }
    void saveShot(const std::string& name) { saveSettingsShots(window(), name, &page()); }

    // Members are made in this order and destroyed in reverse. path needs dir, and window_ stands
    // last so that it goes first, while the context, dialogs and logs it uses still exist.
    glim::testing::TemporaryDirectory dir{"glim-general-page"};
    std::string path = dir.path("config.json");
    SettingsContext context;
    desktop::RecordingDialogs dialogs;
    OfficePresentation layout = OfficePresentation::floatingOffice;
    // Here and in arrival an empty value stands for no office, which the page shows as a paused
    // row. A value without arguments has the state's default flags.
    std::optional<OfficeJumpState> jump = OfficeJumpState{};
    std::optional<bool> arrival = true;
    bool officeVisible = true;
    std::optional<bool> recovery = false;
    std::vector<std::string> told;
    std::vector<std::string> probed;
    std::unique_ptr<SettingsWindow> window_;
};

TEST_F(GeneralPageTest, IsTheFirstPageAndShowsTheOfficeAsItIs) {
    EXPECT_EQ(window().label(0), "General");
    EXPECT_EQ(window().selectedIndex(), 0);
    // Both subtitles depend on the layout. The two floating layouts share the office hotkey's
    // text, and windowed has its own, because the key then brings the window forward instead of
    // switching.
    const struct {
        OfficePresentation layout;
        const char* subtitle;
        const char* officeHotkey;
    } layouts[] = {
        {OfficePresentation::floatingOffice, "Keep the bar and office above other apps.",
         "Switches between Floating Office and Floating Bar."},
        {OfficePresentation::floatingBar, "Keep just the bar above other apps.",
         "Switches between Floating Office and Floating Bar."},
        {OfficePresentation::windowed, "Use a resizable office window with a taskbar entry.",
         "Brings the office window forward from any app."},
    };
    for (const auto& row : layouts) {
        layout = row.layout;
        // Has the page read the context again after the fixture field changed.
        window().refreshGeneral();
        EXPECT_EQ(page().layoutPicker().currentText().toStdString(), toString(row.layout));
        EXPECT_EQ(text(page().layoutSubtitle()), row.subtitle);
        EXPECT_EQ(text(page().officeHotkeySubtitle()), row.officeHotkey);
    }

    constexpr const char* paused = "Paused \u2014 resume to change.";
    // In these rows the jump switch is on when the second flag is set and disabled when the third
    // is. So {false, true, true} gives a switch that is on but cannot be changed, with a subtitle
    // that says why. An empty optional gives an unchecked, disabled switch with the paused text.
    // Whether the office is visible affects just the arrival subtitle, which gains a sentence when
    // it is hidden.
    const struct {
        const char* name;
        std::optional<OfficeJumpState> jump;
        std::optional<bool> arrival;
        bool visible;
        bool jumpOn, jumpEnabled;
        const char* jumpSubtitle;
        bool arrivalOn, arrivalEnabled;
        const char* arrivalSubtitle;
    } states[] = {
        {"no office", std::nullopt, std::nullopt, true, false, false, paused, false, false, paused},
        {"walking, visible", OfficeJumpState{false, false, false}, true, true, false, true,
         "Agents hop to their next spot instead of walking.", true, true,
         "Play a soft tap when an agent reaches your desk."},
        {"jumping, hidden", OfficeJumpState{true, true, false}, false, false, true, true,
         "Agents hop to their next spot instead of walking.", false, true,
         "Play a soft tap when an agent reaches your desk. Silent while the office is not showing."},
        {"reduced motion", OfficeJumpState{false, true, true}, true, true, true, false,
         "Reduce Motion is on, so agents jump between spots. Let them walk from the desktop settings.", true,
         true, "Play a soft tap when an agent reaches your desk."},
    };
    for (const auto& row : states) {
        jump = row.jump;
        arrival = row.arrival;
        officeVisible = row.visible;
        window().refreshGeneral();
        EXPECT_EQ(page().jumpSwitch().isChecked(), row.jumpOn) << row.name;
        EXPECT_EQ(page().jumpSwitch().isEnabled(), row.jumpEnabled) << row.name;
        EXPECT_EQ(text(page().jumpSubtitle()), row.jumpSubtitle) << row.name;
        EXPECT_EQ(page().arrivalSwitch().isChecked(), row.arrivalOn) << row.name;
        EXPECT_EQ(page().arrivalSwitch().isEnabled(), row.arrivalEnabled) << row.name;
        EXPECT_EQ(text(page().arrivalSubtitle()), row.arrivalSubtitle) << row.name;
    }
}

TEST_F(GeneralPageTest, SwitchesShowWhatTheOfficeReportsAfterTheClick) {
    // Starts with the effective state off. The click logs "jump" and the callback flips the state
    // to on, which the switch has to agree with afterwards.
    jump = OfficeJumpState{false, false, false};
    page().jumpSwitch().click();
    EXPECT_EQ(told, (std::vector<std::string>{"jump"}));
    EXPECT_TRUE(page().jumpSwitch().isChecked());
    // The office ignores the click while the system forces jumping.
    jump = OfficeJumpState{false, true, true};
    context.onToggleJump = [] {};
    window().refreshGeneral();
    EXPECT_FALSE(page().jumpSwitch().isEnabled());

    // The choice is set from code, so the page's handler is called by hand. The subtitle checked
    // below belongs to the layout the callback has just adopted.
    page().layoutPicker().setCurrentText("Windowed");
    page().layoutChanged();
    EXPECT_EQ(told.back(), "layout Windowed");
    EXPECT_EQ(text(page().layoutSubtitle()), "Use a resizable office window with a taskbar entry.");
}

TEST_F(GeneralPageTest, WithoutASystemTrayTheFloatingLayoutsAreOffAndTheRowSaysWhy) {
    // Reads the enabled flag of each entry in list order. It relies on the picker's model being a
    // QStandardItemModel, which keeps such a flag per item.
    const auto floatingEnabled = [&] {
        std::vector<bool> enabled;
        const auto* items = qobject_cast<QStandardItemModel*>(page().layoutPicker().model());
        for (int row = 0; row < items->rowCount(); ++row) enabled.push_back(items->item(row)->isEnabled());
        return enabled;
    };
    // Builds the window while the context has no floatingLayoutsAvailable callback, and every
    // layout is then on offer.
    window();
    EXPECT_EQ(floatingEnabled(), (std::vector<bool>{true, true, true}));
    bool tray = false;
    // The callback holds a reference to tray, so changing the variable later changes the answer
    // without touching the context.
    context.floatingLayoutsAvailable = [&] { return tray; };
    // Drops the window built without the callback, so the next window() call makes one that knows
    // it.
    window_.reset();
    layout = OfficePresentation::windowed;
    window().refreshGeneral();
    const std::string why =
        "Floating Office and Floating Bar need a system tray, which this desktop does not have.";
    EXPECT_EQ(text(page().layoutSubtitle()), why);
    EXPECT_EQ(page().layoutPicker().toolTip().toStdString(), why);
    // Made from the list of layouts, so the expectation keeps the picker's order if that list is
    // rearranged.
    std::vector<bool> expected;
    for (const OfficePresentation choice : allOfficePresentations)
        expected.push_back(choice == OfficePresentation::windowed);
    EXPECT_EQ(floatingEnabled(), expected);
    // A tray that turns up later needs a refresh and no new window.
    tray = true;
    window().refreshGeneral();
    EXPECT_EQ(floatingEnabled(), (std::vector<bool>{true, true, true}));
}

TEST_F(GeneralPageTest, AFailingRecoverySetterRestoresTheSwitchAndSaysWhy) {
    EXPECT_TRUE(page().recoverySwitch().isEnabled());
    EXPECT_FALSE(page().recoveryKeepAwakeSwitch().isEnabled());
    // The click turns the switch on, the setter throws, and the switch has to be off again because
    // nothing was stored. The dialog log joins the heading and the error's own text with " | ".
    page().recoverySwitch().click();
    EXPECT_FALSE(page().recoverySwitch().isChecked());
    EXPECT_EQ(
        dialogs.shown(),
        (std::vector<std::string>{"Recovery setting could not be saved | The recovery file is read-only."}));
}

TEST_F(GeneralPageTest, ARecordedKeyIsSavedWithTheFileKeysAndHandedOnAsTheFileHoldsIt) {
    record(page().officeHotkeyField(), Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
    // Loaded afresh from disk, so the check covers what was written and not what the page
    // remembers.
    const auto saved = ConfigurationLoader::load(context.store.url);
    EXPECT_EQ(saved.configuration.officeHotkey, "ctrl+opt+o");
    // A save must carry over entries it does not edit. Writing a new document with just the known
    // settings would lose this one.
    EXPECT_EQ(saved.document["futureKey"], nlohmann::json::parse("[1, 2]"));
    // The rebuild after the save ends the recording before the program is handed the key.
    EXPECT_EQ(told, (std::vector<std::string>{"recording", "recorded", "office ctrl+opt+o"}));
    // The field shows the key in display words, while the file and the callback hold "ctrl+opt+o".
    EXPECT_EQ(page().officeHotkeyField().shownText(), "Ctrl+Alt+O");
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(GeneralPageTest, ATakenKeyIsNotSaved) {
    // Kept to compare the whole file later: a refused key must not even cause a rewrite with the
    // same settings in another form.
    const std::string before = glim::testing::contents(path);
    // The rows refer to fields of the window built here, so the window must not be reset before
    // the loop is done. The last two rows try each hotkey in the other one's field, since the
    // clash has to be noticed from both sides.
    const struct {
        const char* name;
        HotkeyRecorderField& field;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* alert;
        const char* shown;
    } cases[] = {
        {"held by another program", page().officeHotkeyField(), Qt::Key_K,
         Qt::ControlModifier | Qt::AltModifier,
         "Ctrl+Alt+K is already used by another program, often the window manager. | Choose another "
         "shortcut.",
         "Alt+Shift+Space"},
        {"the other field's key", page().officeHotkeyField(), Qt::Key_Space, Qt::AltModifier,
         "Alt+Space is already the HUD hotkey. | Choose another shortcut.", "Alt+Shift+Space"},
        {"the other field's key, from the HUD field", page().hotkeyField(), Qt::Key_Space,
         Qt::AltModifier | Qt::ShiftModifier,
         "Alt+Shift+Space is already the office hotkey. | Choose another shortcut.", "Alt+Space"},
    };
    for (const auto& row : cases) {
        // Both logs start empty for each row, so an alert or report from the row before cannot
        // satisfy the checks.
        dialogs.requests.clear();
        told.clear();
        record(row.field, row.key, row.modifiers);
        EXPECT_EQ(dialogs.shown(), std::vector<std::string>{row.alert}) << row.name;
        EXPECT_EQ(glim::testing::contents(path), before) << row.name;
        // The recording starts and ends as usual, but no hotkey is handed on after it.
        EXPECT_EQ(told, (std::vector<std::string>{"recording", "recorded"})) << row.name;
        EXPECT_EQ(row.field.shownText(), row.shown) << row.name;
    }
    // Only the first row gets as far as the probe. A clash with the other field is found without
    // asking it.
    EXPECT_EQ(probed, std::vector<std::string>{"Ctrl+Alt+K"});
}

TEST_F(GeneralPageTest, AnUnreadableFileTakesNoKeyAndStaysAsItIs) {
    // The window is built while the file can still be read, so the failure below comes from saving
    // the key and not from opening the page.
    window();
    // JSON cut off after the colon, which cannot be parsed.
    write("{\"officeHotkey\": ");
    const std::string before = glim::testing::contents(path);
    record(page().officeHotkeyField(), Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(dialogs.requests.size(), 1U);
    EXPECT_EQ(dialogs.requests[0].message, SettingsWriters::failureMessage);
    // The broken text has to stay as it is. Replacing it with a fresh document would throw away
    // whatever else the file held.
    EXPECT_EQ(glim::testing::contents(path), before);
    EXPECT_EQ(told, (std::vector<std::string>{"recording", "recorded"}));
}

TEST_F(GeneralPageTest, AStoredKeyAnotherProgramHoldsSaysSo) {
    // True for the office key and false for the HUD key, so one subtitle reports the clash and the
    // other keeps its usual text.
    context.hotkeyRegistered = [](Shortcut which) { return which == Shortcut::office; };
    EXPECT_EQ(text(page().hudHotkeySubtitle()), "Taken by another program \u2014 choose another.");
    EXPECT_EQ(text(page().officeHotkeySubtitle()), "Switches between Floating Office and Floating Bar.");
}

TEST_F(GeneralPageTest, AlertsShowOnlyWithTheIslandsPreferences) {
    // Without the islandPreferences callback the page has no alerts section, so the window is
    // dropped and the callbacks are added for a new one.
    EXPECT_FALSE(page().showsAlerts());
    window_.reset();
    IslandPreferences stored;
    std::vector<IslandPreferences> saved;
    context.islandPreferences = [&stored] { return stored; };
    // Keeps each save and makes it the stored value, so every later change builds on the one
    // before, as with a real store.
    context.onSaveIslandPreferences = [&](const IslandPreferences& preferences) {
        saved.push_back(preferences);
        stored = preferences;
    };
    ASSERT_TRUE(page().showsAlerts());
    EXPECT_EQ(text(page().glimSubtitle()), "Show these alerts when the office is out of view.");
    EXPECT_FALSE(page().presentation().segment(1).isEnabled());
    EXPECT_EQ(page().presentationHelp().text().toStdString(),
              "Live Activities need a notification server that shows buttons.");
    // The defaults have event 0 on and event 3 off, so the click on event 3 below adds an event
    // instead of removing one.
    EXPECT_TRUE(page().islandEvent(0).isChecked());
    EXPECT_FALSE(page().islandEvent(3).isChecked());

    // Three changes make three saves, so saved[0] belongs to the event switch, saved[1] to the
    // animation and saved[2] to the mode. The mode is set from code, which is why its handler is
    // called by hand.
    page().islandEvent(3).click();
    page().islandAnimation().segment(1).click();
    page().islandMode().setCurrentText("Off");
    page().islandChanged(false);
    ASSERT_EQ(saved.size(), 3U);
    EXPECT_TRUE(saved[0].events.contains(IslandEvent::completed));
    EXPECT_EQ(saved[1].animation, IslandPreferences::Animation::walking);
    EXPECT_EQ(saved[2].mode, IslandPreferences::Mode::off);
    // Without live notifications the stored choice stays whatever the control shows.
    EXPECT_EQ(saved[2].useLiveActivities, false);
    // Turning alerts off changes the summary line and disables every control that would have no
    // effect, whatever each one was set to.
    EXPECT_EQ(text(page().glimSubtitle()), "Agent alerts are off.");
    for (std::size_t index = 0; index < allIslandEvents.size(); ++index)
        EXPECT_FALSE(page().islandEvent(index).isEnabled()) << index;
    EXPECT_FALSE(page().presentation().isEnabled());
    EXPECT_FALSE(page().islandAnimation().isEnabled());
}

TEST_F(GeneralPageTest, OnlyAnimationAndPresentationChangesReplayThePreview) {
    // The previews are drawn with art from the build folder. The renderer is set before the first
    // page() call.
    const std::string art = GLIM_ART_BUILD_DIR;
    context.iconRenderer =
        std::make_shared<AgentIconRenderer>(OfficeArtLocation(art + "/art-manifest.json", art));
    // The getter gives the defaults each time and the saves go nowhere, so nothing chosen in this
    // test is ever read back.
    context.islandPreferences = [] { return IslandPreferences{}; };
    context.onSaveIslandPreferences = [](const IslandPreferences&) {};
    desktop::ManualUiTimers timers;
    // The timers go in before reloadPages, so that what the reload builds can use them. The test
    // does not fire them itself.
    page().previewTimers = &timers;
    window().reloadPages();
    ASSERT_NE(page().alertPreview(), nullptr);
    ASSERT_NE(page().layoutPreview(), nullptr);
    // Looks the preview up at each call, so no pointer is kept across a change that might replace
    // it.
    const auto playing = [&] { return page().alertPreview()->isPlaying(); };
    page().islandEvent(3).click();
    EXPECT_FALSE(playing()) << "an event switch";
    page().islandMode().setCurrentText("Always");
    page().islandChanged(false);
    EXPECT_FALSE(playing()) << "the mode";
    page().islandAnimation().segment(1).click();
    EXPECT_TRUE(playing()) << "the animation";
    // Comes after the animation click on purpose: a preview has to be playing for this step to
    // show that turning alerts off stops it.
    page().islandMode().setCurrentText("Off");
    page().islandChanged(false);
    EXPECT_FALSE(playing()) << "alerts off rest the preview";

    layout = OfficePresentation::floatingBar;
    window().refreshGeneral();
    EXPECT_EQ(page().layoutPreview()->choice(), OfficePresentation::floatingBar);
}

TEST_F(GeneralPageTest, PicturesLightAndDark) {
    const std::string art = GLIM_ART_BUILD_DIR;
    context.iconRenderer =
        std::make_shared<AgentIconRenderer>(OfficeArtLocation(art + "/art-manifest.json", art));
    // The entry has no installed original and points into the temporary folder, which keeps the
    // pictures away from the user's own menu entries.
    const MenuEntryOverride entry(std::nullopt, dir.path("applications"));
    context.appIcons = AppIconSelection::make(
        std::make_shared<desktop::UserDefaults>(dir.path("defaults.ini")), art + "/AppIcons",
        [entry](const std::optional<std::string>& icon) { return entry.write(icon); }, [](const QImage*) {});
    // make gives nothing when an icon does not load. The page would then leave the icon row out
    // and the pictures would lack it.
    ASSERT_TRUE(context.appIcons);
    context.islandPreferences = [] { return IslandPreferences{}; };
    context.recoveryStatus = [] { return std::string("No recovery attempts yet."); };
    // Leaves the office key unregistered, so the pictures include the subtitle of a key held by
    // another program.
    context.hotkeyRegistered = [](Shortcut which) { return which == Shortcut::hud; };
    saveShot("settings-general");
}

TEST_F(GeneralPageTest, RecoveryStatusOpensOneWindowThatTheSettingsClose) {
    // Each read gives a new text, so the window's content tells how many times the status was
    // fetched.
    int reads = 0;
    context.recoveryStatus = [&reads] { return "read " + std::to_string(++reads); };
    QPushButton* button = nullptr;
    // Finds the button by its label. isVisibleTo asks whether it would show along with the page,
    // so a hidden button with the same text is passed over.
    for (QPushButton* candidate : page().findChildren<QPushButton*>()) {
        if (candidate->text() == "View recovery status\u2026" && candidate->isVisibleTo(&page()))
            button = candidate;
    }
    ASSERT_NE(button, nullptr);
    button->click();
    RecoveryStatusWindowController* shown = window().recoveryStatusWindow();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->history()->toPlainText().toStdString(), "read 1");
    // A second click has to keep the same window and read the status again, hence the same pointer
    // and "read 2".
    button->click();
    EXPECT_EQ(window().recoveryStatusWindow(), shown);
    EXPECT_EQ(shown->history()->toPlainText().toStdString(), "read 2");
    window().close();
    // Lets what the closing has queued run before the pointer is checked.
    QApplication::processEvents();
    EXPECT_EQ(window().recoveryStatusWindow(), nullptr);
}

// The icon choice over a temporary user defaults file, icon folder and data folder.
class AppIconTest : public ::testing::Test {
protected:
    void SetUp() override { glim::testing::qtApplication(); }

    AppIconTest() {
        std::filesystem::create_directories(icons);
        for (const AppIconChoice choice : allAppIconChoices) {
            QImage image(8, 8, QImage::Format_ARGB32);
            // Gives each icon its own hue, 40 times the choice's number, so choice 2 gets 80 and a
            // single pixel tells which icon was shown. Hues end at 359, so this works for numbers
            // up to 8.
            image.fill(QColor::fromHsv(40 * static_cast<int>(choice), 200, 200));
            image.save(QString::fromStdString(icons + "/" + std::string(rawValue(choice)) + ".png"));
        }
        std::filesystem::create_directories(dir.path("prefix/share/applications"));
        // The installed entry that an override starts from. It has a translated Icon line and a
        // second group with its own Icon, to check that the first is dropped and the second left
        // alone.
        std::ofstream(dir.path("prefix/share/applications/glimagents.desktop"))
            << "[Desktop Entry]\nName=Glimagents\nIcon=glimagents\nIcon[de]=glimagents\nExec=glimagents\n"
               "[Desktop Action New]\nIcon=other\n";
    }

    // The entry is copied into the callback, so the selection does not depend on the argument
    // living on. shown gets the first pixel of each icon, or 0 for a null image, which an opaque
    // icon cannot produce.
    std::shared_ptr<AppIconSelection> make(const MenuEntryOverride& entry) {
        return AppIconSelection::make(
            defaults, icons, [entry](const std::optional<std::string>& icon) { return entry.write(icon); },
            [this](const QImage* image) { shown.push_back(image ? image->pixel(0, 0) : 0); });
    }
    // HOME names a folder other than the data folder, so a file that turns up under data shows
    // that XDG_DATA_HOME was followed.
    MenuEntryOverride installed() {
        return MenuEntryOverride::forInstall(dir.path("prefix"),
                                             {{"XDG_DATA_HOME", dir.path("data")}, {"HOME", "/none"}});
    }
    // Read back from the file the choice names. PNG is lossless, so the colours can be compared
    // exactly.
    QRgb colour(AppIconChoice choice) { return QImage(QString::fromStdString(iconPath(choice))).pixel(0, 0); }
    std::string iconPath(AppIconChoice choice) {
        return icons + "/" + std::string(rawValue(choice)) + ".png";
    }

    glim::testing::TemporaryDirectory dir{"glim-app-icons"};
    std::string icons = dir.path("AppIcons");
    std::shared_ptr<desktop::UserDefaults> defaults =
        std::make_shared<desktop::UserDefaults>(dir.path("defaults.ini"));
    std::vector<QRgb> shown;
};

TEST_F(AppIconTest, AChoiceIsRememberedShownAndNamedInTheMenuEntry) {
    const MenuEntryOverride entry = installed();
    const auto selection = make(entry);
    ASSERT_TRUE(selection);
    // select hands back a failure or nothing, so a false result means that it worked.
    EXPECT_FALSE(selection->select(AppIconChoice::pi));
    EXPECT_EQ(defaults->text("appIconChoice"), "pi");
    EXPECT_EQ(shown, std::vector<QRgb>{colour(AppIconChoice::pi)});
    const std::string written = dir.path("data/applications/glimagents.desktop");
    // The main Icon line now holds the full path of the picture, the translated line is gone so
    // that it cannot win over the choice, and the action's icon is as before.
    EXPECT_EQ(glim::testing::contents(written),
              "[Desktop Entry]\nName=Glimagents\nIcon=" + iconPath(AppIconChoice::pi) +
                  "\nExec=glimagents\n[Desktop Action New]\nIcon=other\n");
    struct stat status {};
    ASSERT_EQ(::stat(written.c_str(), &status), 0);
    // The mask drops the file type and keeps the permission bits along with set-id and sticky, so
    // an extra bit fails the check too.
    EXPECT_EQ(status.st_mode & 07777, 0644U);
    EXPECT_TRUE(entry.names(iconPath(AppIconChoice::pi)));

    // codex is the default, so choosing it undoes the choice: the saved value and the override
    // file go, and the null image is logged as 0.
    EXPECT_FALSE(selection->select(AppIconChoice::codex));
    EXPECT_FALSE(defaults->text("appIconChoice"));
    EXPECT_FALSE(std::filesystem::exists(written));
    EXPECT_EQ(shown, (std::vector<QRgb>{colour(AppIconChoice::pi), 0}));
    EXPECT_EQ(selection->selected(), AppIconChoice::codex);
}

TEST_F(AppIconTest, TheSavedChoiceIsAppliedAtLaunch) {
    const MenuEntryOverride entry = installed();
    // A saved choice other than the default is shown in every case, but the entry is written only
    // when it is not already in place. The default needs neither step, and an unknown name such as
    // "aqua" falls back to it.
    const struct {
        const char* stored;
        bool alreadyWritten;
        AppIconChoice selected;
        bool written;
    } cases[] = {
        {"claude", false, AppIconChoice::claude, true},
        {"claude", true, AppIconChoice::claude, false},
        {"codex", false, AppIconChoice::codex, false},
        {"aqua", false, AppIconChoice::codex, false},
    };
    for (const auto& row : cases) {
        // Clears what the row before left. remove simply returns false when there is no file, so
        // the first row needs no special case.
        std::filesystem::remove(dir.path("data/applications/glimagents.desktop"));
        shown.clear();
        defaults->setText("appIconChoice", row.stored);
        const auto selection = make(entry);
        // In the second row the flag says the entry is in place although the file was just
        // removed, so a needless write would show up as a file.
        selection->applySaved(row.alreadyWritten);
        EXPECT_EQ(selection->selected(), row.selected) << row.stored;
        EXPECT_EQ(shown.size(), row.selected == AppIconChoice::codex ? 0U : 1U) << row.stored;
        EXPECT_EQ(std::filesystem::exists(dir.path("data/applications/glimagents.desktop")), row.written)
            << row.stored;
    }
}

TEST_F(AppIconTest, ADevelopmentBuildWritesNoEntryAndStillChanges) {
    // Without an install prefix there is no entry to copy. The relative XDG_DATA_HOME is passed
    // over, and the path falls back to .local/share under HOME.
    const MenuEntryOverride entry = MenuEntryOverride::forInstall(
        std::nullopt, {{"XDG_DATA_HOME", "relative"}, {"HOME", dir.path("home")}});
    EXPECT_EQ(entry.overridePath(), dir.path("home") + "/.local/share/applications/glimagents.desktop");
    const auto selection = make(entry);
    // Having no entry to write is not a failure: the choice still goes through.
    EXPECT_FALSE(selection->select(AppIconChoice::zcode));
    EXPECT_EQ(selection->selected(), AppIconChoice::zcode);
    // Checks the home folder itself, so even an empty directory made on the way would be noticed.
    EXPECT_FALSE(std::filesystem::exists(dir.path("home")));
}

TEST_F(AppIconTest, AMissingIconOffersNoChoice) {
    std::filesystem::remove(iconPath(AppIconChoice::antigravity));
    EXPECT_FALSE(make(installed()));
    // The file is there again but does not decode, which must count the same as no file. One bad
    // icon withdraws the whole choice.
    std::ofstream(iconPath(AppIconChoice::antigravity)) << "not a picture";
    EXPECT_FALSE(make(installed()));
}

TEST_F(AppIconTest, AnUnwritableFolderAlertsAndChangesNothing) {
    glim::testing::UnwritableFolder locked(dir.path("data/applications"));
    // If the folder could not be made unwritable, the write would succeed and the test would prove
    // nothing, so it is skipped with the reason.
    if (locked.failure()) GTEST_SKIP() << *locked.failure();
    const auto selection = make(installed());
    std::vector<std::string> alerts;
    int changes = 0;
    // The first callback counts successful changes and the second collects failures; a pick that
    // fails must reach just the second.
    AppIconPicker picker(
        selection, [&] { ++changes; },
        [&](const AppIconSelection::Failure& failure) { alerts.push_back(failure.message); });
    picker.pick(2);
    EXPECT_EQ(alerts, std::vector<std::string>{"Glimagents could not write its menu entry in " +
                                               dir.path("data/applications") + "."});
    // After a failed write the saved value, the shown icon, the selection and the checked button
    // must all be as before. Storing or showing the choice ahead of the write would break this
    // unless it were taken back.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(selection->selected(), AppIconChoice::codex);
    EXPECT_FALSE(defaults->text("appIconChoice"));
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(picker.button(0).isChecked());
    EXPECT_FALSE(picker.button(2).isChecked());
}

TEST_F(AppIconTest, ThePageOffersTheIconsOnlyWhenAllLoaded) {
    SettingsContext context;
    // The config file is not created here, so the window also has to open without one.
    context.store.url = glim::testing::url(*sys::fileURL(dir.path("config.json")));
    desktop::RecordingDialogs dialogs;
    {
        // Lives in its own scope, so it is gone before the icons are added and the second window
        // is built from the fuller context.
        SettingsWindow window(context, dialogs);
        window.present();
        EXPECT_FALSE(window.generalPage().showsAppIcons());
    }
    context.appIcons = make(installed());
    SettingsWindow window(context, dialogs);
    window.present();
    EXPECT_TRUE(window.generalPage().showsAppIcons());
    auto* picker = window.generalPage().findChild<AppIconPicker*>();
    ASSERT_NE(picker, nullptr);
    // Button 1 belongs to pi, and button 0 to the default that was checked until now.
    picker->button(1).click();
    EXPECT_EQ(defaults->text("appIconChoice"), "pi");
    EXPECT_TRUE(picker->button(1).isChecked());
    EXPECT_FALSE(picker->button(0).isChecked());
}

TEST(AppIconArt, TheBuiltIconsAreTheHarnessHeadsOnTheirAccents) {
    glim::testing::qtApplication();
    const std::string art = GLIM_ART_BUILD_DIR;
    AgentIconRenderer renderer(OfficeArtLocation(art + "/art-manifest.json", art));
    // A set drops equal colours, so its size at the end tells whether each choice has an accent of
    // its own.
    std::set<QRgb> accents;
    for (const AppIconChoice choice : allAppIconChoices) {
        const QImage built(
            QString::fromStdString(art + "/AppIcons/" + std::string(rawValue(choice)) + ".png"));
        ASSERT_FALSE(built.isNull()) << rawValue(choice);
        EXPECT_EQ(built.size(), QSize(256, 256));
        // Draws the icon again from the current art. A built picture that no longer matches the
        // drawing code or the art fails here.
        const std::optional<QImage> drawn = appIconImage(renderer, choice);
        ASSERT_TRUE(drawn);
        // QImage equality also compares the pixel format, and a loaded PNG may have another one
        // than the drawn image, so both are converted first.
        EXPECT_EQ(built.convertToFormat(QImage::Format_ARGB32), drawn->convertToFormat(QImage::Format_ARGB32))
            << rawValue(choice);
        // Corners stay clear; the tile's accent shows near the top.
        EXPECT_EQ(qAlpha(built.pixel(0, 0)), 0);
        accents.insert(built.pixel(24, 100));
    }
    // Falls short as soon as two choices share a colour at the sampled point.
    EXPECT_EQ(accents.size(), allAppIconChoices.size());
}

}  // namespace
}  // namespace glim::app
