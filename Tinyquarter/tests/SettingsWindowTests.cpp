/*
 * Checks the settings window and the helpers behind its pages, with GoogleTest on real Qt widgets.
 * The plain tests run tables of input through the text and link helpers. The window tests put JSON
 * on disk, open the window, set a page's fields, call its save methods, and then compare three
 * places: the file as ConfigurationLoader reads it, the callbacks recorded in `told` and
 * `consents`, and the alerts recorded by `dialogs`. The last tests measure pages and form groups
 * on their own, without opening the window.
 */
#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimDesktop/Dialogs/RecordingDialogs.hpp"
#include "GlimTesting/FileInspection.hpp"
#include "GlimTesting/FileSizeLimit.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"
#include "GlimTesting/TemporaryDirectory.hpp"
#include "GlimTesting/Urls.hpp"
#include "Tinyquarter/Menu/UpdateStatus.hpp"
#include "Tinyquarter/Settings/Form/SettingsForm.hpp"
#include "Tinyquarter/Settings/Form/SingleLine.hpp"
#include "Tinyquarter/Settings/Pages/AboutPage.hpp"
#include "Tinyquarter/Settings/Pages/PageLinks.hpp"
#include "Tinyquarter/Settings/Pages/PrivacyPage.hpp"
#include "Tinyquarter/Settings/Pages/RemindersPage.hpp"
#include "Tinyquarter/Settings/Pages/SettingsNumbers.hpp"
#include "Tinyquarter/Settings/Window/SettingsWindow.hpp"
#include "Tinyquarter/Settings/Window/SidebarRow.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/SettingsPagesFixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace glim::app {
namespace {

// The limit counts characters as a reader sees them, after folding. "  a\n\tb  " folds to the
// three characters "a b", so limit 3 cuts nothing. The ellipsis is added on top of the limit:
// "abcdef" at 3 keeps "abc" and then gets it. "ab cdef" at 3 would end in a space, which is
// dropped before the ellipsis. An "e" with its combining accent counts as one, and the zero-width
// space counts as a gap.
TEST(SettingsText, SingleLineFoldsGapsAndCutsWholeCharacters) {
    const struct {
        std::string text;
        std::size_t limit;
        std::string folded;
    } cases[] = {
        {"  a\n\tb  ", 3, "a b"},
        {"  a\n\tb  ", 10, "a b"},
        {"abcdef", 3, "abc\u2026"},
        {"ab cdef", 3, "ab\u2026"},
        {"abc", 3, "abc"},
        {"a\u200Bb", 5, "a b"},
        {"e\u0301e\u0301e\u0301", 2, "e\u0301e\u0301\u2026"},
        {"\u2028x\u00A0", 5, "x"},
    };
    for (const auto& row : cases) EXPECT_EQ(singleLine(row.text, row.limit), row.folded) << row.text;
}

// The list must rise strictly and start above zero, so "2, 2" is refused like "5, 2". One bad
// entry refuses the whole text, as the trailing comma in "2, 5," shows. Twenty nines do not fit in
// 64 bits and give no value rather than a clamped one.
TEST(SettingsText, ReminderMinutesAreRisingWholeNumbers) {
    using Minutes = std::optional<std::vector<std::int64_t>>;
    const struct {
        const char* typed;
        Minutes minutes;
    } cases[] = {
        {"2, 5, 15", std::vector<std::int64_t>{2, 5, 15}},
        {" +3 ", std::vector<std::int64_t>{3}},
        {"2, 5,", std::nullopt},
        {"", std::nullopt},
        {"5, 2", std::nullopt},
        {"2, 2", std::nullopt},
        {"0", std::nullopt},
        {"-1, 2", std::nullopt},
        {"2 5", std::nullopt},
        {"+-3", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& row : cases) EXPECT_EQ(parseReminderMinutes(row.typed), row.minutes) << row.typed;
}

// A build number equal to the version adds nothing and is left out. One that differs goes in
// brackets, and it stands alone as "build 212" when there is no version.
TEST(SettingsText, VersionTextHasFourForms) {
    EXPECT_EQ(versionText("1.4", "1.4"), "1.4");
    EXPECT_EQ(versionText("1.4", std::nullopt), "1.4");
    EXPECT_EQ(versionText("1.4", "212"), "1.4 (212)");
    EXPECT_EQ(versionText(std::nullopt, "212"), "build 212");
    EXPECT_EQ(versionText(std::nullopt, std::nullopt), "development build");
}

// Records what the window tells the application. `told` keeps the order of the calls, and
// `consents` keeps the values, because the privacy tests look at what was handed on and not just
// that something was.
class SettingsWindowTest : public SettingsPagesTest {
protected:
    SettingsWindowTest() {
        // The starting file for tests that do not write their own. "futureKey" is there to show
        // that a save keeps a key the configuration does not know.
        write(R"({"futureKey": 1, "reportingDisclosureShown": true, "usageStatisticsEnabled": true})");
        context.onApprovalRemindersChanged = [this](const ApprovalReminderPreferences&) {
            told.push_back("reminders");
        };
        context.onCirclesChanged = [this](const CirclesThresholds&) { told.push_back("circles"); };
        context.onWatchPreferencesChanged = [this](const WatchPreferences&) { told.push_back("watch"); };
        context.onReportingConsentChanged = [this](const reporting::ReportingConsentState& consent) {
            consents.push_back(consent);
        };
        context.onClose = [this] { told.push_back("closed"); };
    }

    std::vector<std::string> told;
    std::vector<reporting::ReportingConsentState> consents;
};

// Covers three moments: the file changes while the window is open, a page is switched, and the
// file changes after the window was closed.
TEST_F(SettingsWindowTest, AnOpenWindowReadsTheFileAgainWhenItChangesOnDiskAndOnAPageSwitch) {
    // The JSON breaks off on purpose, so the page opens on a file that cannot be parsed and has to
    // recover once a good one takes its place.
    write("{\"approvalReminders\": {");
    window().present();
    auto& reminders = page<RemindersPage>("Reminders and holds");
    // Kept for the failure message below, to tell what the field held before the file was
    // replaced.
    const QString defaults = reminders.minutesField().text();
    // Replaced the way an editor or another copy of the program saves: a new file renamed over it.
    const auto replace = [&](const std::string& text) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the new file before the rename puts it in place.
        std::ofstream(path + ".new", std::ios::trunc) << text;
        std::filesystem::rename(path + ".new", path);
    };
    replace(R"({"approvalReminders": {"minutes": [4, 9]}, "futureKey": 1})");
    // Noticing the change needs a running event loop, so the test spins one. `poll` looks at the
    // field every 10 ms and quits early on success, while `bound` ends the wait after a second, so
    // that a missed change fails the check below instead of hanging.
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (reminders.minutesField().text() == QStringLiteral("4, 9")) loop.quit();
    });
    bound.start(1000);
    poll.start(10);
    loop.exec();
    EXPECT_EQ(reminders.minutesField().text(), QStringLiteral("4, 9"))
        << "within a second of the fix, the page shows the file (it showed " << defaults.toStdString() << ")";

    // The test does not spin its loop between this write and the check, so the new value is
    // expected from the page switch itself.
    write(R"({"approvalReminders": {"minutes": [6]}})");
    select("General");
    EXPECT_EQ(reminders.minutesField().text(), QStringLiteral("6")) << "a page switch reads the file again";

    window().close();
    write(R"({"approvalReminders": {"minutes": [8]}})");
    QApplication::processEvents();
    // Restarts the single-shot timer for twice the settle time, long enough for a watch that was
    // still alive to act. `poll` is still ticking, but it quits the loop on "4, 9" alone, so the
    // wait runs its full length while the field stays at "6".
    bound.start(2 * ConfigurationFileWatch::settle);
    loop.exec();
    EXPECT_EQ(reminders.minutesField().text(), QStringLiteral("6")) << "a closed window watches nothing";
}

