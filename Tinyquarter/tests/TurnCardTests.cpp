/*
 * Checks the strip of call blocks, the card around it with its counts and filter chips, and the
 * flow layout. Strips built by one helper go in through showStrip together with the hidden types
 * and the selected key, and the tests then read the child views back. Much of this concerns
 * identity: equal input must keep the existing child views, and changed input must replace them.
 * Mouse presses are sent directly to a child to check that the choice reaches the owner's
 * callback.
 */
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/Activity/FilterChipView.hpp"
#include "Tinyquarter/Activity/TurnCardView.hpp"
#include "Tinyquarter/Activity/TurnStripView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/FlowLayout.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/ActivityPictures.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using Strip = SessionLog::Strip;
using Key = SessionLog::Key;

// Blocks alternate write and read, starting with write, and their ids count up from 10, so index 3
// is a read with id 13. Overflow raises the call total without adding blocks. The default failedAt
// lies beyond the strips used here, so no block fails unless a test asks for it.
Strip stripOf(std::size_t calls, std::size_t overflow = 0, std::size_t failedAt = 99) {
    Strip strip{.start = {3, Date{14 * 3600 + 5 * 60}}, .overflow = overflow, .calls = calls + overflow};
    for (std::size_t i = 0; i < calls; ++i) {
        const auto id = static_cast<std::int64_t>(10 + i);
        const bool failed = i == failedAt;
        strip.blocks.push_back({i % 2 ? CallType::read : CallType::write, failed, false, Key::entry(id), id,
                                std::string(i % 2 ? "READ" : "WRITE") + ": x" + (failed ? ", failed" : "")});
        if (failed) ++strip.failed;
    }
    return strip;
}

TEST(TurnStripView, RebuildsBlocksOnlyForAChangedStripAndRestylesOtherwise) {
    glim::testing::qtApplication();
    TurnStripView view(14);
    view.resize(200, 18);
    const Strip strip = stripOf(5, 0, 2);
    view.showStrip(strip, {}, std::nullopt);
    // This is a copy, so the later comparison is with the views as they were, not with whatever
    // the strip holds by then.
    const std::vector<StripBlockView*> first = view.blockViews();
    ASSERT_EQ(first.size(), 5u);
    // A replaced block is deleted, and a new one may take its address.
    const QPointer<StripBlockView> firstBlock(first.front());
    // Hiding reads dims the odd blocks, and key 12 belongs to index 2. Neither is part of the
    // strip itself, so the views are only restyled.
    view.showStrip(strip, {CallType::read}, Key::entry(12));
    EXPECT_EQ(view.blockViews(), first) << "an equal strip keeps its block views";
    EXPECT_TRUE(first[1]->dimmed());
    EXPECT_FALSE(first[0]->dimmed());
    EXPECT_TRUE(first[2]->selected());
    // The ids run from 10 to 14, so the old selection must be cleared even though no new one takes
    // its place.
    view.showStrip(strip, {}, Key::entry(99));
    EXPECT_FALSE(std::any_of(first.begin(), first.end(), [](auto* b) { return b->selected(); }))
        << "no block matches";
    view.showStrip(stripOf(6), {}, std::nullopt);
    EXPECT_EQ(view.blockViews().size(), 6u);
    EXPECT_TRUE(firstBlock.isNull()) << "a changed strip builds its blocks anew";

    const std::vector<std::pair<int, int>> edges = {{10, 3}, {12, 3}, {14, 4}};
    for (const auto& [height, edge] : edges) EXPECT_EQ(TurnStripView(height).failedEdge(), edge) << height;

    int chosen = -1;
    view.onSelect = [&](const Strip::Block& block) { chosen = static_cast<int>(block.id); };
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      {});
    // The event goes straight to the block, so its position on screen and the layout play no part.
    QApplication::sendEvent(view.blockViews()[3], &press);
    EXPECT_EQ(chosen, 13);
}

