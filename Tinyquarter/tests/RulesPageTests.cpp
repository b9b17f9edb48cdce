/*
 * Drives the Rules settings page in a real window, with the rule store replaced by callbacks. Read
 * requests queue in `reads` until answer() completes the oldest, while removals are recorded and
 * answered at once with `removeFailure`. A test therefore shows the window, answers the reads that
 * are waiting and then checks notes, rows and groups. Callbacks must be in place before
 * window().present(), because a read is already waiting when that returns. The last test uses a
 * real ApprovalRuleStore on a file instead, to check that a removal reaches the disk.
 */
#include "GlimCore/Rules/ApprovalRuleStore.hpp"
#include "GlimCore/Rules/LocalApprovalRulePersistence.hpp"
#include "Tinyquarter/Settings/Form/SettingsForm.hpp"
#include "Tinyquarter/Settings/Rules/RuleGroupHeader.hpp"
#include "Tinyquarter/Settings/Rules/RuleRow.hpp"
#include "Tinyquarter/Settings/Rules/RulesPage.hpp"
#include "Tinyquarter/Settings/Rules/SymbolButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/SettingsPagesFixture.hpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <deque>

namespace glim::app {
namespace {

constexpr const char* emptyNote =
    "No rules yet. Press a on a waiting request to always allow its command in that repository.";

ApprovalRule rule(const std::string& repository, const std::string& command,
                  ApprovalRuleMatch match = ApprovalRuleMatch::exact,
                  std::optional<Date> lastUsed = std::nullopt) {
    // The id is random, so two rules with the same text are still different rules. A test has to
    // keep the returned value to find its row again.
    ApprovalRule made;
    made.id = UUID::random();
    made.repository = "file://" + repository;
    made.harness = HarnessID{"claude-code"};
    made.harnessName = "Claude Code";
    made.match = match;
    made.command = command;
    made.createdAt = Date{819'000'000};
    made.lastUsedAt = lastUsed;
    return made;
}

// Rules read by hand: each read waits until the test answers it, as a slow store would.
class RulesPageTest : public SettingsPagesTest {
protected:
    RulesPageTest() {
        context.onReadApprovalRules = [this](std::function<void(ApprovalRulesSnapshot)> done) {
            // The completion is stored and not called, which leaves the page in its reading state
            // until answer() runs.
            reads.push_back(std::move(done));
        };
        // Unlike a read, a removal is over before the button's click() returns. An empty
        // `removeFailure` reports success.
        context.onRemoveApprovalRule = [this](const UUID& id,
                                              std::function<void(std::optional<std::string>)> done) {
            removed.push_back(id);
            done(removeFailure);
        };
    }
    RulesPage& rules() { return page<RulesPage>("Rules"); }
    // Completes the oldest waiting read. The assertion returns from this helper alone, so a test
    // that calls it with nothing waiting records a failure and goes on.
    void answer(std::vector<ApprovalRule> listed, std::optional<std::string> error = std::nullopt) {
        ASSERT_FALSE(reads.empty()) << "no read is waiting";
        auto done = std::move(reads.front());
        // Taken off the queue before the call, because done() can start the next read, which is
        // pushed onto the same queue.
        reads.pop_front();
        done({std::move(listed), std::move(error)});
    }
    // New views show and views of earlier lists go, as after the event loop's turn.
    void settle() {
        QApplication::processEvents();
        // processEvents() does not delete objects handed to deleteLater(), so their events are
        // sent by hand, with nullptr standing for all receivers. Otherwise findChildren() could
        // still return headers of a replaced list.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QList<RuleGroupHeader*> headers() {
        settle();
        return rules().findChildren<RuleGroupHeader*>();
    }
    // A row counts as shown if it exists and is visible. isVisible() is also false when a parent
    // widget is hidden, so a rule in a closed group is not shown although its row may exist.
    bool shows(const ApprovalRule& shown) {
        settle();
        return rules().row(shown.id) && rules().row(shown.id)->isVisible();
    }

