/*
 * Shows approval requests and session cards in a session pane and checks the texts, buttons, key
 * bindings and host callbacks that follow. SetUp builds the pane and replaces its host actions:
 * decisions go to a log, while the completion handlers for saving a rule and for both interrupt
 * steps are stored, so a test decides when an answer arrives. Texts are read per band as flat
 * lists, after deferred deletions are flushed. Two groups use no pane and test free functions, one
 * shortening commands and one pairing buttons by width. The last test draws the main states in
 * light and dark.
 */
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/Keys/KeyForEvent.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/SessionPane/CommandLabel.hpp"
#include "Tinyquarter/SessionPane/PaneButtonRow.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/QueuePictures.hpp"
#include "Tinyquarter/tests/SessionPaneFixture.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace glim::app {
namespace {

const HarnessID& claude = testing::paneHarness;

// The working directory and the repository root are the same folder, so paths under /work/app
// count as inside the repository and /work/elsewhere lies outside it.
SessionCard liveCard() {
    SessionCard card = testing::livePaneCard();
    card.workingDirectory = *sys::parseUrl("file:///work/app");
    card.repositoryRoot = *sys::parseUrl("file:///work/app");
    card.rows = {
        {.label = "title", .value = "fix the build"},
        {.label = "state", .value = "blocked \u00b7 waiting for you", .tone = SessionCard::Tone::warning}};
    return card;
}

// Uses one string as both the operation and the shell command. The id is fixed to a1, so a test
// that needs a different request must replace it, as the disclosure test does with a2.
QueueItem approvalOf(const SessionCard& card, const std::string& command, std::optional<OperationRisk> risk) {
    ApprovalRequest request{.id = {"a1"},
                            .session = card.session,
                            .operation = command,
                            .shellCommand = command,
                            .requestedAt = Date{100}};
    // Filled only when the command can be normalized; otherwise the item goes without a rule
    // context.
    std::optional<ApprovalRuleContext> context;
    if (const std::optional<RuleCommand> normalized = RuleCommand::normalized(command))
        context =
            ApprovalRuleContext{.repository = "file:///work/app", .harness = claude, .command = *normalized};
    // Starts out resolvable here and able to carry a reason; tests that need less switch
    // canResolveHere off afterwards.
    return QueueItem{.request = PendingRequest{request},
                     .risk = risk,
                     .canResolveHere = true,
                     .deliversDecisionReason = true,
                     .ruleContext = context};
}

// The visible labels' texts and the buttons' titles under a band, in tree order.
std::vector<std::string> textsIn(const QWidget* band) {
    std::vector<std::string> texts;
    // A missing band, a hidden one and one without texts all give an empty list, so an empty
    // result shows that nothing is displayed but not why.
    if (!band || band->isHidden()) return texts;
    // The order matters to callers: the explain test takes the last text of the answer band as the
    // legend.
    for (const QWidget* child : band->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(band)) continue;
        if (const auto* label = qobject_cast<const TextLabel*>(child))
            texts.push_back(label->text().toStdString());
        if (const auto* button = dynamic_cast<const PaneButton*>(child))
            texts.push_back(button->text().toStdString());
    }
    return texts;
}

