/*
 * Feeds question sets to a session pane and checks what it displays, how keys move through it and
 * which host callbacks fire. SetUp builds the pane and points its choose, freeText and submit
 * actions at one text log, so a test can compare the exact order of calls. A test hands over a
 * snapshot with show, sends keys with press and then looks up widgets. The lookups in the fixture
 * first flush deferred deletions, because a snapshot can replace widgets whose old copies would
 * still be found.
 */
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/SessionPane/AnswerEditorView.hpp"
#include "Tinyquarter/SessionPane/QuestionRowView.hpp"
#include "Tinyquarter/SessionPane/QuestionTabView.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/QueuePictures.hpp"
#include "Tinyquarter/tests/SessionPaneFixture.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <string>
#include <vector>

namespace glim::app {
namespace {

// Overwrites the rows of the shared card with one title row, so whatever rows that card carries do
// not reach these tests.
SessionCard liveCard() {
    SessionCard card = testing::livePaneCard();
    card.rows = {{.label = "title", .value = "plan the release"}};
    return card;
}

// Three questions as an agent asks them: one choice, several choices with "Other", one choice.
QueueItem threeQuestions(const SessionCard& card, bool answerable = true) {
    // The answerable flag goes both here and into canResolveHere below, so request and queue item
    // agree unless a test changes one of them.
    InputRequest input{
        .id = {"q1"}, .session = card.session, .requestedAt = Date{100}, .answerable = answerable};
    // The ids are the keys of the selections map and the option positions are the numbers in the
    // log: "choose checks 1" means Lint. Reordering options or renaming ids breaks the expected
    // logs.
    input.questions = {
        {.id = "db", .prompt = "Which database?", .options = {{.label = "Postgres"}, {.label = "SQLite"}}},
        {.id = "checks",
         .prompt = "Which checks run before merging?",
         .options = {{.label = "Unit tests", .detail = "fast"}, {.label = "Lint"}},
         .allowsMultiple = true,
         .allowsFreeText = true},
        {.id = "when", .prompt = "Ship when?", .options = {{.label = "Today"}, {.label = "Monday"}}},
    };
    return QueueItem{.request = PendingRequest{input}, .canResolveHere = answerable};
}

// GoogleTest makes a new instance for each test. A test that calls SetUp again gets a new pane,
// but log, card and timers carry over.
class SessionPaneQuestionsTest : public ::testing::Test {
public:
    void SetUp() override {
        // Qt needs its application object before any widget exists, so this comes before the pane
        // is built.
        glim::testing::qtApplication();
        pane = testing::testPane(timers);
        pane->setFixedSize(460, 640);
        // The cast is unchecked and relies on testPane building an OfficeSessionPane. Taking a
        // reference puts the handlers into the pane's own actions instead of a copy.
        PaneActions& host = static_cast<OfficeSessionPane&>(*pane).actions;
        host.choose = [this](const std::string& question, int option) {
            log.push_back("choose " + question + " " + std::to_string(option));
        };
        host.freeText = [this](const std::string& question, const std::string& text) {
            log.push_back("type " + question + " " + text);
        };
        host.submit = [this] { log.push_back("submit"); };
    }

    // Passes on the fixture's card as it is now, so a test that changes the card does so before
    // calling this. The answered set holds question ids, and selections maps a question id to the
    // chosen labels.
    void show(const std::optional<QueueItem>& item, const std::set<std::string>& answered = {},
              const ApprovalQueue::Selections& selections = {}) {
        testing::showInPane(*pane, card, item, {}, answered, selections);
    }

    template <class View>
    std::vector<View*> shown() const {
        // A widget released with deleteLater stays in the tree until this event is delivered.
        // Without the flush, a search after a new snapshot could also return the rows it replaced.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Visibility is asked relative to the pane, so the search also works in tests that do not
        // put the pane on screen.
        std::vector<View*> views;
        // Not every view declares itself to Qt's casts.
        for (QWidget* child : pane->findChildren<QWidget*>())
            if (auto* view = dynamic_cast<View*>(child); view && child->isVisibleTo(pane.get()))
                views.push_back(view);
        return views;
    }
    std::vector<std::string> tabTitles() const {
        std::vector<std::string> titles;
        for (QuestionTabView* tab : shown<QuestionTabView>())
            titles.push_back(tab->label().text().toStdString());
        return titles;
    }
    // A missing label and an empty one both give "", so comparing with "" cannot tell them apart.
    std::string labelText(const char* name) const {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto* label = pane->findChild<TextLabel*>(name);
        return label ? label->text().toStdString() : std::string();
    }
    // Calls the key handler directly, so the pane needs no keyboard focus for the key to arrive.
    void press(KeyCommand command) { pane->handleKey(Key::of(command)); }
    AnswerEditorView* editor() const {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return pane->findChild<AnswerEditorView*>("answerEditor");
    }

