/*
 * Checks which keys the session pane takes in each of its states, and what they do, whichever of
 * three routes a key arrives by. The fixture wires the pane's host actions to append words to a
 * log, so a key's effect is read as a list of strings. A case arranges a state, clears the log,
 * presses one key and compares what was logged; saves and interrupts are left unanswered so that
 * keys can be tried while they are in flight. A last test checks where the open menu sits when the
 * action band moves.
 */
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/Keys/KeyForEvent.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "Tinyquarter/tests/SessionPaneFixture.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <functional>
#include <string>
#include <vector>

namespace glim::app {
namespace {

const HarnessID& claude = testing::paneHarness;
using testing::livePaneCard;

// An empty risk stands for a request nobody has assessed, which the pane must treat differently
// from a low one: y approves the latter and is unbound on the former.
QueueItem approvalItem(const SessionCard& card, std::optional<OperationRisk> risk) {
    const std::string command = "touch notes.txt";
    ApprovalRequest request{.id = {"a1"},
                            .session = card.session,
                            .operation = command,
                            .shellCommand = command,
                            .requestedAt = Date{100}};
    // The rule context is what lets the save cases begin an always-allow rule. Its command is
    // dereferenced unchecked, so the text above must be one that normalized accepts.
    return QueueItem{.request = PendingRequest{request},
                     .risk = risk,
                     .canResolveHere = true,
                     .deliversDecisionReason = true,
                     .ruleContext = ApprovalRuleContext{.repository = "file:///work/app",
                                                        .harness = claude,
                                                        .command = *RuleCommand::normalized(command)}};
}

// Gives each question its own ID, q0 and up, so a count of 3 makes three tabs numbered 0 to 2.
QueueItem questionSet(const SessionCard& card, int count) {
    InputRequest input{.id = {"q1"}, .session = card.session};
    for (int index = 0; index < count; ++index)
        input.questions.push_back({.id = "q" + std::to_string(index),
                                   .prompt = "Which?",
                                   .options = {{.label = "One"}, {.label = "Two"}}});
    return QueueItem{.request = PendingRequest{input}, .canResolveHere = true};
}

// An edit whose file carries its proposed change.
QueueItem editItem(const SessionCard& card) {
    // Starts from a low-risk approval and adds the file parts.
    QueueItem item = approvalItem(card, OperationRisk::low);
    // A reference into the item's own variant, so the edits below change the item that is
    // returned; std::get would throw if the item held another kind of request.
    auto& request = std::get<ApprovalRequest>(item.request.value);
    request.filePaths = {"notes.txt"};
    request.proposedChanges = std::vector<ApprovalFileChange>{{.path = "notes.txt",
                                                               .format = ApprovalFileChange::Format::diff,
                                                               .preview = "+hello",
                                                               .additions = 1,
                                                               .deletions = 0,
                                                               .note = std::nullopt}};
    item.files = {.reportsFilePaths = true, .reportsApprovalDiff = true};
    return item;
}

// A question whose only row before submitting is "Other".
QueueItem typedQuestion(const SessionCard& card) {
    // With no options listed, the cursor starts on the free-text row, so choosing at the cursor
    // opens the editor straight away.
    InputRequest input{.id = {"q1"}, .session = card.session};
    input.questions.push_back({.id = "name", .prompt = "Name it", .allowsFreeText = true});
    return QueueItem{.request = PendingRequest{input}, .canResolveHere = true};
}

// A key as each way in receives it.
struct Press {
    const char* name;
    // The direct and hosted routes use the stroke, while the office route uses the Qt key and
    // text. Both halves must describe the same key, or the routes would be testing different
    // things.
    KeyStroke stroke;
    Qt::Key qtKey;
    QString text;
};

// Handles a to z and 0 to 9: 'y' becomes Key_A + 24 and '1' becomes Key_0 + 1. Other characters
// would be counted from '0' and give an unrelated Qt key.
Press letter(char c) {
    const std::string typed(1, c);
    const auto qtKey =
        static_cast<Qt::Key>(c >= 'a' && c <= 'z' ? Qt::Key_A + (c - 'a') : Qt::Key_0 + (c - '0'));
    return {"letter", {.characters = typed}, qtKey, QString::fromStdString(typed)};
}
// Keys such as escape carry no text, so the office route has to recognise them by their Qt key.
Press named(KeyStroke::Named which, Qt::Key qtKey) {
    return {"named", {.named = which}, qtKey, {}};
}

// The handler does nothing because no test runs it; its presence gives the card an entry for its
// menu.
PaneCardActions copyingID() {
    PaneCardActions actions;
    actions.copyID = [] {};
    return actions;
}

// Direct hands over a converted key, hosted passes the raw stroke, and office sends a Qt key event
// to the widget.
enum class Way { direct, hosted, office };

// The members are public because the cases reach them through a SessionPaneKeysTest reference, and
// C++ denies a derived test class protected access through a reference to its base.
class SessionPaneKeysTest : public ::testing::Test {
public:
    // Runs once from the test framework and again for each case and route, so whatever state a
    // case can leave in the pane or the recorder has to be replaced here. The log is not reset;
    // the loop clears it after arranging.
    void SetUp() override {
        glim::testing::qtApplication();
        // Replacing the pane destroys the old one first, while the recorder it may be observing is
        // still intact.
        pane = testing::testPane(timers);
        explanations = testing::RecordingExplanations{};
        PaneActions& host = static_cast<OfficeSessionPane&>(*pane).actions;
        host.close = [this] { log.push_back("close"); };
        // Anything other than an approval is logged as "deny".
        host.decide = [this](const ApprovalDecision& decision) {
            log.push_back(std::holds_alternative<ApprovalDecision::Approve>(decision.value) ? "approve"
                                                                                            : "deny");
        };
        // Keeps the completion handler and never calls it, which holds the save in flight for the
        // keys that follow.
        host.alwaysAllow = [this](const QueueItem&, ApprovalRuleMatch, PaneActions::OutcomeHandler done) {
            log.push_back("save rule");
            pendingSave = std::move(done);
        };
        host.setPassthrough = [this](const SessionID&, bool on) {
            log.push_back(on ? "passthrough on" : "off");
        };
        // Answers at once, so an interrupt is already armed when prepare returns.
        host.prepareInterrupt = [this](const SessionID& session, auto done) {
            log.push_back("prepare");
            done(SessionInterruptTarget{session, "tok"});
        };
        // Holds its completion back as the save does, so a confirmed interrupt stays in the
        // sending state.
        host.interrupt = [this](const SessionInterruptTarget&, auto done) {
            log.push_back("interrupt");
            pendingInterrupt = std::move(done);
        };
        host.dismissCircles = [this](const SessionID&) { log.push_back("dismiss circles"); };
        host.denyWithReason = [this](const QueueItem&, const std::string&, auto) {
            log.push_back("deny with reason");
        };
        // Reached when the hosted route passes on a key the pane does not take.
        pane->onHostKey = [this](const Key&) { log.push_back("host"); };
    }
    void show(const SessionCard& card, const std::optional<QueueItem>& item, PaneCardActions actions = {}) {
        testing::showInPane(*pane, card, item, std::move(actions));
    }
    // Presses the key through one way in; true when the pane took it.
    bool press(Way way, const Press& key) {
        // The three routes report differently. Direct has no answer of its own here, so it is
        // judged by whether the log grew; a key that is taken silently, such as escape disarming
        // an interrupt, therefore returns false.
        switch (way) {
            case Way::direct: {
                const std::size_t before = log.size();
                pane->handleKey(keyForEvent(key.stroke));
                return log.size() != before;
            }
            case Way::hosted:
                return pane->handleHostedKey(key.stroke);
            case Way::office: {
                // Qt events start out accepted, so a key counts as refused when handling it marks
                // the event ignored.
                QKeyEvent event(QEvent::KeyPress, key.qtKey, Qt::NoModifier, key.text);
                QApplication::sendEvent(pane.get(), &event);
                return event.isAccepted();
            }
        }
        return false;
    }

