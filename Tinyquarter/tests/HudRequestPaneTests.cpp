/*
 * Drives the HUD's request pane with key events and checks what comes out of it: decisions and
 * answers at the fake adapter, saved rules, and records in the store's history. A test puts
 * requests in the store, shows the HUD on one of them and presses keys. After a key settles a
 * request, the test applies a fresh store snapshot before it looks at the next one. Showing, key
 * presses and snapshots go through settle(), so checks run once the queue's pending work has
 * ended.
 */
#include "GlimCore/Rules/DenyReason.hpp"
#include "GlimCore/tests/QueueTestFixture.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "QueuePictures.hpp"
#include "ShellTesting.hpp"
#include "Tinyquarter/Hud/HudController.hpp"
#include "Tinyquarter/Hud/HudQueueSurface.hpp"
#include "Tinyquarter/QueuePopover/QueueRowView.hpp"
#include "Tinyquarter/SessionPane/HudRequestPane.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using app::testing::pumpUntil;

// The HUD as the shell makes it, over the real queue, rule store and agent store, with the
// fake adapter behind them, shown on no veil and driven by keys.
class HudRequestPaneTest : public glim::testing::QueueTest {
protected:
    HudRequestPaneTest() {
        // The count lets a test tell an Escape used up inside the pane from one that asks to close
        // the HUD.
        content->controller().requestClose = [this] { ++closeRequests; };
    }

    void showOn(const std::string& id) {
        // The surface gets the snapshot before it is asked to select, so the request must already
        // be in the store when this is called.
        hud.queue().applySnapshot(store->snapshot());
        ASSERT_TRUE(hud.showFocused(PendingRequestID{ApprovalID{id}}, sharedQueue->refresh()));
        settle();
    }
    void settle() {
        // The fixture holds one reference to the queue and the content the other, so a count above
        // 2 means work in flight still holds it. Another lasting owner of the queue would need
        // this number raised. A failed ASSERT here ends only this helper, not the test that called
        // it.
        ASSERT_TRUE(pumpUntil([&] { return sharedQueue.use_count() == 2 && !content->controller().isRefreshing(); }));
    }
    void snapshotArrives() {
        hud.queue().applySnapshot(store->snapshot());
        settle();
    }
    // Sent where the keyboard is, as a typed key would be.
    void press(int key, const QString& text = {}) {
        // With no focused widget the key goes to the content's view. sendEvent() returns after the
        // key has been handled, so settle() starts with any work it set off already under way.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &content->view();
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &event);
        settle();
    }
    void type(const QString& text) {
        // Key code 0 leaves the text alone to carry the character, which is what QLineEdit
        // inserts. The field must have the focus first, or the characters go to another widget.
        for (const QChar character : text) press(0, QString(character));
    }

    HudRequestPane& pane() const { return *content->controller().requestPane(); }
    // The shown field; a replaced one waits hidden for its deferred deletion.
    QLineEdit* reasonField() const {
        // isHidden() reads the field's own state, whether or not its parents are shown. A null
        // result means no reason is being composed.
        for (QLineEdit* field : pane().findChildren<QLineEdit*>("deny-reason"))
            if (!field->isHidden()) return field;
        return nullptr;
    }
    std::string status() const {
        // A pane without a status line and one with an empty line both read as "".
        auto* line = pane().findChild<TextLabel*>("hud-pane-status");
        return line ? line->text().toStdString() : std::string();
    }
    std::string message() const {
        auto* line = content->view().findChild<TextLabel*>("messageLabel");
        // A hidden label counts as no message, even if it still holds old text.
        return line->isHidden() ? std::string() : line->text().toStdString();
    }
    // Returned by value, so a list taken earlier stays as it was when more requests are settled.
    std::vector<CompletedRequest> history() const { return store->snapshot().outcomeHistory->records; }

    // Members are built in this order, and Qt needs the application before the first widget, so
    // this stays above content and hud.
    QApplication& application = glim::testing::qtApplication();
    std::shared_ptr<ApprovalQueue> sharedQueue =
        std::make_shared<ApprovalQueue>(store, resolver, RiskClassifier{}, nullptr, rules, clock);
    // Content keeps a pointer to these timers. Members are destroyed in reverse order, so
    // declaring them first keeps them alive until content is gone.
    desktop::ManualUiTimers timers;
    std::shared_ptr<HudQueueSurface> content = std::make_shared<HudQueueSurface>(
        QueueSurfaceController::Setup{.queue = sharedQueue, .width = 360, .timers = &timers, .clock = clock});
    HudController hud{content, [] { return false; }};
    int closeRequests = 0;
};

