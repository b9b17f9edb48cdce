/*
 * Lays out log lines, their marks, the stack that holds them and the pixel symbols, then checks
 * positions, texts, presses and colours, and writes pictures for a person. `everyKind` supplies
 * one row of each kind, which tests pick by index, and `context` fixes the time and time zone so
 * that ages and clock times are constant. A line has to be laid out with `layOut(width)` before
 * its geometry is read. Tests that report an appearance clear it again, because it is shared.
 */
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimTesting/Picture.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/Activity/HeadsView.hpp"
#include "Tinyquarter/Activity/LogLineView.hpp"
#include "Tinyquarter/Activity/LogStackView.hpp"
#include "Tinyquarter/Activity/TypeMarkView.hpp"
#include "Tinyquarter/ActivityText/ShortenedTitle.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/ActivityRowView.hpp"
#include "Tinyquarter/Widgets/PixelSymbol.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/ActivityPictures.hpp"

#include <filesystem>
#include <set>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using Activity = SessionLog::Activity;
using Kind = Activity::Kind;
using Row = SessionLog::Row;

const Date start{14 * 3600 + 5 * 60};  // 14:05 on the reference day, in UTC

// `now` is 90 seconds after `start`, so a live call begun at `start` reads `1m`. The fixed locale
// and UTC keep `14:05` the same on every machine.
LogLineView::Context context(LogStyle style) {
    return {
        .style = style, .now = start.advanced(90), .clock = TimeOfDayFormatter("C", TimeZone::named("UTC"))};
}

// Gives a call that took 12 seconds, the source of the `12s` in the expected statuses. Callers
// reset single fields to see what a line shows without them.
Activity call(std::int64_t id, std::string text, std::optional<ToolOutcome> outcome = std::nullopt) {
    return {.kind = Kind::ran,
            .text = std::move(text),
            .id = id,
            .category = glim::Activity::instrumenting,
            .outcome = std::move(outcome),
            .at = start,
            .toolName = "Bash",
            .finishedAt = start.advanced(12)};
}

// Two lines of output let the tests tell a style that shows only the first line from one that
// shows them all.
const ToolOutcome failure{ToolOutcome::Failed{"make: *** [all] Error 2\nsecond line"}};
const ToolOutcome success{ToolOutcome::Succeeded{}};

// One row of every kind, as a named table for the pictures and the metrics.
std::vector<std::pair<std::string, Row>> everyKind() {
    // A running call has no end yet, so the finish time that `call` fills in is taken away.
    Activity live = call(9, "Bash sleep 30");
    live.isLive = true;
    live.outcome.reset();
    live.finishedAt.reset();
    Activity said{.kind = Kind::said,
                  .text = "I fixed the parser and all tests pass now; next I will tidy the docs.",
                  .isFinal = true,
                  .id = 10};
    Activity returned{.kind = Kind::returned, .text = "3 files changed", .isFinal = true, .id = 11};
    SessionLog::TurnSummary summary =
        SessionLog::TurnSummary::summarize({call(2, "Bash ls", success)}, {1, start});
    // The order matters: other tests read index 0 as the divider, 1 as the folded turn, 3 as the
    // failed call and 6 as the prose. Add new kinds at the end.
    return {
        {"divider", Row{SessionLog::Divider{{1, start}}}},
        {"folded", Row{SessionLog::Folded{summary, false}}},
        {"call", Row{SessionLog::Call{call(3, "Bash make test", success)}}},
        {"failed-call", Row{SessionLog::Call{call(4, "Bash make", failure)}}},
        {"live-call", Row{SessionLog::Call{live}}},
        {"run", Row{SessionLog::Run{{call(5, "Bash ls src", success), call(6, "Bash ls docs", failure)}}}},
        {"said", Row{SessionLog::Prose{said}}},
        {"returned", Row{SessionLog::Prose{returned}}},
    };
}

std::string styleName(LogStyle style) {
    return style == LogStyle::pane ? "pane" : style == LogStyle::rail ? "rail" : "card";
}

