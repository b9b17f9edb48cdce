/*
 * Checks the pane button, pane menu, pixel bar and team prose widgets, both through their pure
 * helpers and by painting them and reading pixels back. Tests that make widgets or measure fonts
 * call qtApplication() first, since Qt's fonts and widgets need a running application. Expected
 * sizes come from the same fonts the widgets use, and expected colours from the palette.
 * Appearance::shared() outlives a single test, so what one reports stays in force until another
 * report or clearReport(). Bar motion runs on hand-driven timers and a supplied clock, never on
 * real time.
 */
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Team/ProseLayout.hpp"
#include "Tinyquarter/Team/ProseMeasure.hpp"
#include "Tinyquarter/Team/TeamProseView.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/PaneMenuView.hpp"
#include "Tinyquarter/Widgets/PixelBarView.hpp"
#include "Tinyquarter/Widgets/UiFont.hpp"
#include "Tinyquarter/tests/PaintRegions.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace glim::app {
namespace {

// grab() paints the widget even when it was never shown. The fixed format lets pixel() give plain
// ARGB, not premultiplied, so alpha and colour can be checked separately.
QImage grabbed(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(PaneButton, SplitsTheTitleAtTheLastPairOfSpaces) {
    using Parts = PaneButton::TitleParts;
    // Three spaces in "A   b" hold two overlapping pairs; the later one splits, so one space stays
    // in the label. A title ending in the pair has an empty hint, which is not the same as no
    // hint.
    const std::vector<std::pair<QString, Parts>> cases = {
        {"Cancel  esc", {"Cancel", QString("esc")}},
        {"Always allow  a", {"Always allow", QString("a")}},
        {"A   b", {"A ", QString("b")}},
        {"Ends  ", {"Ends", QString("")}},
        {"No hint", {"No hint", std::nullopt}},
        {"a  b  c", {"a  b", QString("c")}},
    };
    for (const auto& [title, parts] : cases)
        EXPECT_EQ(PaneButton::titleParts(title), parts) << title.toStdString();
}

TEST(PaneButton, IntrinsicSizeMakesRoomForPlateLabelAndMargins) {
    glim::testing::qtApplication();
    PaneButton cancel("Cancel  esc", PaneButton::Size::regular);
    // The plate is the hint's rounded-up width plus 7, and at least 15, so a one-letter hint does
    // not shrink it below that.
    const double plate =
        std::max(std::ceil(QFontMetricsF(uiFont(9.5, QFont::Bold)).horizontalAdvance("esc")) + 7, 15.0);
    const double label = std::ceil(QFontMetricsF(uiFont(11.5, QFont::DemiBold)).horizontalAdvance("Cancel"));
    // Left to right: the plate, a gap of 6, the label, and 20 for both margins together.
    EXPECT_EQ(cancel.sizeHint(), QSize(static_cast<int>(plate + 6 + label + 20), 28));
    PaneButton small("Ends  ", PaneButton::Size::small);
    const double smallLabel =
        std::ceil(QFontMetricsF(uiFont(10.5, QFont::DemiBold)).horizontalAdvance("Ends"));
    // An empty hint still gets a plate, here at the small button's least width of 13, followed by
    // a gap of 5 and margins of 12.
    EXPECT_EQ(small.sizeHint(), QSize(static_cast<int>(13 + 5 + smallLabel + 12), 22));
    // Plain lowers the small button from 22 to 18.
    small.setPlain(true);
    EXPECT_EQ(small.sizeHint().height(), 18);
}

TEST(PaneButton, AWrappingButtonBreaksAfterItsSeparatorsAndGrowsALineForEach) {
    glim::testing::qtApplication();
    const QString title = "Usage · Codex 58% left · Claude Code unavailable ›";
    // The label needs 8 pixels beyond its text; rounding this up in the second case gives the
    // narrowest whole width that must still hold one line.
    const double wide = QFontMetricsF(uiFont(11.5, QFont::DemiBold)).horizontalAdvance(title) + 8;
    const double lineHeight = std::ceil(QFontMetricsF(uiFont(11.5, QFont::DemiBold)).height());
    const struct {
        bool wrapping;
        int width;
        QStringList lines;
    } cases[] = {
        {false, 200, {title}},
        {true, static_cast<int>(std::ceil(wide)), {title}},
        {true, 276, {"Usage · Codex 58% left ·", "Claude Code unavailable ›"}},
        {true, 150, {"Usage ·", "Codex 58% left ·", "Claude Code unavailable ›"}},
    };
    // Without wrapping the title stays one line even at 200, although a wrapping button already
    // breaks it at 276. Breaks fall after a "·", which stays at the end of its line.
    for (const auto& row : cases) {
        PaneButton button(title, PaneButton::Size::regular);
        button.setWrapping(row.wrapping);
        EXPECT_EQ(button.labelLines(row.width), row.lines) << row.width;
        EXPECT_EQ(button.hasHeightForWidth(), row.wrapping);
        if (row.wrapping) {
            // One line fits in the ordinary 28; each further line adds one line height, so three
            // lines make 28 plus two line heights.
            EXPECT_EQ(button.heightForWidth(row.width),
                      28 + static_cast<int>((row.lines.size() - 1) * lineHeight))
                << row.width;
        }
    }
}

TEST(PaneButton, SinksWhenPressedLightensUnderThePointerAndFadesWhenDisabled) {
    glim::testing::qtApplication();
    // A default report fixes the appearance, so the painted colours can be compared with the
    // palette's light values.
    desktop::Appearance::shared().report({});
    PaneButton button("Approve", PaneButton::Size::regular);
    button.setTone(PaneButton::Tone::approve);
    button.resize(120, 28);
    const QColor shade = palette::pixelShade().light();
    const QColor face = palette::toneApprove().light();

    // Both helpers drop the alpha byte, so these comparisons are about colour alone; alpha is
    // checked on its own with qAlpha.
    const auto at = [](const QImage& image, int x, int y) { return image.pixel(x, y) & 0xffffff; };
    const auto rgb = [](const QColor& colour) { return colour.rgb() & 0xffffff; };
    const QImage resting = grabbed(button);
    // Row 2 is the face's top edge: the highlight band; the shade band ends at row 25.
    EXPECT_EQ(at(resting, 10, 2), rgb(blend(face, Qt::white, 0.45)));
    EXPECT_EQ(at(resting, 10, 10), rgb(face));
    EXPECT_EQ(at(resting, 10, 24), rgb(blend(face, shade, 0.32)));
    EXPECT_EQ(at(resting, 10, 0), rgb(shade));

    button.setDown(true);
    const QImage pressed = grabbed(button);
    // Row 1 is now clear and the shade that lay at row 0 is found at row 3: the whole button has
    // moved down inside an unchanged widget.
    EXPECT_EQ(qAlpha(pressed.pixel(10, 1)), 0);
    EXPECT_EQ(at(pressed, 10, 3), rgb(shade));
    // Rows 6 and 24 have the same blend, so a pressed face is flat, without the highlight and
    // shade bands it has at rest.
    EXPECT_EQ(at(pressed, 10, 6), rgb(blend(face, shade, 0.18)));
    EXPECT_EQ(at(pressed, 10, 24), rgb(blend(face, shade, 0.18)));
    button.setDown(false);

    // The event is sent straight to the button, so hovering does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.isHovering());
    EXPECT_EQ(at(grabbed(button), 10, 10), rgb(blend(face, Qt::white, 0.25)));
    // Disabled while still hovered: the face must drop the hover tint as well as fade. An opacity
    // of 0.55 is 140.25 of 255, and the tolerance admits 139 to 141.
    button.setEnabled(false);
    const QImage disabled = grabbed(button);
    EXPECT_NEAR(qAlpha(disabled.pixel(10, 10)), 0.55 * 255, 1.5);
    EXPECT_EQ(button.faceColour(), face);
}

TEST(PaneButton, NeverTakesFocusAndAnswersARequestOnce) {
    glim::testing::qtApplication();
    for (const bool answers : {true, false}) {
        PaneButton button("Deny  d", PaneButton::Size::regular);
        // The double click below holds two full presses. A button that answers a request must
        // report only the first, or the second could land on whatever request comes next; other
        // buttons report both.
        button.answersRequest = answers;
        int presses = 0;
        button.onPress = [&presses] { ++presses; };
        button.resize(100, 28);
        button.show();
        // What X11 delivers for a double click: press, release, double-click press, release.
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                        QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            const QPointF point(50, 14);
            QMouseEvent event(type, point, button.mapToGlobal(point), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                              Qt::NoModifier);
            // sendEvent returns after the button has handled the event, so the count is final when
            // the loop ends.
            QApplication::sendEvent(&button, &event);
        }
        EXPECT_EQ(presses, answers ? 1 : 2) << answers;
        EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
        EXPECT_FALSE(button.hasFocus());
    }
}

// The id doubles as the shortcut key and as the identity by which the cursor finds its item again;
// "a" becomes the enabled item "a action".
std::vector<PaneMenuItem> menuItems(std::vector<QString> ids) {
    std::vector<PaneMenuItem> items;
    for (const QString& id : ids) items.push_back({id + " action", id, PaneButton::Tone::neutral, true, id});
    return items;
}

TEST(PaneMenu, TheCursorWrapsAndFollowsItsItem) {
    glim::testing::qtApplication();
    PaneMenuView menu;
    EXPECT_EQ(menu.preferredWidth(), 190);
    // An empty menu must accept both calls and keep its cursor at 0, as there is no row count to
    // wrap around.
    menu.moveCursor(1);
    menu.runCurrent();
    EXPECT_EQ(menu.cursor(), 0);

    menu.setItems(menuItems({"a", "b", "c"}));
    // The steps add up on one menu of three rows: 0 − 1 wraps to 2, 2 + 1 to 0, 0 + 4 to 1, and 1
    // − 7 = −6 to 0. In C++ the remainder of a negative number is not positive, so backward steps
    // need their own care.
    const std::vector<std::pair<int, int>> steps = {{-1, 2}, {1, 0}, {4, 1}, {-7, 0}};
    for (const auto& [step, expected] : steps) {
        menu.moveCursor(step);
        EXPECT_EQ(menu.cursor(), expected) << step;
    }
    menu.moveCursor(2);
    // These are pointers, so the comparison below proves that setting the same ids again keeps the
    // row widgets instead of building new ones.
    const std::vector<PaneMenuRow*> rows = menu.rows();
    menu.setItems(menuItems({"a", "b", "c"}));
    EXPECT_EQ(menu.rows(), rows);
    EXPECT_EQ(menu.cursor(), 2);
    // The cursor was on "c" at index 2; "c" is now first, so the cursor moves to 0 with it.
    menu.setItems(menuItems({"c", "a", "b"}));
    EXPECT_EQ(menu.cursor(), 0);
    EXPECT_TRUE(menu.rows()[0]->isCursor);
    menu.moveCursor(1);
    // The cursor's item "a" is gone. The cursor returns to the first row; staying at index 1,
    // which still exists, would silently point at "b".
    menu.setItems(menuItems({"c", "b"}));
    EXPECT_EQ(menu.cursor(), 0);
}

TEST(PaneMenu, OnlyEnabledItemsRunAndTintsLeaveTheCursorRow) {
    glim::testing::qtApplication();
    PaneMenuView menu;
    std::vector<QString> ran;
    menu.onRun = [&ran](const PaneMenuItem& item) { ran.push_back(item.id); };
    menu.setItems({{"Deny", "d", PaneButton::Tone::deny, true, "deny"},
                   {"Later", "", PaneButton::Tone::caution, false, "later"}});
    // Of the three attempts to run something after this, by the cursor or a click, none may reach
    // onRun, because "Later" is disabled.
    menu.runCurrent();
    menu.moveCursor(1);
    menu.runCurrent();
    menu.rows()[1]->click();
    EXPECT_EQ(ran, std::vector<QString>{"deny"});
    EXPECT_EQ(menu.items()[1].title(), "Later");
    EXPECT_EQ(menu.items()[0].title(), "Deny  d");
    EXPECT_FALSE(menu.rows()[1]->isEnabled());

    const QColor ink = palette::pixelInk().light();
    // The cursor stands on row 1 here, so row 0 shows its tone mixed with ink. Once the cursor
    // wraps back to row 0, paper replaces the tint.
    EXPECT_EQ(menu.rows()[0]->textColour(), blend(palette::negative().light(), ink, 0.45));
    menu.moveCursor(1);
    EXPECT_EQ(menu.rows()[0]->textColour(), palette::pixelPaper().light());
    desktop::Appearance::shared().report({.dark = true});
    // The menu is always light: the tint keeps the light negative.
    menu.moveCursor(1);
    // Row 1 has the cursor but is disabled, so its text is faded. The tolerance covers alpha
    // rounded to 8 bits: 0.45 becomes 115/255, about 0.451.
    EXPECT_NEAR(menu.rows()[1]->textColour().alphaF(), 0.45, 0.002);
    menu.moveCursor(1);
    EXPECT_EQ(menu.rows()[0]->textColour(), palette::pixelPaper().light());
    desktop::Appearance::shared().clearReport();
    EXPECT_EQ(accessibleRole(menu), QAccessible::PopupMenu);
    EXPECT_EQ(menu.accessibleName(), "Actions");
}

TEST(PixelBar, SegmentWidthsShareTheWidth) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<double> values;
        std::optional<double> capacity;
        double width;
        std::vector<double> widths;
    };
    // Two segments share the width less a 2-pixel gap. For 3 and 1 that is 98, split 73.5 to 24.5
    // and shown as 74 and 24, so rounding never overfills the bar. A tiny share is raised to 2
    // pixels. Values totalling more than the capacity are scaled by their total. Zero, negative
    // and non-finite values get nothing and cost no gap, so the lone 2 takes all 100.
    const std::vector<Case> cases = {
        {{0.5}, 1.0, 100, {50}},
        {{0.001}, 1.0, 100, {2}},
        {{1}, 1.0, 100, {100}},
        {{3, 1}, std::nullopt, 100, {74, 24}},
        {{1, 1}, 4.0, 100, {25, 24}},
        {{3, 3}, 4.0, 100, {49, 49}},
        {{0, -1, nan, infinity, 2}, std::nullopt, 100, {0, 0, 0, 0, 100}},
        {{1, 1}, std::nullopt, 0, {0, 0}},
        {{1}, std::nullopt, -5, {0}},
        {{}, std::nullopt, 100, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pixelbar::segmentWidths(c.values, c.capacity, c.width), c.widths)
            << c.values.size() << " " << c.width;
    }
}

