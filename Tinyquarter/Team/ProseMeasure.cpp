#include "Tinyquarter/Team/ProseMeasure.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QFontMetricsF>
#include <QTextLayout>

namespace glim::app {
namespace {

// Prefixes start at this many code units and grow four times each time.
constexpr qsizetype firstPrefix = 256;
constexpr qsizetype prefixGrowth = 4;

// The first `length` code units, and the low half of a pair cut there.
QString prefixOf(const QString& text, qsizetype length) {
    if (length < text.size() && text[length - 1].isHighSurrogate()) ++length;
    return text.left(length);
}

// A U+009C parts length variants of a text, which Qt's measuring and layout choose between:
// such a text is measured and laid out whole, by Qt.
bool hasLengthVariants(const QString& text) {
    return text.contains(QChar(0x9C));
}

// The text as the painter's formatting lays it out without mnemonics or expanded tabs: a line
// feed breaks the line, and a carriage return or tab is a space.
QString formattedText(const QString& text) {
    QString formatted = text;
    for (QChar& character : formatted) {
        if (character == u'\n')
            character = QChar::LineSeparator;
        else if (character == u'\r' || character == u'\t')
            character = u' ';
    }
    return formatted;
}

double laidOutHeight(const QString& text, const QFont& font, double width, double enough) {
    const QFontMetricsF metrics(font);
    if (text.isEmpty()) return std::ceil(metrics.height());
    // Lines sit on whole points, one leading apart.
    const double leading = metrics.leading();
    double height = -leading;
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1.0));
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        if (height > enough) break;
    }
    layout.endLayout();
    return std::ceil(height);
}

// Where each of the first `most` lines starts.
std::vector<int> lineStarts(const QString& text, const QFont& font, double width, int most) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    std::vector<int> starts;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1.0));
        starts.push_back(line.textStart());
        if (static_cast<int>(starts.size()) == most) break;
    }
    layout.endLayout();
    return starts;
}

}  // namespace

double proseHeight(const QString& text, const QFont& font, double width, double enough) {
    if (hasLengthVariants(text)) {
        const QRectF bounds = QFontMetricsF(font).boundingRect(
            QRectF(0, 0, std::max(width, 1.0), 1e6), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
        return std::ceil(bounds.height());
    }
    const QString formatted = formattedText(text);
    if (std::isfinite(enough)) {
        for (qsizetype length = firstPrefix; length < formatted.size(); length *= prefixGrowth) {
            const double height = laidOutHeight(prefixOf(formatted, length), font, width, enough);
            if (height > enough) return height;
        }
    }
    return laidOutHeight(formatted, font, width, enough);
}

QString foldedProse(const QString& text, const QFont& font, double width, int lines) {
    if (lines <= 0) return text;
    const QFontMetricsF metrics(font);
    for (qsizetype length = hasLengthVariants(text) ? text.size() : firstPrefix;; length *= prefixGrowth) {
        const bool whole = length >= text.size();
        const QString laidOut = whole ? text : prefixOf(text, length);
        // A prefix's lines but its last are the text's own.
        const std::vector<int> starts = lineStarts(laidOut, font, width, lines + 1);
        if (static_cast<int>(starts.size()) > lines) {
            const int lastStart = starts[static_cast<std::size_t>(lines - 1)];
            // The rest elides as its start does once that is wider than the line.
            const QString rest = laidOut.mid(lastStart).simplified();
            QString elided = metrics.elidedText(rest, Qt::ElideRight, width);
            if (!whole && elided == rest)
                elided = metrics.elidedText(text.mid(lastStart).simplified(), Qt::ElideRight, width);
            return text.left(lastStart) + elided;
        }
        if (whole) return text;
    }
}

}  // namespace glim::app
