/*
 * Drives the queue surface, as popover and as HUD, with real key and mouse events over a real
 * ApprovalQueue, and checks what reaches the fake adapter, the store's history and the widgets. A
 * test puts requests in the store, hands the surface a snapshot and opens it, then settles before
 * it looks, because refreshes run apart from the calls that start them. Plain surface tests use
 * the surface that make() builds; the HUD tests go through a HudController around its own surface
 * and leave the other unmade. Timers and the clock are separate and move only when a test advances
 * them.
 */
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimTesting/Picture.hpp"
#include "QueuePictures.hpp"
#include "ShellTesting.hpp"
#include "Tinyquarter/Hud/HudController.hpp"
#include "Tinyquarter/Hud/HudQueueSurface.hpp"
#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/Menu/StatusItemMenuSpec.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/Common/QueueRowView.hpp"
#include "Tinyquarter/QueuePopover/Common/SectionHeaderView.hpp"
#include "Tinyquarter/QueuePopover/PopoverController.hpp"
#include "Tinyquarter/QueuePopover/QueueOptionView.hpp"
#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/QueueSurfaceFixture.hpp"
#include "Tinyquarter/tests/SessionPaneFixture.hpp"
#include "Tinyquarter/tests/TextFit.hpp"

#include <filesystem>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using app::testing::pumpUntil;

// The surface over the real queue, the fake adapter behind it, manual timers and an opener
// that only records the folders it is asked to show.
class QueueSurfaceTest : public app::testing::QueueSurfaceFixture {
protected:
    // Builds the surface under test; a second call replaces the first, so widgets found in the
    // earlier one must not be used afterwards. The close and render hooks only count, and neither
    // count starts again with a new surface.
    void make(SurfacePresentation presentation = SurfacePresentation::popover,
              SurfaceContent content = SurfaceContent::queue) {
        // The new surface is built before the old one is destroyed. Once the assignment is done,
        // the queue is again held by just the fixture and one surface, the count of 2 that
        // settle() waits for.
        surface = std::make_unique<QueueSurfaceController>(QueueSurfaceController::Setup{
            .queue = sharedQueue,
            .presentation = presentation,
            .content = content,
            .width = presentation == SurfacePresentation::hud ? 360 : 300,
            .timers = &timers,
            .clock = clock,
            .opener = &opener,
        });
        surface->requestClose = [this] { ++closeRequests; };
        surface->onDidRender = [this] { ++renders; };
    }

    // Sends a press without a release, which is enough for the option rows and the section header.
    // The default point lies near the top left corner, clear of the count label in the approvals
    // header. The widget may be gone after settle() if the click led to a new render.
    void click(QWidget* widget, QPointF at = QPointF(2, 2)) {
        QMouseEvent event(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
        settle();
    }

    std::vector<QueueRowView*> rows() const {
        std::vector<QueueRowView*> found;
        for (auto* row : surface->view()->findChildren<QueueRowView*>()) {
            // isHidden() asks whether the row itself was hidden. isVisible() would be false for
            // each row here while the surface has not been shown on screen.
            if (!row->isHidden()) found.push_back(row);
        }
        return found;
    }
    template <class View>
    std::vector<View*> inRow(QueueRowView* row) const {
        auto list = row->findChildren<View*>();
        return {list.begin(), list.end()};
    }
    // Compares the whole label part of the button's title, so "Approve" does not match "Approve…".
    // The result is null when the row has no such button, which the tests use to prove that an
    // action is not offered.
    PaneButton* button(QueueRowView* row, const QString& label) const {
        for (auto* button : inRow<PaneButton>(row)) {
            if (PaneButton::titleParts(button->text()).label == label) return button;
        }
        return nullptr;
    }
    TextLabel* label(const char* name) const { return surface->view()->findChild<TextLabel*>(name); }
    // Gives an empty string while the line is hidden, whatever text it still holds, so tests
    // compare with what the owner would see.
    std::string message() const {
        TextLabel* line = label("messageLabel");
        return line->isHidden() ? std::string() : line->text().toStdString();
    }
    std::vector<CompletedRequest> history() const { return store->snapshot().outcomeHistory->records; }

    // Starts a session at 900, before the times the tests give their requests, in repo/src under
    // the root repo. The title is passed on unchanged, so a test can put markup in it.
    void startTitledSession(const SessionID& id, std::string title) {
        store->apply(AgentEvent{
            .session = id,
            .kind = {AgentEventKind::SessionStarted{SessionInfo{.id = id,
                                                                .workingDirectory = location("repo/src"),
                                                                .repositoryRoot = location("repo"),
                                                                .startedAt = Date{900},
                                                                .title = std::move(title)}}},
            .timestamp = Date{900},
            .observedAt = Date{900},
        });
    }

    // Counts renders over all surfaces a test makes; a test that cares about a few compares with
    // an earlier value.
    int renders = 0;
};

TEST_F(QueueSurfaceTest, ListsEveryWaitingRequestWithItsDwellAndCount) {
    // The clock stands at 5000: 5000 − 4930 is 70 seconds, shown as "1m 10s", and the question has
    // waited 10 seconds.
    block(approval("a1", "npm install stripe@14", 4930));
    ask(input("q1", {glim::testing::question("q", {"yes", "no", "later"})}, 4990));
    make();
    open();
    const auto shown = rows();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0]->isSelected());
    EXPECT_FALSE(shown[1]->isSelected());
    EXPECT_EQ(label("countLabel")->text(), "2 need you");
    EXPECT_EQ(shown[0]->findChild<TextLabel*>("queue-request-dwell")->text(), "1m 10s");
    EXPECT_EQ(shown[0]->findChild<TextLabel*>("queue-request-operation")->text(), "npm install stripe@14");
    EXPECT_EQ(inRow<QueueOptionView>(shown[1]).size(), 3u);
    // The clock moves the waits on without a new snapshot.
    clock->advance(std::chrono::seconds(60));
    // Advancing the clock alone changes no label; the timer's tick makes the surface read it
    // again. At 5060 the waits are 130 and 70 seconds. The row pointers taken earlier are still
    // used, so the tick must change the labels in place and not replace the rows.
    timers.advance(1);
    EXPECT_EQ(shown[0]->findChild<TextLabel*>("queue-request-dwell")->text(), "2m 10s");
    EXPECT_EQ(shown[1]->findChild<TextLabel*>("queue-request-dwell")->text(), "1m 10s");
}

TEST_F(QueueSurfaceTest, AnEmptyQueueSaysSoInEachPresentation) {
    // Each round makes a new surface, so the labels are looked up again after open(). Only the
    // empty state differs in wording; the count reads the same in both.
    for (const auto presentation : {SurfacePresentation::popover, SurfacePresentation::hud}) {
        make(presentation);
        open();
        EXPECT_TRUE(rows().empty());
        EXPECT_EQ(label("countLabel")->text(), "all clear");
        EXPECT_EQ(label("queue-empty-state")->text(),
                  presentation == SurfacePresentation::hud ? "All clear" : "Nothing is waiting on you.");
    }
}

// Follows the selection as well as the decisions. With a1, a2 and a3 waiting, y settles a1 and the
// selection falls to a2; j moves it to a3, which n then denies, leaving a2 waiting.
TEST_F(QueueSurfaceTest, KeysApproveDenyAndMoveThroughTheRealQueueAsTheOwner) {
    block(approval("a1", "npm install stripe@14", 1000));
    block(approval("a2", "npm test", 1001));
    block(approval("a3", "ls", 1002));
    make();
    open();
    press(Qt::Key_Y, "y");
    ASSERT_EQ(codex->resolved.size(), 1u);
    EXPECT_EQ(codex->resolved[0].second.id.rawValue, "a1");
    EXPECT_EQ(message(), "approved — agent resumes");
    // The label's style holds a pointer to a palette colour; here the colours are compared by
    // value, in other tests by address.
    EXPECT_EQ(*label("messageLabel")->style().colour, palette::positive());
    ASSERT_EQ(rows().size(), 2u);

    press(Qt::Key_J, "j");
    ASSERT_TRUE(surface->renderedSelection());
    EXPECT_EQ(surface->renderedSelection()->id(), PendingRequestID{ApprovalID{"a3"}});
    EXPECT_TRUE(rows()[1]->isSelected());
    press(Qt::Key_N, "n");
    ASSERT_EQ(codex->resolved.size(), 2u);
    EXPECT_EQ(codex->resolved[1].second.id.rawValue, "a3");
    EXPECT_EQ(message(), "denied");
    EXPECT_EQ(*label("messageLabel")->style().colour, palette::negative());

    // Keyed by request id, so the check does not depend on the order in which the history keeps
    // its records. The route shows that a key press counts as the owner's own decision and not as
    // one made by a rule or a status.
    std::map<std::string, RequestOutcome> outcomes;
    for (const CompletedRequest& record : history()) {
        EXPECT_EQ(record.route, ResolutionRoute::owner);
        outcomes[record.id().request.description()] = record.outcome;
    }
    EXPECT_EQ(outcomes, (std::map<std::string, RequestOutcome>{{"a1", RequestOutcome::approved},
                                                               {"a3", RequestOutcome::denied}}));
}