// Writes six pictures, three styles in two appearances. Six kinds are drawn closed and open, the
// divider and the folded turn closed only, which makes 14 lines in each.
TEST(LogLineView, EveryKindInEveryStyleAndAppearanceForAPerson) {
    glim::testing::qtApplication();
    for (const bool dark : {false, true}) {
        desktop::Appearance::shared().report({.dark = dark});
        for (const LogStyle style : {LogStyle::pane, LogStyle::rail, LogStyle::card}) {
            QWidget column;
            int y = 0;
            for (const auto& [name, row] : everyKind()) {
                for (const bool open : {false, true}) {
                    if (open && (row.as<SessionLog::Divider>() || row.as<SessionLog::Folded>())) continue;
                    auto* line = new LogLineView(row, open, context(style), {}, &column);
                    // The name must match in full, so `failed-call` is not selected and one line
                    // per picture shows the selection.
                    line->setSelected(name == "call" && !open);
                    // No layout manages the column: `layOut` returns the height for this width,
                    // and that height both sizes the line and moves `y` on, with a gap of 3.
                    const int height = line->layOut(340);
                    line->setGeometry(0, y, 340, height);
                    y += height + 3;
                }
            }
            column.resize(340, y);
            testing::writeActivityPicture(column, {340, y}, "lines-" + styleName(style), dark);
        }
        desktop::Appearance::shared().clearReport();
    }
}

// Checks the fixed offsets of each style at a width of 300; the table holds the numbers that
// differ between pane, rail and card.
TEST(LogLineView, MetricsOfEachKindFollowTheStyle) {
    glim::testing::qtApplication();
    struct Case {
        LogStyle style;
        int foldedHeight;
        int titleX;
        int markX;
        int proseMarkX;
    };
    for (const Case& c : {Case{LogStyle::pane, 22, 24, 10, 16}, Case{LogStyle::rail, 26, 60, 12, 18},
                          Case{LogStyle::card, 22, 17, 3, 5}}) {
        const auto rows = everyKind();
        LogLineView folded(rows[1].second, false, context(c.style), {});
        EXPECT_EQ(folded.layOut(300), c.foldedHeight) << styleName(c.style);
        // Built from one successful call: its start, its 12 seconds, the count and the common
        // outcome.
        EXPECT_EQ(folded.turnText(), "14:05 · 12s · 1 call · all ✓");

        LogLineView failed(rows[3].second, true, context(c.style), {});
        const int height = failed.layOut(300);
        EXPECT_EQ(failed.titleView()->x(), c.titleX) << styleName(c.style);
        EXPECT_EQ(failed.mark()->x(), c.markX);
        // Only the rail spells the type out in its mark, which fits its wider title offset of 60.
        EXPECT_EQ(failed.mark()->spelled(), c.style == LogStyle::rail);
        EXPECT_EQ(failed.target()->geometry(), QRect(0, 0, 300, height)) << "the target covers the line";
        EXPECT_GT(height, failed.firstLineHeight());
        EXPECT_EQ(failed.statusText(), "✗ 12s");
        // The card cuts the failure to its first line, while pane and rail show the whole output.
        if (c.style == LogStyle::card) {
            EXPECT_EQ(failed.detailTexts(), (std::vector<std::string>{"make: *** [all] Error 2"}));
        } else {
            EXPECT_EQ(failed.detailTexts(),
                      (std::vector<std::string>{"make: *** [all] Error 2\nsecond line"}));
        }

        LogLineView said(rows[6].second, false, context(c.style), {});
        said.layOut(300);
        EXPECT_EQ(said.proseMark()->x(), c.proseMarkX);

        LogLineView divider(rows[0].second, false, context(c.style), {});
        EXPECT_EQ(divider.target(), nullptr) << "a divider cannot be pressed";
        // The text is there without a call to `layOut`; only geometry depends on it.
        EXPECT_EQ(divider.turnText(), "14:05 · turn started");
    }
}