TEST(PixelBar, TheIndeterminateBlockSlidesAndStandsStillUnderReduceMotion) {
    // One crossing takes 1.2 s and the way back another, so 1.8 s is half way home and 2.7 s is
    // 0.3 s into the second round: 0.3 / 1.2 = 0.25. Reduced motion gives 0.5 at any time.
    EXPECT_DOUBLE_EQ(pixelbar::indeterminatePhase(0.6, false), 0.5);
    EXPECT_DOUBLE_EQ(pixelbar::indeterminatePhase(1.2, false), 1.0);
    EXPECT_DOUBLE_EQ(pixelbar::indeterminatePhase(1.8, false), 0.5);
    EXPECT_NEAR(pixelbar::indeterminatePhase(2.4 + 0.3, false), 0.25, 1e-9);
    EXPECT_DOUBLE_EQ(pixelbar::indeterminatePhase(0.3, true), 0.5);

    glim::testing::qtApplication();
    desktop::ManualUiTimers timers;
    for (const bool reduceMotion : {false, true}) {
        desktop::Appearance::shared().report({.reduceMotion = reduceMotion});
        // The clock is fixed at 0.3 s, which makes the phase 0.25 while motion is allowed.
        PixelBarView bar({2, 6}, timers, [] { return 0.3; });
        bar.resize(104, 10);
        bar.showIndeterminate(QColor(Qt::green));
        // Being indeterminate is not enough: the bar animates only while it is also shown and
        // motion is not reduced.
        EXPECT_FALSE(bar.isAnimating());
        bar.show();
        EXPECT_EQ(bar.isAnimating(), !reduceMotion);
        const QImage pixels = grabbed(bar);
        // Inner width 100, block 25: at phase 0.25 it starts at 2 + 19; still, at 2 + 38.
        const int start = reduceMotion ? 40 : 21;
        // The block's first pixel and the track pixel just before it pin the left edge exactly. 75
        // × 0.25 = 18.75 rounds to 19, and 75 × 0.5 = 37.5 to 38.
        EXPECT_NE(QColor(pixels.pixel(start, 5)), palette::barTrack().light());
        EXPECT_EQ(QColor(pixels.pixel(start - 1, 5)), palette::barTrack().light());
        bar.hide();
        EXPECT_FALSE(bar.isAnimating());
        bar.show();
        // The bar is visible again here, so it is the fraction that ends the animation and not the
        // hiding.
        bar.setFraction(0.5, QColor(Qt::green));
        EXPECT_FALSE(bar.isAnimating());
        EXPECT_EQ(bar.capacity(), 1.0);
    }
    desktop::Appearance::shared().clearReport();
    EXPECT_EQ(PixelBarView({2, 6}).sizeHint().height(), 10);
}

