#pragma once

#include <vector>

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>

namespace glim::app {

// How a label's plain text breaks into the lines it paints: wrapped at words or anywhere, capped
// at a number of lines, and cut with "…" at the tail, in the middle or at the head of the last
// line shown.
// Text is never read as markup; a line feed is a hard break.
class TextLines {
public:
    enum class Wrap { word, character };
    enum class Truncation { tail, middle, head };

    struct Options {
        int lineCap = 1;  // 0: as many lines as the text needs; 1: one line, never wrapped
        Wrap wrap = Wrap::word;
        Truncation truncation = Truncation::tail;
        bool operator==(const Options&) const = default;
    };

    // A stretch of the text in one font, the run's index telling the painter its colour.
    struct Span {
        int start = 0;
        int length = 0;
        int run = 0;
        bool operator==(const Span&) const = default;
    };

    // One painted line: pieces of the text, with the ellipsis as a piece of its own.
    struct Piece {
        int start = 0;  // into the text; ignored for the ellipsis
        int length = 0;
        bool isEllipsis = false;
        bool operator==(const Piece&) const = default;
    };
    using Line = std::vector<Piece>;

    // `spans` cover the text in order; `fonts` has one font per run.
    TextLines(QString text, std::vector<Span> spans, std::vector<QFont> fonts);

    std::vector<Line> linesAt(double width, const Options& options) const;
    // The widest line between hard breaks, unwrapped.
    double naturalWidth() const;

    QString textOf(const Line& line) const;
    // A one-line layout of the line in its runs' fonts and the given colours, one per run.
    void prepare(QTextLayout& layout, const Line& line, const std::vector<QColor>& colours = {}) const;

    // The place in the text of a place in the line's own text (as `textOf` writes it); a place in
    // the ellipsis is where the text before it ends.
    int textPosition(const Line& line, int linePosition) const;
    // The stretch [start, end) of the text as ranges of the line's own text, in `format`.
    QList<QTextLayout::FormatRange> ranges(const Line& line, int start, int end,
                                           const QTextCharFormat& format) const;

    static const QString& ellipsis();

private:
    double widthOf(const Line& line) const;
    QTextCharFormat formatOf(int run, const std::vector<QColor>& colours) const;
    std::vector<int> graphemeBoundaries(int start, int end) const;
    Line fitted(int start, int end, double width, Truncation truncation) const;

    QString text_;  // line feeds turned into line separators, which the layout breaks at
    std::vector<Span> spans_;
    std::vector<QFont> fonts_;
};

}  // namespace glim::app