TEST(LogLineView, StatusesTitlesAndDetails) {
    glim::testing::qtApplication();
    // Without a start there is no age to write, so the check mark stands alone even though a
    // finish time is still set.
    Activity bare = call(3, "Bash ls", success);
    bare.at.reset();
    EXPECT_EQ(LogLineView::statusOf(bare, start).text, "✓");
    bare.outcome.reset();
    EXPECT_EQ(LogLineView::statusOf(bare, start).text, "");
    Activity live = call(4, "Bash sleep 30");
    live.isLive = true;
    // With no start the word `running` stands in for the age; once `at` is set below, the age
    // replaces it.
    live.at.reset();
    EXPECT_EQ(LogLineView::statusOf(live, start).text, "running");
    EXPECT_EQ(LogLineView::statusOf(live, start).colour, &palette::caution());
    live.at = start;
    LogLineView running(Row{SessionLog::Call{live}}, false, context(LogStyle::pane), {});
    running.layOut(300);
    EXPECT_EQ(running.statusText(), "1m");
    // `refresh` tells whether the shown text changed: 100 seconds still read `1m`, so it answers
    // false, and 3700 read `1h`, so it answers true.
    EXPECT_FALSE(running.refresh(start.advanced(100)));
    EXPECT_TRUE(running.refresh(start.advanced(3700)));
    EXPECT_EQ(running.statusText(), "1h");

    LogLineView quiet(Row{SessionLog::Call{bare}}, true, context(LogStyle::pane), {});
    EXPECT_EQ(quiet.target()->accessibleName().toStdString(), "check: Bash")
        << "no trailing comma without a status";
    EXPECT_EQ(quiet.detailTexts(), (std::vector<std::string>{"no output reported"}));
    LogLineView quietCard(Row{SessionLog::Call{bare}}, true, context(LogStyle::card), {});
    // An open card leaves out the `no output reported` line that the pane shows for the same call.
    EXPECT_TRUE(quietCard.detailTexts().empty());

    // The ellipsis needs content after the break: a lone trailing newline adds none, and that
    // title comes back unchanged, newline included.
    EXPECT_EQ(shortenedTitle("  fix the build \nsecond"), "fix the build …");
    EXPECT_EQ(shortenedTitle("one line\n"), "one line\n");

    // Holds markup and a right-to-left override. With no tool name or summary, the title has to
    // come from this text.
    Activity hostile = call(5, "<b>rm</b>\u202e -rf /");
    hostile.toolName.reset();
    hostile.summary.reset();
    LogLineView literal(Row{SessionLog::Call{hostile}}, false, context(LogStyle::rail), {});
    EXPECT_TRUE(literal.titleText().find("<b>rm</b>") != std::string::npos) << literal.titleText();
    EXPECT_TRUE(literal.titleText().find("\u202e") == std::string::npos) << "the override is shown escaped";
    // Qt may read a tooltip as rich text, so the tags are escaped there, while the title keeps
    // them as plain characters.
    EXPECT_TRUE(literal.target()->toolTip().contains("&lt;b&gt;rm&lt;/b&gt;"))
        << literal.target()->toolTip().toStdString();

    // Four equal calls form a team run: the title counts all four, the heads stop at three, and
    // the details drop the leading `Task`.
    Activity mate = call(6, "Task review the parser");
    mate.toolName = "Task";
    mate.category = glim::Activity::conferring;
    LogLineView::Context withHead = context(LogStyle::rail);
    withHead.head = PixelImage(QSize(16, 16), [](QPainter& p) { p.fillRect(0, 0, 16, 16, Qt::red); });
    LogLineView team(Row{SessionLog::Run{{mate, mate, mate, mate}}}, true, withHead, {});
    team.layOut(320);
    // `heads()` is a pointer that may be null, so the test stops here before it is dereferenced.
    ASSERT_TRUE(team.heads());
    EXPECT_EQ(team.heads()->headCount(), 3);
    EXPECT_EQ(team.titleText(), "Sent 4 teammates");
    EXPECT_EQ(team.detailTexts(), std::vector<std::string>(4, "review the parser"))
        << "a team run lists its members, no operation";

    int toggles = 0;
    std::optional<SessionLog::Row> toggled;
    LogLineView folded(everyKind()[1].second, false, context(LogStyle::rail),
                       [&](const SessionLog::Row& row) {
                           ++toggles;
                           toggled = row;
                       });
    folded.layOut(300);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 5), QPointF(50, 5), Qt::LeftButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(folded.target(), &press);
    EXPECT_EQ(toggles, 1) << "a press toggles once, on mouse-down";
    // `everyKind` builds a fresh row here, so this compares values and not identity.
    EXPECT_EQ(toggled, everyKind()[1].second) << "the toggle is handed the line's own row";
}