// Goes through one good save, then four refused ones, then a save at the upper limits.
TEST_F(SettingsWindowTest, RemindersSaveTheTypedMinutesAndRefuseWhatIsNotValid) {
    window().present();
    auto& reminders = page<RemindersPage>("Reminders and holds");
    // Setting the text in code does not emit editingFinished, so the test calls the save method
    // itself after each change.
    reminders.minutesField().setText("1, 3");
    reminders.saveMinutes();
    QApplication::processEvents();
    EXPECT_EQ(ConfigurationLoader::load(context.store.url).configuration.approvalReminders.minutes,
              (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(ConfigurationLoader::load(context.store.url).document["futureKey"], 1);
    // A save reports all three groups in this fixed order, although just the minutes changed.
    EXPECT_EQ(told, (std::vector<std::string>{"reminders", "circles", "watch"}));
    EXPECT_EQ(reminders.minutesField().text(), "1, 3");

    reminders.minutesField().setText("5, 2");
    reminders.saveMinutes();
    // One below the lowest count, one above the highest, and an empty field. Each try must raise
    // its own alert.
    for (const char* failedRuns : {"1", "301", ""}) {
        reminders.failedRunsField().setText(failedRuns);
        reminders.saveThresholds();
    }
    // The largest accepted values: the limits themselves are valid, so this save goes through and
    // adds no alert.
    reminders.failedRunsField().setText("300");
    reminders.repeatedCallsField().setText("300");
    reminders.minutesWithoutFilesField().setText("1440");
    reminders.saveThresholds();
    EXPECT_EQ(ConfigurationLoader::load(context.store.url).configuration.circles,
              (CirclesThresholds{300, 300, 1440}));
    // Four alerts in order: one for the minutes "5, 2" and three for the failed run counts. The
    // equality also proves that the two good saves stayed silent.
    EXPECT_EQ(
        dialogs.shown(),
        (std::vector<std::string>{
            "Enter increasing whole minutes | Separate positive numbers with commas. For example, 2, 5, 15.",
            "Enter valid thresholds | Use 2\u2013300 for counts and 1\u20131440 for minutes.",
            "Enter valid thresholds | Use 2\u2013300 for counts and 1\u20131440 for minutes.",
            "Enter valid thresholds | Use 2\u2013300 for counts and 1\u20131440 for minutes."}));
    saveShot("settings-reminders");
}

// The alert names the file as every path of the window reads, the home folder as "~".
TEST_F(SettingsWindowTest, AMalformedFileShowsTheAlertAndIsLeftAsItIs) {
    glim::testing::ScopedEnvironment environment;
    // With the home folder set to the test directory, config.json lies directly in it, and its
    // path must read "~/config.json".
    environment.set("HOME", dir.path());
    write("{\"soundEnabled\": ");
    const std::string bytes = glim::testing::contents(path);
    window().present();
    auto& reminders = page<RemindersPage>("Reminders and holds");
    reminders.minutesField().setText("1, 3");
    reminders.saveMinutes();
    // An assertion that stops the test, because the next lines index the first alert.
    ASSERT_EQ(dialogs.shown().size(), 1U);
    EXPECT_TRUE(dialogs.shown()[0].starts_with("The config file could not be saved. | Config at "));
    // Compares the start of the text and leaves open the parser's own message after the colon.
    EXPECT_TRUE(dialogs.shown()[0].starts_with(
        "The config file could not be saved. | Config at ~/config.json could not "
        "be read: "))
        << dialogs.shown()[0];
    // The refused save must not replace the broken file, which still holds what the user typed.
    // Nothing is told either, since nothing was saved.
    EXPECT_EQ(glim::testing::contents(path), bytes);
    EXPECT_TRUE(told.empty());
    saveShot("settings-unreadable");
}

TEST_F(SettingsWindowTest, PrivacySwitchesSaveTheConsentAndHandItOn) {
    window().present();
    auto& privacy = page<PrivacyPage>("Privacy");
    EXPECT_TRUE(privacy.usageSwitch().isChecked());
    EXPECT_TRUE(privacy.crashSwitch().isChecked()) << "on by default once the disclosure was shown";
    // setChecked emits toggled() but not clicked(). The test then calls the handler itself, and
    // the single entry expected in `consents` shows that the two steps count as one change.
    privacy.usageSwitch().setChecked(false);
    privacy.reportingToggled(false);
    const Configuration saved = ConfigurationLoader::load(context.store.url).configuration;
    EXPECT_FALSE(saved.usageStatisticsEnabled);
    // Switching usage off also marks the usage batches already gathered for deletion.
    EXPECT_TRUE(saved.usageBatchesPendingDeletion);
    ASSERT_EQ(consents.size(), 1U);
    EXPECT_FALSE(consents[0].usage);
    EXPECT_FALSE(privacy.usageSwitch().isChecked());
    select("Privacy");
    saveShot("settings-privacy");
}

// Switching off must take effect in the running application even when the file cannot record it.
TEST_F(SettingsWindowTest, ASwitchOffThatCannotBeSavedShowsOffAndSaysSo) {
    window().present();
    auto& privacy = page<PrivacyPage>("Privacy");
    privacy.usageSwitch().setChecked(false);
    {
        // The limit lives in this block alone, so it covers the save and not the reading and
        // checks that follow.
        glim::testing::FileSizeLimit limit;
        privacy.reportingToggled(false);
    }
    // The file and the application now disagree: the file still says on, while the consent handed
    // on and the switch both say off.
    EXPECT_TRUE(ConfigurationLoader::load(context.store.url).configuration.usageStatisticsEnabled);
    ASSERT_EQ(consents.size(), 1U);
    EXPECT_FALSE(consents[0].usage);
    EXPECT_FALSE(privacy.usageSwitch().isChecked());
    ASSERT_EQ(dialogs.shown().size(), 1U);
    EXPECT_TRUE(dialogs.shown()[0].starts_with("The config file could not be saved. | "));
    bool said = false;
    // The test never selects the Privacy page, so isVisible() could be false for a label merely
    // because its page is hidden. isVisibleTo() asks whether the label would show if the page did.
    for (const TextLabel* label : privacy.findChildren<TextLabel*>())
        said = said ||
               (label->isVisibleTo(&privacy) && label->text() == "Not saved: off until Glimagents quits.");
    EXPECT_TRUE(said);
}

// The window is never presented here: the status must be kept without opening it.
TEST_F(SettingsWindowTest, ASnapshotWhileClosedUpdatesTheOwnerStatus) {
    Snapshot snapshot;
    snapshot.ownerStatus = OwnerStatus::away;
    window().applySnapshot(snapshot);
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(window().latestOwnerStatus(), OwnerStatus::away);
}

TEST(SettingsLinks, OnlyHttpsAddressesOpen) {
    const struct {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://example.org/privacy", true},
        {"http://example.org/privacy", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https:", false},
        {"https:///x", false},
        {" https://example.org", false},
        {"", false},
    };
    for (const auto& row : cases) EXPECT_EQ(isOpenableLink(row.url), row.opens) << row.url;
}

TEST_F(SettingsWindowTest, TheAboutPageSaysHowThisBuildIsUpdatedAndOffersNoUpdateButton) {
    // Set before the first call of window() in this test, so that the page has the status when it
    // is built.
    context.updateStatus = [] {
        return UpdateStatus{UpdateStatus::Unavailable{updateUnavailableReason(UpdateLaunch::localEdition)}};
    };
    window().present();
    auto& about = page<AboutPage>("About");
    bool said = false;
    for (const TextLabel* label : about.findChildren<TextLabel*>())
        said = said || label->text() == "Updates unavailable: rebuild Glimagents Local from its source tree.";
    EXPECT_TRUE(said) << "the Updates row says how this build is updated";
    for (const QPushButton* button : about.findChildren<QPushButton*>())
        EXPECT_FALSE(button->text().contains("Update")) << button->text().toStdString();
}

// Walks the sidebar by keyboard, then checks the repair notice, the window size and reopening, all
// on the same window.
TEST_F(SettingsWindowTest, TheSidebarListsTheBuiltPagesAndKeepsThePageAtEitherEnd) {
    window().present();
    std::vector<std::string> labels;
    for (int index = 0; index < window().pageCount(); ++index) labels.push_back(window().label(index));
    ASSERT_EQ(labels, (std::vector<std::string>{"General", "Approvals", "Reminders and holds", "Rules",
                                                "Explain", "Privacy", "About"}));
    const int last = window().pageCount() - 1;
    EXPECT_EQ(window().windowTitle(), "General");
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    // sendEvent does not take ownership, so events on the stack work, and `down` can be sent again
    // to the later rows.
    QApplication::sendEvent(&window().row(0), &up);
    EXPECT_EQ(window().selectedIndex(), 0);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&window().row(0), &down);
    EXPECT_EQ(window().selectedIndex(), 1);
    EXPECT_EQ(window().windowTitle(), "Approvals");
    // With seven pages `last` is 6. The window stands at 1, so the keys sent to rows 1 to 5 move
    // it to 6, and the one sent to row 6 must leave it there instead of wrapping round.
    for (int index = 1; index <= last; ++index) QApplication::sendEvent(&window().row(index), &down);
    EXPECT_EQ(window().selectedIndex(), last);
    EXPECT_TRUE(window().row(last).isChecked());
    EXPECT_FALSE(window().row(last - 1).isChecked());

    window().row(last).setRepairNotice("pi needs repair");
    EXPECT_TRUE(window().row(last).hasRepairNotice());
    // An empty text takes the notice away again.
    window().row(last).setRepairNotice("");
    EXPECT_FALSE(window().row(last).hasRepairNotice());

    // Measured pages size the window; it never shrinks, and Reminders never counts.
    const int height = window().contentHeight();
    // Works out the expected height from the pages themselves, leaving out Reminders, so the check
    // does not depend on font metrics.
    int tallest = 0;
    for (int index = 0; index <= last; ++index) {
        if (window().label(index) != "Reminders and holds")
            tallest = std::max(tallest, window().page(index).measuredContentHeight());
    }
    EXPECT_EQ(height, tallest);
    EXPECT_EQ(window().size(), QSize(816, height));
    saveShot("settings-about");
    window().present();
    EXPECT_EQ(window().selectedIndex(), last) << "a second opening keeps the last page";
    window().close();
    // The window was presented twice but closed once, and the application hears of it once.
    EXPECT_EQ(std::count(told.begin(), told.end(), "closed"), 1);
}

// A page of `blocks` rows of 100 points.
class TallPage final : public SettingsPage {
public:
    int blocks = 0;
    // Rebuilds the content on each call. Measuring comes last, because it has to see the rows just
    // installed.
    void render(const SettingsConfigStore::Reading& reading) override {
        replaceContent(reading.failure);
        for (int index = 0; index < blocks; ++index) {
            auto* block = new QWidget;
            block->setFixedHeight(100);
            installContent(block);
        }
        measureContent();
    }
};

TEST_F(SettingsWindowTest, MeasuringClampsTheHeightAndAlwaysCallsBack) {
    TallPage page;
    int calls = 0;
    page.onMeasuredContentHeightChange = [&] { ++calls; };
    // Three rows give 300 for the blocks, 28 for the two gaps between them and 34 on top, 362 in
    // all. No rows would come out below 80 and are raised to it. Twenty rows would need 2300 and
    // are cut to 640.
    const struct {
        int blocks;
        int measured;
    } cases[] = {{0, 80}, {0, 80}, {3, 3 * 100 + 2 * 14 + 18 + 16}, {20, 640}};
    for (const auto& row : cases) {
        page.blocks = row.blocks;
        page.render({});
        EXPECT_EQ(page.measuredContentHeight(), row.measured) << row.blocks;
    }
    // Four renders, four calls: the second empty page measures 80 like the first and still calls
    // back, so a listener cannot take the call as a sign that the height changed.
    EXPECT_EQ(calls, 4);
}

// A separator arrives with a row that follows another one, so one row has none and three rows have
// two.
TEST_F(SettingsWindowTest, GroupsPutSeparatorsBetweenRowsOnly) {
    settingsForm::Group group;
    group.addRow(settingsForm::row("One").view);
    EXPECT_EQ(group.findChildren<settingsForm::Separator*>().size(), 0);
    group.addRow(settingsForm::row("Two", "With a subtitle").view);
    group.addRow(settingsForm::row("Three").view);
    EXPECT_EQ(group.findChildren<settingsForm::Separator*>().size(), 2);
    // Lower bounds, not exact heights: a row may grow, and one with a subtitle starts taller.
    EXPECT_GE(settingsForm::row("Plain").view->minimumHeight(), 36);
    EXPECT_GE(settingsForm::row("Plain", "Explained").view->minimumHeight(), 48);
}

}  // namespace
}  // namespace glim::app
