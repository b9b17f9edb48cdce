/*
 * Drives the Watch settings page through its own widgets and checks what a click leaves behind:
 * the JSON configuration, the ledger file, the alerts asked for and the preferences handed to the
 * listener. A test writes its configuration or ledger first, opens the page with shown(), clicks,
 * then reads the files again from disk through config() and ledger(). Preference saves are done
 * when click() returns, while ledger changes finish later, so those are waited for with pump().
 * Separate tests cover the parsing of budgets and take pictures of the model picker.
 */
#include "Tinyquarter/tests/SettingsPagesFixture.hpp"
#include "Tinyquarter/tests/watch/WatchTesting.hpp"

#include "GlimSystem/Files/FileLock.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Settings/Watch/AttemptBudget.hpp"
#include "Tinyquarter/Settings/Watch/WatchSettingsPage.hpp"
#include "Tinyquarter/Watch/WatchBudgetBar.hpp"
#include "Tinyquarter/Watch/WatchModelPicker.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <limits>
#include <sstream>

namespace glim::app {
namespace {

using testing::WatchAdapter;

// A file that can't be opened gives an empty string, not an error. In config() that surfaces as a
// JSON parse exception.
std::string contents(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Another process holding the ledger's lock until the holder goes.
class ForeignLock {
public:
    // Returns only once the child has reported that it holds the lock, so a test that has built a
    // ForeignLock can count on the next lock attempt finding it taken.
    explicit ForeignLock(const std::string& lockPath) {
        int ready[2];
        if (::pipe(ready) != 0) throw std::runtime_error("no pipe");
        pid_ = ::fork();
        // The child stays inside this branch and never returns into the test. `lock` remains in
        // scope while pause() sleeps, which keeps it held until the signal comes.
        if (pid_ == 0) {
            const sys::FileLock lock = sys::FileLock::blocking(lockPath);
            const char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            ::pause();
            ::_exit(0);
        }
        // This read blocks until the child's byte arrives, and the child writes it after
        // blocking() has returned.
        char byte = 0;
        (void)!::read(ready[0], &byte, 1);
        ::close(ready[0]);
        ::close(ready[1]);
    }
    // SIGKILL ends the paused child, and the kernel closes its files with it. Waiting for it
    // afterwards means the process is gone, and no zombie is left, when the destructor returns.
    ~ForeignLock() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

// The adapters and identities overlap on purpose, to give four kinds of row: codex is in both
// lists and can watch, pi is in both but has no provider, claude-code has an identity and no
// adapter, and zcode has an adapter and no identity.
class WatchSettingsPageTest : public SettingsPagesTest {
protected:
    // The members below are initialised before this body runs, so codex, pi and state can be used
    // here. The lambdas capture this and read the lists anew on each call.
    WatchSettingsPageTest() {
        codex->commandLine = true;
        pi->dropProvider();
        write(configText(R"("callsPerSession": 4, "callsPerDay": 40)"));
        context.watchEnabled = true;
        context.watchAdapters = [this] { return adapters; };
        context.watchIdentities = [this] { return identities; };
        context.onWatchPreferencesChanged = [this](const WatchPreferences& preferences) {
            told.push_back(preferences);
        };
    }

    // The argument lands after a comma, so it must hold at least one JSON member: an empty string
    // would leave a trailing comma and break the parse. futureKey and laterKey are there so that
    // tests can check that a save keeps them.
    std::string configText(const std::string& watch) const {
        return R"({"futureKey": 1, "stateDirectoryPath": ")" + state +
               R"(", "watch": {"enabled": true, "laterKey": "kept", )" + watch + "}}";
    }
    // Parsed from disk on each call, so it shows what was really saved. It throws if the file is
    // malformed, which is why the malformed test compares raw text instead.
    nlohmann::json config() const { return nlohmann::json::parse(contents(path)); }
    // A new object over the same file for each call, so tests look at the stored ledger and not at
    // what the page has in memory.
    WatchLedger ledger() const { return WatchLedger(WatchLedger::filePath(state)); }
    WatchSettingsPage& watchPage() {
        select("Watch");
        return page<WatchSettingsPage>("Watch");
    }
    // The page once its spent counts are shown.
    WatchSettingsPage& shown() {
        WatchSettingsPage& shown = watchPage();
        // Makes the page render again from the files as they are now, whatever was written before
        // this call.
        window().reloadPages();
        // The counts arrive after the render, and until then a row shows an ellipsis. Rows that
        // cannot watch have no spent line and are passed over.
        EXPECT_TRUE(testing::pump([&] {
            return std::ranges::none_of(
                shown.watchers(), [](const auto& row) { return row.spent && row.spent->text() == "\u2026"; });
        }));
        return shown;
    }
    // The first pair, the first rule and the selection all join claude-code to codex with the same
    // provider, so revoking that pair can be seen to take the other two with it. gone-harness has
    // neither an adapter nor an identity, which tests how a row names a harness that is no longer
    // there.
    void fillLedger() {
        ledger().transaction(WatchLedger::LockWait::no, [](WatchLedger::Document& document) {
            document.pairs = {
                {HarnessID{"claude-code"}, HarnessID{"codex"}, "Codex provider", "https://models.example/v1"},
                {HarnessID{"pi"}, HarnessID{"gone-harness"}, "Gone provider", std::nullopt}};
            document.repositoryRules = {{UUID::random(),
                                         "file:///srv/work/lantern",
                                         HarnessID{"claude-code"},
                                         {HarnessID{"codex"}, "luna-small", "Codex provider", std::nullopt},
                                         Date{1}},
                                        {UUID::random(),
                                         "file:///srv/work/kiln",
                                         HarnessID{"claude-code"},
                                         {HarnessID{"gone-harness"}, "m", "Gone provider", std::nullopt},
                                         Date{2}}};
            // Appended, where the pairs and rules above are replaced: a second call in one test
            // would leave two selections.
            document.selections.push_back(
                {.id = UUID::random(),
                 .session = SessionID{HarnessID{"claude-code"}, "s-1"},
                 .provider = {HarnessID{"codex"}, "luna-small", "Codex provider", std::nullopt},
                 .startedAt = Date{1}});
        });
    }

