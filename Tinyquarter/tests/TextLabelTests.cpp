/*
 * Checks how a text label turns raw text into shown lines: control characters are escaped, markup
 * stays literal, and long text is wrapped, capped or cut with an ellipsis. Most tests take a width
 * from the label's own size hint and ask for the lines at that width, so they do not depend on the
 * metrics of one font. The last test needs no widget and compares bounded cutting with a simple
 * reference that reads the whole text.
 */
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QImage>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace glim::app {
namespace {

// Widgets and font metrics need a running QApplication, so it is set up before each test body
// builds a label.
class TextLabelTest : public ::testing::Test {
protected:
    void SetUp() override { glim::testing::qtApplication(); }
};

TextLabel::Style oneLine() {
    return {};
}
// A cap of 0 means no limit on the number of lines.
TextLabel::Style wrapping(int cap, TextLines::Wrap wrap = TextLines::Wrap::word) {
    return {.lines = {.lineCap = cap, .wrap = wrap}};
}

// Line feeds and tabs are escaped in a one-line label but kept in a wrapping one; a carriage
// return is escaped in both.
TEST_F(TextLabelTest, ShowsMarkupAndControlCharactersLiterally) {
    struct Case {
        std::string text;
        QString oneLine;
        QString wrapping;
    };
    const std::vector<Case> cases = {
        {"<b>x</b>", "<b>x</b>", "<b>x</b>"},
        {"<img src=\"file:///etc/passwd\">", "<img src=\"file:///etc/passwd\">",
         "<img src=\"file:///etc/passwd\">"},
        {"rm \u202Etxt.exe\x07", "rm \\u{202e}txt.exe\\u{7}", "rm \\u{202e}txt.exe\\u{7}"},
        {"one\ntwo\tthree\r", "one\\u{a}two\\u{9}three\\u{d}", "one\ntwo\tthree\\u{d}"},
        {"&amp; <br/>", "&amp; <br/>", "&amp; <br/>"},
    };
    for (const Case& c : cases) {
        const TextLabel single(c.text, oneLine());
        EXPECT_EQ(single.text(), c.oneLine) << c.text;
        // The width is far beyond what any case needs, so nothing is cut and the single line must
        // equal the text.
        EXPECT_EQ(single.linesAt(100000), QStringList{c.oneLine}) << c.text;
        const TextLabel wrapped(c.text, wrapping(0));
        EXPECT_EQ(wrapped.text(), c.wrapping) << c.text;
    }
    // Drawn as text, "<b>x</b>" is far wider than the "x" markup would make of it.
    EXPECT_GT(TextLabel("<b>x</b>", oneLine()).sizeHint().width(),
              3 * TextLabel("x", oneLine()).sizeHint().width());
}

TEST_F(TextLabelTest, KeepsLineFeedsAsBreaksOnlyWhereItWraps) {
    const TextLabel wrapped("first line\nsecond\tpart\n\nlast", wrapping(0));
    EXPECT_EQ(wrapped.linesAt(100000), (QStringList{"first line", "second\tpart", "", "last"}));
    // There is ample width here, so the ellipsis on the second line comes from the cap alone: it
    // marks the lines dropped below it.
    const TextLabel capped("first line\nsecond\tpart\n\nlast", wrapping(2));
    EXPECT_EQ(capped.linesAt(100000), (QStringList{"first line", "second\tpart\u2026"}));
    EXPECT_EQ(capped.heightForWidth(100000), 2 * TextLabel("x", oneLine()).sizeHint().height());
}

// The tooltip is stored as rich text, so the markup must appear in it as entities for the person
// to read the original characters.
TEST_F(TextLabelTest, TooltipsArePlainTextWithControlCharactersEscaped) {
    TextLabel label;
    label.setToolTipText("<b>x</b> \u202E\x07\nnext");
    EXPECT_TRUE(label.toolTip().contains("&lt;b&gt;x&lt;/b&gt;")) << label.toolTip().toStdString();
    EXPECT_TRUE(label.toolTip().contains("\\u{202e}\\u{7}")) << label.toolTip().toStdString();
    EXPECT_FALSE(label.toolTip().contains("<b>"));
}

TEST_F(TextLabelTest, CapsTheLinesAndCutsTheLastAtTheTail) {
    const std::string prose =
        "the agent wants to run a long command that will not fit on two short lines at all";
    const TextLabel label(prose, wrapping(2));
    // A third of the hinted width leaves the prose needing more than two lines, which the
    // unlimited label below confirms, so the cap has something to cut.
    const int width = label.sizeHint().width() / 3;
    const QStringList lines = label.linesAt(width);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("the agent"));
    EXPECT_TRUE(lines[1].endsWith("\u2026"));
    // The space before the cut is dropped, so the ellipsis follows the last word directly.
    EXPECT_FALSE(lines[1].endsWith(" \u2026"));
    EXPECT_TRUE(QString::fromStdString(prose).startsWith(lines[0]));

    const TextLabel unlimited(prose, wrapping(0));
    EXPECT_GT(unlimited.linesAt(width).size(), 2);
    // Wrapped lines keep their trailing spaces, so joining them with nothing between gives back
    // the exact text.
    EXPECT_EQ(unlimited.linesAt(width).join(""), QString::fromStdString(prose));

    const TextLabel single(prose, oneLine());
    const QStringList one = single.linesAt(width);
    ASSERT_EQ(one.size(), 1);
    EXPECT_TRUE(one[0].endsWith("\u2026"));
    // A single line has the same height at every width, so layouts need not ask for one.
    EXPECT_FALSE(single.hasHeightForWidth());
}

TEST_F(TextLabelTest, MiddleTruncationKeepsBothEnds) {
    TextLabel::Style style = oneLine();
    style.lines.truncation = TextLines::Truncation::middle;
    const TextLabel path("/home/someone/projects/a-long-repository-name/src/main.cpp", style);
    const QStringList lines = path.linesAt(path.sizeHint().width() / 2);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("/home")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(".cpp")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("\u2026"));
    // One pixel more than the hint is enough for the whole path, so it must come back without an
    // ellipsis.
    EXPECT_EQ(path.linesAt(path.sizeHint().width() + 1), QStringList{path.text()});
}