    // Declared before the pane that is built with it, and therefore destroyed after it.
    desktop::ManualUiTimers timers;
    SessionCard card = liveCard();
    std::unique_ptr<SessionPaneView> pane;
    std::vector<std::string> log;
};

TEST_F(SessionPaneQuestionsTest, TabsAndTheSubmitRowCountWhatIsAnswered) {
    // Only the second id is answered, which gives the count 1 of 3 and puts the check mark on the
    // second tab alone.
    show(threeQuestions(card), {"checks"});
    EXPECT_EQ(tabTitles(), (std::vector<std::string>{"Question 1", "Question 2 \u2713", "Question 3"}));
    EXPECT_EQ(labelText("question-answered-count"), "1 of 3 answered");
    EXPECT_EQ(labelText("question-legend"), "\u21e5 next question \u00b7 esc close");
    // Counts over the whole pane and not one band, so a second hint in the footer would make this
    // 2.
    int closes = 0;
    for (const TextLabel* label : shown<TextLabel>())
        if (label->text().contains("esc close")) ++closes;
    EXPECT_EQ(closes, 1) << "the pane's footer leaves esc to the question's legend";
    EXPECT_EQ(pane->questionForm().activeTab(), 0);

    press(KeyCommand::previousCharacter);
    EXPECT_EQ(pane->questionForm().activeTab(), 2) << "back from the first of three is the third";
    // The third question has two options at cursor 0 and 1, which puts its submit row at 2.
    press(KeyCommand::up);
    EXPECT_EQ(pane->questionForm().cursor(), 2) << "up from the first row wraps to the submit row";
    press(KeyCommand::down);
    EXPECT_EQ(pane->questionForm().cursor(), 0) << "down from the submit row wraps to the first option";
}

TEST_F(SessionPaneQuestionsTest, AnsweringByKeysMovesOnAndOneSubmitsEvenUnfinished) {
    show(threeQuestions(card));
    // Commit takes the option under the cursor, here the first of "db", and logs "choose db 0".
    press(KeyCommand::commit);
    EXPECT_EQ(pane->questionForm().activeTab(), 1)
        << "a committed choice moves to the next unanswered question";
    // Lint is toggled before Unit tests, so the expected selection shows the order of choosing,
    // not the order of the options.
    press(KeyCommand::down);
    press(KeyCommand::toggle);
    press(KeyCommand::up);
    press(KeyCommand::toggle);
    EXPECT_EQ(pane->questionForm().selections().at("checks"),
              (std::vector<std::string>{"Lint", "Unit tests"}));
    // The cursor is still on Unit tests. The host gets "choose checks 0" a second time although
    // the choice is now removed, so the callback reports the press and not the resulting state.
    press(KeyCommand::toggle);
    EXPECT_EQ(pane->questionForm().selections().at("checks"), (std::vector<std::string>{"Lint"}))
        << "Space toggles";
    // Submits although "when" has no answer, and adds no choose entry to the log.
    pane->handleKey(Key::answerOption(0));
    EXPECT_EQ(log, (std::vector<std::string>{"choose db 0", "choose checks 1", "choose checks 0",
                                             "choose checks 0", "submit"}));
}

TEST_F(SessionPaneQuestionsTest, TypingOtherKeepsOneEditorThroughSnapshotsAndTheChoicesBeside) {
    const QueueItem item = threeQuestions(card);
    show(item);
    pane->show();
    // Goes to "checks", picks Unit tests at row 0, then passes Lint at row 1 to reach the free
    // text row at 2, where commit opens the editor.
    press(KeyCommand::nextCharacter);
    press(KeyCommand::toggle);
    press(KeyCommand::down);
    press(KeyCommand::down);
    press(KeyCommand::commit);
    ASSERT_TRUE(pane->questionForm().isTyping());
    // Kept to compare identity after the snapshots below.
    AnswerEditorView* typing = editor();
    ASSERT_TRUE(typing);
    EXPECT_EQ(typing->placeholderText().toStdString(), "Type your answer\u2026");
    EXPECT_EQ(labelText("question-legend"),
              "\u23ce save \u00b7 \u21e7\u23ce new line \u00b7 esc leave field");
    // The queue's snapshots carry the choice made before typing.
    for (int snapshot = 0; snapshot < 3; ++snapshot) {
        // One digit is typed after each snapshot. Reading 012 at the end shows that both the text
        // and the caret position survive; a caret sent back to the start would give 210.
        show(item, {}, {{"checks", {"Unit tests"}}});
        typing->insertPlainText(QString::number(snapshot));
    }
    EXPECT_EQ(editor(), typing) << "a rebuild moves the editor, never makes another";
    EXPECT_EQ(typing->answerText(), "012");
    typing->insertPlainText("  ");
    // Sent to the editor as a Qt event, with no modifier because the legend gives Shift with
    // Return to a new line.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(typing, &enter);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(pane->questionForm().isTyping());
    EXPECT_EQ(log.back(), "type checks 012") << "trimmed";
    EXPECT_EQ(pane->questionForm().selections().at("checks"), (std::vector<std::string>{"Unit tests"}))
        << "several choices keep the options beside the typed text";
}

TEST_F(SessionPaneQuestionsTest, PromptsAndLabelsAreShownLiterally) {
    // U+202E is the right-to-left override, which would reverse how the text after it is
    // displayed.
    InputRequest input{.id = {"q1"}, .session = card.session, .answerable = true};
    input.questions = {{.id = "x",
                        .header = "<b>Scope</b>",
                        .prompt = "Pick <b>x</b> \u202Eevil",
                        .options = {{.label = "<i>a</i>"}}}};
    show(QueueItem{.request = PendingRequest{input}, .canResolveHere = true});
    EXPECT_EQ(labelText("question-prompt"), "Pick <b>x</b> \\u{202e}evil");
    std::vector<std::string> texts;
    for (TextLabel* label : shown<TextLabel>()) texts.push_back(label->text().toStdString());
    // Upper-casing treats the header as plain characters, so its tags change as well and <b>
    // becomes <B>.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "<B>SCOPE</B>"), texts.end())
        << "the one header, upper-cased";
    EXPECT_NE(std::find(texts.begin(), texts.end(), "<i>a</i>"), texts.end());
    EXPECT_TRUE(tabTitles().empty()) << "one question has no tabs";
    // By default a QLabel detects rich text by itself and would render the tags.
    EXPECT_TRUE(pane->band("approvalBand")->findChildren<QLabel*>().empty())
        << "nothing that could read markup";
}

TEST_F(SessionPaneQuestionsTest, AQuestionSetAnsweredElsewhereIsReadOnly) {
    QueueItem item = threeQuestions(card, false);
    // Changes the item's own request before it is shown; std::get throws if the request is of
    // another kind.
    std::get<InputRequest>(item.request.value).whereToGo = SessionLocation{.surface = "VS Code"};
    show(item);
    std::vector<std::string> texts;
    for (TextLabel* label : shown<TextLabel>()) texts.push_back(label->text().toStdString());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "READ-ONLY \u00b7 ANSWER IN"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "VS Code"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "\u00b7"), texts.end()) << "read-only marks";
    EXPECT_EQ(labelText("question-legend"), "");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(pane->findChild<QWidget*>("question-submit"));
    press(KeyCommand::toggle);
    EXPECT_TRUE(log.empty());
}

