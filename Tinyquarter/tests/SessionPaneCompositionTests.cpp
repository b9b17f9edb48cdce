/*
 * Checks the deny-reason and rule compositions, and two small views of the session pane, by
 * driving real Qt widgets with text, keys and mouse presses. CompositionHost stands in for the
 * pane: the compositions ask it to rebuild through callbacks, and it deletes its widgets and lays
 * out fresh ones from their views. Saves and denials don't finish by themselves; the host queues
 * their reply callbacks until a test answers with reply(), so the in-flight state can be examined.
 * State that must outlive a rebuild therefore belongs to the compositions, not to the widgets.
 */
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimTesting/Picture.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/SessionPane/ContextMeterView.hpp"
#include "Tinyquarter/SessionPane/DecisionCardView.hpp"
#include "Tinyquarter/SessionPane/DenyReasonComposition.hpp"
#include "Tinyquarter/SessionPane/PaneRows.hpp"
#include "Tinyquarter/SessionPane/QuestionRowView.hpp"
#include "Tinyquarter/SessionPane/QuestionTabView.hpp"
#include "Tinyquarter/SessionPane/RuleComposition.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace glim::app {
namespace {

// The command serves as operation, shell command and rule command. Its normalized form is
// dereferenced without a check, so pass only commands that RuleCommand::normalized accepts. The
// %20 in the repository URL lets the rule test check that the folder is shown decoded, as
// "/work/sim app".
QueueItem approvalItem(const std::string& id, const std::string& command) {
    ApprovalRequest request{.id = {id},
                            .session = {{"claude-code"}, "session-1"},
                            .operation = command,
                            .shellCommand = command,
                            .answerable = true};
    return QueueItem{.request = {request},
                     .harness = {.id = {"claude-code"}, .displayName = "Claude Code", .accentHex = "#d97757"},
                     .risk = OperationRisk::low,
                     .canResolveHere = true,
                     .deliversDecisionReason = true,
                     .ruleContext = ApprovalRuleContext{.repository = "file:///work/sim%20app",
                                                        .harness = {"claude-code"},
                                                        .command = *RuleCommand::normalized(command)}};
}

// The outcome carries the item's own id, so a test can answer for a request other than the one now
// on show.
ResolutionOutcome resolved(const QueueItem& item, ApprovalResolution resolution) {
    return {ResolutionOutcome::Resolved{item.id(), resolution}};
}

ResolutionOutcome failed(const QueueItem& item) {
    return {ResolutionOutcome::Failed{item.id(), "socket closed"}};
}

// A pane in miniature: a decision card with the request's facts, then the compositions, all
// torn down and built anew on every rebuild, as the pane does.
class CompositionHost : public QWidget {
public:
    RuleComposition rule;
    DenyReasonComposition deny;
    // Replies wait here in the order the requests were made. While one is held, the composition
    // that handed it over is still saving or sending.
    std::vector<OutcomeReply> pendingReplies;
    // The colour is resolved against the host when the status arrives, so a test compares it with
    // a palette colour resolved the same way.
    std::vector<std::pair<std::string, QColor>> statuses;
    std::vector<ResolutionOutcome> outcomes;
    int denials = 0;
    std::string sentReason;

    // The callbacks capture this and are set before any approval is shown, so the first begin()
    // already finds a host that can rebuild.
    CompositionHost() {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(8);
        rule.onRebuild = [this] { rebuild(); };
        deny.onRebuild = [this] { rebuild(); };
        // Starting a rule suspends the denial instead of cancelling it: the field goes away but
        // the draft is kept, and a later deny.begin() brings it back.
        rule.onBegin = [this] { deny.suspend(); };
        rule.onOutcome = [this](const ResolutionOutcome& outcome) { outcomes.push_back(outcome); };
        deny.onOutcome = [this](const ResolutionOutcome& outcome) { outcomes.push_back(outcome); };
        deny.onStatus = [this](const std::string& text, const Colour& colour) {
            statuses.emplace_back(text, colour.in(this));
        };
        // The reply is moved into the queue and not called here. Calling it at once would end the
        // save before a test could look at the saving state.
        rule.onAlwaysAllow = [this](const QueueItem&, ApprovalRuleMatch match, OutcomeReply reply) {
            chosen = match;
            pendingReplies.push_back(std::move(reply));
        };
        deny.onDenyWithReason = [this](const QueueItem&, const std::string& reason, OutcomeReply reply) {
            ++denials;
            sentReason = reason;
            pendingReplies.push_back(std::move(reply));
        };
    }

