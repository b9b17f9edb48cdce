/*
 * Checks the view that shows added and deleted line counts and the file row that holds such a
 * view. The helpers build a change from two counts and turn a view's labels into text and colour
 * pairs, so a test can compare a whole list at once. Mouse presses are sent straight to the
 * widget, and layout runs only where a test shows the row. The fixture sets up the Qt application
 * before a test body builds its widgets.
 */
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/ApprovalFileViews/ApprovalFileRowView.hpp"
#include "Tinyquarter/ApprovalFileViews/FileChangeCountsView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace glim::app {
namespace {

// Varies the two counts and fixes the rest. An empty optional means the count is unknown, which
// the views treat differently from 0.
ApprovalFileChange counted(std::optional<std::int64_t> additions, std::optional<std::int64_t> deletions) {
    return {.path = "a.txt",
            .format = ApprovalFileChange::Format::diff,
            .preview = {},
            .additions = additions,
            .deletions = deletions,
            .note = {}};
}

struct Shown {
    std::string text;
    // Compared by address, so a label must point at the very palette entry; an equal colour stored
    // elsewhere would fail.
    const Colour* colour;
    bool operator==(const Shown&) const = default;
};

std::vector<Shown> shown(const FileChangeCountsView& view) {
    std::vector<Shown> labels;
    for (const TextLabel* label : view.labels())
        labels.push_back({label->text().toStdString(), label->style().colour});
    return labels;
}

// Sends a press without a release, so a widget must react to the press itself. The event is
// handled before this returns, and callers can check the result at once.
void click(QWidget& widget) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), widget.mapToGlobal(QPointF(4, 4)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
}

class ApprovalFileViewsTest : public ::testing::Test {
protected:
    void SetUp() override { glim::testing::qtApplication(); }
};

TEST_F(ApprovalFileViewsTest, TheCountsSayHowManyFilesAndLinesOrThatTheSizeIsUnknown) {
    const Colour* label = &palette::label();
    const Colour* green = &palette::positive();
    const Colour* red = &palette::negative();
    const Colour* secondary = &palette::secondaryLabel();
    struct Case {
        const char* name;
        std::vector<ApprovalFileChange> changes;
        bool showsFileCount;
        std::vector<Shown> labels;
    };
    // One unknown count spoils the whole sum: with 3 and 5 additions but one deletion count
    // missing, no +8 appears. The file count decides whether "size unavailable" is shown or
    // nothing at all. The minus in the expected text is the typographic sign, not the ASCII
    // hyphen.
    const std::vector<Case> cases = {
        {"one counted file", {counted(3, 1)}, false, {{"+3", green}, {"−1", red}}},
        {"one counted file with its count",
         {counted(3, 1)},
         true,
         {{"1 file", label}, {"+3", green}, {"−1", red}}},
        {"two files summed",
         {counted(3, 1), counted(5, 0)},
         true,
         {{"2 files", label}, {"+8", green}, {"−1", red}}},
        {"one lacks deletions",
         {counted(3, 1), counted(5, std::nullopt)},
         true,
         {{"2 files", label}, {"size unavailable", secondary}}},
        {"one lacks deletions, no file count", {counted(3, 1), counted(5, std::nullopt)}, false, {}},
        {"a single file without counts", {counted(std::nullopt, std::nullopt)}, false, {}},
        {"no changes", {}, true, {{"0 files", label}, {"size unavailable", secondary}}},
        {"large sums are not grouped",
         {counted(1234567, 0), counted(1, 1000)},
         false,
         {{"+1234568", green}, {"−1000", red}}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const FileChangeCountsView view(testCase.changes, testCase.showsFileCount);
        EXPECT_EQ(shown(view), testCase.labels);
    }
}

TEST_F(ApprovalFileViewsTest, ARowWithoutASelectActionIsTextAndIgnoresPresses) {
    ApprovalFileRowView row("src/a.txt", counted(3, 1), false, false);
    EXPECT_EQ(accessibleRole(row), QAccessible::StaticText);
    EXPECT_FALSE(row.pressAction());
    // There is no callback to reach, so the checks below show that the press left focus policy,
    // counts and name as they should be.
    click(row);
    EXPECT_EQ(row.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(shown(row.counts()),
              (std::vector<Shown>{{"+3", &palette::positive()}, {"−1", &palette::negative()}}));
    EXPECT_EQ(row.toolTip(), plainTextToolTip("src/a.txt"));
    EXPECT_EQ(row.accessibleName(), "src/a.txt");
}

TEST_F(ApprovalFileViewsTest, ARowWithASelectActionIsAButtonForClicksAndPresses) {
    ApprovalFileRowView row("src/a.txt", counted(3, 1), true, false);
    int selected = 0;
    row.setOnSelect([&] { ++selected; });
    EXPECT_EQ(accessibleRole(row), QAccessible::Button);
    click(row);
    EXPECT_EQ(selected, 1);
    // The mouse and the direct action run the same callback: the click takes the counter to 1 and
    // this call to 2. The true result says that something ran, unlike in the row without a
    // callback.
    EXPECT_TRUE(row.pressAction());
    EXPECT_EQ(selected, 2);
}

TEST_F(ApprovalFileViewsTest, TheNameTellsSelectionByWeightAndARiskByRedAndLosesItsMiddle) {
    struct Case {
        bool selected;
        bool flagged;
        QFont::Weight weight;
        const Colour* colour;
    };
    // Weight follows selection and colour follows the flag, each without regard to the other.
    for (const Case& testCase : std::vector<Case>{{true, true, QFont::Medium, &palette::negative()},
                                                  {false, false, QFont::Normal, &palette::label()},
                                                  {true, false, QFont::Medium, &palette::label()}}) {
        const ApprovalFileRowView row("a.txt", counted(1, 0), testCase.selected, testCase.flagged);
        EXPECT_EQ(row.nameLabel().style().weight, testCase.weight);
        EXPECT_EQ(row.nameLabel().style().colour, testCase.colour);
    }
    // The 80 filler characters make the path far too long for a 220 pixel row, so its middle has
    // to give way.
    const std::string path = "projects/first/" + std::string(80, 'x') + "/last.txt";
    ApprovalFileRowView row(path, counted(1, 0), false, false);
    row.resize(220, row.sizeHint().height());
    row.show();
    // Lets pending layout and resize events run, since the shown lines depend on the final width.
    QApplication::processEvents();
    const QStringList lines = row.nameLabel().shownLines();
    // Stops the test here if there is no line, because front() on an empty list is undefined.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().startsWith("projects/")) << lines.front().toStdString();
    EXPECT_TRUE(lines.front().endsWith("last.txt")) << lines.front().toStdString();
    EXPECT_TRUE(lines.front().contains("…"));
    EXPECT_GT(row.counts().width(), 0) << "the counts keep their width";
}

}  // namespace
}  // namespace glim::app
