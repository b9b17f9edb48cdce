/*
 * Builds activity rows and dialogue boxes from hand-made values and reads back their labels,
 * symbols, sizes and pixels. Ages are measured from the one fixed `now`, so the expected statuses
 * do not depend on the real clock. Each test calls `qtApplication()` before it makes a widget,
 * since Qt widgets need an application object. The picture loops report an appearance to the
 * shared `Appearance`, draw, then clear the report, so that a later test does not inherit it.
 */
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/Activity/ActivityRow.hpp"
#include "Tinyquarter/Activity/DialogueBoxView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/ActivityPictures.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using Activity = SessionCard::Activity;
using Kind = Activity::Kind;

const Date now{800'000'000};

// Walks direct children only, in child order, and leaves out the status label, so index 0 is the
// title and index 1, where there is one, the detail under it.
std::vector<TextLabel*> labelsOf(QWidget& row) {
    std::vector<TextLabel*> labels;
    for (QObject* child : row.children())
        if (auto* label = qobject_cast<TextLabel*>(child); label && label->objectName() != "activityStatus")
            labels.push_back(label);
    return labels;
}

// The lookup is not checked for null: the row must hold an `activityStatus` label, as it does even
// for prose, whose status is an empty string.
std::string statusOf(QWidget& row) {
    return row.findChild<TextLabel*>("activityStatus")->text().toStdString();
}

// One `row` pointer is reused throughout; a reset deletes the widget before it, so labels are
// looked up again after every reset and not kept.
TEST(ActivityRow, StatusesLinesAndSymbols) {
    glim::testing::qtApplication();
    // Two blank lines stand before the message, so the detail checked below also proves that blank
    // lines are skipped.
    const ToolOutcome failed{ToolOutcome::Failed{"\n  \nerror: no such file\nmore detail"}};
    // Carries a failure and a start 42 seconds ago, yet must show neither a cross nor an age while
    // it is live.
    Activity live{
        .kind = Kind::ran, .text = "make", .isLive = true, .outcome = failed, .at = now.advanced(-42)};
    Activity broken{.kind = Kind::ran,
                    .text = "make",
                    .isFinal = true,
                    .category = glim::Activity::instrumenting,
                    .outcome = failed,
                    .at = now.advanced(-300)};
    Activity lines{.kind = Kind::ran,
                   .text = "  first step \nsecond step",
                   .isFinal = true,
                   .outcome = ToolOutcome{ToolOutcome::Succeeded{}}};
    Activity said{.kind = Kind::said, .text = "Done", .isFinal = true, .at = now.advanced(-10)};
    Activity summarised{.kind = Kind::ran,
                        .text = "rg -n parse src",
                        .isFinal = true,
                        .category = glim::Activity::reading,
                        .summary = "Search the parser",
                        .outcome = ToolOutcome{ToolOutcome::Cancelled{}}};

    std::unique_ptr<ActivityRowView> row(makeActivityRow(live, false, palette::tertiaryLabel(), {}, now));
    EXPECT_EQ(statusOf(*row), "running") << "a live call is running whatever its outcome says";
    // Compares addresses: the style points at the palette entry itself, so an equal colour from
    // another entry would not pass.
    EXPECT_EQ(row->findChild<TextLabel*>("activityStatus")->style().colour, &palette::caution());

    row.reset(makeActivityRow(broken, false, palette::tertiaryLabel(), {}, now));
    // The cross comes from the failed outcome, the 5m from the 300 seconds since `at`.
    EXPECT_EQ(statusOf(*row), "✗ 5m");
    ASSERT_EQ(labelsOf(*row).size(), 2u);
    EXPECT_EQ(labelsOf(*row)[1]->text().toStdString(), "error: no such file");
    EXPECT_EQ(labelsOf(*row)[1]->style().lines.lineCap, 1);
    // Opening the same row raises the detail's cap from 1 line to 6, and its text then runs on
    // past the first line of the error.
    row.reset(makeActivityRow(broken, true, palette::tertiaryLabel(), {}, now));
    EXPECT_EQ(labelsOf(*row)[1]->style().lines.lineCap, 6);
    EXPECT_TRUE(labelsOf(*row)[1]->text().contains("more detail"));

    row.reset(makeActivityRow(lines, false, palette::tertiaryLabel(), {}, now));
    // The ellipsis stands for the second line; the spaces around the first are trimmed.
    EXPECT_EQ(labelsOf(*row)[0]->text().toStdString(), "first step …");
    EXPECT_EQ(statusOf(*row), "✓") << "no start, no age, no trailing space";

    row.reset(makeActivityRow(said, false, palette::tertiaryLabel(), {}, now));
    // Prose shows no age, although `said` started 10 seconds ago.
    EXPECT_EQ(statusOf(*row), "");
    EXPECT_EQ(labelsOf(*row)[0]->style().lines.lineCap, 2);
    row.reset(makeActivityRow(said, true, palette::tertiaryLabel(), {}, now));
    EXPECT_EQ(labelsOf(*row)[0]->style().lines.lineCap, 14);

    row.reset(makeActivityRow(summarised, false, palette::tertiaryLabel(), {}, now));
    EXPECT_EQ(row->accessibleName().toStdString(), "Search the parser");
    EXPECT_EQ(statusOf(*row), "–");

    // Prose and returned results have a symbol by kind, calls by category. `live` has no category
    // and gets the same chevron as `unclassified`.
    const std::vector<std::pair<Activity, std::string>> symbols = {
        {said, "text.bubble"},
        {Activity{.kind = Kind::returned, .text = "r"}, "arrow.turn.down.right"},
        {broken, "hammer"},
        {summarised, "doc.text.magnifyingglass"},
        {live, "chevron.right"},
        {Activity{.kind = Kind::ran, .text = "x", .category = glim::Activity::typing}, "pencil"},
        {Activity{.kind = Kind::ran, .text = "x", .category = glim::Activity::conferring}, "person.2"},
        {Activity{.kind = Kind::ran, .text = "x", .category = glim::Activity::carrying},
         "arrow.up.arrow.down"},
        {Activity{.kind = Kind::ran, .text = "x", .category = glim::Activity::thinking}, "list.bullet"},
        {Activity{.kind = Kind::ran, .text = "x", .category = glim::Activity::unclassified}, "chevron.right"},
    };
    for (const auto& [activity, name] : symbols) EXPECT_EQ(activitySymbolName(activity), name);

    int clicks = 0;
    row.reset(makeActivityRow(
        said, false, palette::tertiaryLabel(), [&] { ++clicks; }, now));
    // Only the press is sent, with no release, so a count of 1 shows that the row acts on
    // mouse-down.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      {});
    QApplication::sendEvent(row.get(), &press);
    EXPECT_EQ(clicks, 1);

    for (const bool dark : {false, true}) {
        desktop::Appearance::shared().report({.dark = dark});
        QWidget column;
        auto* stack = new QVBoxLayout(&column);
        for (const Activity& a : {live, broken, lines, said, summarised})
            for (const bool open : {false, true})
                stack->addWidget(makeActivityRow(a, open, palette::tertiaryLabel(), {}, now));
        // Qt answers -1 where a layout has no height for a width; the size hint then supplies the
        // height.
        const QSize asked(
            320, column.heightForWidth(320) > 0 ? column.heightForWidth(320) : column.sizeHint().height());
        column.resize(asked);
        // The column is never shown, so its layout is activated by hand to place the ten rows
        // before they are drawn.
        column.layout()->activate();
        testing::writeActivityPicture(column, asked, "activity-rows", dark);
        desktop::Appearance::shared().clearReport();
    }
}