    // Both compositions learn of the item before the rebuild, because the rebuild asks them for
    // their views. This overload hides QWidget::show(), which is why SetUp has to name the base
    // class to open the window.
    void show(const std::optional<QueueItem>& item) {
        rule.setApproval(item);
        deny.setApproval(item);
        shown = item;
        rebuild();
    }

    void rebuild() {
        ++rebuilds;
        // This has to run before the loop below deletes the field, as the caret, selection and
        // focus can't be read from it afterwards. The result is handed to restoreAfterRebuild once
        // the new field is in the layout.
        const bool refocus = deny.captureBeforeRebuild();
        // Taking an item out of a layout deletes neither the item nor its widget, so both are
        // deleted here. The stretch added at the end has no widget, and deleting that null pointer
        // does nothing.
        while (QLayoutItem* old = layout()->takeAt(0)) {
            delete old->widget();
            delete old;
        }
        if (shown) {
            auto* meter = new ContextMeterView;
            // 0.62 is 124.0k divided by 200.0k, so the meter agrees with its summary text.
            meter->setFraction(0.62);
            meter->setSummary("124.0k / 200.0k");
            layout()->addWidget(
                decisionCard({factRow({"wants to run", shown->displayOperation(), SessionCard::Tone::code}),
                              factRow({"session", "Sim (injectable)", SessionCard::Tone::plain}), meter}));
        }
        if (rule.isChoosing()) {
            for (QWidget* view : rule.views()) layout()->addWidget(view);
        }
        for (QWidget* view : deny.views()) layout()->addWidget(view);
        // The cast holds because the constructor installs a QVBoxLayout. The stretch takes the
        // spare height, keeping the views at the top, and it must be added again each time since
        // the loop above removed it.
        static_cast<QVBoxLayout*>(layout())->addStretch(1);
        deny.restoreAfterRebuild(refocus);
    }

    // The search goes through all descendants of the host, so it also finds labels nested inside
    // cards and rows.
    std::vector<QString> labelTexts() const {
        std::vector<QString> texts;
        for (const TextLabel* label : findChildren<TextLabel*>()) texts.push_back(label->text());
        return texts;
    }

    bool showsText(const QString& text) const {
        const std::vector<QString> texts = labelTexts();
        return std::ranges::find(texts, text) != texts.end();
    }

    // Answers the oldest waiting reply. It leaves the queue before it is called, so whatever the
    // callback sets off sees the queue without it. With an empty queue the assertion fails and
    // returns from this method only; the calling test runs on.
    void reply(const ResolutionOutcome& outcome) {
        ASSERT_FALSE(pendingReplies.empty());
        OutcomeReply next = std::move(pendingReplies.front());
        pendingReplies.erase(pendingReplies.begin());
        next(outcome);
    }

    // Kept so that a rebuild asked for by a composition, which passes no item, can draw the same
    // request again.
    std::optional<QueueItem> shown;
    std::optional<ApprovalRuleMatch> chosen;
    int rebuilds = 0;
};

class SessionPaneCompositionTest : public ::testing::Test {
protected:
    static constexpr QSize hostSize{360, 520};

    // The window is opened and activated, and pending events are handled, before a test starts.
    // The hasFocus() checks depend on this, since a widget in an inactive window doesn't have
    // keyboard focus.
    void SetUp() override {
        host.resize(hostSize);
        host.QWidget::show();
        host.activateWindow();
        QApplication::processEvents();
    }

    // Must stay declared before host: members are built in order, and a QWidget can't be
    // constructed until a QApplication exists.
    QApplication& application = glim::testing::qtApplication();
    CompositionHost host;
};

TEST_F(SessionPaneCompositionTest, TheDraftAndCaretSurviveARebuild) {
    const QueueItem item = approvalItem("a1", "git push origin main");
    host.show(item);
    ASSERT_TRUE(host.deny.begin());
    QLineEdit* field = host.deny.field();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->objectName(), "deny-reason");
    EXPECT_TRUE(field->hasFocus());
    field->setText("do not push to main, open a pull request");
    // Position 7 with length 4 selects "push" in "do not push to main", so the start and the
    // length are both checked with values other than zero.
    field->setSelection(7, 4);

    host.show(item);  // a snapshot arrives while typing
    // The host deletes the widgets in its layout on a rebuild, so the field has to be fetched
    // again before it is used.
    QLineEdit* rebuilt = host.deny.field();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt, field);
    EXPECT_EQ(rebuilt->text(), "do not push to main, open a pull request");
    EXPECT_EQ(rebuilt->selectionStart(), 7);
    EXPECT_EQ(rebuilt->selectionLength(), 4);
    EXPECT_TRUE(rebuilt->hasFocus());

    // A bare caret is a separate case from a selection: it must return to position 2 without
    // anything being selected.
    rebuilt->setCursorPosition(2);
    host.rebuild();
    EXPECT_EQ(host.deny.field()->cursorPosition(), 2);
    EXPECT_FALSE(host.deny.field()->hasSelectedText());
    EXPECT_TRUE(host.findChildren<QLabel*>().empty());
}