// Here the harness can take the request back, so the surface leaves out Approve and keeps Deny.
// The y key must answer with a message instead of doing nothing, and the request must go on
// waiting.
TEST_F(QueueSurfaceTest, ADestructiveApprovalHasNoApproveAndRefusesY) {
    block(approval("a1", "git push --force origin main"));
    make();
    open();
    ASSERT_EQ(rows().size(), 1u);
    QueueRowView* row = rows()[0];
    EXPECT_FALSE(button(row, "Approve"));
    EXPECT_TRUE(button(row, "Deny"));
    const auto labels = inRow<TextLabel>(row);
    const auto marker =
        std::find_if(labels.begin(), labels.end(), [](TextLabel* l) { return l->text() == "DESTRUCTIVE"; });
    ASSERT_NE(marker, labels.end());
    // Compared by address: the label must point at the palette's negative colour itself, so it
    // follows the palette between light and dark.
    EXPECT_EQ((*marker)->style().colour, &palette::negative());
    EXPECT_EQ(row->findChild<TextLabel*>("queue-request-operation")->style().colour, &palette::negative());

    press(Qt::Key_Y, "y");
    EXPECT_EQ(message(), "destructive — y is not bound. Press Ctrl+⏎ to open it and decide there.");
    EXPECT_TRUE(codex->resolved.empty());
    EXPECT_TRUE(history().empty());
    EXPECT_EQ(rows().size(), 1u);
}

// A harness such as pi holds the command and cannot ask about it itself: the owner approves it
// here, but only by ⏎ on a question that names the command and its risk.
TEST_F(QueueSurfaceTest, ADestructiveRequestItsHarnessCannotHandBackRunsOnlyAfterTheQuestion) {
    // Set before the request is blocked, so the queue sees the harness's limits from the first
    // refresh. This one setting separates the test from the one below it, where the same command
    // can only be passed through or denied.
    harnessCannotHandBack();
    block(approval("a1", "rm -rf scratch"));
    make();
    open();
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_FALSE(button(rows()[0], "Approve"));
    EXPECT_FALSE(button(rows()[0], "Pass through"));
    ASSERT_TRUE(button(rows()[0], "Approve…"));
    // Read anew at each call, since the hint line changes when the question opens and closes.
    const auto hints = [&] { return label("hintLabel")->text().toStdString(); };
    EXPECT_NE(hints().find("y approve… · n deny"), std::string::npos) << hints();
    // Looks the question up again each time, because settle() deletes the rows a render replaced
    // and a kept pointer could be left hanging. Null means that no question is open, also when the
    // list is empty.
    const auto question = [&]() -> TextLabel* {
        return rows().empty() ? nullptr : rows()[0]->findChild<TextLabel*>("approval-confirmation-question");
    };
    EXPECT_EQ(question(), nullptr);

    press(Qt::Key_Y, "y");
    ASSERT_NE(question(), nullptr) << "y only asks";
    EXPECT_EQ(question()->text().toStdString(), "Run `rm -rf scratch`? It deletes files.");
    // While the question is open the hint line names only the two keys that still act.
    EXPECT_EQ(hints(), "⏎ run it · esc back");
    EXPECT_TRUE(codex->resolved.empty());
    for (const bool dark : {false, true})
        app::testing::writeQueuePicture(*surface->view(), "popover-approve-confirm", dark);
    // While it asks, no other key acts: not y again, not n.
    press(Qt::Key_Y, "y");
    press(Qt::Key_N, "n");
    EXPECT_TRUE(codex->resolved.empty());
    ASSERT_NE(question(), nullptr);

    // The question takes Escape first; with no question open the same key asks the surface to
    // close.
    press(Qt::Key_Escape, "");
    EXPECT_EQ(question(), nullptr) << "esc goes back";
    EXPECT_EQ(closeRequests, 0) << "esc leaves the popover open";
    EXPECT_TRUE(codex->resolved.empty());
    EXPECT_TRUE(history().empty()) << "the request still waits";
    ASSERT_EQ(rows().size(), 1u);

    // Reaches the question a second time by the button, so both ways in lead to the same
    // confirmation. Only the Return that follows sends the decision, and it must be a plain
    // Approve for the command as it was asked.
    button(rows()[0], "Approve…")->click();
    settle();
    ASSERT_NE(question(), nullptr) << "the button asks too";
    press(Qt::Key_Return, "\r");
    ASSERT_EQ(codex->resolved.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ApprovalDecision::Approve>(codex->resolved[0].first.value));
    EXPECT_EQ(codex->resolved[0].second.operation, "rm -rf scratch");
    ASSERT_EQ(history().size(), 1u);
    EXPECT_EQ(history()[0].outcome, RequestOutcome::approved);
    EXPECT_EQ(history()[0].route, ResolutionRoute::owner);
    EXPECT_EQ(message(), "approved — agent resumes");
    EXPECT_TRUE(rows().empty());
}

// The counterpart of the test above with the harness's usual abilities. Since the harness can
// decide for itself, y opens no question, and Return, which would confirm one, sends no approval.
TEST_F(QueueSurfaceTest, ADestructiveRequestItsHarnessCanHandBackOffersPassThroughOnly) {
    block(approval("a1", "rm -rf scratch"));
    make();
    open();
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_FALSE(button(rows()[0], "Approve"));
    EXPECT_FALSE(button(rows()[0], "Approve…"));
    EXPECT_TRUE(button(rows()[0], "Pass through"));
    press(Qt::Key_Y, "y");
    EXPECT_EQ(rows()[0]->findChild<TextLabel*>("approval-confirmation-question"), nullptr);
    press(Qt::Key_Return, "\r");
    EXPECT_TRUE(codex->resolved.empty());
}

// A read hands what it reads to the model: a secrets file waits for the owner's decision in the
// harness, its name alone shown, while a read of any other file elsewhere keeps one tap.
TEST_F(QueueSurfaceTest, AReadOfASecretsFileHasNoApproveRefusesYAndPassesThrough) {
    // The adapter must say that it reports file paths and which of its tools only read; the
    // requests below have no shell command to be judged by.
    AdapterCapabilities reading = glim::testing::fullCapabilities();
    reading.reportsFilePaths = true;
    reading.readOnlyToolNames = std::vector<std::string>{"Read", "Grep"};
    codex->setCapabilities(reading);
    // Builds a file request: the shell command is taken away, and the tool name and path stand in
    // its place. The row then shows "Read 1 file", made from the paths, although the operation
    // text names the tool and the full path.
    const auto read = [&](std::string id, std::string tool, std::string path) {
        ApprovalRequest request = approval(std::move(id), tool + " " + path);
        request.shellCommand.reset();
        request.toolName = tool;
        request.filePaths = {path};
        return request;
    };
    const struct {
        std::string tool;
        std::string path;
    } secrets[] = {
        {"Read", "~/.ssh/id_ed25519"}, {"Grep", "~/.aws/credentials"}, {"Read", dir.path("elsewhere/.env")}};
    // One surface serves all rounds. Each round ends by passing its request through, so the next
    // open() finds exactly one row.
    make();
    for (const auto& secret : secrets) {
        SCOPED_TRACE(secret.path);
        const std::string id = "a-" + secret.path;
        block(read(id, secret.tool, secret.path));
        open();
        ASSERT_EQ(rows().size(), 1u);
        QueueRowView* row = rows()[0];
        EXPECT_FALSE(button(row, "Approve"));
        EXPECT_TRUE(button(row, "Pass through"));
        EXPECT_EQ(row->findChild<TextLabel*>("queue-request-operation")->text(), "Read 1 file");
        // Compares addresses to pick out the first entry, so the pictures are written once and not
        // overwritten in each round.
        if (&secret == secrets) {
            for (const bool dark : {false, true})
                app::testing::writeQueuePicture(*surface->view(), "popover-secret-read", dark);
        }

        press(Qt::Key_Y, "y");
        EXPECT_EQ(message(), "destructive — y is not bound. Press Ctrl+⏎ to open it and decide there.");
        EXPECT_TRUE(codex->resolved.empty());
        // Passing through settles the request for the surface without a decision: nothing is added
        // to the resolved list, and the row goes.
        press(Qt::Key_P, "p");
        ASSERT_FALSE(codex->passedThrough.empty());
        EXPECT_EQ(codex->passedThrough.back().id(), PendingRequestID{ApprovalID{id}});
        EXPECT_TRUE(rows().empty());
    }
    EXPECT_EQ(codex->passedThrough.size(), std::size(secrets));

    // Lies in the same folder as the .env file above, so the file's name and not its place makes
    // the difference. Here y approves at once.
    block(read("a-notes", "Read", dir.path("elsewhere/notes.md")));
    open();
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_TRUE(button(rows()[0], "Approve"));
    press(Qt::Key_Y, "y");
    ASSERT_EQ(codex->resolved.size(), 1u);
    EXPECT_EQ(codex->resolved[0].second.id.rawValue, "a-notes");
}