// A pane too short for its question scrolls its body; it never squeezes the choices into it.
TEST_F(SessionPaneQuestionsTest, AQuestionTallerThanThePaneScrollsAndKeepsEveryRowWhole) {
    card.rows = {{.label = "title", .value = "plan the release"},
                 {.label = "context", .value = "80.0k / 200.0k"},
                 {.label = "model", .value = "claude-opus-5-6"}};
    // The ids fall from 20 to 9, so no two entries share one.
    for (int i = 0; i < 12; ++i)
        card.activity.push_back({.kind = SessionCard::Activity::Kind::ran,
                                 .text = "make step " + std::to_string(i),
                                 .isFinal = true,
                                 .id = 20 - i});
    InputRequest input{.id = {"q1"}, .session = card.session, .requestedAt = Date{100}, .answerable = true};
    // Two options and free text on the first question give the three rows that the check below
    // asks for.
    input.questions = {
        {.id = "cache",
         .header = "Cache",
         .prompt = "Which database should the cache use?",
         .options = {{.label = "SQLite", .detail = "One file, no server"},
                     {.label = "Redis", .detail = "A separate server"}},
         .allowsFreeText = true},
        {.id = "checks", .header = "Checks", .prompt = "Which checks run?", .options = {{.label = "Lint"}}}};
    pane->setFixedSize(420, 430);
    // The question comes while the pane shows the working session; its first frame is drawn
    // after one turn of the event loop.
    show(std::nullopt);
    pane->show();
    QApplication::processEvents();
    show(QueueItem{.request = PendingRequest{input}, .canResolveHere = true});
    // Lets the layout work posted by the new snapshot run, so the scroll range and row heights
    // read below belong to the question.
    QApplication::processEvents();
    const QScrollArea* scroll = pane->findChild<QScrollArea*>("bodyScroll");
    ASSERT_TRUE(scroll);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the body should scroll at this height";
    const std::vector<QuestionRowView*> rows = shown<QuestionRowView>();
    // Without this, the loop below would pass on an empty list.
    ASSERT_GE(rows.size(), 3u);
    // heightForWidth is what a row needs at its present width once its text has wrapped; anything
    // less means it was squeezed.
    for (const QuestionRowView* row : rows)
        EXPECT_GE(row->height(), row->heightForWidth(row->width())) << row->objectName().toStdString();
    testing::writePicture(*pane, "pane", "question-scrolling", false);
}

TEST_F(SessionPaneQuestionsTest, PicturesOfQuestions) {
    for (const bool dark : {false, true}) {
        // A new pane for the second palette, so the editor opened for the first does not carry
        // over.
        SetUp();
        // The keys below need "checks" as the active tab: two steps down reach its free text row
        // at 2. On "db" they would reach the submit row.
        show(threeQuestions(card), {"db"});
        pane->show();
        testing::writePicture(*pane, "pane", "question-tabs", dark);
        press(KeyCommand::down);
        press(KeyCommand::down);
        press(KeyCommand::commit);
        editor()->insertPlainText("Type check and a smoke run");
        testing::writePicture(*pane, "pane", "question-typing-other", dark);
    }
}

}  // namespace
}  // namespace glim::app
