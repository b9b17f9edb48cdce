/*
 * Pins down how a proposed file change is turned into a listing and shown in its surrounding view.
 * Each test builds an ApprovalFileChange and hands it to a DiffSourceView, which splits,
 * classifies and draws the text, or to an ApprovalDiffView, which adds a header, a footer and a
 * scroll area. Parsing is checked through lines() and listingText(), painting through the draw
 * counter and rendered pixels. The geometry checks share one layout: rows 16 pixels high, with 4
 * pixels bare above the first and below the last.
 */
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/ApprovalDiffView/ApprovalDiffView.hpp"
#include "Tinyquarter/ApprovalDiffView/DiffSourceView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace glim::app {
namespace {

using Format = ApprovalFileChange::Format;
using Kind = DiffSourceView::LineKind;

// Designated initializers must follow the declaration order of the struct's members, so reordering
// ApprovalFileChange breaks this helper at compile time. A nullopt preview and an empty string are
// distinct inputs, and both have a case below.
ApprovalFileChange change(Format format, std::optional<std::string> preview,
                          std::optional<std::string> note = {}) {
    return {.path = "src/app.cpp",
            .format = format,
            .preview = std::move(preview),
            .additions = {},
            .deletions = {},
            .note = std::move(note)};
}

// Counts pieces, not characters: a two-unit piece repeated 2003 times gives 4006 code units. Zero
// times gives an empty string.
std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

class ApprovalDiffViewTest : public ::testing::Test {
protected:
    // Qt needs an application object before any widget is constructed, and these tests construct
    // widgets directly in their bodies.
    void SetUp() override { glim::testing::qtApplication(); }
};

// Keeps just the two properties the listing test compares, so that whole vectors can be checked
// with one EXPECT_EQ through the defaulted equality.
struct Listed {
    Kind kind;
    QString text;
    bool operator==(const Listed&) const = default;
};

std::vector<Listed> listed(const DiffSourceView& source) {
    std::vector<Listed> lines;
    for (const auto& line : source.lines()) lines.push_back({line.kind, line.text});
    return lines;
}

TEST_F(ApprovalDiffViewTest, TheListingSplitsClassifiesAndEscapesThePreview) {
    struct Case {
        const char* name;
        ApprovalFileChange change;
        std::vector<Listed> lines;
    };
    // In diff format a leading '+', '-' or space picks the kind and is then dropped from the text,
    // so "--- a/app.cpp" becomes a removed line reading "-- a/app.cpp". Lines starting with "@@"
    // or a backslash are plain and keep every character. In contents format nothing is stripped.
    // Splitting happens at the newline alone, which is why the carriage return stays on its line
    // as an escape.
    const std::vector<Case> cases = {
        {"a trailing newline adds no line",
         change(Format::contents, "one\ntwo\n"),
         {{Kind::plain, "one"}, {Kind::plain, "two"}}},
        {"a lone newline is one empty line", change(Format::contents, "\n"), {{Kind::plain, ""}}},
        {"an empty preview is one empty line", change(Format::diff, ""), {{Kind::plain, ""}}},
        {"a missing preview is one empty line", change(Format::diff, std::nullopt), {{Kind::plain, ""}}},
        {"a carriage return is escaped on its line",
         change(Format::contents, "a\r\nb"),
         {{Kind::plain, "a\\u{d}"}, {Kind::plain, "b"}}},
        {"a bidi override cannot reorder the line",
         change(Format::diff, "+x\u202Ey"),
         {{Kind::added, "x\\u{202e}y"}}},
        {"file headers tint by their first character, hunk headers stay whole",
         change(Format::diff,
                "--- a/app.cpp\n+++ b/app.cpp\n@@ -1,2 +1,2 @@\n keep\n-old\n+new\n\\ No newline at end of "
                "file"),
         {{Kind::removed, "-- a/app.cpp"},
          {Kind::added, "++ b/app.cpp"},
          {Kind::plain, "@@ -1,2 +1,2 @@"},
          {Kind::context, "keep"},
          {Kind::removed, "old"},
          {Kind::added, "new"},
          {Kind::plain, "\\ No newline at end of file"}}},
        {"whole contents are never tinted",
         change(Format::contents, "+plus\n-minus\n space"),
         {{Kind::plain, "+plus"}, {Kind::plain, "-minus"}, {Kind::plain, " space"}}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const DiffSourceView source(testCase.change);
        EXPECT_EQ(listed(source), testCase.lines);
        // The format alone decides this, not the text: the contents case full of '+' and '-' lines
        // must still report false.
        EXPECT_EQ(source.isDiff(), testCase.change.format == Format::diff);
        // Seven lines give 7 * 16 + 8 = 120. Even an empty preview keeps one row, so the height
        // does not fall below 24.
        EXPECT_EQ(source.height(), static_cast<int>(testCase.lines.size()) * 16 + 8);
    }
}

TEST_F(ApprovalDiffViewTest, AnEmptyListingIsThirtyTwoWideAndTwentyFourHigh) {
    const DiffSourceView source(change(Format::diff, std::nullopt));
    EXPECT_EQ(source.size(), QSize(32, 24));
}

TEST_F(ApprovalDiffViewTest, TabsStayTabsInTheTextAndAreDrawnAsSpaces) {
    const DiffSourceView source(change(Format::contents, "\tindented\tx"));
    // listingText() keeps the tab characters while lines() holds the expanded form for drawing.
    // Both tabs here begin at a column divisible by four, 0 and 12, so each becomes four spaces.
    EXPECT_EQ(source.listingText(), "\tindented\tx");
    EXPECT_EQ(source.lines().front().text, "    indented    x");
}

TEST_F(ApprovalDiffViewTest, ALineLongerThanTwoThousandClustersIsCutAndCounted) {
    struct Case {
        const char* name;
        std::string line;
        QString shown;
    };
    // "é" as e and a combining acute accent: two code units, one cluster.
    const std::string accented = "e\u0301";
    // The marker is removed before counting: '+' and 2001 letters leave one over the limit, not
    // two. The large case leaves 128 * 1024 - 2000 = 129072. The accented text has 2003 clusters
    // in 4006 code units, so cutting by code unit would report a different remainder.
    const std::vector<Case> cases = {
        {"exactly the limit stays whole", repeated("a", 2000), QString(2000, 'a')},
        {"one more is cut", "+" + repeated("a", 2001), QString(2000, 'a') + "… 1 more characters"},
        {"a 128 KiB line", repeated("a", 128 * 1024), QString(2000, 'a') + "… 129072 more characters"},
        {"clusters, not code units, are counted", repeated(accented, 2003),
         QString::fromStdString(repeated(accented, 2000)) + "… 3 more characters"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const DiffSourceView source(change(Format::diff, testCase.line));
        // An assertion rather than an expectation, because front() on an empty vector is
        // undefined.
        ASSERT_EQ(source.lines().size(), 1u);
        EXPECT_EQ(source.lines().front().text, testCase.shown);
    }
}

TEST_F(ApprovalDiffViewTest, APaintDrawsOnlyTheLinesThatMeetTheDirtyRectangle) {
    std::string preview;
    for (int i = 0; i < 2000; ++i) preview += "+line " + std::to_string(i) + "\n";
    DiffSourceView source(change(Format::diff, preview));
    // Rendering places the top of the requested region at the image origin, so 40 rows are enough
    // even for a strip taken at y 1600.
    QImage image(source.width(), 40, QImage::Format_ARGB32_Premultiplied);
    // Lines 99 to 101 cross y 1600–1632.
    source.render(&image, QPoint(), QRegion(0, 1600, source.width(), 32));
    EXPECT_EQ(source.linesDrawn(), 3u);
    source.render(&image, QPoint(), QRegion(0, 0, source.width(), 3));
    // The counter adds up over renders, so this is the earlier 3 plus one. The strip covers y 0 to
    // 2, inside the top inset, and still counts one line.
    EXPECT_EQ(source.linesDrawn(), 4u);
    // Below the last line nothing is drawn.
    source.render(&image, QPoint(), QRegion(0, source.height() - 4, source.width(), 4));
    EXPECT_EQ(source.linesDrawn(), 4u);
}

TEST_F(ApprovalDiffViewTest, AddedAndRemovedLinesAreBandedAndContextIsNot) {
    DiffSourceView source(change(Format::diff, "+added\n-removed\n context\n@@ -1 +1 @@"));
    source.resize(200, source.height());
    QImage image(source.size(), QImage::Format_ARGB32_Premultiplied);
    source.render(&image);
    const QColor well = palette::codeBackground().in(&source);
    // x 3 lies left of the marker column, so only the band can colour it.
    const auto at = [&](int line) { return image.pixelColor(3, line * 16 + 4 + 8); };
    EXPECT_GT(at(0).green(), at(0).red()) << "added lines lie on a green band";
    EXPECT_GT(at(1).red(), at(1).green()) << "removed lines lie on a red band";
    // Exact equality works for unbanded rows because they show the bare background; the bands are
    // compared by channel so that their precise shade may change.
    EXPECT_EQ(at(2), well);
    EXPECT_EQ(at(3), well);
    EXPECT_EQ(image.pixelColor(3, 2), well) << "the top inset is bare";
}

TEST_F(ApprovalDiffViewTest, TheFooterNamesWhatIsShownAndWhichWayDSwitches) {
    struct Case {
        ApprovalFileChange change;
        const char* compact;
        const char* expanded;
    };
    // A note does not by itself make the footer say "Excerpt shown": "Values hidden" gives the
    // same wording as no note. Contents format has its own label.
    const std::vector<Case> cases = {
        {change(Format::diff, "+a", "Replacement excerpt of the edit"), "Excerpt shown · d full diff",
         "Excerpt shown · d compact diff"},
        {change(Format::contents, "a"), "Proposed contents · d full diff",
         "Proposed contents · d compact diff"},
        {change(Format::diff, "+a"), "Supplied change shown · d full diff",
         "Supplied change shown · d compact diff"},
        {change(Format::diff, "+a", "Values hidden"), "Supplied change shown · d full diff",
         "Supplied change shown · d compact diff"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.compact);
        ApprovalDiffView view(testCase.change);
        // Checked before any updateFooter() call, so a new view must already start in the compact
        // state. The flag says what is shown now, and the text offers the opposite: true yields "d
        // compact diff".
        EXPECT_EQ(view.footer().text(), testCase.compact);
        view.updateFooter(true);
        EXPECT_EQ(view.footer().text(), testCase.expanded);
        view.updateFooter(false);
        EXPECT_EQ(view.footer().text(), testCase.compact);
        // The note reaches the user through the tooltip whatever the footer says, and without a
        // note the tooltip is empty.
        EXPECT_EQ(view.footer().toolTip(),
                  testCase.change.note ? plainTextToolTip(*testCase.change.note) : QString());
        EXPECT_EQ(view.header().text(),
                  testCase.change.format == Format::contents ? "Proposed contents" : "Proposed change");
        // The accessible name keeps the words "Proposed change" for both formats, unlike the
        // header.
        EXPECT_EQ(view.accessibleName(), "Proposed change for src/app.cpp");
    }
}

TEST_F(ApprovalDiffViewTest, TheListingIsReadAsStaticTextOfTheWholePreview) {
    const ApprovalDiffView view(change(Format::diff, "+a\tb\n-c\u0007"));
    EXPECT_EQ(accessibleRole(view.source()), QAccessible::StaticText);
    // Unlike the text in lines(), the listing text keeps the '+' and '-' markers, so a reader of
    // it can still tell additions from removals. Control characters are escaped here too, but tabs
    // are not.
    EXPECT_EQ(view.source().listingText(), "+a\tb\n-c\\u{7}");
    EXPECT_EQ(view.source().focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(view.focusPolicy(), Qt::NoFocus);
}

TEST_F(ApprovalDiffViewTest, ANarrowListingSpansTheBoxAndAWideOneScrollsSideways) {
    ApprovalDiffView narrow(change(Format::diff, "+short"));
    narrow.resize(320, 120);
    narrow.show();
    // Showing and laying out the widget deliver resize events; the widths below are settled only
    // once those have been processed.
    QApplication::processEvents();
    EXPECT_EQ(narrow.source().width(), narrow.scroll().viewport()->width());
    // The content is narrower than the widget, which shows that the width came from stretching to
    // the viewport and not from the text.
    EXPECT_LT(narrow.source().contentWidth(), narrow.source().width());

    // 200 pieces of five characters make a 1000-character line, well under the 2000-cluster cut,
    // so its full width has to be scrolled.
    ApprovalDiffView wide(change(Format::diff, "+" + repeated("wide ", 200)));
    wide.resize(320, 120);
    wide.show();
    QApplication::processEvents();
    EXPECT_EQ(wide.source().width(), wide.source().contentWidth());
    EXPECT_GT(wide.scroll().horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(wide.source().height(), 1 * 16 + 8) << "widening leaves the height alone";
}

}  // namespace
}  // namespace glim::app