// The first row is selected when the surface opens, so a button that acted on the selection would
// deny a1 instead of a2.
TEST_F(QueueSurfaceTest, ButtonsSettleTheirOwnRowWhateverIsSelected) {
    block(approval("a1", "npm install stripe@14", 1000));
    block(approval("a2", "npm test", 1001));
    make();
    open();
    ASSERT_EQ(rows().size(), 2u);
    PaneButton* deny = button(rows()[1], "Deny");
    ASSERT_TRUE(deny);
    deny->click();
    settle();
    ASSERT_EQ(codex->resolved.size(), 1u);
    EXPECT_EQ(codex->resolved[0].second.id.rawValue, "a2");
    EXPECT_TRUE(std::holds_alternative<ApprovalDecision::Deny>(codex->resolved[0].first.value));
    EXPECT_EQ(history().at(0).route, ResolutionRoute::owner);

    // The rows are looked up again, because settling a2 rendered the list anew and the earlier row
    // pointers may be deleted.
    PaneButton* approve = button(rows()[0], "Approve");
    ASSERT_TRUE(approve);
    approve->click();
    settle();
    ASSERT_EQ(codex->resolved.size(), 2u);
    EXPECT_EQ(codex->resolved[1].second.id.rawValue, "a1");
    EXPECT_TRUE(rows().empty());
}

// A row's Explain button and the hint line's e go together, and only where a provider would
// explain the request: e explains it, so a script no one can explain offers neither.
TEST_F(QueueSurfaceTest, TheExplainButtonAndTheHintsEComeOnlyWithAProvider) {
    // The request stays the same in all four rounds; only the presentation and the provider
    // change.
    block(approval("a1", "bash scripts/deploy.sh"));
    for (const SurfacePresentation presentation : {SurfacePresentation::popover, SurfacePresentation::hud}) {
        for (const bool provided : {true, false}) {
            const std::string name =
                std::string(presentation == SurfacePresentation::hud ? "HUD" : "popover") +
                (provided ? " with a provider" : " without a provider");
            auto explanations = std::make_shared<app::testing::RecordingExplanations>();
            // The recorder stays in place without its provider, so what is tested is the missing
            // provider and not a missing explanations object.
            if (!provided) explanations->provider.reset();
            make(presentation);
            // Set before open(), so the first render already knows whether to offer the button and
            // the key.
            surface->setExplanations(explanations);
            open();
            ASSERT_EQ(rows().size(), 1u) << name;
            PaneButton* explain = button(rows()[0], "Explain");
            const std::string hints = label("hintLabel")->text().toStdString();
            // The popover writes its hints in lower case and the HUD with a capital, so either
            // spelling counts.
            const bool hinted =
                hints.find("e explain") != std::string::npos || hints.find("e Explain") != std::string::npos;
            EXPECT_EQ(explain != nullptr, provided) << name;
            EXPECT_EQ(hinted, provided) << name << ": " << hints;
            if (explain) {
                explain->click();
                settle();
                EXPECT_EQ(explanations->calls, std::vector<std::string>{"explain a1"}) << name;
            }
            surface.reset();
        }
    }
}

// Digits count from 1 on the selected question: 2 answers q1 with "no". Then q2, with three
// options, is selected, and 9 lies beyond its options, so it brings a message and sends nothing.
TEST_F(QueueSurfaceTest, DigitsAndOptionClicksAnswerQuestions) {
    ask(input("q1", {glim::testing::question("q", {"yes", "no"})}, 1000));
    ask(input("q2", {glim::testing::question("q", {"red", "green", "blue"})}, 1001));
    make();
    open();
    press(Qt::Key_2, "2");
    ASSERT_EQ(codex->answered.size(), 1u);
    EXPECT_EQ(codex->answered[0].first.id.rawValue, "q1");
    EXPECT_EQ(message(), "answered — agent resumes");
    press(Qt::Key_9, "9");
    EXPECT_EQ(message(), "no option has that number");
    EXPECT_EQ(codex->answered.size(), 1u);

    ASSERT_EQ(rows().size(), 1u);
    const auto options = inRow<QueueOptionView>(rows()[0]);
    ASSERT_EQ(options.size(), 3u);
    EXPECT_TRUE(options[2]->isAnswerable());
    // Index 2 is the third option, so the adapter must receive "blue" under the question's id "q".
    click(options[2]);
    ASSERT_EQ(codex->answered.size(), 2u);
    EXPECT_EQ(codex->answered[1].first.id.rawValue, "q2");
    EXPECT_EQ(codex->answered[1].second.selections,
              (std::map<std::string, std::vector<std::string>>{{"q", {"blue"}}}));
    EXPECT_TRUE(rows().empty());
}

// The question is of the same kind as in the test above; what differs is the reveal callback. With
// it the surface hands questions over, so the options refuse clicks and a digit only says where to
// answer.
TEST_F(QueueSurfaceTest, AQuestionTheOfficeAnswersIsNotAnsweredByDigitsOrClicks) {
    ask(input("q1", {glim::testing::question("q", {"yes", "no"})}));
    make();
    std::vector<SessionID> revealed;
    QueueCallbacks callbacks;
    callbacks.onReveal = [&](const SessionID& id) { revealed.push_back(id); };
    // Given before open(), so the options are already drawn as not answerable at the first render.
    surface->useShellCallbacks(callbacks);
    open();
    const auto options = inRow<QueueOptionView>(rows().at(0));
    ASSERT_EQ(options.size(), 2u);
    EXPECT_FALSE(options[0]->isAnswerable());
    press(Qt::Key_1, "1");
    EXPECT_EQ(message(), "answer this in the office — ⏎ opens it there");
    EXPECT_TRUE(codex->answered.empty());
    press(Qt::Key_Return, "\r");
    // Return hands over the session's id, not the request's, and then asks the surface to close,
    // since the office takes over.
    EXPECT_EQ(revealed, std::vector<SessionID>{session});
    EXPECT_EQ(closeRequests, 1);
}

// A request that cannot be answered from here offers neither button. Pressing n does not fail in
// silence: it names the place to go and sends nothing.
TEST_F(QueueSurfaceTest, ARequestAnsweredElsewhereOnlyNamesWhereToAnswerIt) {
    ApprovalRequest request = approval("a1", "make deploy");
    request.answerable = false;
    // The line feed inside the name shows how each label treats it: the row's single line must
    // write it out as an escape.
    request.whereToGo->surface = "tmux\nwindow 2";
    block(request);
    make();
    open();
    QueueRowView* row = rows().at(0);
    EXPECT_FALSE(button(row, "Approve"));
    EXPECT_FALSE(button(row, "Deny"));
    const auto labels = inRow<TextLabel>(row);
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](TextLabel* l) { return l->text() == "answer in tmux\\u{a}window 2"; }));
    press(Qt::Key_N, "n");
    // The message line wraps, so it keeps the line feed; the one-line label above escapes it.
    EXPECT_EQ(message(), "not answerable from here — answer it in tmux\nwindow 2");
    EXPECT_TRUE(codex->resolved.empty());
}