// The 23-letter word does not fit after "abc ", so word wrap ends the first line at four
// characters, while character wrap goes on filling it.
TEST_F(TextLabelTest, CharacterWrapFillsLinesThatWordWrapBreaksEarly) {
    const std::string text = "abc defghijklmnopqrstuvwxyz";
    const TextLabel words(text, wrapping(0));
    const TextLabel characters(text, wrapping(0, TextLines::Wrap::character));
    const int width = words.sizeHint().width() * 2 / 3;
    EXPECT_EQ(words.linesAt(width).first(), "abc ");
    EXPECT_GT(characters.linesAt(width).first().size(), 6);
    EXPECT_EQ(characters.linesAt(width).join(""), QString::fromStdString(text));
}

// Each visible letter is an "e" followed by a combining accent. A cut between the two would leave
// more letters than accents, so equal counts at each width show that pairs stay together.
TEST_F(TextLabelTest, NeverCutsInsideACharacter) {
    std::string accented;
    for (int i = 0; i < 40; ++i) accented += "e\u0301";
    const TextLabel label(accented, oneLine());
    for (int width = 4; width < label.sizeHint().width(); width += 3) {
        const QString line = label.linesAt(width).first();
        ASSERT_TRUE(line.endsWith("\u2026"));
        EXPECT_EQ(line.count(QChar('e')), line.count(QChar(0x0301))) << width;
    }
}

TEST_F(TextLabelTest, RunsPaintInTheirOwnColours) {
    TextLabel label(std::string(), oneLine());
    label.setRuns({{"ok ", &palette::positive()}, {"no", &palette::negative(), QFont::Bold}});
    EXPECT_EQ(label.text(), "ok no");
    label.resize(label.sizeHint());
    QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
    // White has equal red and green, so untouched ground passes neither colour test below.
    image.fill(Qt::white);
    label.render(&image);
    // Green ink on the left, red on the right, whatever the antialiasing makes of the edges.
    bool sawPositive = false;
    bool sawNegative = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The margin of 30 ignores nearly grey pixels. Each colour counts only in its own half
            // of the image, so swapped run colours would fail.
            if (pixel.green() > pixel.red() + 30) sawPositive = sawPositive || x < image.width() / 2;
            if (pixel.red() > pixel.green() + 30) sawNegative = sawNegative || x >= image.width() / 2;
        }
    }
    EXPECT_TRUE(sawPositive);
    EXPECT_TRUE(sawNegative);
    EXPECT_EQ(label.focusPolicy(), Qt::NoFocus);
}

// Only a prefix of a long text is decoded and searched; the cut is the one the whole text gives.
TEST(BoundedText, CutsAsTheWholeTextWould) {
    // The reference walks the whole text one grapheme at a time and adds the ellipsis only if
    // something remains. With a limit of 10, ten letters come back unchanged and eleven become ten
    // plus the ellipsis.
    const auto cutWhole = [](const QString& text, int graphemes) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        for (int kept = 0; kept < graphemes; ++kept)
            if (finder.toNextBoundary() < 0) return text;
        return finder.position() >= text.size() ? text : text.left(finder.position()) + QChar(0x2026);
    };
    // Three emoji of two UTF-16 units each and two joiners make the eight units.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one cluster of eight units
    std::string marks = "e";
    for (int i = 0; i < 40; ++i) marks += "\u0301";  // one cluster longer than the prefix allows
    const struct {
        std::string name;
        std::string text;
        int graphemes;
    } cases[] = {
        {"short", "All tests pass.", 4000},
        {"exactly the limit", std::string(10, 'a'), 10},
        {"one past the limit", std::string(11, 'a'), 10},
        {"a megabyte of one letter", std::string(1 << 20, 's'), 4000},
        {"accented letters",
         [] {
             std::string t;
             for (int i = 0; i < 3000; ++i) t += "e\u0301";
             return t;
         }(),
         1000},
        {"families",
         [&] {
             std::string t;
             for (int i = 0; i < 300; ++i) t += family;
             return t;
         }(),
         100},
        {"a cluster past the prefix", marks + marks + std::string(100, 'x'), 1},
        {"an emoji across the prefix's end",
         [] {
             std::string t;
             for (int i = 0; i < 4; ++i)
                 t += "e" + [] {
                     std::string m;
                     for (int j = 0; j < 12; ++j) m += "\u0301";
                     return m;
                 }();
             // Four clusters of 13 UTF-16 units and six letters put the emoji at unit 58, while
             // the limit of four graphemes cuts at unit 52. What happens to the emoji's halves
             // must not move that cut.
             return t + "abcdef\U0001F600" + std::string(3000, 'b');
         }(),
         4},
        {"ill-formed bytes", std::string(3000, '\xff'), 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(boundedText(c.text, c.graphemes), cutWhole(QString::fromUtf8(c.text), c.graphemes))
            << c.name;
}

}  // namespace
}  // namespace glim::app