TEST(TypeMarkView, SpelledTagsKeepTheirColourAndEveryTypeHasAName) {
    glim::testing::qtApplication();
    EXPECT_EQ(TypeMarkView::spokenName(CallType::unknown), "not recognised");
    EXPECT_EQ(TypeMarkView::spokenName(CallType::fetch), "fetch");
    // The first flag asks for the spelled tag, 42 by 14 instead of the 8 by 8 square, and the
    // second says that the call runs.
    TypeMarkView unknown(CallType::unknown, true, false);
    EXPECT_EQ(unknown.accessibleName().toStdString(), "not recognised");
    EXPECT_EQ(unknown.size(), QSize(42, 14));
    // Samples a little above and left of the middle, which is pixel (3, 2) in the 8 by 8 square.
    const auto centre = [](TypeMarkView& mark) {
        return mark.grab().toImage().pixelColor(mark.width() / 2 - 1, mark.height() / 2 - 2).rgb();
    };
    const auto corner = [](TypeMarkView& mark) { return mark.grab().toImage().pixelColor(2, 2).rgb(); };
    TypeMarkView spelledRunning(CallType::read, true, true);
    TypeMarkView squareRunning(CallType::read, false, true);
    EXPECT_EQ(squareRunning.size(), QSize(8, 8));
    // The palette colour is resolved for the widget that shows it, so the comparison uses the
    // appearance that widget has.
    const QColor read = palette::callRead().in(&spelledRunning);
    const QColor running = palette::callRunning().in(&squareRunning);
    EXPECT_EQ(corner(spelledRunning), read.rgb()) << "a spelled running tag keeps its type's colour";
    EXPECT_EQ(centre(squareRunning), running.rgb()) << "only the square shows that it runs";

    const PixelImage head(QSize(16, 16), [](QPainter& p) { p.fillRect(0, 0, 16, 16, Qt::red); });
    // Each head after the first adds 11 to the width of 16, up to three heads: 16, 27, 38. Seven
    // heads are no wider than three, and a count of 0 is as wide as 1.
    const std::vector<std::pair<int, int>> widths = {{0, 16}, {1, 16}, {2, 27}, {7, 38}};
    for (const auto& [count, width] : widths) EXPECT_EQ(HeadsView(head, count).width(), width) << count;
}

TEST(LogStackView, HidesTheOldestLinesThatDoNotFitButAlwaysShowsTheNewest) {
    glim::testing::qtApplication();
    std::vector<Row> rows;
    for (int i = 1; i <= 3; ++i)
        rows.push_back(Row{SessionLog::Call{call(i, "Bash make " + std::to_string(i), success)}});
    LogStackView stack;
    stack.clock = TimeOfDayFormatter("C", TimeZone::named("UTC"));
    stack.showRows(rows, {}, {}, start);
    ASSERT_EQ(stack.lines().size(), 3u);
    const int line = stack.lines()[0]->height();
    EXPECT_EQ(stack.lines()[0]->width(), LogStackView::preferredWidth)
        << "laid out at 292 before it has a width";
    // Three lines with a gap of 3 between neighbours, hence 6.
    EXPECT_EQ(stack.measuredHeight(), 3 * line + 6);

    // Leaves room for two lines, their gap and half a line more. The third would need `3 * line +
    // 6`, so the oldest is hidden and the second moves up to y 0.
    stack.setMaximumHeight(2 * line + 3 + line / 2);
    // The stack itself is never shown, so `isVisible` would be false for every line; `isVisibleTo`
    // asks only about the state below the stack.
    EXPECT_FALSE(stack.lines()[0]->isVisibleTo(&stack));
    EXPECT_TRUE(stack.lines()[2]->isVisibleTo(&stack));
    EXPECT_EQ(stack.measuredHeight(), 2 * line + 3);
    EXPECT_EQ(stack.lines()[1]->y(), 0);

    stack.setMaximumHeight(line / 2);
    EXPECT_EQ(stack.measuredHeight(), line) << "the newest shows even when taller than the limit";

    std::vector<Row> toggled;
    stack.onToggle = [&](const Row& row) { toggled.push_back(row); };
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 5), QPointF(50, 5), Qt::LeftButton,
                      Qt::LeftButton, {});
    // `lines()` still holds the hidden ones, so index 2 remains the newest line and its press must
    // hand back `rows[2]`.
    QApplication::sendEvent(stack.lines()[2]->target(), &press);
    EXPECT_EQ(toggled, (std::vector<Row>{rows[2]}));

    stack.showRows({}, {}, {}, start);
    EXPECT_EQ(stack.measuredHeight(), 0);
}