// A request its harness took back once answered in its own prompt waits only for the harness's
// record of the answer: the popover and the HUD say so, offer no key for it, and no key sends it
// anything.
TEST_F(QueueSurfaceTest, ARequestAnsweredInItsTerminalWaitsForItsRecordWithNoKeys) {
    // Both flags are needed: the first takes the actions away, and the second changes the text
    // from where to answer to waiting for the record.
    ApprovalRequest approvalAnswered = approval("a1", "make deploy");
    approvalAnswered.answerable = false;
    approvalAnswered.answeredInTerminal = true;
    InputRequest questionAnswered = input("q1", {glim::testing::question("q", {"yes", "no"})}, 1001);
    questionAnswered.answerable = false;
    questionAnswered.answeredInTerminal = true;
    // Only the question is given a named place, so its row names it, while the approval's row
    // falls back to "its terminal".
    questionAnswered.whereToGo->surface = "tmux window 2";
    block(approvalAnswered);
    ask(questionAnswered);
    // Nothing in a round settles a request, so the second presentation starts with the same two
    // rows as the first.
    for (const auto presentation : {SurfacePresentation::popover, SurfacePresentation::hud}) {
        SCOPED_TRACE(presentation == SurfacePresentation::hud ? "hud" : "popover");
        make(presentation);
        open();
        ASSERT_EQ(rows().size(), 2u);
        const std::vector<std::string> said = {"answered in its terminal, waiting for its record",
                                               "answered in tmux window 2, waiting for its record"};
        for (std::size_t index = 0; index < said.size(); ++index) {
            QueueRowView* row = rows().at(index);
            for (const char* offered : {"Approve", "Approve\u2026", "Deny", "Pass through"})
                EXPECT_FALSE(button(row, QString::fromUtf8(offered))) << offered;
            std::vector<std::string> texts;
            for (TextLabel* shown : inRow<TextLabel>(row)) texts.push_back(shown->text().toStdString());
            EXPECT_NE(std::find(texts.begin(), texts.end(), said[index]), texts.end())
                << ::testing::PrintToString(texts);
            // The space matters: "answered in tmux window 2" does not begin with "answer in", so
            // only the invitation to answer is caught.
            for (const std::string& text : texts) EXPECT_FALSE(text.starts_with("answer in")) << text;
            EXPECT_FALSE(row->findChild<TextLabel*>("queue-request-answer-keys"));
        }
        for (const bool dark : {false, true})
            app::testing::writePicture(*surface->view(), "queue",
                                       std::string("answered-in-terminal-") +
                                           (presentation == SurfacePresentation::hud ? "hud" : "popover"),
                                       dark);
        // The letters try the first row, the approval; Down then moves to the question and 1 tries
        // to answer it.
        for (const auto& [key, text] : std::vector<std::pair<int, QString>>{
                 {Qt::Key_Y, "y"}, {Qt::Key_N, "n"}, {Qt::Key_P, "p"}, {Qt::Key_Down, ""}, {Qt::Key_1, "1"}})
            press(key, text);
        // Counts whatever the adapter was sent, so a pass-through or an answer would fail this as
        // well as a decision.
        EXPECT_EQ(codex->deliveries(), 0);
        EXPECT_EQ(store->snapshot().pendingRequests().size(), 2u);
        const std::vector<CompletedRequest> answered = history();
        // Looks for completed records rather than for an empty history, so a record still open
        // does not fail the test.
        EXPECT_TRUE(std::none_of(answered.begin(), answered.end(),
                                 [](const CompletedRequest& record) { return record.isCompleted(); }));
    }
}

// Text from a harness can hold markup and control characters. The labels must show markup as
// typed, options must write control characters out as escapes, and tooltips must escape the angle
// brackets because Qt may read a tooltip as rich text.
TEST_F(QueueSurfaceTest, HarnessTextShowsLiterallyEscapedInRowsAndTooltips) {
    const SessionID titled{{"codex"}, "s2"};
    startTitledSession(titled, "<b>x</b>");
    ApprovalRequest request = approval("a1", "echo <img src=x>");
    request.session = titled;
    block(request);
    InputRequest question = input("q1", {glim::testing::question("q", {"\u202Eevil\a", "fine"})});
    question.questions[0].prompt = "<i>pick</i>\tnow";
    ask(question);
    make();
    open();
    ASSERT_EQ(rows().size(), 2u);
    QueueRowView* approvalRow = rows()[0];
    const QString identity = approvalRow->findChild<TextLabel*>("queue-request-identity")->text();
    EXPECT_TRUE(identity.startsWith("<b>x</b>\nCodex  ·  repo")) << identity.toStdString();
    TextLabel* operation = approvalRow->findChild<TextLabel*>("queue-request-operation");
    EXPECT_EQ(operation->text(), "echo <img src=x>");
    EXPECT_TRUE(operation->toolTip().contains("&lt;img") && operation->toolTip().contains("x&gt;"))
        << operation->toolTip().toStdString();

    QueueRowView* questionRow = rows()[1];
    EXPECT_EQ(questionRow->findChild<TextLabel*>("queue-request-prompt")->text(), "<i>pick</i>\tnow");
    const auto options = questionRow->findChildren<TextLabel*>("queue-option-text");
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options[0]->text(), "\\u{202e}evil\\u{7}");
    // The accessible name carries the same escapes, so a screen reader gets what the row shows.
    EXPECT_EQ(inRow<QueueOptionView>(questionRow)[0]->accessibleName(), "answer 1: \\u{202e}evil\\u{7}");
    // QLabel guesses whether its text is rich text, so one anywhere in the surface could draw
    // harness text as markup.
    EXPECT_TRUE(surface->view()->findChildren<QLabel*>().isEmpty());
}

TEST_F(QueueSurfaceTest, EscapeAsksToCloseAndCtrlReturnOpensTheSelectedSessionsFolder) {
    block(approval("a1", "npm test"));
    make();
    open();
    ASSERT_TRUE(button(rows().at(0), "Open folder"));
    press(Qt::Key_Return, "\r", Qt::ControlModifier);
    // press() waits for the queue only, while opening a folder reports back by a message, so the
    // test waits for that too. The folder is the session's working directory, not the root of its
    // repository.
    ASSERT_TRUE(pumpUntil([&] { return !message().empty(); }));
    ASSERT_EQ(openedFolders.size(), 1u);
    EXPECT_EQ(openedFolders[0], dir.path("repo/src"));
    press(Qt::Key_Escape, "\x1b");
    EXPECT_EQ(closeRequests, 1);
}

// Each message starts the five seconds again. The first, at 0, would end at 5; the second comes at
// 4 and ends at 9, so the line still shows at 8.9 and is gone at 9.0. With nothing waiting, both
// keys give the same message.
TEST_F(QueueSurfaceTest, TheMessageLineHidesFiveSecondsAfterTheLastMessage) {
    make();
    open();
    press(Qt::Key_Y, "y");
    EXPECT_EQ(message(), "nothing selected");
    timers.advance(4);
    press(Qt::Key_P, "p");
    EXPECT_EQ(message(), "nothing selected");
    timers.advance(4.9);
    EXPECT_EQ(message(), "nothing selected");
    timers.advance(0.1);
    EXPECT_EQ(message(), "");
}

TEST_F(QueueSurfaceTest, ARefreshStartedBeforeAReopenNeverReachesTheScreen) {
    block(approval("a1", "npm test"));
    make();
    // Opens, closes and opens again before any event runs, so two refreshes may be under way. Only
    // the one that belongs to the second opening may render, which makes the count 1 and not 2.
    surface->applySnapshot(store->snapshot());
    surface->surfaceDidOpen();
    surface->surfaceDidClose();
    surface->surfaceDidOpen();
    settle();
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(rows().size(), 1u);
    // A closed surface stores snapshots and renders nothing until it opens again.
    surface->surfaceDidClose();
    block(approval("a2", "npm run build"));
    // The closed surface keeps this snapshot, so opening it later shows both requests without
    // being handed another.
    surface->applySnapshot(store->snapshot());
    settle();
    EXPECT_EQ(renders, 1);
    surface->surfaceDidOpen();
    settle();
    EXPECT_EQ(renders, 2);
    EXPECT_EQ(rows().size(), 2u);
}