TEST_F(SessionPaneCompositionTest, AReasonOfOneThousandAndOneCharactersIsRefusedAndKept) {
    const QueueItem item = approvalItem("a1", "git push origin main");
    host.show(item);
    ASSERT_TRUE(host.deny.begin());
    // 1,001 characters between two pairs of spaces, 1,005 in all. The refusal must leave the text
    // exactly as typed, outer spaces included.
    const QString tooLong = "  " + QString(1001, 'x') + "  ";
    host.deny.field()->setText(tooLong);
    emit host.deny.field()->returnPressed();
    EXPECT_EQ(host.denials, 0);
    ASSERT_EQ(host.statuses.size(), 1U);
    EXPECT_EQ(host.statuses[0].first, "Enter a single-line reason of 1\u20131,000 characters.");
    EXPECT_EQ(host.statuses[0].second, palette::negative().in(&host));
    EXPECT_TRUE(host.deny.isComposing());
    EXPECT_EQ(host.deny.field()->text(), tooLong);
    EXPECT_EQ(host.deny.draft(), tooLong);

    // The first text has nothing left after trimming, and the second keeps a line break in its
    // middle. Each refusal adds a status, which makes three with the one above.
    for (const QString& refused : {QString("   \n  "), QString("two\nlines")}) {
        host.deny.field()->setText(refused);
        host.deny.send();
    }
    EXPECT_EQ(host.denials, 0);
    EXPECT_EQ(host.statuses.size(), 3U);

    // 1,003 characters as typed but 1,000 once trimmed, so the limit applies to the trimmed text,
    // and that is also what gets sent.
    host.deny.field()->setText("  " + QString(1000, 'y') + " ");
    host.deny.send();
    EXPECT_EQ(host.denials, 1);
    EXPECT_EQ(host.sentReason, std::string(1000, 'y'));
    EXPECT_FALSE(host.deny.field()->isEnabled());
    // The first denial is still unanswered, so a second send must not call the host again.
    host.deny.send();
    EXPECT_EQ(host.denials, 1);
}

TEST_F(SessionPaneCompositionTest, AFailedDenialKeepsTheTextAndASuccessfulOneClearsIt) {
    const QueueItem item = approvalItem("a1", "git push origin main");
    host.show(item);
    host.deny.begin();
    host.deny.field()->setText("use a branch");
    host.deny.send();
    host.reply(failed(item));
    EXPECT_TRUE(host.deny.isComposing());
    EXPECT_TRUE(host.deny.field()->isEnabled());
    EXPECT_TRUE(host.deny.field()->hasFocus());
    EXPECT_EQ(host.deny.field()->text(), "use a branch");
    EXPECT_EQ(host.outcomes.back(), failed(item));

    host.deny.send();
    // Only success ends the composition and drops the draft, so the next begin() opens an empty
    // field. The failure above kept the text and gave focus back for another try.
    host.reply(resolved(item, {ApprovalResolution::Denied{}}));
    EXPECT_FALSE(host.deny.isComposing());
    EXPECT_EQ(host.deny.field(), nullptr);
    host.deny.begin();
    EXPECT_EQ(host.deny.field()->text(), "");
}

TEST_F(SessionPaneCompositionTest, ALateReplyForAnotherRequestChangesNothing) {
    host.show(approvalItem("a1", "git push origin main"));
    host.deny.begin();
    host.deny.field()->setText("not now");
    host.deny.send();
    host.show(approvalItem("a2", "npm publish"));
    // The queued reply belongs to a1, but a2 is now on show. It must be dropped before onOutcome
    // is called, so the outcome list stays empty.
    host.reply(resolved(approvalItem("a1", "git push origin main"), {ApprovalResolution::Denied{}}));
    EXPECT_TRUE(host.outcomes.empty());
    EXPECT_FALSE(host.deny.isComposing());
    EXPECT_EQ(host.deny.draft(), "");
}

