/*
 * Drives a real SessionSummaryView with hand-built SessionCards and checks what its child widgets
 * then show. Each test passes a card to showCard and reads the result back mostly through
 * findChild and an object name, so those names are part of what is tested. The central rule is the
 * split between stamping and rebuilding: a card of the same shape writes new values into the
 * existing widgets, while a change of shape builds the column again, which buildCount makes
 * visible. Replaced widgets live on until their deferred deletion is delivered, so a lookup after
 * a rebuild has to flush those events first.
 */
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Pane/PanePortraitView.hpp"
#include "Tinyquarter/Summary/SessionSummaryView.hpp"
#include "Tinyquarter/Summary/SummaryCardWidgets.hpp"
#include "Tinyquarter/Summary/TokenTableRow.hpp"
#include "Tinyquarter/Widgets/PixelBarView.hpp"
#include "Tinyquarter/tests/ArtFixture.hpp"
#include "Tinyquarter/tests/QueuePictures.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

namespace glim::app {
namespace {

using Part = SessionSummary::Part;
using Row = SessionCard::Row;
using Tone = SessionCard::Tone;

// Later checks depend on how these numbers add up. Input counting includes the cache, so the last
// request's 10,000 of input is 7,000 cache read, 1,000 cache write and 2,000 of other input; 500
// of output makes 10,500, shown as 10.5k, and the 30 of reasoning adds nothing to it. The session
// gives 80,000 + 4,000 = 84.0k. Its reasoning stays unset, which the table shows as a dash.
SessionTelemetry telemetry(std::int64_t cacheRead = 70'000) {
    return {.model = "opus",
            .provider = "Acme",
            .contextUsed = 160'000,
            .contextLimit = 200'000,
            .latest =
                TokenUsage{
                    .input = 10'000, .output = 500, .cacheRead = 7'000, .cacheWrite = 1'000, .reasoning = 30},
            .session = TokenUsage{.input = 80'000, .output = 4'000, .cacheRead = cacheRead, .cacheWrite = 0},
            .cost = 0.1234,
            .sessionCost = 1.5,
            .inputCounting = InputCounting::includesCache};
}

// Tests edit the rows by index, so their order matters: 0 title, 1 state, 2 waiting on, 3 branch,
// 4 cwd. The native argument is part of the session's identity: two cards that differ only there
// belong to different sessions.
SessionCard card(std::string native = "s1") {
    SessionCard made;
    made.session = {HarnessID{"claude-code"}, std::move(native)};
    made.harnessName = "Claude Code";
    made.accentHex = "#D97757";
    made.rows = {{"title", "Fix the login form"},
                 {"state", "blocked \u00B7 Bash", Tone::warning},
                 {"waiting on", "you", Tone::warning},
                 {"branch", "main"},
                 {"cwd", "/work/glim", Tone::code}};
    made.summary.started = SessionCard::Summary::Started{.time = "14:05", .ago = "2h ago"};
    made.summary.repository = SessionCard::Summary::Repository{"glim"};
    made.summary.heard = SessionCard::Summary::Heard{.ago = "just now", .kind = "PostToolUse", .fresh = true};
    made.summary.telemetry = telemetry();
    made.resume = ResumeInvocation{.executable = "claude", .arguments = {"--resume", "s1"}};
    return made;
}

class SessionSummaryViewTest : public ::testing::Test {
protected:
    void SetUp() override { glim::testing::qtApplication(); }

    // A rebuild hands its old views to deleteLater; these look at the column as built now.
    TextLabel* labelNamed(const char* name) {
        // A null receiver delivers the pending deletions of every object. No event loop runs in a
        // test body, so without this findChild could return a replaced label that still carries
        // the same name.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return view.findChild<TextLabel*>(name);
    }
    TokenTableRow* row(const std::string& name) {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return view.findChild<TokenTableRow*>(QString::fromStdString("summaryTokenRow-" + name));
    }

    // A QWidget needs a QApplication before it is constructed, and SetUp runs only after the
    // fixture's members exist. Members are built in declaration order, so this one has to stay
    // above view.
    struct ApplicationFirst {
        ApplicationFirst() { glim::testing::qtApplication(); }
    } application_;
    SessionSummaryView view;
};

TEST_F(SessionSummaryViewTest, ValuesStampAndShapesRebuild) {
    view.showCard(card());
    EXPECT_EQ(view.buildCount(), 1);
    view.showCard(card());
    EXPECT_EQ(view.buildCount(), 1);

    // Every edit here alters a value and none alters the set of rows, labels or tones, so the
    // existing widgets are stamped and the count stays at 1.
    SessionCard changed = card();
    changed.rows[4].value = "/work/other";
    changed.rows[0].value = "A new title";
    changed.summary.telemetry = telemetry(75'000);
    changed.summary.heard->ago = "5m ago";
    view.showCard(changed);
    EXPECT_EQ(view.buildCount(), 1);
    EXPECT_EQ(labelNamed("summaryTitle")->text().toStdString(), "A new title");
    std::vector<std::string> facts;
    for (auto* value : view.findChildren<TextLabel*>("summaryFactValue"))
        facts.push_back(value->text().toStdString());
    // The title and state rows feed the header, which leaves waiting on, branch and cwd as facts,
    // in row order.
    EXPECT_EQ(facts, (std::vector<std::string>{"you", "main", "/work/other"}));
    EXPECT_EQ(row("cache read")->sessionLabel()->text().toStdString(), "75.0k");

    struct Change {
        const char* name;
        std::function<void(SessionCard&)> apply;
    };
    const Change changes[] = {
        {"a row's tone", [](SessionCard& c) { c.rows[3].tone = Tone::alert; }},
        {"a row's label", [](SessionCard& c) { c.rows[3].label = "worktree"; }},
        {"a short identifier",
         [](SessionCard& c) {
             c.rows.push_back({"id", "ab12"});
         }},
        {"a memo sentence",
         [](SessionCard& c) { c.summary.repository = SessionCard::Summary::Repository{}; }},
        {"a bar part",
         [](SessionCard& c) {
             // Output is removed from the last request and from the session, so neither usage
             // supplies that part any longer.
             c.summary.telemetry->latest->output.reset();
             c.summary.telemetry->session->output.reset();
         }},
        {"the tokens", [](SessionCard& c) { c.summary.telemetry = SessionTelemetry{}; }},
    };
    // Each change costs two builds, one to apply it and one to return to the plain card. With six
    // changes the count runs from 1 to 13, and a change that was merely stamped would fail under
    // its own trace name.
    int builds = 1;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        SessionCard next = card();
        change.apply(next);
        view.showCard(next);
        EXPECT_EQ(view.buildCount(), ++builds);
        view.showCard(card());
        EXPECT_EQ(view.buildCount(), ++builds);
    }
}

TEST_F(SessionSummaryViewTest, TogglingAPartStampsAndTellsTheOwnerOnce) {
    int resized = 0;
    view.onDidResize = [&] { ++resized; };
    view.showCard(card());
    ASSERT_TRUE(row("cache read")->isToggle());
    EXPECT_FALSE(row("reasoning")->isToggle());
    EXPECT_FALSE(row("cost")->isToggle());

    // Hiding a part changes no shape: the row stays in place with a hollow swatch, faded and
    // struck through, so it can still be clicked to bring the part back.
    row("cache read")->click();
    EXPECT_EQ(view.buildCount(), 1);
    EXPECT_EQ(resized, 1);
    EXPECT_EQ(view.hiddenParts(), (std::set<Part>{Part::cacheRead}));
    EXPECT_FALSE(row("cache read")->isShown());
    EXPECT_TRUE(row("cache read")->swatch()->isHollow());
    EXPECT_DOUBLE_EQ(row("cache read")->shownOpacity(), 0.45);
    EXPECT_TRUE(row("cache read")->nameLabel()->style().struckThrough);
    EXPECT_TRUE(row("cache read")->accessibleName().endsWith(", hidden from the bars"));
    EXPECT_EQ(labelNamed("summaryTokenCaption")->text().toStdString(),
              "Hiding cache read. The bars show the rest, out of 10.5k and 84.0k.");
    // The totals in the caption stay at 10.5k and 84.0k while the bars lose the hidden part. For
    // the last request 10.5k - 7.0k leaves 3.5k in three parts: 1.0k cache write, 2.0k other input
    // and 0.5k output.
    const auto bars = view.findChildren<PixelBarView*>("summaryTokenBar");
    ASSERT_EQ(bars.size(), 2);
    EXPECT_EQ(bars[0]->parts().size(), 3u);
    EXPECT_TRUE(bars[0]->accessibleName().startsWith("Last request, 3.5k tokens: cache write 1.0k"));

    // Hidden parts belong to the session on show. Moving from s1 to s2 clears them, and so does
    // going back to s1, which does not recall an earlier choice.
    view.showCard(card("s2"));
    EXPECT_TRUE(view.hiddenParts().empty());
    EXPECT_TRUE(row("cache read")->isShown());
    view.togglePart(Part::output);
    view.showCard(card());
    EXPECT_TRUE(view.hiddenParts().empty());
}

TEST_F(SessionSummaryViewTest, AStamperKeptPastARebuildDoesNothing) {
    view.showCard(card());
    // A stamper writes into widgets of the build it came from. Holding one across a rebuild is the
    // case tested: it must notice that its build is over and leave both the deleted header and the
    // new one alone.
    const SessionSummaryView::Stamper kept = view.stamper(0);
    SessionCard other = card();
    other.rows.push_back({"id", "ab12"});
    view.showCard(other);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The header the stamper wrote is deleted; under AddressSanitizer a write would be caught.
    EXPECT_EQ(view.findChildren<TextLabel*>("summaryTitle").size(), 1);
    SessionCard stale = card();
    stale.rows[0].value = "Stale";
    kept(SessionSummary::build(stale, {}));
    EXPECT_EQ(labelNamed("summaryTitle")->text().toStdString(), "Fix the login form");
    // Showing no card drops the stampers without counting as a build. The builds are the first
    // card, the one with the extra row and the last card, hence 3.
    view.showCard(std::nullopt);
    EXPECT_EQ(view.stamperCount(), 0u);
    view.showCard(card());
    EXPECT_EQ(view.buildCount(), 3);
}

TEST_F(SessionSummaryViewTest, GapsAreEightAfterTheHeaderAndFourBetweenRows) {
    view.showCard(card());
    QVBoxLayout* column = view.column();
    // The spacer's height plus the column spacing on either side is the whole distance. A spacer
    // of -6 gives -6 + 28 = 22, which is 8 + 14, and one of -10 gives 18, which is 4 + 14.
    std::vector<int> gaps;
    for (int i = 0; i < column->count(); ++i)
        if (QSpacerItem* spacer = column->itemAt(i)->spacerItem())
            gaps.push_back(spacer->sizeHint().height() + 2 * 14);
    // The column's own 14 falls on both sides of each added spacing.
    EXPECT_EQ(gaps, (std::vector<int>{8 + 14, 4 + 14, 4 + 14}));
    EXPECT_EQ(column->spacing(), 14);
}

TEST_F(SessionSummaryViewTest, HeaderChipsAndInset) {
    view.showCard(card());
    auto* harness = view.findChild<SummaryChipView*>("summaryHarnessChip");
    auto* state = view.findChild<SummaryChipView*>("summaryStateChip");
    EXPECT_EQ(harness->text(), "CLAUDE CODE");
    EXPECT_EQ(harness->square(), QColor("#D97757"));
    EXPECT_EQ(state->text(), "BLOCKED");
    // Compared by address, so the chip must refer to the palette's own caution entry; an equal
    // colour held elsewhere would not pass.
    EXPECT_EQ(&state->ink(), &palette::caution());
    EXPECT_EQ(labelNamed("summaryStateDetail")->text().toStdString(), "Bash");
    // 200,000 - 160,000 leaves 40,000, which is 20 percent of the limit.
    EXPECT_EQ(labelNamed("summaryContextLeft")->text().toStdString(), "40.0k / 200.0k left");
    EXPECT_EQ(labelNamed("summaryContextLeft")->style().colour, &palette::caution());
    auto* context = view.findChild<PixelBarView*>("summaryContextBar");
    EXPECT_EQ(context->accessibleName().toStdString(), "Context left: 40.0k / 200.0k, 20 percent");

    SessionCard stateless = card();
    // Index 1 is the state row. Without it the chip and its detail still exist but are hidden, so
    // the lookups below must find them.
    stateless.rows.erase(stateless.rows.begin() + 1);
    view.showCard(stateless);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.findChild<SummaryChipView*>("summaryStateChip")->isHidden());
    EXPECT_TRUE(labelNamed("summaryStateDetail")->isHidden());

    SummaryChipView chip(SummaryChipView::Style::outlined);
    chip.setText("IDLE");
    // The text starts 6 from the left edge, and a square moves it 10 further to 16.
    EXPECT_DOUBLE_EQ(chip.textLeft(), 6);
    chip.setSquare(QColor(Qt::red));
    EXPECT_DOUBLE_EQ(chip.textLeft(), 16);

    MonoInsetView inset;
    const std::string command = "cd /very/long/path/to/the/repository && claude --resume 0123456789abcdef";
    inset.setText(command);
    // At a width of 200 the command is shortened in the middle, keeping its start and the end of
    // the identifier on one line. The tooltip still carries the whole command.
    const QStringList lines = inset.label()->linesAt(200);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().startsWith("cd /")) << lines.front().toStdString();
    EXPECT_TRUE(lines.front().endsWith("cdef")) << lines.front().toStdString();
    EXPECT_EQ(inset.toolTip(), plainTextToolTip(command));
}

TEST_F(SessionSummaryViewTest, TokenRowsOfTheTable) {
    view.showCard(card());
    EXPECT_EQ(row("reasoning")->latestLabel()->text().toStdString(), "30");
    EXPECT_EQ(row("reasoning")->sessionLabel()->text().toStdString(), "—");
    EXPECT_EQ(row("cost")->latestLabel()->text().toStdString(), "0.1234 as reported");
    EXPECT_EQ(row("cost")->sessionLabel()->text().toStdString(), "1.5000 as reported");

    TokenTableRow line("cache read", QColor(Qt::blue), true, 1);
    line.setOnToggle([] {});
    line.setValues(std::nullopt, "1.3M");
    EXPECT_EQ(line.accessibleName().toStdString(),
              "cache read: last request not reported, session 1.3M, shown in the bars");
    EXPECT_EQ(line.accessibleDescription(), "1");

    SessionCard noSessionCost = card();
    // With no session cost the second label is hidden, and the label for the last request is
    // allowed a width of 164.
    noSessionCost.summary.telemetry->sessionCost.reset();
    view.showCard(noSessionCost);
    EXPECT_TRUE(row("cost")->sessionLabel()->isHidden());
    EXPECT_EQ(row("cost")->latestLabel()->maximumWidth(), 164);
}

TEST_F(SessionSummaryViewTest, AClickOnARowThatIsNotAToggleReachesTheViewBehind) {
    view.showCard(card());
    // childAt works on laid-out, visible children, so the view needs a size and has to be shown
    // before the point is looked up.
    view.resize(420, view.sizeHint().height());
    view.show();
    TokenTableRow* reasoning = row("reasoning");
    EXPECT_TRUE(reasoning->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(row("cache read")->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QPoint centre = reasoning->mapTo(&view, reasoning->rect().center());
    // childAt passes over widgets that are transparent for mouse events, as mouse delivery does,
    // so a click at the row's centre goes to what lies behind it.
    EXPECT_NE(view.childAt(centre), reasoning);
}

TEST_F(SessionSummaryViewTest, ARendererAddsThePortraitAndTheStateGlyph) {
    view.showCard(card());
    EXPECT_FALSE(view.findChild<PanePortraitView*>("summaryPortrait"));
    EXPECT_TRUE(view.findChild<QWidget*>("summaryStateGlyph")->isHidden());

    testing::ArtFixture art;
    auto renderer = art.renderer();
    // The test keeps ownership and hands the view a bare pointer. The card shown next equals the
    // earlier one, so the second build is due to the renderer and not to a new shape.
    view.setIconRenderer(renderer.get());
    view.showCard(card());
    EXPECT_EQ(view.buildCount(), 2);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.findChild<PanePortraitView*>("summaryPortrait"));
    auto* glyph = view.findChild<QWidget*>("summaryStateGlyph");
    EXPECT_EQ(glyph->accessibleName().toStdString(), "BLOCKED");
    for (bool dark : {false, true}) {
        SessionSummaryView shown(renderer.get());
        shown.setFixedWidth(400);
        shown.showCard(card());
        testing::writePicture(shown, "summary", "card-with-portrait", dark);
    }
}

TEST_F(SessionSummaryViewTest, PlainTextStaysLiteral) {
    SessionCard hostile = card();
    hostile.rows[0].value = "<b>x</b>\u202E\a";
    view.showCard(hostile);
    // QLabel guesses the text format by default and would render the tags as markup. The view
    // therefore has to hold no QLabel at all, while the title label keeps the tags as plain
    // characters.
    EXPECT_TRUE(view.findChildren<QLabel*>().isEmpty());
    const QString title = labelNamed("summaryTitle")->text();
    EXPECT_TRUE(title.startsWith("<b>x</b>"));
    // U+202E reverses the direction of the text after it and \a is a control character; both are
    // dropped from the title, unlike the tags.
    EXPECT_FALSE(title.contains(QChar(0x202E)));
    EXPECT_FALSE(title.contains(QChar('\a')));
}

TEST_F(SessionSummaryViewTest, PicturesOfTheCard) {
    SessionCard unbounded = card();
    unbounded.summary.telemetry->contextLimit.reset();
    SessionCard tokenless = card();
    tokenless.summary.telemetry = SessionTelemetry{.model = "opus"};
    struct Picture {
        const char* name;
        SessionCard shown;
        std::set<Part> hidden;
    };
    const Picture pictures[] = {{"card-window", card(), {}},
                                {"card-unbounded", unbounded, {}},
                                {"card-no-tokens", tokenless, {}},
                                {"card-hidden-part", card(), {Part::cacheRead}}};
    for (const Picture& picture : pictures) {
        for (bool dark : {false, true}) {
            SessionSummaryView shown;
            shown.setFixedWidth(400);
            shown.showCard(picture.shown);
            // The toggles come after showCard because a card of another session empties the hidden
            // set.
            for (Part part : picture.hidden) shown.togglePart(part);
            testing::writePicture(shown, "summary", picture.name, dark);
        }
    }
}

}  // namespace
}  // namespace glim::app