// Of the 50 snapshots the first starts a refresh and the rest share one more behind it, which
// makes two renders. That second refresh is needed, since the running one may have read the queue
// before the last snapshot came.
TEST_F(QueueSurfaceTest, ASnapshotStormCoalescesIntoOneQueuedRefresh) {
    block(approval("a1", "npm test"));
    make();
    open();
    // Taken after open(), so the render that opening causes is left out of the difference.
    const int before = renders;
    for (int index = 0; index < 50; ++index) surface->applySnapshot(store->snapshot());
    settle();
    EXPECT_EQ(renders - before, 2);
}

// Half a second after the decision the HUD is still there, so its message can be read; at 0.6 it
// asks to close once. It only asks: the hook counts, and the surface itself stays open here.
TEST_F(QueueSurfaceTest, TheHudClosesItselfSixTenthsOfASecondAfterItsLastRequestIsSettled) {
    block(approval("a1", "npm test"));
    make(SurfacePresentation::hud);
    surface->autoDismissWhenEmptied = true;
    open();
    press(Qt::Key_Y, "y");
    ASSERT_EQ(codex->resolved.size(), 1u);
    timers.advance(0.5);
    settle();
    EXPECT_EQ(closeRequests, 0);
    timers.advance(0.1);
    settle();
    EXPECT_EQ(closeRequests, 1);
}

TEST_F(QueueSurfaceTest, TheHudStaysOpenWhenARequestArrivesOrTheDecisionFails) {
    make(SurfacePresentation::hud);
    surface->autoDismissWhenEmptied = true;
    // Blocked after make() but before open(), which takes the snapshot, so the HUD opens on a
    // request and is emptied by the key below.
    block(approval("a1", "npm test"));
    open();
    press(Qt::Key_Y, "y");
    // Arrives after the last request was settled and before the 0.6 seconds are over, so the close
    // that was due must be dropped.
    block(approval("a2", "npm run build"));
    surface->applySnapshot(store->snapshot());
    settle();
    timers.advance(1);
    settle();
    EXPECT_EQ(closeRequests, 0);

    // A decision that fails leaves a2 waiting, so the list was never emptied and no close may be
    // due. The message line must say that it failed.
    codex->failure = AdapterError::io("the pipe broke");
    press(Qt::Key_Y, "y");
    EXPECT_TRUE(message().starts_with("failed: ")) << message();
    timers.advance(1);
    settle();
    EXPECT_EQ(closeRequests, 0);

    // The popover never closes itself.
    codex->failure.reset();
    make(SurfacePresentation::popover);
    surface->autoDismissWhenEmptied = false;
    // The fixture's close count runs on from the HUD, so 0 at the end covers both surfaces. Here y
    // does settle a2 and empties the list.
    open();
    press(Qt::Key_Y, "y");
    timers.advance(1);
    settle();
    EXPECT_EQ(closeRequests, 0);
}

// The HUD as the shell makes it: the controller around the queue surface, on no veil.
class HudQueueTest : public QueueSurfaceTest {
protected:
    // Runs when the content and the HUD are already built, so the HUD starts with a snapshot,
    // though an empty one. A test that adds requests must apply a new snapshot before it shows the
    // HUD.
    HudQueueTest() {
        hud.onDismiss = [this] { ++dismissals; };
        hud.queue().applySnapshot(store->snapshot());
    }

    // Stands in for settle(), which would reach for the surface that these tests do not make. It
    // leaves deleting replaced rows to the caller.
    void settleHud() {
        ASSERT_TRUE(
            pumpUntil([&] { return sharedQueue.use_count() == 2 && !content->controller().isRefreshing(); }));
    }
    // Sends the key straight to the view, so the test does not depend on which window has the
    // focus.
    void pressInHud(int key, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(&content->view(), &event);
        settleHud();
    }
    std::optional<PendingRequestID> selection() const {
        const auto& selected = content->controller().renderedSelection();
        return selected ? std::optional(selected->id()) : std::nullopt;
    }

    // Holds the one reference to the queue besides the fixture's own, so the count that
    // settleHud() waits for is 2. Declared before the HUD that is built around it.
    std::shared_ptr<HudQueueSurface> content =
        std::make_shared<HudQueueSurface>(QueueSurfaceController::Setup{
            .queue = sharedQueue, .width = 360, .timers = &timers, .clock = clock, .opener = &opener});
    HudController hud{content, [] { return false; }};
    int dismissals = 0;
};

TEST_F(HudQueueTest, OpenedOnARequestItSelectsItAndClosesSixTenthsOfASecondAfterTheLastIsSettled) {
    block(approval("a1", "npm test", 1000));
    block(approval("a2", "npm run build", 1001));
    hud.queue().applySnapshot(store->snapshot());
    // The snapshot comes first, because showFocused() refuses a request that the latest snapshot
    // does not hold. The HUD must select the request it was opened on, here a2, although a1 has
    // waited longer.
    ASSERT_TRUE(hud.showFocused(PendingRequestID{ApprovalID{"a2"}}, sharedQueue->refresh()));
    settleHud();
    ASSERT_TRUE(hud.isShown());
    EXPECT_EQ(content->controller().renderedItems().size(), 2u);
    EXPECT_EQ(selection(), PendingRequestID{ApprovalID{"a2"}});
    EXPECT_EQ(content->view().findChild<TextLabel*>("hintLabel")->text().toStdString(),
              "j/k Move · y Approve · n Deny · a Always allow · r Deny with reason · p Pass through · "
              "Ctrl+⏎ Open · ⏎ Inspect · ⇥ Sessions · esc Close")
        << "digits answer questions, not this approval";
    // The HUD composes a rule or a reason in its pane: every row offers both, and a and Escape
    // begin and leave a rule without answering or closing.
    for (QueueRowView* row : content->view().findChildren<QueueRowView*>()) {
        EXPECT_NE(button(row, "Always allow"), nullptr);
        EXPECT_NE(button(row, "Deny with reason"), nullptr);
    }
    pressInHud(Qt::Key_A, "a");
    pressInHud(Qt::Key_Escape, "");
    EXPECT_EQ(codex->resolved.size(), 0u);
    EXPECT_TRUE(hud.isShown());

    pressInHud(Qt::Key_Y, "y");
    ASSERT_EQ(codex->resolved.size(), 1u);
    EXPECT_EQ(codex->resolved[0].second.id, ApprovalID{"a2"}) << "y settles the request the HUD opened on";
    // A whole second passes with a1 still waiting, longer than the 0.6 that would close an empty
    // HUD.
    timers.advance(1);
    settleHud();
    EXPECT_TRUE(hud.isShown()) << "a request still waits";

    // The selection has fallen to a1, so this settles the last request and starts the wait: 0.5 is
    // too early, and another 0.1 closes it.
    pressInHud(Qt::Key_Y, "y");
    ASSERT_EQ(codex->resolved.size(), 2u);
    timers.advance(0.5);
    settleHud();
    EXPECT_TRUE(hud.isShown());
    timers.advance(0.1);
    settleHud();
    EXPECT_FALSE(hud.isShown());
    EXPECT_EQ(dismissals, 1);
    // Closing the HUD must close the surface inside it too, so it stops rendering the snapshots it
    // is given.
    EXPECT_FALSE(content->controller().isOpen());
}