TEST(TurnStripView, OverflowAndNarrowTracks) {
    glim::testing::qtApplication();
    TurnStripView view(12);
    view.resize(300, 16);
    view.showStrip(stripOf(3), {}, std::nullopt);
    EXPECT_TRUE(view.overflowLabel()->isHidden());
    EXPECT_EQ(view.track()->x(), 0);
    view.showStrip(stripOf(3, 5), {}, std::nullopt);
    EXPECT_EQ(view.overflowLabel()->text().toStdString(), "+5");
    // QRect's right() is the last pixel inside, so 1 is added to step past the label and 4 for the
    // gap.
    EXPECT_EQ(view.track()->x(), view.overflowLabel()->geometry().right() + 1 + 4);

    view.resize(40, 16);
    // Sixty blocks of at least one pixel cannot fit in 40. The minimum width and the order without
    // overlap must hold all the same.
    view.showStrip(stripOf(60), {}, std::nullopt);
    int previousRight = -1;
    for (const StripBlockView* block : view.blockViews()) {
        EXPECT_GE(block->width(), 1);
        EXPECT_GE(block->x(), previousRight) << "blocks never overlap";
        previousRight = block->x() + block->width();
    }
    view.resize(300, 16);
    const auto& blocks = view.blockViews();
    EXPECT_EQ(blocks[1]->x() - (blocks[0]->x() + blocks[0]->width()), 2)
        << "2 points apart when there is room";
}

TEST(TurnCardView, CountsChipsAndTheHiddenLine) {
    glim::testing::qtApplication();
    TurnCardView rail(LogStyle::rail);
    // A fixed locale and UTC make the helper's start time read 14:05 on any machine.
    rail.clock = TimeOfDayFormatter("C", TimeZone::named("UTC"));
    Strip one = stripOf(1, 0, 0);
    rail.showStrip(one, {{CallType::write, 1}}, {}, std::nullopt);
    EXPECT_EQ(rail.countsText(), "1 call · 1 failed · since 14:05");
    Strip none = stripOf(0);
    rail.showStrip(none, {}, {}, std::nullopt);
    EXPECT_EQ(rail.countsText(), "no calls · since 14:05");
    EXPECT_TRUE(rail.strip()->isHidden());

    // The chips take their numbers from this map, not from the strip's blocks. CHECK is missing
    // here and gets a chip only because it is hidden, which lets a person show it again.
    const std::map<CallType, std::size_t> counts = {
        {CallType::read, 4}, {CallType::write, 2}, {CallType::unknown, 1}};
    Strip live = stripOf(7);
    live.isLive = true;
    rail.showStrip(live, counts, {CallType::check}, std::nullopt);
    EXPECT_EQ(rail.chipTypes(),
              (std::vector<CallType>{CallType::read, CallType::write, CallType::check, CallType::unknown}));
    const std::vector<FilterChipView*> chips = rail.chips();
    const QPointer<FilterChipView> firstChip(chips.front());
    EXPECT_EQ(chips[0]->key(), "0|4|false");
    EXPECT_EQ(chips[2]->title(), "CHECK 0") << "a hidden type without calls keeps its chip";
    EXPECT_FALSE(chips[2]->shown());
    // The number in brackets follows the chip's place in the row, not its calls: read has 4 calls
    // and shows 1.
    EXPECT_EQ(chips[0]->toolTip(), plainTextToolTip("Hide read (1)"));
    EXPECT_EQ(chips[3]->toolTip(), plainTextToolTip("Hide not recognised (4)"));
    EXPECT_EQ(chips[2]->toolTip(), plainTextToolTip("Show check (3)"));
    EXPECT_EQ(rail.hiddenText(), "Hiding CHECK from the log. The strip still counts them.");
    EXPECT_TRUE(rail.liveShown());
    rail.showStrip(live, counts, {CallType::check}, Key::entry(10));
    EXPECT_EQ(rail.chips(), chips) << "chips with the same keys stay";
    // Showing CHECK again removes its chip. Although the read chip's type and count are the same,
    // the whole row is replaced, so no pointer to a chip may be kept across such a change.
    rail.showStrip(live, counts, {}, std::nullopt);
    EXPECT_TRUE(firstChip.isNull()) << "chips with other keys are made anew";
    EXPECT_EQ(rail.hiddenText(), "");

    CallType filtered = CallType::plan;
    rail.onFilter = [&](CallType type) { filtered = type; };
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                      {});
    QApplication::sendEvent(rail.chips()[1], &press);
    EXPECT_EQ(filtered, CallType::write);

    // The card style leaves out the live mark, the chips and the hidden line, even for the same
    // live strip.
    TurnCardView card(LogStyle::card);
    card.showStrip(live, counts, {CallType::read}, std::nullopt);
    EXPECT_FALSE(card.liveShown());
    EXPECT_TRUE(card.chipTypes().empty());
    EXPECT_EQ(card.hiddenText(), "");
    EXPECT_TRUE(card.strip()->blockViews()[1]->dimmed()) << "hidden types still fade in a card";

    // The appearance is shared by the whole process, so it is reported before the card is built
    // and cleared at the end of each round, or later tests would inherit it.
    for (const bool dark : {false, true}) {
        desktop::Appearance::shared().report({.dark = dark});
        TurnCardView picture(LogStyle::rail);
        picture.clock = TimeOfDayFormatter("C", TimeZone::named("UTC"));
        Strip shown = stripOf(12, 3, 4);
        shown.isLive = true;
        picture.showStrip(shown, counts, {CallType::check, CallType::write}, Key::entry(15));
        // A layout whose height does not depend on its width returns no positive height here, and
        // the size hint is used instead.
        const QSize asked(
            320, picture.heightForWidth(320) > 0 ? picture.heightForWidth(320) : picture.sizeHint().height());
        picture.resize(asked);
        testing::writeActivityPicture(picture, asked, "turn-card", dark);
        desktop::Appearance::shared().clearReport();
    }
}