// Compares whole texts and not parts of them, so a button title must include its key and both
// spaces, as in "Deny  n".
bool holds(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// GoogleTest makes a new instance for each test. The pictures test calls SetUp repeatedly on one
// instance, which replaces the pane and its handlers but keeps the log, the explanations and the
// stored callbacks.
class SessionPaneRequestTest : public ::testing::Test {
public:
    void SetUp() override {
        glim::testing::qtApplication();
        pane = testing::testPane(timers);
        pane->setFixedWidth(320);
        // A reference into the pane, so the handlers set below become the pane's own. The cast is
        // unchecked and relies on the type that testPane builds.
        PaneActions& host = static_cast<OfficeSessionPane&>(*pane).actions;
        // Any decision that is not an Approve is logged as "deny".
        host.decide = [this](const ApprovalDecision& decision) {
            log.push_back(std::holds_alternative<ApprovalDecision::Approve>(decision.value) ? "approve"
                                                                                            : "deny");
        };
        // The outcome handler is stored and not called, which leaves the save unanswered.
        host.alwaysAllow = [this](const QueueItem&, ApprovalRuleMatch, PaneActions::OutcomeHandler done) {
            pendingSave = std::move(done);
        };
        // Drops the outcome handler, so no result comes back for a denial with a reason.
        host.denyWithReason = [](const QueueItem&, const std::string&, PaneActions::OutcomeHandler) {};
        host.setPassthrough = [this](const SessionID&, bool on) {
            log.push_back(on ? "passthrough on" : "passthrough off");
        };
        // Wraps the pane's completion so that a test answers later and picks the session in the
        // answer: nullopt stands for the session that was asked about, an id for a different one.
        // The token is an easily recognised text, which lets the interrupt test search the status
        // line for it.
        host.prepareInterrupt = [this](const SessionID& session, auto done) {
            pendingPrepare = [session, done = std::move(done)](std::optional<SessionID> other) {
                done(SessionInterruptTarget{other.value_or(session), "tok-SECRET"});
            };
        };
        // Only the completion is kept; the target that the pane passes is not examined.
        host.interrupt = [this](const SessionInterruptTarget&, auto done) {
            pendingInterrupt = std::move(done);
        };
    }

    // Without an actions argument the card offers no copy, open or dismiss callbacks.
    void show(const SessionCard& card, const std::optional<QueueItem>& item, PaneCardActions actions = {}) {
        testing::showInPane(*pane, card, item, std::move(actions));
    }

    // What a rebuild replaced goes first, so lookups find only what is shown.
    std::vector<std::string> texts(const char* band) const {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return textsIn(pane->band(band));
    }
    // Searches by object name and ignores visibility. Null means that the pane has no such button,
    // while a hidden one is still returned, so a caller that cares must check visibility itself.
    PaneButton* button(const QString& name) const {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return pane->findChild<PaneButton*>(name);
    }

    desktop::ManualUiTimers timers;
    // The pane receives a pointer to this through setExplanations. Declared before the pane, it is
    // destroyed after it.
    testing::RecordingExplanations explanations;
    std::unique_ptr<SessionPaneView> pane;
    std::vector<std::string> log;
    PaneActions::OutcomeHandler pendingSave;
    // Empty until a preparation has been asked for, and calling an empty std::function throws, so
    // prepare has to come first.
    std::function<void(std::optional<SessionID>)> pendingPrepare;
    // Takes nullopt when the request was accepted, or the text of the failure.
    std::function<void(std::optional<std::string>)> pendingInterrupt;
};

TEST_F(SessionPaneRequestTest, TheFooterOffersWhatTheRequestAllows) {
    struct Case {
        std::string what;
        std::optional<OperationRisk> risk;
        bool resolvable;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // A missing assessment is not treated as low risk: Approve is withheld and Deny stays. A
    // destructive request also loses the always-allow button, and one that cannot be resolved here
    // loses all the decisions.
    const std::vector<Case> cases{
        {"low risk",
         OperationRisk::low,
         true,
         {"Approve  y", "Deny  n", "Deny with reason  r", "Always allow here  a"},
         {}},
        {"destructive shows Deny alone",
         OperationRisk::destructive,
         true,
         {"Deny  n", "Deny with reason  r"},
         {"Approve  y", "Always allow here  a"}},
        {"no risk assessment", std::nullopt, true, {"Deny  n"}, {"Approve  y"}},
        {"not resolvable here",
         OperationRisk::low,
         false,
         {},
         {"Approve  y", "Deny  n", "Deny with reason  r"}},
    };
    const SessionCard card = liveCard();
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        QueueItem item = approvalOf(card, "touch notes.txt", each.risk);
        // Set after building, because approvalOf makes every item resolvable.
        item.canResolveHere = each.resolvable;
        // All cases run through the same pane, so a case also shows that buttons from the one
        // before are gone: the destructive case follows one that offered Approve.
        show(card, item);
        const std::vector<std::string> footer = texts("answerBand");
        for (const std::string& title : each.present) EXPECT_TRUE(holds(footer, title)) << title;
        for (const std::string& title : each.absent) EXPECT_FALSE(holds(footer, title)) << title;
        // Expected in every case, even where the request cannot be decided here.
        EXPECT_TRUE(holds(footer, "esc close"));
    }
}

TEST_F(SessionPaneRequestTest, ADestructiveRequestSaysSoInRedAndThatYIsNotBound) {
    const SessionCard card = liveCard();
    QueueItem item = approvalOf(card, "rm -rf build", OperationRisk::destructive);
    item.riskFinding = RiskClassifier::Finding{.matched = "rm -rf", .reason = "Deletes files recursively"};
    show(card, item);
    const std::vector<std::string> area = texts("approvalBand");
    EXPECT_TRUE(holds(area, "DESTRUCTIVE"));
    EXPECT_TRUE(holds(area, "Deletes files recursively"));
    // It says what the pane still offers.
    EXPECT_TRUE(holds(area, item.canPassThroughHere
                                ? "y is not bound \u2014 p lets the harness ask you"
                                : "y is not bound \u2014 n denies it here; approve it in the session"));
    EXPECT_FALSE(holds(area, "open it and decide there"));
    const auto* command = pane->findChild<TextLabel*>("approval-command");
    ASSERT_TRUE(command);
    EXPECT_EQ(command->text().toStdString(), "rm -rf build");
    // The matched text splits the command: "rm -rf" becomes the first run in the negative colour,
    // and the remainder is a second run with no colour of its own.
    const std::vector<TextLabel::Run> runs = commandRuns("rm -rf build", item);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "rm -rf");
    // Colours are compared by address, so a run must point at the palette's entry and
    // palette::negative() must return the same object on every call.
    EXPECT_EQ(runs[0].colour, &palette::negative());
    EXPECT_EQ(runs[1].colour, nullptr);
}