// Follows one question through the pane's opening and closing. The row's note and the hint line
// must change together, and both must agree with where the digit really goes.
TEST_F(HudQueueTest, AQuestionRowNamesTheDigitsOnlyWhileTheyReachTheList) {
    ask(input("q1", {glim::testing::question("q", {"yes", "no", "later"})}, 1000));
    hud.queue().applySnapshot(store->snapshot());
    ASSERT_TRUE(hud.showFocused(PendingRequestID{InputRequestID{"q1"}}, sharedQueue->refresh()));
    settleHud();
    const auto digits = [&] {
        // settleHud() does not delete replaced rows, so this does it; otherwise the lookup might
        // find the note of a row no longer shown.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* hint = content->view().findChild<TextLabel*>("queue-request-answer-keys");
        // Asks whether the note would show if the view did, so the answer does not hang on the
        // HUD's window being on screen.
        return hint && hint->isVisibleTo(&content->view());
    };
    const auto hints = [&] {
        return content->view().findChild<TextLabel*>("hintLabel")->text().toStdString();
    };
    EXPECT_TRUE(digits());
    EXPECT_NE(hints().find("1–9 Answer"), std::string::npos) << hints();

    // ⏎ shows the session's pane beside the list, which takes the digits and answers by its own rows.
    pressInHud(Qt::Key_Return, "\r");
    ASSERT_TRUE(content->controller().isDetailRailVisible());
    EXPECT_FALSE(digits()) << "the row does not offer digits the list no longer gets";
    EXPECT_EQ(hints().find("1–9"), std::string::npos) << hints();
    // The digit now belongs to the pane, and pressing it there does not send an answer at once.
    pressInHud(Qt::Key_2, "2");
    EXPECT_TRUE(codex->answered.empty());

    // Escape closes only the pane; the HUD stays and the list gets its digits back, so the same
    // key 2 now answers "no".
    pressInHud(Qt::Key_Escape, "");
    ASSERT_FALSE(content->controller().isDetailRailVisible());
    EXPECT_TRUE(digits());
    pressInHud(Qt::Key_2, "2");
    ASSERT_EQ(codex->answered.size(), 1u);
    EXPECT_EQ(codex->answered[0].second.selections,
              (std::map<std::string, std::vector<std::string>>{{"q", {"no"}}}));
}

// With the pane open the hint line names the pane's keys in place of the list's, and Tab moves
// between questions instead of opening sessions.
TEST_F(HudQueueTest, WhileItsPaneShowsSeveralQuestionsTheHintSaysTabMovesBetweenThem) {
    ask(input("q1",
              {glim::testing::question("a", {"yes", "no"}), glim::testing::question("b", {"red", "blue"})},
              1000));
    hud.queue().applySnapshot(store->snapshot());
    ASSERT_TRUE(hud.showFocused(PendingRequestID{InputRequestID{"q1"}}, sharedQueue->refresh()));
    settleHud();
    pressInHud(Qt::Key_Return, "\r");
    ASSERT_TRUE(content->controller().hudShowsSessionPane());
    EXPECT_EQ(content->view().findChild<TextLabel*>("hintLabel")->text().toStdString(),
              "esc Overview · ⇥ Next question · c Copy resume · i Copy id · o Copy output");
    pressInHud(Qt::Key_Tab, "\t");
    // Tabs count from 0, so 1 is the second question.
    EXPECT_EQ(content->controller().hudSessionPane()->questionForm().activeTab(), 1)
        << "⇥ moved to the second question";
}

// The waiting requests whose keys the HUD's hint line names.
enum class HeldRequest { plainApproval, destructiveHandedBack, destructiveHeld, question };

// One key of the HUD's list and how its hint reads.
struct ListKey {
    // The Qt key code the test sends.
    int code;
    // The text sent along with the key, which also ends the test case's name, except for the
    // digit.
    const char* text;
    // Looked for as part of the HUD's hint line, so it must match that wording, capital included.
    const char* hint;
};

// One digit stands for the whole range. A key added here is tried against each kind of request
// without further code.
const std::vector<ListKey> listKeys = {
    {Qt::Key_Y, "y", "y Approve"},          {Qt::Key_N, "n", "n Deny"},
    {Qt::Key_1, "1", "1–9 Answer"},         {Qt::Key_A, "a", "a Always allow"},
    {Qt::Key_R, "r", "r Deny with reason"}, {Qt::Key_P, "p", "p Pass through"},
};

// Each case pairs one waiting request with one key, on a HUD of its own.
class HudListKeysTest : public HudQueueTest,
                        public ::testing::WithParamInterface<std::tuple<HeldRequest, ListKey>> {};

std::string listKeyCaseName(const ::testing::TestParamInfo<HudListKeysTest::ParamType>& info) {
    // Indexed by the value of HeldRequest, so the names must stay in the order of that enum.
    // GoogleTest takes only letters, digits and underscores in a case name, for example
    // "destructiveHeld_y" or "question_digit".
    static const std::vector<std::string> requests = {"plainApproval", "destructiveHandedBack",
                                                      "destructiveHeld", "question"};
    const ListKey& key = std::get<1>(info.param);
    return requests[static_cast<std::size_t>(std::get<0>(info.param))] + "_" +
           (key.code == Qt::Key_1 ? "digit" : key.text);
}

// The check runs both ways: a key that is named but does nothing fails, and so does a key that
// acts without being named. For a held destructive command y counts as acting, since it opens the
// question.
TEST_P(HudListKeysTest, AKeyActsOnTheSelectedRequestExactlyWhenTheHintLineNamesIt) {
    const auto& [held, key] = GetParam();
    // The approvals share this id; only the question case replaces it, so the HUD opens on the
    // request that is waiting.
    PendingRequestID waiting{ApprovalID{"a1"}};
    switch (held) {
        case HeldRequest::plainApproval:
            block(approval("a1", "npm test"));
            break;
        case HeldRequest::destructiveHandedBack:
            block(approval("a1", "rm -rf scratch"));
            break;
        case HeldRequest::destructiveHeld:
            // Comes before the block, so the same command as in the case above is offered for
            // approval instead of being handed back.
            harnessCannotHandBack();
            block(approval("a1", "rm -rf scratch"));
            break;
        case HeldRequest::question:
            ask(input("q1", {glim::testing::question("q", {"yes", "no"})}));
            waiting = PendingRequestID{InputRequestID{"q1"}};
            break;
    }
    hud.queue().applySnapshot(store->snapshot());
    ASSERT_TRUE(hud.showFocused(waiting, sharedQueue->refresh()));
    settleHud();
    // Read before the key is sent, because the key itself can change the line, as y does when it
    // opens its question.
    const std::string hints = content->view().findChild<TextLabel*>("hintLabel")->text().toStdString();
    const bool named = hints.find(key.hint) != std::string::npos;

    pressInHud(key.code, QString::fromUtf8(key.text));
    // A decision, y's question, or a rule or reason begun in the HUD's pane.
    const SessionPaneView* pane = content->controller().hudSessionPane();
    // An action can show in three places: something delivered to the adapter, the confirmation
    // question in the list, or the rule or reason form in the pane. The pane is null when none was
    // opened, and is tested for that first.
    const bool acted =
        codex->deliveries() > 0 || content->view().findChild<QWidget*>("approval-confirmation-question") ||
        (pane && (pane->findChild<PaneButton*>("rule-save") || pane->findChild<QWidget*>("deny-reason")));
    EXPECT_EQ(acted, named) << key.text << " with the hints \"" << hints << "\"";
}

// Four kinds of request with six keys make 24 cases.
INSTANTIATE_TEST_SUITE_P(
    EachRequestAndKey, HudListKeysTest,
    ::testing::Combine(::testing::Values(HeldRequest::plainApproval, HeldRequest::destructiveHandedBack,
                                         HeldRequest::destructiveHeld, HeldRequest::question),
                       ::testing::ValuesIn(listKeys)),
    listKeyCaseName);

// The items were read while a1 still waited, and then the harness answered it. The HUD must go by
// the newer snapshot and stay hidden instead of opening on a request that is gone. An id found in
// neither is refused too.
TEST_F(HudQueueTest, ARequestTheLatestSnapshotNoLongerHoldsShowsNothing) {
    block(approval("a1", "npm test", 1000));
    const std::vector<QueueItem> items = sharedQueue->refresh();
    answeredInHarness(ApprovalID{"a1"});
    hud.queue().applySnapshot(store->snapshot());
    EXPECT_FALSE(hud.showFocused(PendingRequestID{ApprovalID{"a1"}}, items));
    EXPECT_FALSE(hud.isShown());
    EXPECT_FALSE(hud.showFocused(PendingRequestID{ApprovalID{"elsewhere"}}, items)) << "not among the items";
    EXPECT_FALSE(hud.isShown());
}