TEST(PixelBar, EachStepRepaintsOnlyWhereTheBlockWasAndIs) {
    glim::testing::qtApplication();
    desktop::ManualUiTimers timers;
    double uptime = 0;
    PixelBarView bar({2, 6}, timers, [&] { return uptime; });
    bar.resize(104, 10);
    bar.showIndeterminate(QColor(Qt::green));
    bar.show();
    // Lets the first full paint happen before recording starts; otherwise it would be counted with
    // the step's repaint.
    QApplication::processEvents();
    testing::PaintRegions painted(bar);
    // Inner width 100, block 25 sliding over 75 pixels in 1.2 s: 0.12 s moves it 7.5 pixels.
    uptime = 0.12;
    // The clock is set before the timer fires, since the step reads its new position from the
    // clock.
    timers.advance(0.12);
    QApplication::processEvents();
    ASSERT_EQ(painted.regions.size(), 1u);
    // From x = 2, a move of 7.5 rounds to 8, so the block goes to x = 10. Old and new place
    // together span x 2 to 34, and the rest of the track stays untouched.
    EXPECT_EQ(painted.regions[0], QRegion(2, 2, 25, 6) | QRegion(10, 2, 25, 6));
    const QImage stepped = grabbed(bar);
    EXPECT_NE(QColor(stepped.pixel(10, 5)), palette::barTrack().light());
    EXPECT_EQ(QColor(stepped.pixel(9, 5)), palette::barTrack().light());
    bar.hide();
    // A hidden bar must give its timer back, not merely ignore it.
    EXPECT_EQ(timers.activeCount(), 0u);
}