TEST_F(SessionPaneCompositionTest, ChoosingARuleByKeysAndSavingIt) {
    const QueueItem item = approvalItem("a1", "git status --short");
    host.show(item);
    host.deny.begin();
    host.deny.field()->setText("kept for later");
    ASSERT_TRUE(host.rule.begin());
    EXPECT_FALSE(host.deny.isComposing());
    EXPECT_TRUE(host.showsText("1  Exactly this command"));
    EXPECT_TRUE(host.showsText("2  Any command that starts with"));
    EXPECT_TRUE(host.showsText("git status --short"));
    EXPECT_TRUE(host.showsText("git status"));
    EXPECT_TRUE(host.showsText("/work/sim app"));
    EXPECT_TRUE(host.showsText("Claude Code only"));
    EXPECT_TRUE(host.showsText("\u25c9"));

    // Options count from zero while the rows are labelled from one, so answerOption(1) picks the
    // row marked 2, the prefix match.
    EXPECT_TRUE(host.rule.handleKey(Key::answerOption(1)));
    EXPECT_EQ(host.rule.chosenMatch(), ApprovalRuleMatch::prefix);
    // With two rows, option 4 doesn't exist. It and the approve key are still reported as handled
    // while the choice is open, so neither can act on the request behind the card, and the chosen
    // match stays.
    EXPECT_TRUE(host.rule.handleKey(Key::answerOption(4)));
    EXPECT_TRUE(host.rule.handleKey(Key::of(KeyCommand::approve)));
    EXPECT_EQ(host.rule.chosenMatch(), ApprovalRuleMatch::prefix);
    EXPECT_TRUE(host.rule.handleKey(Key::of(KeyCommand::commit)));
    EXPECT_EQ(host.chosen, ApprovalRuleMatch::prefix);
    EXPECT_TRUE(host.rule.isSaving());
    // Neither choosing another row nor closing may take effect during a save; otherwise the card
    // could differ from the rule already handed to the host.
    host.rule.handleKey(Key::answerOption(0));
    host.rule.handleKey(Key::of(KeyCommand::close));
    EXPECT_EQ(host.rule.chosenMatch(), ApprovalRuleMatch::prefix);
    EXPECT_TRUE(host.rule.isChoosing());

    host.reply(failed(item));
    EXPECT_TRUE(host.rule.isChoosing());
    EXPECT_FALSE(host.rule.isSaving());
    host.rule.save();
    host.reply(resolved(item, {ApprovalResolution::Approved{}}));
    EXPECT_FALSE(host.rule.isChoosing());
    // Once the card has closed, the key is reported as not handled, which leaves it free for
    // others. The two outcomes counted next are the failed save and the successful one.
    EXPECT_FALSE(host.rule.handleKey(Key::of(KeyCommand::approve)));
    EXPECT_EQ(host.outcomes.size(), 2U);

    ASSERT_TRUE(host.deny.begin());
    EXPECT_EQ(host.deny.field()->text(), "kept for later");
}

TEST_F(SessionPaneCompositionTest, RowsAnswerClicksOnlyWhileNoSaveIsInFlight) {
    const QueueItem item = approvalItem("a1", "npm install stripe@14");
    host.show(item);
    host.rule.begin();
    // Looked up anew on each call, because a choice can rebuild the host and delete the rows found
    // before.
    const auto rows = [&] { return host.findChildren<QuestionRowView*>(); };
    ASSERT_EQ(rows().size(), 2U);
    const auto click = [](QWidget* widget) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), QPointF(4, 4), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
    };
    click(rows()[1]);
    EXPECT_EQ(host.rule.chosenMatch(), ApprovalRuleMatch::prefix);
    EXPECT_TRUE(rows()[1]->isCursor());
    EXPECT_FALSE(rows()[0]->isCursor());
    host.rule.save();
    click(rows()[0]);
    EXPECT_EQ(host.rule.chosenMatch(), ApprovalRuleMatch::prefix);
}

TEST_F(SessionPaneCompositionTest, NoRuleCardWithoutAContextAndNoPrefixAfterAnOption) {
    QueueItem noContext = approvalItem("a1", "npm test");
    noContext.ruleContext.reset();
    host.show(noContext);
    EXPECT_FALSE(host.rule.begin());
    EXPECT_TRUE(host.rule.views().empty());

    // An option comes straight after the program name, so there is no subcommand to build a prefix
    // from and just the exact match is offered. Picking option 1 then has no row to land on and
    // the choice stays exact.
    host.show(approvalItem("a2", "git -c core.pager=cat log"));
    ASSERT_TRUE(host.rule.begin());
    EXPECT_EQ(host.rule.offeredMatches(), std::vector<ApprovalRuleMatch>{ApprovalRuleMatch::exact});
    host.rule.handleKey(Key::answerOption(1));
    EXPECT_EQ(host.rule.chosenMatch(), ApprovalRuleMatch::exact);
    EXPECT_EQ(host.findChildren<QuestionRowView*>().size(), 1U);
}