// Opens on one row and lets two more arrive while it is shown, one of them a question with three
// options and so taller. The window must grow with the list rather than leave the new rows below
// the fold.
TEST_F(QueueSurfaceTest, TheOpenPopoverGrowsWithTheRowsThatArrive) {
    block(approval("a1", "npm install stripe@14", 1000));
    PopoverController popover(
        QueueSurfaceController::Setup{
            .queue = sharedQueue, .timers = &timers, .clock = clock, .opener = &opener},
        "Glimagents Queue", [] { return QRect(600, 0, 22, 22); });
    popover.applySnapshot(store->snapshot());
    popover.show();
    // Waits for the rendered items rather than for the queue's count, since this test has a
    // popover and no surface of the fixture's. The events run next let the layout settle before
    // heights are measured.
    ASSERT_TRUE(pumpUntil([&] { return popover.controller().renderedItems().size() == 1; }));
    QApplication::processEvents();
    block(approval("a2", "npm test", 1001));
    ask(input("q1", {glim::testing::question("q", {"yes", "no", "later"})}, 1002));
    popover.applySnapshot(store->snapshot());
    ASSERT_TRUE(pumpUntil([&] { return popover.controller().renderedItems().size() == 3; }));
    QApplication::processEvents();
    auto* rowsSection = popover.controller().view()->findChild<QWidget*>("queueSection");
    auto* scroll = popover.controller().view()->findChild<QWidget*>("scroll");
    // Adds the section's offset to its height, so the header above the rows counts in the space
    // that is needed.
    EXPECT_GE(scroll->height(), rowsSection->height() + rowsSection->y())
        << "the list shows its rows unscrolled";
    EXPECT_GE(popover.window().height(), scroll->height());
    popover.close();
}

// The callbacks sit on the popover and must reach the surface inside it by the time it is shown;
// the test sets them before show(). Each one is then set off by a different control.
TEST_F(QueueSurfaceTest, ThePopoverHandsTheShellsCallbacksToItsSurfaceWhenShown) {
    block(approval("a1", "npm test"));
    PopoverController popover(
        QueueSurfaceController::Setup{
            .queue = sharedQueue, .timers = &timers, .clock = clock, .opener = &opener},
        "Glimagents Queue", [] { return QRect(600, 0, 22, 22); });
    std::vector<PendingRequestID> reasons;
    std::vector<OwnerStatus> statuses;
    popover.callbacks.onRevealDenyReason = [&](const QueueItem& item) { reasons.push_back(item.id()); };
    popover.callbacks.onSetOwnerStatus = [&](OwnerStatus status) { statuses.push_back(status); };
    std::vector<std::string> passthrough;
    popover.callbacks.onSetPassthrough = [&](const SessionID& id, bool on) {
        passthrough.push_back(id.native + (on ? " on" : " off"));
    };
    popover.applySnapshot(store->snapshot());
    popover.show();
    ASSERT_TRUE(pumpUntil([&] { return popover.controller().renderedItems().size() == 1; }));
    // Order matters: Tab first puts the session under inspection, and only then has t a session to
    // switch. The events go to the popover's own view, as the fixture's press() sends to the
    // surface that is not made here.
    for (const auto& [key, text] : {std::pair{Qt::Key_Tab, "\t"}, std::pair{Qt::Key_T, "t"}}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString::fromUtf8(text));
        QApplication::sendEvent(popover.controller().view(), &press);
    }
    EXPECT_EQ(passthrough, std::vector<std::string>{"s1 on"}) << "t switches the session Tab inspected";
    auto* row = popover.controller().view()->findChild<QueueRowView*>();
    ASSERT_TRUE(row);
    PaneButton* reason = button(row, "Deny with reason");
    ASSERT_TRUE(reason);
    // The reason is written elsewhere, so the click reports the request, denies nothing yet and
    // closes the popover.
    reason->click();
    EXPECT_EQ(reasons, std::vector<PendingRequestID>{PendingRequestID{ApprovalID{"a1"}}});
    EXPECT_FALSE(popover.isShown()) << "the office takes over the reason";
    const auto segments = popover.controller()
                              .view()
                              ->findChild<QWidget*>("ownerStatusControl")
                              ->findChildren<QAbstractButton*>();
    // The control's second segment is busy; the click reports the choice even though the popover
    // has just closed.
    segments.at(1)->click();
    EXPECT_EQ(statuses, std::vector<OwnerStatus>{OwnerStatus::busy});
}

TEST_F(QueueSurfaceTest, TheOwnerStatusLineSaysWhatTheStatusDoesAndSetsIt) {
    // A second harness that cannot deliver a reason adds the sentence about pi to the away and off
    // banners, since the standing instruction would not reach it. Busy denies nothing, so its
    // banner has no such sentence.
    AdapterCapabilities noReasons = glim::testing::fullCapabilities();
    noReasons.deliversDecisionReason = false;
    store->registerHarness({{"pi"}, "pi", SpriteVariantID::neutral(), "#888888"}, noReasons);
    std::vector<OwnerStatus> chosen;
    make();
    surface->onSetOwnerStatus = [&](OwnerStatus status) { chosen.push_back(status); };
    struct Case {
        // An error takes the banner's place, as in the last case, where busy stays the chosen
        // segment. An empty banner means the line is hidden, and a null colour is not checked.
        OwnerStatus status;
        std::optional<std::string> error;
        std::string banner;
        const Colour* colour;
    };
    const std::vector<Case> cases = {
        {OwnerStatus::available, std::nullopt, "", nullptr},
        {OwnerStatus::busy, std::nullopt, "Busy — held for you, no notification.", &palette::accent()},
        {OwnerStatus::away, std::nullopt,
         "Away — approvals denied, questions declined, with your standing instruction. pi is denied without "
         "the "
         "instruction.",
         &palette::caution()},
        {OwnerStatus::off, std::nullopt,
         "Off — denied and declined with a stop, and no invitation to retry. pi is denied without the "
         "instruction.",
         &palette::negative()},
        {OwnerStatus::busy, "could not save the owner status", "could not save the owner status",
         &palette::negative()},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.banner);
        store->setOwnerStatus(test.status, test.error);
        surface->applySnapshot(store->snapshot());
        // Opened once, with the first status already applied; later cases change the open surface
        // by a snapshot alone.
        if (!surface->isOpen()) surface->surfaceDidOpen();
        settle();
        TextLabel* banner = label("ownerStatusBanner");
        EXPECT_EQ(banner->isHidden(), test.banner.empty());
        EXPECT_EQ(banner->text().toStdString(), test.banner);
        if (test.colour) {
            EXPECT_EQ(banner->style().colour, test.colour);
        }
        const auto segments =
            surface->view()->findChild<QWidget*>("ownerStatusControl")->findChildren<QAbstractButton*>();
        ASSERT_EQ(segments.size(), 4);
        EXPECT_TRUE(segments[static_cast<int>(test.status)]->isChecked());
    }
    const auto segments =
        surface->view()->findChild<QWidget*>("ownerStatusControl")->findChildren<QAbstractButton*>();
    EXPECT_EQ(segments[2]->text(), "Away");
    // The last case left busy chosen, so each click names a status that the store does not hold.
    // The surface reports the choice through the callback.
    segments[2]->click();
    segments[0]->click();
    EXPECT_EQ(chosen, (std::vector<OwnerStatus>{OwnerStatus::away, OwnerStatus::available}));
}