// A read outside the repository is told, in the caution colour, while y still approves it.
TEST_F(SessionPaneRequestTest, AReadOutsideTheRepositoryIsShownWhileYStillApproves) {
    const SessionCard card = liveCard();
    // A sibling of /work/app, the repository root that liveCard sets.
    const std::string path = "/work/elsewhere/notes.md";
    const ApprovalRequest request{.id = {"a1"},
                                  .session = card.session,
                                  .operation = "Read " + path,
                                  .toolName = "Read",
                                  .filePaths = {path},
                                  .requestedAt = Date{100}};
    // Tells the classifier that file paths are reported and that the tool named Read only reads.
    const AdapterCapabilities capabilities{.reportsFilePaths = true,
                                           .readOnlyToolNames = std::vector<std::string>{"Read"}};
    // The finding comes from the real classifier and is not written by hand, so the test covers
    // the way from the request to the coloured path.
    const RiskClassifier::Assessment assessment =
        RiskClassifier().assess(request, capabilities, card.workingDirectory, card.repositoryRoot);
    const QueueItem item{
        .request = PendingRequest{request},
        .risk = assessment.risk,
        .riskFinding = assessment.finding,
        .files = {.reportsFilePaths = true, .onlyReads = true, .fileRiskFindings = assessment.fileFindings},
        .canResolveHere = true};
    show(card, item);
    const std::vector<std::string> area = texts("approvalBand");
    EXPECT_TRUE(holds(area, "reads outside the repository"));
    EXPECT_FALSE(holds(area, "DESTRUCTIVE"));
    // The sentence about y has more than one ending, so the check goes by the beginning they
    // share.
    EXPECT_TRUE(std::none_of(area.begin(), area.end(),
                             [](const std::string& text) { return text.starts_with("y is not bound"); }));
    EXPECT_TRUE(holds(texts("answerBand"), "Approve  y"));
    // "Read " is the first run and the path the second, so the caution colour falls on the path
    // alone.
    const std::vector<TextLabel::Run> runs = commandRuns("Read " + path, item);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].text, path);
    EXPECT_EQ(runs[1].colour, &palette::caution());

    // Starts from the typed character and not from a ready-made command, so the binding of y to
    // approval is tested too.
    pane->handleKey(keyForEvent(KeyStroke{.characters = "y"}));
    EXPECT_EQ(log, std::vector<std::string>{"approve"});
}