TEST(ContextMeter, DrawsAndReadsTheShareLeft) {
    glim::testing::qtApplication();
    struct Case {
        double fraction;
        double shareLeft;
        QString name;
    };
    // The share left is one minus the fraction, held at zero: 1.3 gives 0, not -0.3. The spoken
    // percentage is a whole number, so 0.004 left, or 0.4 percent, reads as 0.
    for (const Case& c :
         {Case{0, 1, "Context left, 100 percent"}, Case{0.25, 0.75, "Context left, 75 percent"},
          Case{1.3, 0, "Context left, 0 percent"}, Case{0.996, 0.004, "Context left, 0 percent"}}) {
        ContextMeterView meter;
        meter.setFraction(c.fraction);
        EXPECT_DOUBLE_EQ(meter.shareLeft(), c.shareLeft) << c.fraction;
        EXPECT_EQ(meter.accessibleName(), c.name) << c.fraction;
    }
    EXPECT_EQ(ContextMeterView(true).sizeHint().height(), 12);
}

TEST(QuestionTab, TheActiveTabIsToneAndBarredAndAnAnsweredOneGreys) {
    glim::testing::qtApplication();
    struct Case {
        bool active;
        bool answered;
        // Colours are compared by address, so the label's style has to point at the palette's own
        // object and not at an equal copy.
        const Colour* colour;
        QFont::Weight weight;
    };
    // Being active outranks being answered: an active tab has the same colour and weight in both
    // cases, and the answered grey shows only on an inactive one.
    for (const Case& c : {Case{true, false, &palette::caution(), QFont::DemiBold},
                          Case{true, true, &palette::caution(), QFont::DemiBold},
                          Case{false, true, &palette::tertiaryLabel(), QFont::Medium},
                          Case{false, false, &palette::label(), QFont::Medium}}) {
        QuestionTabView tab("Which database? ✓", c.active, c.answered, palette::caution());
        tab.resize(tab.sizeHint());
        EXPECT_EQ(tab.label().style().colour, c.colour) << c.active << c.answered;
        EXPECT_EQ(tab.label().style().weight, c.weight) << c.active << c.answered;
        EXPECT_GE(tab.label().minimumWidth(), tab.label().sizeHint().width() + 2);
        const QImage picture = tab.grab().toImage();
        // Samples the middle of the lowest pixel row, where the bar is drawn. Its colour must
        // match the tone for an active tab and differ from it otherwise.
        const QColor bottom = picture.pixelColor(picture.width() / 2, picture.height() - 1);
        EXPECT_EQ(bottom == palette::caution().in(&tab), c.active) << c.active << c.answered;
    }
    QuestionTabView tab("Question 2", false, false, palette::caution());
    int clicks = 0;
    tab.onClick = [&] { ++clicks; };
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), QPointF(4, 4), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&tab, &press);
    EXPECT_EQ(clicks, 1);
}

// Pictures for a person to judge, light and dark.
TEST_F(SessionPaneCompositionTest, PicturesOfBothCompositions) {
    const std::filesystem::path folder = std::filesystem::path(GLIM_TEST_OUTPUT_DIR).parent_path() / "queue";
    std::filesystem::create_directories(folder);
    const QueueItem item = approvalItem("a1", "npm install stripe@14");
    for (const bool dark : {false, true}) {
        // The appearance is shared by the whole process. The report made here forces light or
        // dark, and clearReport() after the loop keeps it from reaching later tests.
        desktop::Appearance::shared().report({.dark = dark});
        QPalette colours = host.palette();
        colours.setColor(QPalette::Window, palette::windowBackground().resolved({.dark = dark}));
        host.setPalette(colours);
        host.setAutoFillBackground(true);
        const auto write = [&](const std::string& name) {
            QApplication::processEvents();
            glim::testing::savePicture(glim::testing::renderedPicture(host, 2), hostSize,
                                       folder / (name + (dark ? "-dark.png" : "-light.png")));
        };
        host.show(item);
        host.rule.begin();
        host.rule.handleKey(Key::answerOption(1));
        write("pane-rule-composition");
        host.rule.cancel();
        host.deny.begin();
        host.deny.field()->setText("Pin the version in package.json first");
        write("pane-deny-reason");
        // Closes the denial so that the second, dark pass starts with neither composition open.
        host.deny.cancel();
    }
    desktop::Appearance::shared().clearReport();
}

}  // namespace
}  // namespace glim::app
