/*
 * Breaks a text of several fonts into lines and maps positions between a painted line and the
 * text. A line is a list of pieces, each a range of the text or an ellipsis that stands for text
 * left out, so nothing is copied until a line is shown. linesAt makes the lines and hands the last
 * one to fitted when it must be cut. prepare lays a single line out, both for measuring and for
 * painting, while textPosition and ranges account for the ellipsis, which has a place in the line
 * but none in the text.
 */
#include "Tinyquarter/Widgets/TextLines.hpp"

#include <algorithm>
#include <limits>

#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace glim::app {
namespace {

constexpr double unbounded = 1e7;

bool isHardBreak(QChar c) {
    return c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// Breaking, measuring and drawing all take their options from here, so a line found to fit is
// drawn with the same metrics.
QTextOption optionFor(QTextOption::WrapMode mode) {
    QTextOption option;
    option.setWrapMode(mode);
    option.setUseDesignMetrics(true);
    return option;
}

}  // namespace

TextLines::TextLines(QString text, std::vector<Span> spans, std::vector<QFont> fonts)
    : text_(std::move(text)), spans_(std::move(spans)), fonts_(std::move(fonts)) {
    // QTextLayout breaks at the line separator and not at a line feed. One character replaces one,
    // so the caller's positions and spans stay right.
    text_.replace(QChar('\n'), QChar::LineSeparator);
    // The first font is the base font of each layout, so there must be one even without spans.
    if (fonts_.empty()) fonts_.emplace_back();
}

const QString& TextLines::ellipsis() {
    static const QString text = QStringLiteral("\u2026");
    return text;
}

QString TextLines::textOf(const Line& line) const {
    QString out;
    for (const Piece& piece : line)
        out += piece.isEllipsis ? ellipsis() : text_.mid(piece.start, piece.length);
    return out;
}

// Take the pieces 0 to 5, "…" and 15 to 20. Place 5 in the line gives 5, place 6, just after the
// ellipsis, also gives 5, and place 7 gives 16. An ellipsis at the head gives the start of the
// text behind it, and a place beyond the line its end.
int TextLines::textPosition(const Line& line, int linePosition) const {
    int at = 0;
    // Before any text of the line: where its first piece of text starts.
    const auto first =
        std::find_if(line.begin(), line.end(), [](const Piece& piece) { return !piece.isEllipsis; });
    int end = first == line.end() ? 0 : first->start;
    for (const Piece& piece : line) {
        const int length = piece.isEllipsis ? static_cast<int>(ellipsis().size()) : piece.length;
        if (!piece.isEllipsis) {
            if (linePosition <= at + length) return piece.start + std::max(0, linePosition - at);
            end = piece.start + piece.length;
        } else if (linePosition <= at + length) {
            return end;
        }
        at += length;
    }
    return end;
}

// With those same pieces a selection from 3 to 17 gives two ranges in the line: 2 units at 3 and 2
// units at 6. The ellipsis between them is not marked.
QList<QTextLayout::FormatRange> TextLines::ranges(const Line& line, int start, int end,
                                                  const QTextCharFormat& format) const {
    QList<QTextLayout::FormatRange> found;
    int at = 0;
    for (const Piece& piece : line) {
        if (piece.isEllipsis) {
            at += static_cast<int>(ellipsis().size());
            continue;
        }
        const int from = std::max(start, piece.start);
        const int to = std::min(end, piece.start + piece.length);
        if (from < to) found.push_back({at + from - piece.start, to - from, format});
        at += piece.length;
    }
    return found;
}

// Without colours, as when measuring, only the font is set; colour has no effect on width.
QTextCharFormat TextLines::formatOf(int run, const std::vector<QColor>& colours) const {
    QTextCharFormat format;
    format.setFont(fonts_[static_cast<std::size_t>(run)]);
    if (static_cast<std::size_t>(run) < colours.size())
        format.setForeground(colours[static_cast<std::size_t>(run)]);
    return format;
}

// Lays out one line only, so the pieces must hold no hard break; linesAt, fitted and naturalWidth
// each split or trim at them first.
void TextLines::prepare(QTextLayout& layout, const Line& line, const std::vector<QColor>& colours) const {
    QList<QTextLayout::FormatRange> formats;
    int at = 0;
    int previousRun = spans_.empty() ? 0 : spans_.front().run;
    for (const Piece& piece : line) {
        if (piece.isEllipsis) {
            // The ellipsis looks like the text just before it; at the head of a line it takes the
            // run of the text's first span.
            formats.push_back({at, static_cast<int>(ellipsis().size()), formatOf(previousRun, colours)});
            at += static_cast<int>(ellipsis().size());
            continue;
        }
        for (const Span& span : spans_) {
            const int from = std::max(span.start, piece.start);
            const int to = std::min(span.start + span.length, piece.start + piece.length);
            if (from >= to) continue;
            formats.push_back({at + from - piece.start, to - from, formatOf(span.run, colours)});
            previousRun = span.run;
        }
        at += piece.length;
    }
    layout.setText(textOf(line));
    layout.setFont(fonts_.front());
    layout.setTextOption(optionFor(QTextOption::NoWrap));
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine shown = layout.createLine();
    if (shown.isValid()) shown.setLineWidth(unbounded);
    layout.endLayout();
}

double TextLines::widthOf(const Line& line) const {
    QTextLayout layout;
    prepare(layout, line);
    return layout.lineCount() > 0 ? layout.lineAt(0).naturalTextWidth() : 0;
}

double TextLines::naturalWidth() const {
    double widest = 0;
    int start = 0;
    for (int at = 0; at <= text_.size(); ++at) {
        // The end of the text counts as a break, so the last line is measured too, and an empty
        // text measures as one empty line.
        if (at == text_.size() || isHardBreak(text_[at])) {
            widest = std::max(widest, widthOf({Piece{start, at - start}}));
            start = at + 1;
        }
    }
    return widest;
}

// Both ends are included, so n clusters give n + 1 entries: plain letters from 4 to 7 give 4, 5,
// 6, 7.
std::vector<int> TextLines::graphemeBoundaries(int start, int end) const {
    std::vector<int> boundaries{start};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text_);
    finder.setPosition(start);
    for (qsizetype next = finder.toNextBoundary(); next != -1 && next < end; next = finder.toNextBoundary()) {
        boundaries.push_back(static_cast<int>(next));
    }
    boundaries.push_back(end);
    return boundaries;
}