    // Logs a different word from the circles handler, so a case can tell which of the two x
    // reached.
    static PaneCardActions dismissing(SessionPaneKeysTest& test) {
        PaneCardActions actions;
        actions.dismiss = [&test] { test.log.push_back("dismiss session"); };
        return actions;
    }

    // Timers and explanations are declared before the pane, so they are destroyed after it; the
    // pane refers to both.
    desktop::ManualUiTimers timers;
    testing::RecordingExplanations explanations;
    std::unique_ptr<SessionPaneView> pane;
    std::vector<std::string> log;
    PaneActions::OutcomeHandler pendingSave;
    std::function<void(std::optional<std::string>)> pendingInterrupt;
};

// Runs a table of cases through all three routes. Inside the case lambdas, t is the test fixture
// and hides the key of the same name outside.
TEST_F(SessionPaneKeysTest, EachStateDecidesWhatAKeyDoesInEveryWayIn) {
    const Press y = letter('y'), t = letter('t'), one = letter('1'), two = letter('2'), x = letter('x');
    const Press escape = named(KeyStroke::Named::escape, Qt::Key_Escape);
    const Press enter = named(KeyStroke::Named::returnKey, Qt::Key_Return);
    const Press tab = named(KeyStroke::Named::tab, Qt::Key_Tab);
    struct Case {
        std::string what;
        std::function<void(SessionPaneKeysTest&)> arrange;
        Press key;
        // Whether the pane claims the key, which is separate from acting on it: several cases
        // claim a key just to keep it from doing something else.
        bool taken;
        // The exact log after the key, in order, for the direct and office routes; the hosted
        // route adds a word when the key is refused.
        std::vector<std::string> effects;
        // For state that leaves no trace in the log, such as the active tab; may be left empty.
        std::function<void(SessionPaneKeysTest&)> check = {};
    };
    const SessionCard card = livePaneCard();
    const std::vector<Case> cases{
        {"y approves a low-risk approval",
         [&](auto& t) { t.show(card, approvalItem(card, OperationRisk::low)); },
         y,
         true,
         {"approve"}},
        {"y is unbound on a destructive approval",
         [&](auto& t) { t.show(card, approvalItem(card, OperationRisk::destructive)); },
         y,
         false,
         {}},
        {"y is unbound without a risk assessment",
         [&](auto& t) { t.show(card, approvalItem(card, std::nullopt)); },
         y,
         false,
         {}},
        {"menu open, then y closes it and approves",
         [&](auto& t) {
             // The menu is opened on a card without a request and the approval arrives while it is
             // open, so y meets both at once.
             t.show(card, std::nullopt, copyingID());
             t.pane->openMenu();
             t.show(card, approvalItem(card, OperationRisk::low), copyingID());
         },
         y,
         true,
         {"approve"}},
        {"a save in flight ignores 1",
         [&](auto& t) {
             // Beginning the rule and committing it sends the save, whose handler the fixture
             // keeps. The "save rule" entry this logs is cleared before the key is pressed.
             t.show(card, approvalItem(card, OperationRisk::low));
             t.pane->beginAlwaysAllow();
             t.pane->handleKey(Key::of(KeyCommand::commit));
         },
         one,
         true,
         {}},
        {"a save in flight ignores 2",
         [&](auto& t) {
             t.show(card, approvalItem(card, OperationRisk::low));
             t.pane->beginAlwaysAllow();
             t.pane->handleKey(Key::of(KeyCommand::commit));
         },
         two,
         true,
         {}},
        {"a save in flight ignores esc",
         [&](auto& t) {
             t.show(card, approvalItem(card, OperationRisk::low));
             t.pane->beginAlwaysAllow();
             t.pane->handleKey(Key::of(KeyCommand::commit));
         },
         escape,
         true,
         {}},
        {"an armed interrupt keeps y without acting",
         [&](auto& t) {
             // Once armed, the interrupt owns the keyboard: y is claimed so that it can't reach
             // anything else, and enter is what sends.
             t.show(card, std::nullopt);
             t.pane->interruptFlow().prepare();
         },
         y,
         true,
         {}},
        {"an armed interrupt sends on enter",
         [&](auto& t) {
             t.show(card, std::nullopt);
             t.pane->interruptFlow().prepare();
         },
         enter,
         true,
         {"interrupt"}},
        {"tab without a question set is not the pane's",
         [&](auto& t) { t.show(card, std::nullopt); },
         tab,
         false,
         {}},
        {"tab on three questions moves to the next",
         [&](auto& t) { t.show(card, questionSet(card, 3)); },
         tab,
         true,
         {},
         [](auto& t) { EXPECT_EQ(t.pane->questionForm().activeTab(), 1); }},
        {"tab on the third of three questions moves to the first",
         [&](auto& t) {
             // Moves from tab 0 to tab 2, the last of three, so the next tab has to wrap to 0.
             t.show(card, questionSet(card, 3));
             t.pane->questionForm().moveQuestion(2);
         },
         tab,
         true,
         {},
         [](auto& t) { EXPECT_EQ(t.pane->questionForm().activeTab(), 0); }},
        {"esc while saving keeps the rule being chosen",
         [&](auto& t) {
             // Escape would normally back out of choosing a rule; with the save unanswered the
             // choice has to stay.
             t.show(card, approvalItem(card, OperationRisk::low));
             t.pane->beginAlwaysAllow();
             t.pane->handleKey(Key::of(KeyCommand::commit));
         },
         escape,
         true,
         {},
         [](auto& t) { EXPECT_TRUE(t.pane->rule().isChoosing()); }},
        {"esc disarms an interrupt",
         [&](auto& t) {
             t.show(card, std::nullopt);
             t.pane->interruptFlow().prepare();
         },
         escape,
         true,
         {},
         [](auto& t) { EXPECT_FALSE(t.pane->interruptFlow().target()); }},
        {"esc while the interrupt is sent changes nothing",
         [&](auto& t) {
             // Confirming calls the host's interrupt, which never completes here, so escape
             // arrives while the request is on its way.
             t.show(card, std::nullopt);
             t.pane->interruptFlow().prepare();
             t.pane->interruptFlow().confirm();
         },
         escape,
         true,
         {},
         [](auto& t) { EXPECT_TRUE(t.pane->interruptFlow().isSending()); }},
        {"t without passthrough control is kept", [&](auto& t) { t.show(card, std::nullopt); }, t, true, {}},
        {"x on a card in circles dismisses the note",
         [&](auto& t) {
             // The card can be dismissed as a whole and also has a circles note, so x has two
             // candidates; the note goes first and the session stays.
             SessionCard circling = card;
             circling.circles = CirclesNote{};
             circling.dismissable = true;
             t.show(circling, std::nullopt, dismissing(t));
         },
         x,
         true,
         {"dismiss circles"}},
        {"esc with nothing open closes the pane",
         [&](auto& t) { t.show(card, std::nullopt); },
         escape,
         true,
         {"close"}},
        {"esc first stops a reading and leaves the pane open",
         [&](auto& t) {
             // Escape works from the inside out: the reading is cancelled and "close" must not
             // appear in the log.
             t.explanations.shownState = {ExplainState::Reading{}};
             t.pane->setExplanations(&t.explanations);
             t.show(card, approvalItem(card, OperationRisk::low));
             // Drops whatever was recorded while arranging, so the check sees just the call made
             // by the key.
             t.explanations.calls.clear();
         },
         escape,
         true,
         {},
         [](auto& t) { EXPECT_EQ(t.explanations.calls, std::vector<std::string>{"cancel a1"}); }},
        {"esc then collapses an expanded diff",
         [&](auto& t) {
             // The diff is expanded here, so escape has to collapse it and stop there, again
             // without a "close".
             t.show(card, editItem(card));
             t.pane->toggleDiff();
         },
         escape,
         true,
         {},
         [](auto& t) { EXPECT_FALSE(t.pane->diffArea().isExpanded()); }},
        {"a reason being typed leaves y to its field",
         [&](auto& t) {
             // The pane claims y while a reason is typed, so it neither approves nor reaches the
             // host. The answer editor below is the opposite: there the key is refused and passed
             // on.
             t.show(card, approvalItem(card, OperationRisk::low));
             t.pane->beginDenyWithReason();
         },
         y,
         true,
         {}},
        {"while the answer editor types, every key goes on",
         [&](auto& t) {
             t.show(card, typedQuestion(card));
             t.pane->questionForm().chooseAtCursor(true);
         },
         y,
         false,
         {},
         [](auto& t) { EXPECT_TRUE(t.pane->questionForm().isTyping()); }},
    };
    for (const Case& each : cases) {
        for (const Way way : {Way::direct, Way::hosted, Way::office}) {
            // Each route needs the state built anew, as the previous press may have changed it.
            SetUp();
            each.arrange(*this);
            // Arranging logs entries of its own, such as "prepare"; clearing afterwards leaves the
            // key's effects alone.
            log.clear();
            const bool taken = press(way, each.key);
            const char* wayName = way == Way::direct ? "direct" : way == Way::hosted ? "hosted" : "office";
            SCOPED_TRACE(each.what + " via " + wayName);
            std::vector<std::string> expected = each.effects;
            // A refused key goes to the host on this route. For y on a destructive approval,
            // direct and office expect an empty log while hosted expects "host".
            if (way == Way::hosted && !each.taken) expected.push_back("host");
            EXPECT_EQ(log, expected);
            // The direct result reflects logged effects and not whether the key was claimed, so
            // comparing it would fail for keys that are claimed silently.
            if (way != Way::direct) {
                EXPECT_EQ(taken, each.taken);
            }
            // Calling an empty std::function throws, so cases without a check are skipped.
            if (each.check) each.check(*this);
        }
    }
}

// Whatever moves the action band (a row that wraps, a confirmation that takes its place), it moves
// once the pane's layout runs, after the rebuild that placed the menu: the open menu follows it.
TEST_F(SessionPaneKeysTest, AnOpenMenuStaysAboveTheActionBandAsTheBandMoves) {
    const SessionCard card = livePaneCard();
    pane->resize(320, 480);
    pane->show();
    show(card, std::nullopt, copyingID());
    pane->openMenu();
    // Geometry is not final until the layout has run, so the band's position is read after this.
    QApplication::processEvents();
    auto* band = pane->findChild<QWidget*>(QStringLiteral("actionBand"));
    ASSERT_TRUE(band && band->isVisible());
    ASSERT_TRUE(pane->menuView() && pane->menuView()->isVisible());
    const int top = band->geometry().top();
    // Forces the band to grow by 30 pixels without an update of the pane, so the menu can't be put
    // right by a rebuild.
    band->setMinimumHeight(band->height() + 30);
    QApplication::processEvents();
    // Makes sure the band really moved up; if it had not, a menu that stayed where it was would
    // pass the last check.
    ASSERT_LT(band->geometry().top(), top);
    // QRect's bottom is the last row inside the rectangle, hence the + 1, and the menu keeps a gap
    // of 4 pixels. With the band's top at 400, the menu's bottom must be 395.
    EXPECT_EQ(pane->menuView()->geometry().bottom() + 1, band->geometry().top() - 4);
}

}  // namespace
}  // namespace glim::app