    // Completions of the reads not yet answered, oldest first.
    std::deque<std::function<void(ApprovalRulesSnapshot)>> reads;
    std::vector<UUID> removed;
    // The error each removal reports. It has to be set before the click, since the callback reads
    // it then.
    std::optional<std::string> removeFailure;
};

TEST_F(RulesPageTest, TheListSaysWhetherItReadsHasNothingOrMatchesNothing) {
    window().present();
    EXPECT_EQ(rules().notes(), std::vector<std::string>{"Reading rules\u2026"});
    answer({});
    EXPECT_EQ(rules().notes(), std::vector<std::string>{emptyNote});

    rules().reloadRules();
    // An error does not replace the list: the snapshot carries both, and the page must show both.
    answer({rule("/home/u/src/app", "npm test")}, "approval-rules.json could not be saved: disk full");
    EXPECT_EQ(rules().notes(), std::vector<std::string>{"approval-rules.json could not be saved: disk full"});
    EXPECT_NE(rules().row(rules().displayed()->rules[0].id), nullptr)
        << "the rules that came with the error are listed";

    // The note quotes the text as typed, outer spaces included, and joins the error note instead
    // of replacing it.
    rules().filterField().setText("  zz ");
    EXPECT_EQ(rules().notes(), (std::vector<std::string>{"approval-rules.json could not be saved: disk full",
                                                         "No rules match \u201c  zz \u201d."}));
    rules().filterField().setText("   ");
    EXPECT_EQ(rules().notes().size(), 1U) << "spaces match every rule";
}

TEST_F(RulesPageTest, WithoutAWayToReadTheRulesThePageSaysSoAndNeverRetries) {
    // Cleared before the window is presented, since presenting asks for the rules.
    context.onReadApprovalRules = nullptr;
    window().present();
    EXPECT_EQ(rules().notes(), (std::vector<std::string>{"Rules unavailable", emptyNote}));
    EXPECT_FALSE(rules().filterShown());
    // Selecting the page asks for the rules again. The unchanged notes show that it does not go
    // back to "Reading rules…".
    select("Rules");
    EXPECT_EQ(rules().notes(), (std::vector<std::string>{"Rules unavailable", emptyNote}));
}

TEST_F(RulesPageTest, TheFilterLineShowsFromNineRulesOrWhileTextIsTyped) {
    window().present();
    std::vector<ApprovalRule> listed;
    for (int index = 0; index < 9; ++index)
        listed.push_back(rule("/home/u/src/app", "make " + std::to_string(index)));
    // 8 and 9 are the two sides of the limit. Typed text keeps the line shown at any count, even
    // with no rules at all.
    const struct {
        std::size_t count;
        const char* typed;
        bool shown;
    } cases[] = {{8, "", false}, {9, "", true}, {8, "make", true}, {0, "x", true}, {0, "", false}};
    for (const auto& row : cases) {
        rules().filterField().setText(row.typed);
        // The read begun by present() is still open on the first turn, so this reload is held
        // back. answer() then completes the earlier read and the held one starts, which leaves one
        // read waiting for the next turn.
        rules().reloadRules();
        answer(std::vector<ApprovalRule>(listed.begin(),
                                         listed.begin() + static_cast<std::ptrdiff_t>(row.count)));
        EXPECT_EQ(rules().filterShown(), row.shown) << row.count << " rules, typed \"" << row.typed << "\"";
    }
}

TEST_F(RulesPageTest, OpenRowsAndClosedGroupsSurviveARebuildAndNewDatesRewriteRowsInPlace) {
    window().present();
    select("Rules");
    // Not const, because its date changes below while its id stays the same. 7200 seconds before
    // 820'000'000 is the "2h ago" expected of the row.
    ApprovalRule test = rule("/home/u/src/app", "npm run test -- --watch=false", ApprovalRuleMatch::exact,
                             Date{820'000'000 - 7200});
    const ApprovalRule status = rule("/home/u/src/app", "git status --short");
    const ApprovalRule build = rule("/srv/tools", "cargo build", ApprovalRuleMatch::prefix);
    answer({test, status, build});
    answer({test, status, build});  // the read the selection asked for
    ASSERT_EQ(headers().size(), 2U);

    // Kept to compare addresses later, which tells a row that was rewritten from one that was
    // built anew.
    RuleRow* row = rules().row(test.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->metaLabel().text(), "Claude Code \u00b7 used 2h ago");
    // What X11 delivers for a double click: press, release, double-click press, release.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                    QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // On a release the left button is the one that changed but is no longer held, hence
        // Qt::NoButton for the held buttons.
        const QPointF point(4, 4);
        QMouseEvent event(type, point, row->commandLabel().mapToGlobal(point), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&row->commandLabel(), &event);
    }
    // The sequence holds two releases, so a row that toggled on each of them would open and close
    // again.
    EXPECT_TRUE(row->isExpanded()) << "a double click toggles once";
    // The comparison stops at "Saved " and leaves out the date that follows.
    EXPECT_TRUE(row->detailLabel().text().startsWith(
        "Exactly \u2014 matches this command with these arguments and no others.\n"
        "npm run test -- --watch=false in /home/u/src/app\nSaved "));
    // A prefix rule shows an ellipsis after its command, which is for display and not part of the
    // command.
    EXPECT_EQ(rules().row(build.id)->commandLabel().text(), "cargo build \u2026");
    rules().row(build.id)->copyCommand();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "cargo build")
        << "the command is copied without the ellipsis";