// Walks two requests to the end: y approves a1, the pane moves on to a2, a force push where y is
// refused, and n denies that one.
TEST_F(HudRequestPaneTest, ThePaneShowsTheSelectedRequestAndItsKeysSettleIt) {
    block(approval("a1", "npm install stripe@14", 1000));
    block(approval("a2", "git push --force origin main", 1001));
    showOn("a1");
    ASSERT_TRUE(pane().isVisible());
    ASSERT_TRUE(pane().item());
    EXPECT_EQ(pane().item()->id(), PendingRequestID{ApprovalID{"a1"}});
    EXPECT_EQ(pane().findChild<TextLabel*>("queue-request-operation")->text(), "npm install stripe@14");
    // A request that is not destructive offers these four buttons; further down, approve is gone
    // for a2.
    for (const char* name : {"hud-pane-approve", "hud-pane-deny", "hud-pane-always-allow", "hud-pane-deny-reason"})
        EXPECT_NE(pane().findChild<PaneButton*>(name), nullptr) << name;

    press(Qt::Key_Y, "y");
    ASSERT_EQ(codex->resolved.size(), 1u);
    // An entry pairs the decision (first) with the approval it settles (second).
    EXPECT_EQ(codex->resolved[0].second.id, ApprovalID{"a1"});
    snapshotArrives();
    ASSERT_TRUE(pane().item());
    EXPECT_EQ(pane().item()->id(), PendingRequestID{ApprovalID{"a2"}}) << "the pane follows the list";
    EXPECT_EQ(pane().findChild<PaneButton*>("hud-pane-approve"), nullptr) << "destructive";

    // y on a destructive request is not the pane's: the surface refuses it and records nothing.
    press(Qt::Key_Y, "y");
    // The one entry is still a1's, so this y sent nothing to the adapter.
    EXPECT_EQ(codex->resolved.size(), 1u);
    EXPECT_EQ(message(), "destructive — y is not bound. Press Ctrl+⏎ to open it and decide there.");

    press(Qt::Key_N, "n");
    ASSERT_EQ(codex->resolved.size(), 2u);
    snapshotArrives();
    EXPECT_FALSE(pane().isVisible()) << "nothing waits";
    const std::vector<CompletedRequest> records = history();
    ASSERT_EQ(records.size(), 2u);
    for (const CompletedRequest& record : records) EXPECT_EQ(record.route, ResolutionRoute::owner);
    // Plain n opens no reason field. The record keeps such a denial apart from one with a typed
    // reason, which the next test checks.
    EXPECT_FALSE(records[1].reasonGiven) << "the default reason is no reason given";
}

TEST_F(HudRequestPaneTest, DenyingWithAReasonKeepsTheDraftAndCaretAndRecordsTheReasonGiven) {
    block(approval("a1", "git push --force origin main", 1000));
    showOn("a1");
    press(Qt::Key_R, "r");
    QLineEdit* field = reasonField();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->hasFocus());
    // The draft contains a, r, n and y, which are commands of the pane when no field is open.
    type("use a fresh branchy");
    EXPECT_EQ(codex->resolved.size(), 0u) << "y goes into the field";
    // Position 6 falls just after "use a ", inside the 19 characters. QLineEdit::setText() alone
    // would leave the caret at 19, so a rebuild that restored only the text would fail below.
    field->setCursorPosition(6);

    // A snapshot rebuilds the pane; the draft and the caret come back in the new field.
    block(approval("a2", "npm test", 1001));
    snapshotArrives();
    ASSERT_NE(reasonField(), nullptr);
    // Only the address is compared. The old field may already be deleted, so it must not be
    // dereferenced after the snapshot.
    EXPECT_NE(reasonField(), field);
    EXPECT_EQ(reasonField()->text(), "use a fresh branchy");
    EXPECT_EQ(reasonField()->cursorPosition(), 6);
    EXPECT_TRUE(reasonField()->hasFocus());

    press(Qt::Key_Return);
    ASSERT_EQ(codex->resolved.size(), 1u);
    // get_if gives null when the decision is not a Deny, hence the assertion before the reason is
    // read.
    const auto* denied = std::get_if<ApprovalDecision::Deny>(&codex->resolved[0].first.value);
    ASSERT_NE(denied, nullptr);
    EXPECT_EQ(denied->reason, "use a fresh branchy");
    const std::vector<CompletedRequest> records = history();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].outcome, RequestOutcome::denied);
    EXPECT_EQ(records[0].route, ResolutionRoute::owner);
    EXPECT_TRUE(records[0].reasonGiven);
    snapshotArrives();
    // The composition belonged to a1 and must not carry over to a2.
    EXPECT_EQ(reasonField(), nullptr) << "the next request starts on its card";
    EXPECT_EQ(pane().item()->id(), PendingRequestID{ApprovalID{"a2"}});
    EXPECT_TRUE(content->view().hasFocus()) << "the keys work again";
}