// The longest cut of text[start, end) that fits the width with the ellipsis, by whole clusters.
TextLines::Line TextLines::fitted(int start, int end, double width, Truncation truncation) const {
    const std::vector<int> bounds = graphemeBoundaries(start, end);
    const int clusters = static_cast<int>(bounds.size()) - 1;
    const auto lineKeeping = [&](int kept) {
        if (truncation == Truncation::head) {
            const int cut = bounds[static_cast<std::size_t>(clusters - kept)];
            return Line{Piece{.isEllipsis = true}, Piece{cut, end - cut}};
        }
        if (truncation == Truncation::tail) {
            // Spaces before the cut are dropped so that the ellipsis joins the last word.
            int cut = bounds[static_cast<std::size_t>(kept)];
            while (cut > start && text_[cut - 1].isSpace()) --cut;
            return Line{Piece{start, cut - start}, Piece{.isEllipsis = true}};
        }
        // The head gets the odd cluster: of 10 clusters with 5 kept, 3 stay in front and 2 behind.
        const int head = bounds[static_cast<std::size_t>((kept + 1) / 2)];
        const int tail = bounds[static_cast<std::size_t>(clusters - kept / 2)];
        return Line{Piece{start, head - start}, Piece{.isEllipsis = true}, Piece{tail, end - tail}};
    };
    // Middle truncation of the whole remainder would only repeat it, so it keeps one cluster less.
    int low = 0;
    int high = truncation != Truncation::middle ? clusters : std::max(0, clusters - 1);
    // A binary search for the most clusters that fit. Rounding up makes each step shrink the
    // range; rounding down would loop forever at low 4 and high 5. Keeping 0 is never measured, so
    // a width too small for anything yields the ellipsis alone.
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (widthOf(lineKeeping(middle)) <= width) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    Line line = lineKeeping(low);
    std::erase_if(line, [](const Piece& piece) { return !piece.isEllipsis && piece.length == 0; });
    return line;
}

std::vector<TextLines::Line> TextLines::linesAt(double width, const Options& options) const {
    const bool oneLine = options.lineCap == 1;
    const QTextOption::WrapMode mode = oneLine ? QTextOption::NoWrap
                                       : options.wrap == Wrap::character
                                           ? QTextOption::WrapAnywhere
                                           : QTextOption::WrapAtWordBoundaryOrAnywhere;
    QTextLayout layout(text_, fonts_.front());
    layout.setTextOption(optionFor(mode));
    QList<QTextLayout::FormatRange> formats;
    for (const Span& span : spans_) formats.push_back({span.start, span.length, formatOf(span.run, {})});
    layout.setFormats(formats);
    std::vector<Line> lines;
    // A cap of 0 or less means no limit.
    const int cap = options.lineCap <= 0 ? std::numeric_limits<int>::max() : options.lineCap;
    bool cut = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A one-line label is laid out at full length, so that its natural width can be compared
        // with the room below; wrapped lines get at least 1 to work with.
        line.setLineWidth(oneLine ? unbounded : std::max(1.0, width));
        const int start = line.textStart();
        const int end = start + line.textLength();
        const bool last = static_cast<int>(lines.size()) + 1 == cap;
        const bool more = end < text_.size();
        if (last && (more || line.naturalTextWidth() > width)) {
            // The cut works on everything up to the next hard break, not just on what wrapping put
            // on this line. If "beta gamma" remains and only "beta" fitted by words, the line can
            // still show "beta ga…".
            int stop = start;
            while (stop < text_.size() && !isHardBreak(text_[stop])) ++stop;
            lines.push_back(fitted(start, stop, width, options.truncation));
            cut = true;
            break;
        }
        // textLength counts the separator that ended the line, which must not become part of a
        // piece.
        int shownEnd = end;
        while (shownEnd > start && isHardBreak(text_[shownEnd - 1])) --shownEnd;
        lines.push_back(Line{Piece{start, shownEnd - start}});
        if (last) break;
    }
    layout.endLayout();
    // Even an empty text has one line, which gives a label its height.
    if (!cut && lines.empty()) lines.push_back(Line{});
    return lines;
}

}  // namespace glim::app