    RuleGroupHeader* tools = nullptr;
    // The group is found by its count: /srv/tools has one rule and the other repository has two.
    // Giving /srv/tools a second rule in this test would break the search.
    for (RuleGroupHeader* header : headers()) {
        if (header->countLabel().text() == "1 rule") tools = header;
    }
    ASSERT_NE(tools, nullptr);
    tools->toggle();
    EXPECT_EQ(tools->chevron().symbol(), "chevron.right");
    EXPECT_FALSE(shows(build));
    EXPECT_TRUE(shows(status));

    clock->advance(std::chrono::minutes(1));
    // The last use moves to 30 seconds after 820'000'000 while the clock moves on a minute, so the
    // row must change from "2h ago" to "just now".
    test.lastUsedAt = Date{820'000'000 + 30};
    rules().reloadRules();
    answer({test, status, build});
    EXPECT_EQ(rules().row(test.id), row) << "the same rules rewrite their rows";
    EXPECT_EQ(row->metaLabel().text(), "Claude Code \u00b7 used just now");

    // A fourth id changes the set of rules, so rows can no longer be rewritten in place. From here
    // `row` serves as an address to compare, and later checks look the row up again.
    const ApprovalRule added = rule("/home/u/src/app", "make check");
    rules().reloadRules();
    answer({test, status, build, added});
    ASSERT_NE(rules().row(test.id), nullptr);
    EXPECT_NE(rules().row(test.id), row) << "another rule rebuilds the list";
    // This row is a new object, so which rows are open and which groups are closed must be
    // remembered outside the widgets.
    EXPECT_TRUE(rules().row(test.id)->isExpanded());
    EXPECT_FALSE(shows(build));
    EXPECT_TRUE(shows(added));
    EXPECT_FALSE(rules().row(status.id)->isExpanded());

    rules().filterField().setText("cargo");
    EXPECT_TRUE(shows(build)) << "a filtered group shows open";
    EXPECT_FALSE(shows(status));
    // Without a filter the groups return to their own state before the picture is taken.
    rules().filterField().clear();
    settle();
    saveShot("settings-rules");
}

// Presses as the toolkit gets them, at `point` of `widget`.
void sendMouse(QWidget& widget, QEvent::Type type, QPointF point, Qt::MouseButtons held) {
    QMouseEvent event(type, point, widget.mapToGlobal(point), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Sends a press to whichever widget has the focus at that moment, so repeated Tab presses walk
// along the focus chain. No release follows.
void sendKey(int key, Qt::KeyboardModifiers held = Qt::NoModifier, const QString& text = {}) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QKeyEvent press(QEvent::KeyPress, key, held, text);
    QApplication::sendEvent(focused, &press);
}

TEST_F(RulesPageTest, TheKeyboardAndAssistiveToolsOpenARowAndItsDetailsAreSelectedAndCopied) {
    window().present();
    // QApplication::focusWidget() is null while none of the application's windows is active, and
    // sendKey() would then fail.
    QApplication::setActiveWindow(&window());
    select("Rules");
    const ApprovalRule first = rule("/home/u/src/app", "npm run test");
    const ApprovalRule second = rule("/home/u/src/app", "git status --short");
    answer({first, second});
    answer({first, second});
    settle();
    // No further list is answered in this test, so the reference stays valid to its end.
    RuleRow& row = *rules().row(second.id);

    // Tab reaches the row, Space opens it and Return closes it.
    for (int step = 0; step < 40 && QApplication::focusWidget() != &row; ++step) sendKey(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &row) << "Tab never reached the rule";
    sendKey(Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_TRUE(row.isExpanded());
    sendKey(Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_FALSE(row.isExpanded());

    // What an assistive tool lists and runs.
    QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(&row)->actionInterface();
    ASSERT_NE(actions, nullptr);
    // The action's name follows the state of the row, so the same action is offered as "Hide
    // details" once it is open.
    EXPECT_TRUE(actions->actionNames().contains("Show details"));
    actions->doAction("Show details");
    EXPECT_TRUE(row.isExpanded());
    EXPECT_TRUE(actions->actionNames().contains("Hide details"));
    EXPECT_FALSE(actions->actionNames().contains("Show details"));
    // The details have just opened. They need their layout before the width and the shown lines
    // are used.
    settle();

    // A drag over the details' first line selects it and leaves the row open; Ctrl+C copies it.
    TextLabel& details = row.detailLabel();
    const QString line = details.shownLines().front();
    // A height of 4 lies in the first line, and the drag runs from the left edge to the last
    // pixel, so the whole line is selected.
    sendMouse(details, QEvent::MouseButtonPress, QPointF(0, 4), Qt::LeftButton);
    sendMouse(details, QEvent::MouseMove, QPointF(details.width() - 1, 4), Qt::LeftButton);
    sendMouse(details, QEvent::MouseButtonRelease, QPointF(details.width() - 1, 4), Qt::NoButton);
    EXPECT_TRUE(row.isExpanded()) << "a press in the details selects, it does not close them";
    EXPECT_EQ(details.selectedText(), line);
    // Keys go to the focused widget, and until now that was the row.
    details.setFocus(Qt::MouseFocusReason);
    // The text is the control character a keyboard gives with Ctrl: C is the third letter, so 3,
    // and A the first, so 1.
    sendKey(Qt::Key_C, Qt::ControlModifier, "\x03");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), line);
    sendKey(Qt::Key_A, Qt::ControlModifier, "\x01");
    sendKey(Qt::Key_C, Qt::ControlModifier, "\x03");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), details.text()) << "Ctrl+A takes all three lines";
    saveShot("settings-rules-selected");
}