TEST_F(SessionPaneRequestTest, AHiddenDirectionMarkIsShownEscapedAndTheRiskStillFound) {
    const SessionCard card = liveCard();
    // Holds two characters that a reader would not see: the right-to-left override, which reverses
    // the display of what follows, and the bell control character at the end.
    const std::string command = "echo \u202Etxt.exe && rm -rf /tmp/x\x07";
    QueueItem item = approvalOf(card, command, OperationRisk::destructive);
    item.riskFinding = RiskClassifier::Finding{.matched = "rm -rf", .reason = "Deletes files recursively"};
    show(card, item);
    const auto* label = pane->findChild<TextLabel*>("approval-command");
    ASSERT_TRUE(label);
    const std::string shown = label->text().toStdString();
    // Both this check and the next are needed. A label that simply dropped the mark would pass
    // this one, and a label that showed the mark beside its escape would pass the next.
    EXPECT_EQ(shown.find("\u202E"), std::string::npos);
    EXPECT_NE(shown.find("\\u{202e}"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\\u{7}"), std::string::npos) << shown;
    // The match lies after the escaped mark. The mark takes 3 bytes in UTF-8 and its escape 8
    // characters, so the match moves by 5 in the shown text, and the coloured run must still cover
    // exactly "rm -rf".
    const std::vector<TextLabel::Run> runs = commandRuns(command, item);
    // Looks for the run by colour, because the text in front of the match makes its index
    // uncertain.
    const auto red = std::find_if(runs.begin(), runs.end(),
                                  [](const auto& run) { return run.colour == &palette::negative(); });
    ASSERT_NE(red, runs.end());
    EXPECT_EQ(red->text, "rm -rf");
    EXPECT_EQ(red->weight, QFont::DemiBold);
}

TEST(CommandExcerpt, NineLinesShowFourAndSayHowManyMore) {
    // Joins the lines without a final newline, so lines(3) is exactly three lines and no empty
    // fourth.
    const auto lines = [](int count) {
        std::string text;
        for (int index = 1; index <= count; ++index)
            text += (index > 1 ? "\n" : "") + ("echo " + std::to_string(index));
        return text;
    };
    struct Case {
        int lines;
        bool shell;
        std::string shown;
    };
    // Nine shell lines show four and report 9 - 4 = 5 more. Eight are still shown whole, so the
    // cut starts at nine. Text that is not a shell command keeps all twelve lines.
    const std::vector<Case> cases{
        {9, true, "echo 1\necho 2\necho 3\necho 4\n\u2026 5 more lines"},
        {8, true, lines(8)},
        {12, false, lines(12)},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.lines);
        EXPECT_EQ(commandExcerpt(lines(each.lines), each.shell), each.shown);
    }
}

TEST_F(SessionPaneRequestTest, WhereTheRequestWaitsOrCanBeAnswered) {
    SessionCard card = liveCard();
    QueueItem item = approvalOf(card, "ls", OperationRisk::low);
    item.canResolveHere = false;
    // Refers to the request inside the item, so the place set here is part of what show passes on.
    auto& request = std::get<ApprovalRequest>(item.request.value);
    request.whereToGo = SessionLocation{.workingDirectory = card.workingDirectory, .surface = "tmux 3"};
    show(card, item);
    std::vector<std::string> area = texts("approvalBand");
    EXPECT_TRUE(holds(area, "WAITING IN"));
    EXPECT_TRUE(holds(area, "tmux 3"));
    EXPECT_TRUE(holds(area, "in app"));
    // Without a folder, and with an "answer in" row on the card, the heading changes from WAITING
    // IN to ANSWER IN. The request still names tmux 3, so this also checks that the two headings
    // do not appear together.
    card.workingDirectory = {};
    card.repositoryRoot.reset();
    card.rows.push_back({.label = "answer in", .value = "the terminal"});
    show(card, item);
    area = texts("approvalBand");
    EXPECT_TRUE(holds(area, "ANSWER IN"));
    EXPECT_FALSE(holds(area, "WAITING IN")) << "one place is enough";
    EXPECT_FALSE(pane->findChild<TextLabel*>("approval-place")) << "no folder was reported";
}

TEST_F(SessionPaneRequestTest, ExplainFollowsTheRequestsStateAndEAndVAgreeWithTheButtons) {
    pane->setExplanations(&explanations);
    const SessionCard card = liveCard();
    // 12 characters before the x's, 170 of them and a closing quote make 183, above the 160 from
    // which the reader button is offered.
    const std::string longCommand = "python3 -c '" + std::string(170, 'x') + "'";
    struct Case {
        std::string what;
        ExplainState state;
        std::string title;
        bool enabled;
        std::string legendEnd;
    };
    // While a script is being read, the button is disabled and esc changes its meaning from
    // closing the pane to stopping the reading. A failure leaves the button enabled for another
    // attempt.
    const std::vector<Case> cases{
        {"idle", {}, "Explain  e", true, "esc close"},
        {"reading", {ExplainState::Reading{}}, "Reading script\u2026", false, "esc stop reading"},
        {"ready", {ExplainState::Ready{}}, "Open explanation  e", true, "esc close"},
        {"failed", {ExplainState::Failed{"model offline"}}, "Retry explanation  e", true, "esc close"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        // Set before show, so that the snapshot is built from this state.
        explanations.shownState = each.state;
        show(card, approvalOf(card, longCommand, OperationRisk::low));
        PaneButton* explain = button("approval-explain");
        ASSERT_TRUE(explain);
        EXPECT_EQ(explain->text().toStdString(), each.title);
        EXPECT_EQ(explain->isEnabled(), each.enabled);
        EXPECT_EQ(texts("answerBand").back(), each.legendEnd);
        // The card is expected in every state except idle, including while reading and after a
        // failure.
        EXPECT_EQ(static_cast<bool>(pane->findChild<QWidget*>("explain-card")), !each.state.isIdle());
    }
    EXPECT_TRUE(button("approval-read-script")) << "a command of 160 characters or more offers the reader";
    // The loop ends in the failed state. Clearing the calls and returning to idle makes the two
    // keys below account for the whole recording.
    explanations.calls.clear();
    explanations.shownState = {};
    show(card, approvalOf(card, longCommand, OperationRisk::low));
    pane->handleKey(Key::of(KeyCommand::explain));
    pane->handleKey(Key::of(KeyCommand::readScript));
    EXPECT_EQ(explanations.calls, (std::vector<std::string>{"explain a1", "reader a1"}));

    // Without a provider the explain button is absent, not merely disabled.
    explanations.provider.reset();
    show(card, approvalOf(card, "ls", OperationRisk::low));
    EXPECT_FALSE(button("approval-explain"));
}

// v opens the reader wherever it can open; the button stands only where there is more to read
// than the pane shows: a script, a command of 160 characters or more, or one cut short.
TEST_F(SessionPaneRequestTest, ViewFullScriptShowsWhereThereIsMoreToReadAndVOpensTheReaderWhereItCan) {
    pane->setExplanations(&explanations);
    // With no provider set, the cases show that the reader works without one.
    explanations.provider.reset();
    const SessionCard card = liveCard();
    QueueItem edit = approvalOf(card, "Edit notes.txt", OperationRisk::low);
    // approvalOf copied the text into the shell command; an edit has none, so it is removed again.
    std::get<ApprovalRequest>(edit.request.value).shellCommand.reset();
    // Twelve lines are more than the eight that a shell command may have before the pane cuts it.
    std::string manyLines;
    for (int line = 1; line <= 12; ++line) manyLines += "echo step" + std::to_string(line) + "\n";
    struct Case {
        std::string what;
        QueueItem item;
        bool readerOpens;
        bool button;
        bool vOpens;
    };
    // The length limit is tested from both sides: "echo " is 5 characters, so 154 x's make 159 and
    // no button, while 155 make 160 and a button. The short commands still open with v, which
    // shows that the key does not depend on the button. The last two cases refuse both, one for
    // want of a command and one because the reader cannot open it.
    const std::vector<Case> cases{
        {"a multi-line script shown whole",
         approvalOf(card, "for f in *.log; do\n  gzip \"$f\"\ndone", OperationRisk::low), true, true, true},
        {"a short one-line command", approvalOf(card, "ls", OperationRisk::low), true, false, true},
        {"a one-line command of 159 characters",
         approvalOf(card, "echo " + std::string(154, 'x'), OperationRisk::low), true, false, true},
        {"a one-line command of 160 characters",
         approvalOf(card, "echo " + std::string(155, 'x'), OperationRisk::low), true, true, true},
        {"a chain of three commands", approvalOf(card, "cd src && make && make test", OperationRisk::low),
         true, true, true},
        {"a script cut short in the pane", approvalOf(card, manyLines, OperationRisk::low), true, true, true},
        {"an edit without a command", edit, true, false, false},
        {"a command the reader cannot open",
         approvalOf(card, "for f in *; do\n  rm \"$f\"\ndone", OperationRisk::low), false, false, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        explanations.readerAvailable = each.readerOpens;
        // Drops the call recorded by the case before, so the comparison below sees this case
        // alone.
        explanations.calls.clear();
        show(card, each.item);
        PaneButton* read = button("approval-read-script");
        // An absent button and a hidden one both count as not offered.
        EXPECT_EQ(read != nullptr && read->isVisibleTo(pane.get()), each.button);
        if (read) {
            EXPECT_EQ(read->text().toStdString(), "View full script  v");
        }
        pane->handleKey(Key::of(KeyCommand::readScript));
        EXPECT_EQ(explanations.calls,
                  each.vOpens ? std::vector<std::string>{"reader a1"} : std::vector<std::string>{});
    }
    // The last case left the reader unavailable, which would keep the button out of the pictures.
    explanations.readerAvailable = true;
    show(card, cases.front().item);
    for (const bool dark : {false, true}) testing::writePicture(*pane, "pane", "multi-line-script", dark);
}

TEST(PairButtons, NarrowButtonsPairAndAWideOneStandsAlone) {
    // This test has no fixture to create the application, and the labels below are widgets that
    // need it.
    glim::testing::qtApplication();
    // Pairing goes by width, so a plain label of a fixed width can stand for a button.
    const auto make = [](int width) {
        auto* view = new QLabel;
        view->setFixedWidth(width);
        return static_cast<QWidget*>(view);
    };
    struct Case {
        std::string what;
        std::vector<int> widths;
        std::vector<std::vector<int>> groups;
    };
    // A total of 292 with a gap of 6 leaves (292 - 6) / 2 = 143 for each half, so a width of 143
    // still pairs and 200 takes a row alone. In the second case button 0 pairs with 2 across the
    // wide one, the wide one keeps its place after them, and 3 is left by itself.
    const std::vector<Case> cases{
        {"six narrow", {100, 100, 100, 100, 100, 100}, {{0, 1}, {2, 3}, {4, 5}}},
        {"a wide one between narrow ones", {100, 200, 100, 100}, {{0, 2}, {1}, {3}}},
        {"exactly half still pairs", {143, 143}, {{0, 1}}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        std::vector<QWidget*> buttons;
        for (const int width : each.widths) buttons.push_back(make(width));
        // The returned groups hold pointers; they are turned back into positions in the input so
        // they can be compared with plain numbers.
        std::vector<std::vector<int>> groups;
        for (const auto& group : pairButtons(buttons, 292, 6)) {
            groups.emplace_back();
            for (QWidget* view : group)
                groups.back().push_back(
                    static_cast<int>(std::find(buttons.begin(), buttons.end(), view) - buttons.begin()));
        }
        EXPECT_EQ(groups, each.groups);
        // The labels have no parent to delete them. The check above is an EXPECT, which lets a
        // failing case continue to this cleanup.
        qDeleteAll(buttons);
    }
}

TEST_F(SessionPaneRequestTest, ARecordedSessionOffersOnlyItsIdentifier) {
    SessionCard card = liveCard();
    card.isRecorded = true;
    card.canInterrupt = false;
    PaneCardActions actions;
    actions.copyID = [this] { log.push_back("copy id"); };
    // Offered by the caller but expected nowhere: a recorded session shows the identifier alone,
    // in the band and in the menu.
    actions.copyResume = [this] { log.push_back("copy resume"); };
    show(card, approvalOf(card, "ls", OperationRisk::low), actions);
    // Under an approval the session's actions stay hidden until the details are opened, so the
    // band would be empty without this.
    pane->toggleSessionDetails();
    EXPECT_EQ(texts("sessionActionsBand"), (std::vector<std::string>{"Copy id  i"}))
        << "the approval's footer says that esc closes";
    show(card, std::nullopt, actions);
    ASSERT_EQ(pane->menuItems().size(), 1u);
    EXPECT_EQ(pane->menuItems()[0].id, "copy-id");
}

TEST_F(SessionPaneRequestTest, UnderAWaitingApprovalTheSessionsDetailsWaitBehindTheirDisclosure) {
    const SessionCard card = liveCard();
    PaneCardActions actions;
    actions.copyID = [] {};
    show(card, approvalOf(card, "ls", OperationRisk::low), actions);
    PaneButton* disclosure = button("session-details");
    ASSERT_TRUE(disclosure);
    EXPECT_EQ(disclosure->text().toStdString(), "\u25b8 Session details");
    // The accessible name leaves out the triangle, which is only a visual sign of the state.
    EXPECT_EQ(disclosure->accessibleName().toStdString(), "Session details");
    EXPECT_FALSE(disclosure->isChecked());
    EXPECT_TRUE(texts("spendBand").empty());
    EXPECT_TRUE(texts("sessionActionsBand").empty());

    disclosure->click();
    // The click can rebuild the pane and replace the button, so the earlier pointer must not be
    // used again. The lookup flushes deletions and finds the current one.
    disclosure = button("session-details");
    ASSERT_TRUE(disclosure);
    EXPECT_EQ(disclosure->text().toStdString(), "\u25be Session details");
    EXPECT_TRUE(disclosure->isChecked()) << "the expanded state";
    EXPECT_TRUE(holds(texts("spendBand"), "SESSION"));
    EXPECT_TRUE(holds(texts("sessionActionsBand"), "Copy id  i"));
    // Carries the id a1 again, so the pane takes it for the request already on show.
    show(card, approvalOf(card, "ls", OperationRisk::low), actions);
    EXPECT_TRUE(pane->isSessionDetailsExpanded()) << "a new snapshot of the same request keeps them open";

    QueueItem next = approvalOf(card, "ls -la", OperationRisk::low);
    // Replaces the whole request to give it the id a2, since approvalOf would have used a1 once
    // more.
    next.request = PendingRequest{ApprovalRequest{.id = {"a2"},
                                                  .session = card.session,
                                                  .operation = "ls -la",
                                                  .shellCommand = "ls -la",
                                                  .requestedAt = Date{100}}};
    show(card, next, actions);
    EXPECT_FALSE(pane->isSessionDetailsExpanded()) << "another request starts collapsed";
    EXPECT_TRUE(texts("sessionActionsBand").empty());

    // With no request waiting, the spend band is visible without any disclosure.
    show(card, std::nullopt, actions);
    EXPECT_FALSE(button("session-details")) << "without an approval there is nothing to disclose";
    EXPECT_FALSE(texts("spendBand").empty());
}

TEST_F(SessionPaneRequestTest, TheActionsRowNamesTheMenusKeys) {
    SessionCard card = liveCard();
    // Takes the interrupt out of the row, so the expected text holds only the identifier and open
    // keys.
    card.canInterrupt = false;
    PaneCardActions actions;
    actions.copyID = [] {};
    actions.open = [](const SessionOpener::Action&) {};
    show(card, std::nullopt, actions);
    ASSERT_TRUE(button("pane-menu"));
    EXPECT_TRUE(holds(texts("actionBand"), "i id \u00b7 Ctrl+\u23ce open"));
    // The empty actions remove the last menu items, and the button has to go with them.
    show(card, std::nullopt, {});
    EXPECT_FALSE(button("pane-menu")) << "a menu without items has no button";
}

TEST_F(SessionPaneRequestTest, TheInterruptAsksFirstAndKeepsItsTokenToItself) {
    const SessionCard card = liveCard();
    SessionCard other = liveCard();
    // Same harness but a different id, so the pane sees another session.
    other.session = {claude, "s2"};

    show(card, std::nullopt);
    pane->interruptFlow().prepare();
    EXPECT_EQ(pane->statusLabel()->text().toStdString(), "Checking the running turn\u2026");
    // Leaves the session while the preparation is still unanswered. The answer below then arrives
    // for a session that is no longer shown and must not set a target.
    show(other, std::nullopt);
    pendingPrepare(std::nullopt);
    EXPECT_FALSE(pane->interruptFlow().target())
        << "a late preparation after leaving the session changes nothing";

    show(card, std::nullopt);
    pane->interruptFlow().prepare();
    // The answer names the other session while the pane shows the first, so the target is refused
    // and the user is told to try again.
    pendingPrepare(other.session);
    EXPECT_FALSE(pane->interruptFlow().target());
    EXPECT_EQ(pane->statusLabel()->text().toStdString(), "The session changed. Try again.");

    // Tries again without a new snapshot: a refused preparation does not block the next one.
    pane->interruptFlow().prepare();
    pendingPrepare(std::nullopt);
    ASSERT_TRUE(pane->interruptFlow().target());
    EXPECT_TRUE(holds(texts("actionBand"),
                      "Interrupt this turn? The session stays open. Work already done remains."));
    EXPECT_FALSE(pane->hasMenu()) << "no menu over the confirmation";
    pane->interruptFlow().confirm();
    EXPECT_EQ(button("confirm-interrupt")->text().toStdString(), "Requesting\u2026");
    // The failure text contains the token. The status must lose the token yet keep the useful
    // part, "turn ended", so both are checked.
    pendingInterrupt("adapter refused tok-SECRET: turn ended");
    EXPECT_FALSE(pane->interruptFlow().target());
    EXPECT_EQ(pane->statusLabel()->text().toStdString().find("tok-SECRET"), std::string::npos);
    EXPECT_NE(pane->statusLabel()->text().toStdString().find("turn ended"), std::string::npos);

    // A failed interrupt can be prepared and confirmed again from the start.
    pane->interruptFlow().prepare();
    pendingPrepare(std::nullopt);
    pane->interruptFlow().confirm();
    pendingInterrupt(std::nullopt);
    EXPECT_EQ(pane->statusLabel()->text().toStdString(),
              "Interrupt requested. Waiting for the harness to report the result.");
    // Once a request is accepted the pane offers no second one, neither through the flow, nor as a
    // button, nor in the menu.
    EXPECT_FALSE(pane->interruptFlow().canInterrupt());
    EXPECT_FALSE(button("interrupt-session"));
    // Held in a variable so that begin and end below belong to the same vector.
    const std::vector<PaneMenuItem> items = pane->menuItems();
    EXPECT_TRUE(std::none_of(items.begin(), items.end(),
                             [](const auto& item) { return item.id == "interrupt-session"; }));
}

TEST_F(SessionPaneRequestTest, PicturesOfTheRequestArea) {
    SessionCard card = liveCard();
    card.rows.push_back({.label = "repo", .value = "app"});
    const auto destructive = [&] {
        QueueItem item = approvalOf(card, "rm -rf build && make", OperationRisk::destructive);
        item.riskFinding =
            RiskClassifier::Finding{.matched = "rm -rf", .reason = "Deletes files recursively"};
        return item;
    };
    // The name becomes part of the picture's name. The arranging step receives the test as an
    // argument and borrows the card by reference, which works because the cases do not outlive
    // this function.
    struct Case {
        std::string name;
        std::function<void(SessionPaneRequestTest&)> arrange;
    };
    const std::vector<Case> cases{
        {"approval",
         [&](auto& t) { t.show(card, approvalOf(card, "npm test -- --watch=false", OperationRisk::low)); }},
        {"destructive", [&](auto& t) { t.show(card, destructive()); }},
        {"read-outside",
         [&](auto& t) {
             const std::string path = "/work/elsewhere/notes.md";
             const ApprovalRequest request{.id = {"a1"},
                                           .session = card.session,
                                           .operation = "Read " + path,
                                           .toolName = "Read",
                                           .filePaths = {path},
                                           .requestedAt = Date{100}};
             // Classified for real, as in the test for reads outside the repository, so the
             // picture shows the classifier's own wording.
             const RiskClassifier::Assessment assessment = RiskClassifier().assess(
                 request,
                 AdapterCapabilities{.reportsFilePaths = true,
                                     .readOnlyToolNames = std::vector<std::string>{"Read"}},
                 card.workingDirectory, card.repositoryRoot);
             t.show(card, QueueItem{.request = PendingRequest{request},
                                    .risk = assessment.risk,
                                    .riskFinding = assessment.finding,
                                    .files = {.reportsFilePaths = true,
                                              .onlyReads = true,
                                              .fileRiskFindings = assessment.fileFindings},
                                    .canResolveHere = true});
         }},
        {"details",
         [&](auto& t) {
             PaneCardActions actions;
             actions.copyResume = [] {};
             actions.copyID = [] {};
             t.show(card, approvalOf(card, "npm test -- --watch=false", OperationRisk::low), actions);
             // Comes after show, because a new request starts with its details collapsed.
             t.pane->toggleSessionDetails();
         }},
        {"rule",
         [&](auto& t) {
             t.show(card, approvalOf(card, "npm test -- --watch=false", OperationRisk::low));
             t.pane->beginAlwaysAllow();
         }},
        {"reason",
         [&](auto& t) {
             t.show(card, approvalOf(card, "npm test -- --watch=false", OperationRisk::low));
             t.pane->beginDenyWithReason();
         }},
        {"interrupt",
         [&](auto& t) {
             PaneCardActions actions;
             actions.copyID = [] {};
             t.show(card, std::nullopt, actions);
             t.pane->interruptFlow().prepare();
             // Answered at once, so the picture shows the confirmation and not the checking
             // status.
             t.pendingPrepare(std::nullopt);
         }},
        {"menu",
         [&](auto& t) {
             PaneCardActions actions;
             actions.copyResume = [] {};
             actions.copyID = [] {};
             actions.dismiss = [] {};
             t.show(card, std::nullopt, actions);
             t.pane->openMenu();
         }},
    };
    for (const bool dark : {false, true}) {
        for (const Case& each : cases) {
            // A new pane for each picture keeps an open menu, rule or confirmation from carrying
            // over into the next. SetUp does not connect the explanations, so they are handed to
            // each new pane.
            SetUp();
            pane->setExplanations(&explanations);
            // Replaces the width-only limit from SetUp, so all pictures come out the same size.
            pane->setFixedSize(320, 560);
            pane->show();
            each.arrange(*this);
            // Lets pending layout and paint work finish before the picture is taken.
            QApplication::processEvents();
            testing::writePicture(*pane, "pane", "request-" + each.name, dark);
        }
    }
}

}  // namespace
}  // namespace glim::app