TEST(PixelBar, FractionsAreClampedAndOnlyChangesRedraw) {
    glim::testing::qtApplication();
    PixelBarView bar({2, 6});
    // NaN needs its own rule, since every ordering comparison with it is false and a plain clamp
    // would let it through; it shows as 0.
    const std::vector<std::pair<double, double>> fractions = {
        {0.5, 0.5}, {1.7, 1.0}, {-1, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}, {0, 0}};
    for (const auto& [given, shown] : fractions) {
        bar.setFraction(given, QColor(Qt::red));
        ASSERT_EQ(bar.parts().size(), 1u);
        EXPECT_EQ(bar.parts()[0].value, shown) << given;
    }
}

TEST(TeamProse, FoldsByTheHostsSettings) {
    struct Case {
        const char* name;
        ProseLayout::Input input;
        ProseLayout expected;
    };
    // Lines count 15 each. Three make 45, yet 51 still shows whole and 52 folds, so a fold never
    // hides just a sliver. The toggle adds 21: 60 folded becomes 81, and an expanded bubble stops
    // at 210, or 231 in all. With room for only 100, 79 is visible while the full 231 is still
    // reported. The expanded task has no such cap: 500 + 21 + 16 for its notice is 537.
    const std::vector<Case> cases = {
        {"pinned, fits within the slack", {51, false, false, 3, false, 0, 100}, {false, 51, false, 51, 51}},
        {"pinned, foldable", {52, false, false, 3, false, 0, 100}, {true, 45, false, 45, 45}},
        {"bubble, folded", {120, false, false, 4, true, 0, 100}, {true, 60, true, 60, 81}},
        {"bubble, expanded long text", {500, true, false, 4, true, 0, 231}, {true, 210, true, 210, 231}},
        {"bubble, expanded with less room", {500, true, false, 4, true, 0, 100}, {true, 210, true, 79, 231}},
        {"task, expanded with notice", {500, true, true, 4, true, 13, 0}, {true, 500, true, 500, 537}},
    };
    for (const Case& c : cases) EXPECT_EQ(ProseLayout::of(c.input), c.expected) << c.name;
}