TEST(DialogueBoxView, TheWordsStartAfterTheHeadAndTheBoxIsLightUnderDark) {
    glim::testing::qtApplication();
    const PixelImage head(QSize(16, 16),
                          [](QPainter& p) { p.fillRect(0, 0, 16, 16, QColor(0x5E, 0x98, 0xE0)); });
    DialogueBoxView plain("Claude Code", "All tests pass.", std::nullopt, 3);
    DialogueBoxView withHead("Claude Code", "All tests pass; the parser reads every fixture now.", head, 3);
    constexpr int boxWidth = 260;
    for (DialogueBoxView* box : {&plain, &withHead}) {
        box->resize(boxWidth, box->heightForWidth(boxWidth));
        box->show();
    }
    // The head moves the words 42 pixels to the right, from 12 to 54.
    EXPECT_EQ(plain.words()->x(), 12);
    EXPECT_EQ(withHead.words()->x(), 54);
    EXPECT_EQ(plain.nameTag()->text().toStdString(), "CLAUDE CODE");
    EXPECT_EQ(plain.accessibleName().toStdString(), "Claude Code said: All tests pass.");
    EXPECT_GE(plain.height(), 56);

    QImage looks[2];
    for (const bool dark : {false, true}) {
        desktop::Appearance::shared().report({.dark = dark});
        // `dark` is the index: false fills slot 0 and true slot 1, so both grabs are there when
        // they are compared.
        looks[dark] = withHead.grab().toImage();
        testing::writeActivityPicture(withHead, {boxWidth, withHead.heightForWidth(boxWidth)}, "dialogue-box",
                                      dark);
        desktop::Appearance::shared().clearReport();
    }
    EXPECT_EQ(looks[0], looks[1]) << "the box looks the same in both appearances";
}

}  // namespace
}  // namespace glim::app