TEST_F(HudRequestPaneTest, AReasonOfOneThousandAndOneCharactersIsRefusedAndKept) {
    block(approval("a1", "git push origin main", 1000));
    showOn("a1");
    press(Qt::Key_R, "r");
    ASSERT_NE(reasonField(), nullptr);
    const QString tooLong(1001, QChar('x'));
    // setText() saves sending 1001 single key presses. The text is well under QLineEdit's default
    // limit of 32767, so the field takes it whole and the refusal comes on Return.
    reasonField()->setText(tooLong);
    press(Qt::Key_Return);
    EXPECT_EQ(codex->resolved.size(), 0u);
    EXPECT_EQ(status(), std::string(DenyReason::requirement));
    ASSERT_NE(reasonField(), nullptr);
    // The field stays open with its full text, so the user can shorten it instead of typing it
    // again.
    EXPECT_EQ(reasonField()->text(), tooLong);

    // Escape leaves the composition and forgets the draft; the keys are the surface's again.
    press(Qt::Key_Escape);
    EXPECT_EQ(reasonField(), nullptr);
    // Zero shows that this Escape ended the composition and did not reach the HUD as a request to
    // close.
    EXPECT_EQ(closeRequests, 0);
    press(Qt::Key_R, "r");
    ASSERT_NE(reasonField(), nullptr);
    // An empty field on reopening shows that the draft was dropped, not just hidden.
    EXPECT_EQ(reasonField()->text(), "");
}

// The path under test: a opens the choice of match, 2 picks the prefix match, and Return both
// saves the rule and approves the waiting request.
TEST_F(HudRequestPaneTest, AlwaysAllowWritesTheRuleThroughTheRulesStoreAndApproves) {
    block(approval("a1", "npm install stripe@14", 1000));
    showOn("a1");
    press(Qt::Key_A, "a");
    ASSERT_TRUE(pane().rule().isChoosing());
    // While choosing, a key the choice has no use for is dropped, never handed to the list.
    press(Qt::Key_Y, "y");
    press(Qt::Key_N, "n");
    EXPECT_EQ(codex->resolved.size(), 0u);
    press(Qt::Key_2, "2");
    EXPECT_EQ(pane().rule().chosenMatch(), ApprovalRuleMatch::prefix);
    press(Qt::Key_Return);
    ASSERT_EQ(rulePersistence->saved.size(), 1u);
    EXPECT_EQ(rulePersistence->saved[0].match, ApprovalRuleMatch::prefix);
    EXPECT_EQ(rulePersistence->saved[0].harness, HarnessID{"codex"});
    ASSERT_EQ(codex->resolved.size(), 1u);
    // The adapter receives an ordinary approval; the rule itself goes to the rule persistence.
    EXPECT_TRUE(std::holds_alternative<ApprovalDecision::Approve>(codex->resolved[0].first.value));
    const std::vector<CompletedRequest> records = history();
    ASSERT_EQ(records.size(), 1u);
    // The history record carries the saved rule's id, which ties the approval to the rule made
    // with it.
    EXPECT_EQ(records[0].ruleID, rulePersistence->saved[0].id);
}