TEST(TeamProse, MeasuresItselfAndKeepsAStableHeight) {
    glim::testing::qtApplication();
    int toggles = 0;
    const QString longText = QString("word ").repeated(400);
    TeamProseView folded(longText, false, false, 4, true, [&toggles] { ++toggles; });
    folded.resize(0, 200);
    folded.show();
    EXPECT_TRUE(folded.isFoldable());
    // Four lines of 15 and the toggle's 21, as in the folded bubble of the table above.
    EXPECT_EQ(folded.measuredHeight(), 81);
    EXPECT_EQ(folded.toggle()->text(), "Show all of it");
    folded.toggle()->click();
    EXPECT_EQ(toggles, 1);
    const double measured = folded.measuredHeight();
    // Asking for the same size again must not change the height, or a host that sizes the view by
    // it would never settle.
    folded.resize(0, 200);
    EXPECT_EQ(folded.measuredHeight(), measured);

    // The closing ellipsis is what brings up the notice; the same kind of task without it, below,
    // shows none.
    TeamProseView task(QString("task ") + QChar(0x2026), true, true, 4, true, {});
    task.resize(300, 200);
    task.show();
    EXPECT_TRUE(task.notice()->isVisibleTo(&task));
    EXPECT_EQ(task.toggle()->text(), "Show less");
    TeamProseView plainTask(QString("task"), true, true, 4, true, {});
    // plainTask is never shown, so isVisible() would be false in any case; isVisibleTo() tells
    // whether the notice itself is hidden.
    EXPECT_FALSE(plainTask.notice()->isVisibleTo(&plainTask));
}