TEST_F(RulesPageTest, AReloadAskedDuringASlowReadIsReadWhenThatReadEnds) {
    window().present();
    const ApprovalRule kept = rule("/home/u/src/app", "npm test");
    const ApprovalRule gone = rule("/home/u/src/app", "git fetch --prune origin");
    answer({kept, gone});
    // The read from opening the window is done and no other was asked for, so the counts below
    // start from zero.
    ASSERT_TRUE(reads.empty());

    rules().reloadRules();
    ASSERT_EQ(reads.size(), 1U);
    // The removal succeeds at once and asks for a reload, but the read above is still open, so the
    // request is kept and not started.
    rules().row(gone.id)->removeButton().click();
    EXPECT_EQ(removed, std::vector<UUID>{gone.id});
    EXPECT_EQ(reads.size(), 1U) << "one read at a time";
    // This stale answer still lists the removed rule. Without the kept reload the page would go on
    // showing it.
    answer({kept, gone});  // read before the removal reached the store
    ASSERT_EQ(reads.size(), 1U) << "the kept reload starts";
    answer({kept});
    EXPECT_EQ(rules().row(gone.id), nullptr);
    EXPECT_NE(rules().row(kept.id), nullptr);
    EXPECT_TRUE(reads.empty());
}

TEST_F(RulesPageTest, AFailedRemovalGivesTheButtonBackAndSaysWhy) {
    removeFailure = "Rules could not be saved: permission denied";
    window().present();
    select("Rules");
    const ApprovalRule one = rule("/home/u/src/app", "npm test");
    answer({one});
    answer({one});
    rules().row(one.id)->removeButton().click();
    // The row is looked up again after the click, so the check holds whether or not the list was
    // rebuilt.
    EXPECT_TRUE(rules().row(one.id)->removeButton().isEnabled());
    EXPECT_EQ(
        dialogs.shown(),
        std::vector<std::string>{"Rule could not be removed | Rules could not be saved: permission denied"});
    // A failed removal changed nothing in the store, so no reload is asked for.
    EXPECT_TRUE(reads.empty());
}

// The page over the rule store the application opens, on a file of its own.
TEST_F(SettingsPagesTest, RemoveTakesTheRuleOutOfTheRulesFile) {
    const std::string state = dir.path("state");
    LocalApprovalRulePersistence persistence(state);
    std::vector<ApprovalRule> stored;
    for (const char* command : {"npm test", "git status --short", "cargo build --release"})
        stored.push_back(rule("/home/u/src/app", command));
    // The file must be written before the store is made. The store gets its own persistence
    // object, so the two share nothing but the path.
    persistence.save(stored);
    const auto store =
        std::make_shared<ApprovalRuleStore>(std::make_shared<LocalApprovalRulePersistence>(state), clock);
    // The lambdas hold the store by shared pointer, which keeps it alive as long as the page can
    // call them.
    context.onReadApprovalRules = [store](std::function<void(ApprovalRulesSnapshot)> done) {
        done(store->snapshot());
    };
    context.onRemoveApprovalRule = [store](const UUID& id,
                                           std::function<void(std::optional<std::string>)> done) {
        // The store reports a failure by throwing, and the page expects text, so the exception's
        // message is passed on.
        try {
            store->removeRule(id);
            done(std::nullopt);
        } catch (const std::exception& error) {
            done(error.what());
        }
    };
    window().present();
    auto& rules = page<RulesPage>("Rules");
    ASSERT_NE(rules.row(stored[1].id), nullptr);
    rules.row(stored[1].id)->removeButton().click();
    // Read through a fresh persistence object, so the check sees the file and not the store's
    // memory. The two rules left keep their order.
    EXPECT_EQ(LocalApprovalRulePersistence(state).load(), (std::vector<ApprovalRule>{stored[0], stored[2]}));
    EXPECT_EQ(rules.row(stored[1].id), nullptr);
    EXPECT_NE(rules.row(stored[2].id), nullptr);
    EXPECT_TRUE(dialogs.shown().empty());
}

}  // namespace
}  // namespace glim::app