TEST(FlowLayout, CentresLinesSkipsHiddenMembersAndMeasuresAt440WithoutAWidth) {
    glim::testing::qtApplication();
    QWidget host;
    auto* flow = new FlowLayout(&host, 5, 5);
    auto* tall = new QWidget;
    tall->setFixedSize(100, 20);
    auto* shortOne = new QWidget;
    shortOne->setFixedSize(100, 11);
    auto* hidden = new QWidget;
    hidden->setFixedSize(100, 40);
    auto* wide = new QWidget;
    wide->setFixedSize(500, 10);
    flow->addWidget(tall);
    flow->addWidget(hidden);
    flow->addWidget(shortOne);
    flow->addWidget(wide);
    // The host is never shown, so no member is visible on screen. The layout has to go by this
    // explicit hide, not by visibility.
    hidden->hide();
    // The two short members share a line (100 + 5 + 100 = 205) and the wide one takes the next.
    // Counting the hidden member would need 310 pixels and break the first line.
    EXPECT_EQ(flow->heightForWidth(300), 20 + 5 + 10);
    flow->setGeometry(QRect(0, 0, 300, 35));
    EXPECT_EQ(shortOne->geometry().topLeft(), QPoint(105, 5)) << "(20 - 11) / 2 rounds away from zero";
    EXPECT_EQ(wide->geometry().topLeft(), QPoint(0, 25)) << "too wide: a line of its own";
    // Without a width yet, the layout measures as if it had 440 pixels.
    EXPECT_EQ(flow->heightForWidth(0), flow->heightForWidth(440));
    EXPECT_EQ(flow->heightForWidth(440), 20 + 5 + 10);
    for (QWidget* w : {tall, shortOne, wide}) w->hide();
    // With no member left, neither spacing nor an empty line adds height.
    EXPECT_EQ(flow->heightForWidth(300), 0);
}

}  // namespace
}  // namespace glim::app