// Prose is laid out only as far as what shows needs; heights and folds are the whole text's.
TEST(TeamProse, MeasuresAndFoldsAsLayingOutTheWholeTextWould) {
    glim::testing::qtApplication();
    const QFont font = uiFont(12);
    // The plain reference to compare with: it breaks the whole text into lines and elides from the
    // start of the last line allowed.
    const auto folded = [&font](const QString& text, double width, int lines) {
        QTextLayout layout(text, font);
        layout.beginLayout();
        std::vector<int> starts;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the next createLine(), because it decides where this
            // line ends and the next begins.
            line.setLineWidth(width);
            starts.push_back(line.textStart());
        }
        layout.endLayout();
        if (static_cast<int>(starts.size()) <= lines) return text;
        const int lastStart = starts[static_cast<std::size_t>(lines - 1)];
        // What remains is first simplified, turning line breaks and tabs into single spaces, so
        // that it can be elided as one line.
        return text.left(lastStart) +
               QFontMetricsF(font).elidedText(text.mid(lastStart).simplified(), Qt::ElideRight, width);
    };
    // Chosen to trip a layout that stops early: no text, one unbroken run of 4001 letters, mixed
    // line endings, a long word amid short ones, joined emoji that must not be cut apart, and
    // U+009C, which Qt's font metrics read as a separator between variants of a text.
    const QString texts[] = {
        "",
        "Done.",
        QString("word ").repeated(2000),
        QString(4001, QChar('s')),
        QString("first line\nsecond\tline\r\n\nlast ").repeated(60),
        QString("a ") + QString(300, QChar('x')) + QString(" b").repeated(600),
        QString("\U0001F468\u200D\U0001F469 emoji ").repeated(400),
        QString("kept ").repeated(80) + QChar(0x9C) + "another variant",
    };
    for (const QString& text : texts) {
        for (const double width : {1.0, 37.0, 212.0, 551.0}) {
            SCOPED_TRACE(text.left(40).toStdString() + " at " + std::to_string(width));
            const double whole =
                std::ceil(QFontMetricsF(font)
                              .boundingRect(QRectF(0, 0, width, 1e6),
                                            Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text)
                              .height());
            EXPECT_EQ(proseHeight(text, font, width), whole);
            const double enough = ProseLayout::foldsAbove(4) - 4;
            // Given a limit, proseHeight may stop measuring once past it. So a taller text need
            // only come out above the limit, while one within it must be exact.
            const double bounded = proseHeight(text, font, width, enough);
            if (whole > enough)
                EXPECT_GT(bounded, enough);
            else
                EXPECT_EQ(bounded, whole);
            EXPECT_EQ(foldedProse(text, font, width, 4), folded(text, width, 4));
        }
    }
}

TEST(TeamProse, ShowsMarkupAsText) {
    glim::testing::qtApplication();
    // A QLabel left to detect the format itself would render these tags, and the second text names
    // a local file as an image.
    for (const QString& text :
         {QString("<b>x</b>"), QString("<img src=\"file:///etc/passwd\"> and ") + QChar(0x2026)}) {
        TeamProseView prose(text, true, true, 4, true, {});
        const auto labels = prose.findChildren<QLabel*>();
        // The count is fixed so that a label added to the view later cannot go unnoticed by this
        // check.
        ASSERT_EQ(labels.size(), 2u);
        for (const auto* label : labels) EXPECT_EQ(label->textFormat(), Qt::PlainText) << text.toStdString();
    }
}

}  // namespace
}  // namespace glim::app