TEST_F(HudRequestPaneTest, DigitsAnswerTheFirstUnansweredQuestionAndSubmitWhenNoneRemains) {
    ask(input("q1", {glim::testing::question("color", {"red", "green"}),
                     glim::testing::question("size", {"small", "large"})}));
    // Done by hand because showOn() builds an ApprovalID, and this request is known by an
    // InputRequestID.
    hud.queue().applySnapshot(store->snapshot());
    ASSERT_TRUE(hud.showFocused(PendingRequestID{InputRequestID{"q1"}}, sharedQueue->refresh()));
    settle();
    // Digits count options from one: 2 answers color with green, then 1 goes to the next open
    // question and answers size with small. That last answer submits without Return.
    press(Qt::Key_2, "2");
    EXPECT_TRUE(codex->answered.empty()) << "one question is left";
    press(Qt::Key_1, "1");
    ASSERT_EQ(codex->answered.size(), 1u);
    const InputAnswer& answer = codex->answered[0].second;
    EXPECT_EQ(answer.selections.at("color"), std::vector<std::string>{"green"});
    EXPECT_EQ(answer.selections.at("size"), std::vector<std::string>{"small"});
}

TEST_F(HudRequestPaneTest, OpenedToComposeItBeginsOnceItShowsTheRequest) {
    block(approval("a1", "npm test", 1000));
    block(approval("a2", "git push origin main", 1001));
    // Two requests wait and the HUD is opened on the later one, so composing on whichever request
    // comes first would fail here.
    hud.queue().applySnapshot(store->snapshot());
    ASSERT_TRUE(hud.showComposing(PendingRequestID{ApprovalID{"a2"}}, sharedQueue->refresh(),
                                  PaneComposition::denyReason));
    settle();
    ASSERT_EQ(pane().item()->id(), PendingRequestID{ApprovalID{"a2"}});
    ASSERT_NE(reasonField(), nullptr);
    EXPECT_TRUE(reasonField()->hasFocus());
    // Ends the composition before the HUD is hidden, so the second opening starts with no reason
    // field left over.
    press(Qt::Key_Escape);
    hud.hide();

    // Opens the same HUD again on the other request and in the other composition, so neither may
    // stick from the first opening.
    ASSERT_TRUE(hud.showComposing(PendingRequestID{ApprovalID{"a1"}}, sharedQueue->refresh(),
                                  PaneComposition::alwaysAllow));
    settle();
    EXPECT_EQ(pane().item()->id(), PendingRequestID{ApprovalID{"a1"}});
    EXPECT_TRUE(pane().rule().isChoosing());
}