TEST(PixelSymbol, NamedGlyphsDrawInTheirTintAndUnknownNamesDrawNothing) {
    glim::testing::qtApplication();
    const QColor tint(0x5E, 0x98, 0xE0);
    const std::vector<std::string> names = {"text.bubble",
                                            "arrow.turn.down.right",
                                            "pencil",
                                            "doc.text.magnifyingglass",
                                            "arrow.up.arrow.down",
                                            "hammer",
                                            "person.2",
                                            "list.bullet",
                                            "chevron.right",
                                            "person.crop.circle.fill"};
    // Collects the raw pixels of the glyphs. They share one tint, so two equal entries would mean
    // two names with the same shape, and the set would end up smaller than the list.
    std::set<QByteArray> shapes;
    QImage sheet(names.size() * 20, 20, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const QImage glyph = pixelSymbol::image(names[i], tint);
        ASSERT_FALSE(glyph.isNull()) << names[i];
        int lit = 0;
        for (int y = 0; y < glyph.height(); ++y)
            for (int x = 0; x < glyph.width(); ++x) {
                const QColor pixel = glyph.pixelColor(x, y);
                // A fully transparent pixel carries no colour worth comparing. The rest must match
                // the tint, and more than 8 of them must exist, so an empty glyph cannot pass.
                if (pixel.alpha() == 0) continue;
                ++lit;
                EXPECT_EQ(pixel.rgb(), tint.rgb()) << names[i];
            }
        EXPECT_GT(lit, 8) << names[i];
        shapes.insert(QByteArray(reinterpret_cast<const char*>(glyph.constBits()),
                                 static_cast<int>(glyph.sizeInBytes())));
        // Cells are 20 wide and the glyph takes 18 of them, which leaves a margin of 1 on every
        // side.
        pixelSymbol::draw(painter, QRectF(static_cast<double>(i) * 20 + 1, 1, 18, 18), names[i], tint);
    }
    // Painting must be finished before the sheet is scaled and saved further down.
    painter.end();
    EXPECT_EQ(shapes.size(), names.size()) << "every name has its own glyph";
    EXPECT_TRUE(pixelSymbol::image("no.such.symbol", tint).isNull());
    QImage blank(20, 20, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    // Keeps the state before drawing, so the comparison shows that an unknown name leaves the
    // target untouched, not merely that it returns.
    const QImage before = blank;
    QPainter none(&blank);
    pixelSymbol::draw(none, QRectF(0, 0, 20, 20), "no.such.symbol", tint);
    none.end();
    EXPECT_EQ(blank, before);
    // Enlarges the 200 by 20 sheet to 600 by 60, so that single pixels can be judged by eye.
    glim::testing::savePicture(
        sheet.scaled(sheet.size() * 3), sheet.size() * 3,
        std::filesystem::path(GLIM_TEST_OUTPUT_DIR).parent_path() / "activity/symbols.png");
}

}  // namespace
}  // namespace glim::app