// The HUD's title line and banner in each owner status, with a picture of each.
TEST_F(QueueSurfaceTest, TheHudHeaderCountsTheAgentsAndShowsTheOwnerStatusAndItsBanner) {
    const std::string directory = std::string(GLIM_BUILD_TREE) + "/test-output/hud";
    std::filesystem::create_directories(directory);
    // This session starts a turn and the fixture's own does not, hence "2 agents · 1 working" in
    // the title line.
    const SessionID busy{{"codex"}, "busy"};
    startSession(busy);
    store->apply(AgentEvent{.session = busy,
                            .kind = {AgentEventKind::TurnStarted{}},
                            .timestamp = clock->now(),
                            .observedAt = clock->now()});
    std::vector<OwnerStatus> chosen;
    make(SurfacePresentation::hud);
    surface->onSetOwnerStatus = [&](OwnerStatus status) { chosen.push_back(status); };
    struct Case {
        OwnerStatus status;
        const char* name;
        std::string banner;
        const Colour* colour;
    };
    // Only the fixture's usual harness is registered here, so the away and off banners lack the
    // sentence about a harness that gets no instruction.
    for (const Case& test : {
             Case{OwnerStatus::available, "available", "", nullptr},
             Case{OwnerStatus::busy, "busy", "Busy — held for you, no notification.", &palette::accent()},
             Case{OwnerStatus::away, "away",
                  "Away — approvals denied, questions declined, with your standing instruction.",
                  &palette::caution()},
             Case{OwnerStatus::off, "off",
                  "Off — denied and declined with a stop, and no invitation to retry.", &palette::negative()},
         }) {
        SCOPED_TRACE(test.name);
        store->setOwnerStatus(test.status, std::nullopt);
        surface->applySnapshot(store->snapshot());
        if (!surface->isOpen()) surface->surfaceDidOpen();
        settle();
        QWidget* view = surface->view();
        // The view is sized and shown before the checks, because isVisible() needs a shown window
        // and the geometry needs a finished layout.
        view->adjustSize();
        view->show();
        QApplication::processEvents();
        auto* header = view->findChild<QWidget*>("hudHeader");
        auto* menu = view->findChild<QComboBox*>("ownerStatusMenu");
        ASSERT_TRUE(header && menu);
        EXPECT_TRUE(header->isVisible());
        EXPECT_EQ(label("hudTitle")->text().toStdString(), "Glim");
        EXPECT_EQ(label("hudAgentCount")->text().toStdString(), "2 agents · 1 working");
        EXPECT_EQ(menu->currentIndex(), static_cast<int>(test.status));
        EXPECT_EQ(menu->currentText().toStdString(), StatusItemMenuSpec::ownerStatusTitle(test.status));
        TextLabel* banner = label("ownerStatusBanner");
        EXPECT_EQ(banner->isVisible(), !test.banner.empty());
        EXPECT_EQ(banner->text().toStdString(), test.banner);
        if (test.colour) {
            EXPECT_EQ(banner->style().colour, test.colour);
            const QRect under = banner->geometry();
            EXPECT_GE(under.top(), header->geometry().bottom()) << "the banner is under the title line";
            EXPECT_LT(under.bottom(), view->findChild<QWidget*>("scroll")->geometry().top())
                << "and above the list";
        }
        glim::testing::savePicture(
            glim::testing::renderedPicture(*view, 2, palette::windowBackground().resolved({})),
            glim::testing::askedSize(*view), directory + "/hud-header-" + test.name + ".png");
        view->hide();
    }
    auto* menu = surface->view()->findChild<QComboBox*>("ownerStatusMenu");
    menu->setCurrentIndex(2);
    // Changing the index in code does not emit activated(), which Qt keeps for a choice made by
    // the user, so the test emits it. If the surface also listened to plain index changes, the
    // list of choices would hold more than these two.
    emit menu->activated(2);
    menu->setCurrentIndex(1);
    emit menu->activated(1);
    EXPECT_EQ(chosen, (std::vector<OwnerStatus>{OwnerStatus::away, OwnerStatus::busy}));
}

TEST_F(QueueSurfaceTest, TheApprovalsHeaderCollapsesTheListAndRemembersIt) {
    desktop::UserDefaults defaults(dir.path("defaults.ini"));
    block(approval("a1", "npm test"));
    make();
    // Takes the place of the surface from make(), as only this one is given the defaults in which
    // it keeps the collapsed state. The close and render hooks are not set on it.
    surface = std::make_unique<QueueSurfaceController>(QueueSurfaceController::Setup{
        .queue = sharedQueue, .timers = &timers, .clock = clock, .opener = &opener, .defaults = &defaults});
    open();
    // Shown so that the header is laid out; the count's geometry gives the point for a later
    // click.
    surface->view()->show();
    QApplication::processEvents();
    auto* header = surface->view()->findChild<SectionHeaderView*>("approvalsHeader");
    auto* section = surface->view()->findChild<QWidget*>("queueSection");
    ASSERT_TRUE(header && section);
    EXPECT_FALSE(header->isCollapsed());
    // The default point misses the count, so the click toggles: the list goes and the flag is
    // stored at once. Of the three clicks only the first and last change the state, so the list
    // ends open and the flag false.
    click(header);
    EXPECT_TRUE(header->isCollapsed());
    EXPECT_TRUE(section->isHidden());
    EXPECT_EQ(defaults.flag("PopoverSection.approvals.collapsed"), true);
    // A click on its count is no toggle.
    TextLabel* count = label("countLabel");
    click(header, QRectF(count->geometry()).center());
    EXPECT_TRUE(header->isCollapsed());
    click(header);
    EXPECT_FALSE(header->isCollapsed());
    EXPECT_FALSE(section->isHidden());
    EXPECT_EQ(defaults.flag("PopoverSection.approvals.collapsed"), false);
    surface->view()->hide();
}

// Pictures of the popover for a person to look at, light and dark, in the build tree.
TEST_F(QueueSurfaceTest, PicturesOfTheQueueInEachAppearance) {
    const std::string directory = std::string(GLIM_BUILD_TREE) + "/test-output/queue";
    std::filesystem::create_directories(directory);
    const auto picture = [&](const std::string& name) {
        for (const bool dark : {false, true}) {
            // Reported before the surface is made, so it is built in the appearance it is drawn
            // in. Each picture has a surface of its own, which opens on what the store then holds.
            desktop::Appearance::shared().report({.dark = dark});
            make();
            open();
            QWidget* view = surface->view();
            QPalette colours = view->palette();
            colours.setColor(QPalette::Window, palette::windowBackground().resolved({.dark = dark}));
            view->setPalette(colours);
            view->setAutoFillBackground(true);
            view->adjustSize();
            view->show();
            QApplication::processEvents();
            const QImage image = glim::testing::renderedPicture(*view, 2);
            const std::string path = directory + "/" + name + (dark ? "-dark" : "-light") + ".png";
            glim::testing::savePicture(image, glim::testing::askedSize(*view), path);
            // Reads the file back, so a picture that was not written, or was written at another
            // size, fails here.
            EXPECT_EQ(QImage(QString::fromStdString(path)).size(), image.size());
            view->hide();
        }
    };
    picture("empty");
    block(approval("a1", "npm install stripe@14"));
    picture("approval");
    // Takes the earlier request away, so each picture shows one kind of row alone.
    answeredInHarness(ApprovalID{"a1"});
    block(approval("a2", "git push --force origin main"));
    picture("destructive");
    answeredInHarness(ApprovalID{"a2"});
    InputRequest question = input("q1", {glim::testing::question("q", {"Postgres", "SQLite", "Keep both"})});
    question.questions[0].prompt = "Which database should the migration target?";
    question.questions[0].options[0].detail = "the production one";
    ask(question);
    picture("question");
    // The last picture leaves the shared appearance reported as dark; this sets it to light for
    // tests that run later in the same process.
    desktop::Appearance::shared().report({.dark = false});
}

// While Away with nothing listed the popover says the status answers what comes and names no key
// that acts on a request, since there is none for y, n, the digits, p or ⌘⏎; the line is not cut.
TEST_F(QueueSurfaceTest, ThePopoversHintLineWhileAwayWithNothingListedNamesNoRequestKeys) {
    store->setOwnerStatus(OwnerStatus::away, std::nullopt);
    make();
    QueueCallbacks callbacks;
    // With this callback Return could open a session, so its sign would have a reason to appear;
    // it must be absent because nothing is listed.
    callbacks.onReveal = [](const SessionID&) {};
    surface->useShellCallbacks(callbacks);
    open();
    ASSERT_TRUE(rows().empty());
    TextLabel* hints = label("hintLabel");
    ASSERT_NE(hints, nullptr);
    const std::string shown = hints->text().toStdString();
    EXPECT_TRUE(shown.ends_with("answered by status")) << shown;
    for (const char* key : {"j/k", "y approve", "n deny", "1\u20139", "p pass", "\u23ce"})
        EXPECT_EQ(shown.find(key), std::string::npos) << key << " in " << shown;
    // The label must have its final width before its lines are measured, as the width decides what
    // is cut.
    surface->view()->adjustSize();
    QApplication::processEvents();
    EXPECT_FALSE(app::testing::isCut(*hints)) << hints->shownLines().join(" | ").toStdString();
    EXPECT_EQ(app::testing::labelsCutWithoutHover(*surface->view()), std::vector<std::string>{});
    for (const bool dark : {false, true})
        app::testing::writeQueuePicture(*surface->view(), "popover-away-hints", dark);
}

}  // namespace
}  // namespace glim::app