TEST_F(HudRequestPaneTest, TheListScrollsToARequestFocusedFarDown) {
    for (int index = 0; index < 14; ++index)
        block(approval("a" + std::to_string(index), "npm run task-" + std::to_string(index), 1000 + index));
    // a13 is the last of the 14 requests added, so its row should lie below the part of the list
    // first in view.
    showOn("a13");
    auto* scroll = content->view().findChild<QScrollArea*>("scroll");
    ASSERT_NE(scroll, nullptr);
    // If all rows fitted, the selected one would be in view without any scrolling and the check
    // below would prove nothing.
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the list must be taller than its scroll";
    QueueRowView* selected = nullptr;
    for (QueueRowView* row : content->view().findChildren<QueueRowView*>())
        if (!row->isHidden() && row->isSelected()) selected = row;
    ASSERT_NE(selected, nullptr);
    // The row's rectangle is moved into viewport coordinates, and contains() needs it whole, so a
    // row cut off at an edge fails.
    const QRect shown(selected->mapTo(scroll->viewport(), QPoint(0, 0)), selected->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << shown.y() << " in " << scroll->viewport()->height();
    // The count keeps clear of the scroll bar beside it.
    auto* count = content->view().findChild<TextLabel*>("countLabel");
    const int countRight = count->mapTo(scroll->viewport(), QPoint(count->width(), 0)).x();
    // Leaves at least 6 pixels free at the right: in a viewport 360 wide, the count must end at
    // 354 or before.
    EXPECT_LE(countRight, scroll->viewport()->width() - 6) << "viewport " << scroll->viewport()->width();
}

// pi holds a destructive command and cannot ask about it itself, so its request offers
// "Approve…": y asks, ⏎ runs, esc goes back and the request waits.
TEST_F(HudRequestPaneTest, ADestructiveRequestItsHarnessCannotHandBackAsksBeforeItRuns) {
    // Set before the request is blocked, so the request arrives under this condition.
    harnessCannotHandBack();
    block(approval("a1", "rm -rf scratch", 1000));
    showOn("a1");
    // Neither a direct approval nor a pass-through is offered; the one way to approve is the
    // button that asks first.
    EXPECT_EQ(pane().findChild<PaneButton*>("hud-pane-approve"), nullptr);
    EXPECT_EQ(pane().findChild<PaneButton*>("hud-pane-pass-through"), nullptr);
    ASSERT_NE(pane().findChild<PaneButton*>("hud-pane-approve-confirm"), nullptr);
    // Looks the label up on each call, so it gives the hints for the state the pane is in now.
    const auto hints = [&] { return content->view().findChild<TextLabel*>("hintLabel")->text().toStdString(); };
    EXPECT_NE(hints().find("y Approve… · n Deny"), std::string::npos) << hints();
    const auto question = [&]() -> TextLabel* {
        // isVisibleTo() also takes in the parents between label and pane, so a label inside a
        // hidden container does not count as an open question.
        for (auto* label : pane().findChildren<TextLabel*>("approval-confirmation-question"))
            if (label->isVisibleTo(&pane())) return label;
        return nullptr;
    };

    press(Qt::Key_Y, "y");
    ASSERT_NE(question(), nullptr) << "y only asks";
    EXPECT_EQ(question()->text().toStdString(), "Run `rm -rf scratch`? It deletes files.");
    EXPECT_EQ(hints(), "⏎ Run it · esc Back");
    // Outside the question n would deny the request at once, so an empty list of decisions shows
    // that the key was dropped.
    press(Qt::Key_N, "n");
    press(Qt::Key_Tab, "\t");
    EXPECT_TRUE(codex->resolved.empty()) << "while it asks, only ⏎ and esc act";
    EXPECT_FALSE(content->controller().isDetailRailVisible());

    press(Qt::Key_Escape);
    EXPECT_EQ(question(), nullptr) << "esc goes back";
    EXPECT_EQ(closeRequests, 0) << "and leaves the HUD open";
    EXPECT_TRUE(codex->resolved.empty());
    EXPECT_TRUE(history().empty()) << "the request still waits";

    // Escape dropped the question, so approval starts over: y asks again and only the Return after
    // it sends the decision.
    press(Qt::Key_Y, "y");
    press(Qt::Key_Return);
    ASSERT_EQ(codex->resolved.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ApprovalDecision::Approve>(codex->resolved[0].first.value));
    ASSERT_EQ(history().size(), 1u);
    EXPECT_EQ(history()[0].outcome, RequestOutcome::approved);
    EXPECT_EQ(history()[0].route, ResolutionRoute::owner);
}

// Checks no pixels; it writes pictures of the reason field and the rule choice, each in light and
// dark.
TEST_F(HudRequestPaneTest, Pictures) {
    block(approval("a1", "npm install stripe@14", 1000));
    showOn("a1");
    press(Qt::Key_R, "r");
    type("pin the version in package.json first");
    for (const bool dark : {false, true}) app::testing::writeQueuePicture(content->view(), "hud-pane-reason", dark);
    // The field must close first, or the a that follows would be typed into the reason instead of
    // opening the rule choice.
    press(Qt::Key_Escape);
    press(Qt::Key_A, "a");
    for (const bool dark : {false, true}) app::testing::writeQueuePicture(content->view(), "hud-pane-rule", dark);
}

// Pictures the question twice, for a short command and for one long enough to test how the pane
// lays out its text.
TEST_F(HudRequestPaneTest, PicturesOfTheApprovalQuestion) {
    harnessCannotHandBack();
    block(approval("a1", "rm -rf scratch", 1000));
    // The adjacent literals join into one command line, with two deleting commands linked by &&.
    block(approval("a2",
                   "find ./build/intermediate/objects/generated-sources -name '*.tmp' -delete && "
                   "git -C ../other-checkout clean -fdx --exclude=node_modules",
                   1001));
    showOn("a1");
    press(Qt::Key_Y, "y");
    for (const bool dark : {false, true}) app::testing::writeQueuePicture(content->view(), "hud-pane-approve-confirm", dark);
    // While the question is open other keys are dropped, so it must close before j can move the
    // selection on to a2.
    press(Qt::Key_Escape);
    press(Qt::Key_J, "j");
    press(Qt::Key_Y, "y");
    for (const bool dark : {false, true})
        app::testing::writeQueuePicture(content->view(), "hud-pane-approve-confirm-long", dark);
}

}  // namespace
}  // namespace glim::app