    std::string state = dir.path("state");
    std::shared_ptr<WatchAdapter> codex = std::make_shared<WatchAdapter>("codex", "Codex");
    std::shared_ptr<WatchAdapter> pi = std::make_shared<WatchAdapter>("pi", "pi");
    std::shared_ptr<WatchAdapter> zcode = std::make_shared<WatchAdapter>("zcode", "ZCode");
    // Must stay below the three adapters, as must the identities: members are initialised in the
    // order of declaration, and both lists are built from them.
    std::vector<std::shared_ptr<HarnessAdapter>> adapters{codex, pi, zcode};
    std::vector<HarnessIdentity> identities{
        codex->identity(),
        pi->identity(),
        {{"claude-code"}, "Claude Code", SpriteVariantID{"claude"}, "#d97757"}};
    // What the page handed to the listener, oldest first. Empty means that nothing was announced.
    std::vector<WatchPreferences> told;
};

// The edges matter most here. 9223372036854775807 is the largest 64-bit value and is read, while
// one more is refused and not clamped. "-0" passes because its value is zero, though "-1" does
// not. The last case is a digit in Unicode but not in ASCII, and is refused.
TEST(AttemptBudget, TakesAnOptionalSignAndDigitsWithinRangeAndZeroOrMore) {
    const struct {
        std::string typed;
        std::optional<std::int64_t> read;
    } cases[] = {
        {"+4", 4},
        {"0", 0},
        {"12", 12},
        {"-0", 0},
        {"9223372036854775807", INT64_MAX},
        {"-1", {}},
        {"", {}},
        {" 3", {}},
        {"3 ", {}},
        {"1.5", {}},
        {"+", {}},
        {"-", {}},
        {"+-1", {}},
        {"++1", {}},
        {"12345678901234567890", {}},
        {"9223372036854775808", {}},
        {"0x10", {}},
        {"1e3", {}},
        {"\u0663", {}},
    };
    // The quotes in the message make a leading or trailing space visible when a case fails.
    for (const auto& test : cases)
        EXPECT_EQ(parseAttemptBudget(test.typed), test.read) << '"' << test.typed << '"';
}

TEST_F(WatchSettingsPageTest, EachWatcherRowSaysWhetherItCanWatchAndWithWhichModel) {
    // Replaces the constructor's configuration, so this test runs with no budgets in the file.
    write(configText(R"("disabledWatchers": ["zcode"])"));
    WatchSettingsPage& page = shown();
    struct Row {
        std::string harness;
        bool checkable;
        bool checked;
        bool faded;
        bool picker;
        std::string letter;
        std::string budget;
        bool spentLine;
        // Lets whole lists be compared, so a missing, extra or misplaced row fails as well as a
        // wrong value.
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> rows;
    for (const auto& row : page.watchers()) {
        // A row without an effect gives null and counts as not faded. In the expected rows, fading
        // goes with being unable to watch: zcode is switched off but could watch, so it isn't
        // faded.
        const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(row.head->graphicsEffect());
        rows.push_back({row.harness, row.enabled->isEnabled(), row.enabled->isChecked(),
                        effect && effect->opacity() == 0.42, row.picker != nullptr,
                        row.letter ? row.letter->text().toStdString() : "", row.budget->text().toStdString(),
                        row.spent != nullptr});
    }
    // The listed identities first, then the adapter none of them names.
    EXPECT_EQ(
        rows,
        (std::vector<Row>{
            {"codex", true, true, false, true, "", "attempts", true},
            {"pi", false, false, true, false, "No verified Watch model.", "\u2014", false},
            {"claude-code", false, false, true, false, "Harness unavailable or turned off.", "\u2014", false},
            {"zcode", true, false, false, false, "luna-small", "attempts", true},
        }));
    // codex, set up with commandLine, is the one row with a picker. zcode can watch too, but shows
    // its model as plain text.
    EXPECT_EQ(page.modelPickers().size(), 1u);
    // The file written above has no callsPerDay, so this 40 is the default, not the equal number
    // the constructor saved earlier.
    EXPECT_EQ(page.watchers()[0].spent->text().toStdString(), "0 / 40 attempts");
    saveShot("watch");
}

TEST_F(WatchSettingsPageTest, RulesAndPairsComeFromTheLedgerAndRevokeAndRemoveChangeIt) {
    fillLedger();
    WatchSettingsPage& page = shown();
    const auto titles = [](const std::vector<WatchSettingsPage::ListedRow>& rows) {
        std::vector<std::pair<std::string, std::string>> shown;
        for (const auto& row : rows) shown.emplace_back(row.title, row.subtitle);
        return shown;
    };
    using Listed = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(titles(page.ruleRows()), (Listed{{"lantern \u00b7 watched by Codex", "/srv/work/lantern"},
                                               {"kiln \u00b7 watched by gone-harness", "/srv/work/kiln"}}));
    // The subtitle is the pair's endpoint where it has one, otherwise the provider's name.
    EXPECT_EQ(titles(page.pairRows()),
              (Listed{{"Claude Code \u00b7 watched by Codex", "https://models.example/v1"},
                      {"pi \u00b7 watched by gone-harness", "Gone provider"}}));
    saveShot("watch-permissions");
    // A button says which rule or pair it removes, as the title does in full above it.
    for (const auto* rows : {&page.ruleRows(), &page.pairRows()}) {
        for (const auto& row : *rows)
            EXPECT_EQ(row.button->accessibleName().toStdString(),
                      row.button->text().toStdString() + " " + row.title);
    }

    page.pairRows()[0].button->click();
    // Checked straight after the click, before the event loop runs again. A wait in between could
    // let the change finish, and the buttons would be enabled once more.
    EXPECT_TRUE(page.changingLedger());
    EXPECT_FALSE(page.pairRows()[1].button->isEnabled()) << "the buttons wait for the change";
    ASSERT_TRUE(testing::pump([&] { return ledger().pairs().size() == 1; }));
    // A wait of its own, since the file can change before the page has rebuilt its rows from it.
    ASSERT_TRUE(testing::pump([&] { return page.pairRows().size() == 1; }));
    EXPECT_EQ(ledger().pairs()[0].source, HarnessID{"pi"});
    // Revoking the pair also took its rule and its assignment.
    EXPECT_EQ(ledger().repositoryRules().size(), 1u);
    EXPECT_TRUE(ledger().selections().empty());

    // The lantern rule went with the pair, so row 0 is now the kiln rule.
    page.ruleRows()[0].button->click();
    ASSERT_TRUE(testing::pump([&] { return ledger().repositoryRules().empty(); }));
    // An empty list is drawn as one row with a title and no button, hence a size of 1 and not 0.
    ASSERT_TRUE(testing::pump([&] { return page.ruleRows().size() == 1 && !page.ruleRows()[0].button; }));
    EXPECT_EQ(page.ruleRows()[0].title, "No repository rules");
    // Neither button asks for confirmation, and neither change raised an alert.
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(WatchSettingsPageTest, ALockedLedgerGivesEachAlertAndOnlyAFailedRevokeRebuilds) {
    fillLedger();
    WatchSettingsPage& page = shown();
    // Taken after fillLedger(), whose own transaction does not wait for the lock. It is held to
    // the end of the test, so the ledger counts below are read while it is locked: reading does
    // not need it.
    const ForeignLock lock(ledger().lockPath());

    // Kept to compare addresses later, not to be used again: the rebuild replaces this button.
    QPushButton* revokeButton = page.pairRows()[0].button;
    revokeButton->click();
    ASSERT_TRUE(testing::pump([&] { return dialogs.requests.size() == 1; }));
    EXPECT_EQ(dialogs.requests[0].message, WatchSettingsPage::revokeFailed);
    // The alert can come before the change is over, so the end of the change is waited for
    // separately.
    ASSERT_TRUE(testing::pump([&] { return !page.changingLedger(); }));
    EXPECT_NE(page.pairRows()[0].button, revokeButton) << "rebuilt from the unchanged ledger";
    EXPECT_EQ(page.pairRows().size(), 2u);

    QPushButton* removeButton = page.ruleRows()[0].button;
    removeButton->click();
    ASSERT_TRUE(testing::pump([&] { return dialogs.requests.size() == 2; }));
    EXPECT_EQ(dialogs.requests[1].message, WatchSettingsPage::removeFailed);
    ASSERT_TRUE(testing::pump([&] { return !page.changingLedger(); }));
    // Unlike a failed revoke, a failed remove keeps its row, and the same button becomes usable
    // again.
    EXPECT_EQ(page.ruleRows()[0].button, removeButton) << "not rebuilt";
    EXPECT_TRUE(removeButton->isEnabled());

    // This click changes two files: the preference goes to the configuration, then the assignments
    // are to be cleared from the ledger. The second step fails on the lock and the first is not
    // undone, so codex ends up switched off with its one selection still there.
    page.watchers()[0].enabled->click();
    ASSERT_TRUE(testing::pump([&] { return dialogs.requests.size() == 3; }));
    EXPECT_EQ(dialogs.requests[2].message, WatchSettingsPage::selectionsNotCleared);
    EXPECT_EQ(config()["watch"]["disabledWatchers"], nlohmann::json::array({"codex"}))
        << "the preference stays saved";
    EXPECT_EQ(ledger().pairs().size(), 2u);
    EXPECT_EQ(ledger().repositoryRules().size(), 2u);
    EXPECT_EQ(ledger().selections().size(), 1u);
}

TEST_F(WatchSettingsPageTest, SwitchingAWatcherOffSavesItAndClearsItsAssignments) {
    fillLedger();
    WatchSettingsPage& page = shown();
    page.watchers()[0].enabled->click();
    ASSERT_TRUE(testing::pump([&] { return ledger().selections().empty(); }));
    EXPECT_EQ(config()["watch"]["disabledWatchers"], nlohmann::json::array({"codex"}));
    // A save changes its own keys within the file and carries over those the page doesn't know.
    EXPECT_EQ(config()["watch"]["laterKey"], "kept");
    EXPECT_EQ(config()["futureKey"], 1);
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(told.back().disabledWatchers.contains("codex"));
    EXPECT_FALSE(page.watchers()[0].enabled->isChecked()) << "rendered from the saved file";

    // Lets the first change end before the second click, so that the two don't overlap.
    ASSERT_TRUE(testing::pump([&] { return !page.changingLedger(); }));
    page.watchers()[0].enabled->click();
    testing::drain();
    // Either form means that no watcher is off: the key may be missing or hold an empty list.
    EXPECT_FALSE(config()["watch"].contains("disabledWatchers") &&
                 !config()["watch"]["disabledWatchers"].empty());
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(WatchSettingsPageTest, AnUnreadableLedgerSaysSoInEachSection) {
    // An output stream creates no folders, so the ledger's folder has to exist before the broken
    // file can be written.
    std::filesystem::create_directories(state + "/watch");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // page reads it.
    std::ofstream(WatchLedger::filePath(state)) << "{ not json";
    WatchSettingsPage& page = shown();
    ASSERT_EQ(page.ruleRows().size(), 1u);
    EXPECT_EQ(page.ruleRows()[0].title, "Repository rules could not be read");
    ASSERT_EQ(page.pairRows().size(), 1u);
    EXPECT_EQ(page.pairRows()[0].title, "Watch permissions could not be read");
    for (const auto& row : page.watchers()) {
        // pi and claude-code cannot watch and have no spent line or count to report.
        if (!row.spent) continue;
        EXPECT_EQ(row.spent->text().toStdString(), "Unavailable") << row.harness;
        EXPECT_TRUE(row.bar->isHidden());
    }
    EXPECT_EQ(contents(WatchLedger::filePath(state)), "{ not json") << "never repaired";
}

// The two fields are saved together or not at all. With "3" and "1.5" the first is valid, yet both
// stay at 9.
TEST_F(WatchSettingsPageTest, BudgetsAreSavedOnlyAsWholeNumbersOfZeroOrMore) {
    WatchSettingsPage& page = shown();
    const struct {
        std::string session;
        std::string daily;
        std::optional<std::pair<std::int64_t, std::int64_t>> saved;
    } cases[] = {
        {"+4", "0", std::pair<std::int64_t, std::int64_t>{4, 0}},
        {"0", "9223372036854775807", std::pair<std::int64_t, std::int64_t>{0, INT64_MAX}},
        {"-1", "3", {}},
        {"", "3", {}},
        {" 3", "3", {}},
        {"3", "1.5", {}},
        {"+", "3", {}},
        {"3", "12345678901234567890", {}},
    };
    for (const auto& test : cases) {
        // Every case starts from 9 and 9, values that no case types, so a refused save can be told
        // from one that went through.
        write(configText(R"("callsPerSession": 9, "callsPerDay": 9)"));
        window().reloadPages();
        // Cleared for each case, so that the count of one alert below belongs to this case alone.
        dialogs.requests.clear();
        page.sessionCalls().setText(QString::fromStdString(test.session));
        page.dailyCalls().setText(QString::fromStdString(test.daily));
        // The save runs within the click, so the file and the alerts can be read at once with no
        // wait.
        page.saveBudgetsButton()->click();
        const nlohmann::json watch = config()["watch"];
        if (test.saved) {
            EXPECT_TRUE(dialogs.requests.empty()) << test.session << " " << test.daily;
            EXPECT_EQ(watch["callsPerSession"], test.saved->first) << test.session;
            EXPECT_EQ(watch["callsPerDay"], test.saved->second) << test.daily;
            EXPECT_EQ(watch["laterKey"], "kept");
            EXPECT_EQ(config()["futureKey"], 1);
        } else {
            ASSERT_EQ(dialogs.requests.size(), 1u) << test.session << " " << test.daily;
            EXPECT_EQ(dialogs.requests[0].message, WatchSettingsPage::invalidBudget);
            EXPECT_EQ(watch["callsPerSession"], 9)
                << "nothing saved for " << test.session << " " << test.daily;
            EXPECT_EQ(watch["callsPerDay"], 9);
        }
    }
}

TEST_F(WatchSettingsPageTest, AMalformedConfigurationGivesTheWritersAlertAndStaysAsItWas) {
    fillLedger();
    WatchSettingsPage& page = shown();
    // Broken after the page was shown, so its rows and fields still come from the good file and
    // can be clicked.
    write(R"({"watch": {"callsPerDay": 3,)");
    const std::string before = contents(path);
    page.sessionCalls().setText("5");
    page.dailyCalls().setText("6");
    page.saveBudgetsButton()->click();
    page.sameHarness().click();
    page.watchers()[0].enabled->click();
    // Runs whatever the clicks have queued, so that a late alert or ledger change would be caught
    // by the checks below.
    testing::drain();
    ASSERT_EQ(dialogs.requests.size(), 3u);
    for (const auto& request : dialogs.requests) EXPECT_EQ(request.message, SettingsWriters::failureMessage);
    EXPECT_EQ(contents(path), before);
    // The listener hears of a change only when it was saved.
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(ledger().selections().size(), 1u) << "a watcher not saved as off keeps its assignments";
}

TEST_F(WatchSettingsPageTest, TheLargestDailyBudgetDrawsItsBarWithoutOverflow) {
    write(configText(R"("callsPerDay": 9223372036854775807)"));
    WatchSettingsPage& page = shown();
    const auto& row = page.watchers()[0];
    EXPECT_EQ(row.spent->text().toStdString(), "0 / 9223372036854775807 attempts");
    EXPECT_EQ(row.bar->limit(), INT64_MAX);
    EXPECT_EQ(row.bar->part().value, 0);
    // A double cannot hold 2^63 − 1 and rounds it to 2^63. Both sides go through the same
    // conversion, so they compare equal.
    EXPECT_EQ(row.bar->capacity(), static_cast<double>(INT64_MAX));
    row.bar->setAmount(INT64_MAX);
    EXPECT_EQ(row.bar->part().value, static_cast<double>(INT64_MAX));
    // grab() runs the paint code, so the extreme values go through the drawing arithmetic as well.
    EXPECT_FALSE(row.bar->grab().isNull());
    // The amount is still INT64_MAX here. A negative limit gives a part of 0 and a capacity of 1,
    // so the scale never becomes zero or negative.
    row.bar->setLimit(std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(row.bar->part().value, 0);
    EXPECT_EQ(row.bar->capacity(), 1);
    EXPECT_FALSE(row.bar->grab().isNull());
}

TEST_F(WatchSettingsPageTest, ModelsLoadOnlyWhileThePageIsSelected) {
    // Fetches the page without selecting it, which select("Watch") further down does.
    WatchSettingsPage& watch = page<WatchSettingsPage>("Watch");
    window().selectPage(0);
    window().reloadPages();
    testing::drain();
    EXPECT_EQ(codex->lookups(), 0) << "a render on another page loads nothing";
    ASSERT_EQ(watch.modelPickers().size(), 1u);
    EXPECT_FALSE(watch.modelPickers()[0]->menu()->isEnabled());

    select("Watch");
    // The picker is looked up again on each try, since a render replaces it.
    ASSERT_TRUE(testing::pump([&] { return watch.modelPickers()[0]->menu()->isEnabled(); }));
    EXPECT_EQ(codex->lookups(), 1);
    // Stands in for the user choosing the third entry, as the index counts from 0. The save is
    // done when the signal returns.
    emit watch.modelPickers()[0]->menu()->activated(2);
    EXPECT_EQ(config()["watch"]["letterModels"]["codex"], "luna-large");
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back().letterModel("codex"), "luna-large");
    // The save rendered the page, which reloads its new picker, as the page is on show.
    ASSERT_TRUE(testing::pump([&] { return codex->lookups() == 2; }));
}

// The page's background, so a picker on its own is seen as on the page.
class OnThePage : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette::settingsBackground().in(this));
    }
};

// The picker in each of its states, light and dark, for a person to look at.
TEST(WatchModelPickerShots, LoadingLoadedFailedAndASavedModelGone) {
    // Qt needs its application object before the first widget is made, and this test has no
    // fixture to see to that.
    glim::testing::qtApplication();
    // `ready` is both the condition to wait for and the place where a load is started. It may be
    // called many times, so each one checks first whether a load is needed.
    const auto shoot = [](const std::shared_ptr<WatchAdapter>& adapter, std::optional<std::string> saved,
                          const std::string& name, const std::function<bool(WatchModelPicker&)>& ready) {
        OnThePage page;
        // Has no parent yet. Adding it to the layout makes the page its owner, so it is destroyed
        // with the page after each picture.
        auto* picker = new WatchModelPicker(adapter, std::move(saved), {});
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->addWidget(picker);
        page.setFixedWidth(300);
        // A failed ASSERT leaves this lambda, not the test, so the later pictures are still taken.
        ASSERT_TRUE(testing::pump([&] { return ready(*picker); })) << name;
        page.adjustSize();
        saveSettingsShots(page, "watch-picker-" + name);
    };
    auto codex = std::make_shared<WatchAdapter>("codex", "Codex");
    // Held so that the load stays open while the first picture is taken. The release below lets
    // the next picker get its models.
    codex->hold();
    shoot(codex, "luna-large", "loading", [](WatchModelPicker& picker) {
        if (picker.status()->isHidden()) picker.reloadModels();
        return true;
    });
    codex->release();
    shoot(codex, std::nullopt, "loaded", [](WatchModelPicker& picker) {
        // Starts a load only if none is running, which the visible status would show, and none has
        // finished, which the enabled menu would show.
        if (picker.status()->isHidden() && !picker.menu()->isEnabled()) picker.reloadModels();
        return picker.menu()->isEnabled();
    });
    shoot(codex, "luna-retired-2025-preview-with-a-long-name", "unavailable", [](WatchModelPicker& picker) {
        // The choices are handed over directly, without a load. The saved model is not among them,
        // which brings up the state for a model that has gone.
        picker.showChoices({.models = {"luna-small"},
                            .defaultModel = "luna-small",
                            .availabilityNote = "Signed in as a team."});
        return true;
    });
    codex->modelsFailure = "Codex needs a ChatGPT login for Watch letters.";
    shoot(codex, std::nullopt, "failed", [](WatchModelPicker& picker) {
        if (picker.status()->isHidden()) picker.reloadModels();
        // The status is visible during loading too, so the wait is for the failure's own text.
        return picker.status()->text() == "Codex needs a ChatGPT login for Watch letters.";
    });
}

// Uses the plain fixture, whose context never had watchEnabled set by WatchSettingsPageTest.
TEST_F(SettingsPagesTest, WithoutWatchThereIsNoWatchPage) {
    for (int index = 0; index < window().pageCount(); ++index) EXPECT_NE(window().label(index), "Watch");
}

}  // namespace
}  // namespace glim::app
