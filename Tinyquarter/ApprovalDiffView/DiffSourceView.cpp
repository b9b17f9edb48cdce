/*
 * Turns preview text into measured, ready-to-draw lines once, then paints just the rows a repaint
 * touches. The constructor escapes the text, splits it at line feeds and sends each piece through
 * classify, which removes the diff marker, cuts overlong text and expands tabs. The widest result
 * fixes the content width that the size hint and the host rely on. Painting reads the stored lines
 * without changing them, so row positions follow from the index alone.
 */
#include "Tinyquarter/ApprovalDiffView/DiffSourceView.hpp"

#include "GlimCore/Text/EscapeControlCharacters.hpp"
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"
#include "Tinyquarter/Widgets/UiFont.hpp"

#include <algorithm>
#include <cmath>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBoundaryFinder>

namespace glim::app {
namespace {

constexpr int tabColumns = 4;
constexpr double bandAlpha = 0.14;

// Made once and shared by every listing.
const QFont& listingFont() {
    // Made on first use, not at program start, because QFontDatabase needs the application object
    // to exist. The font is never destroyed, so the reference stays valid until the program ends.
    static const QFont* const font = [] {
        auto* fixed = new QFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        fixed->setPixelSize(uiFont(10.5).pixelSize());
        fixed->setWeight(QFont::Normal);
        return fixed;
    }();
    return *font;
}

QString expandTabs(const QString& text) {
    if (!text.contains(QLatin1Char('\t'))) return text;
    QString expanded;
    expanded.reserve(text.size() + tabColumns);
    for (const QChar character : text) {
        if (character == QLatin1Char('\t')) {
            // Fills up to the next multiple of four, so "a\tb" gets three spaces and a tab already
            // at column 4 gets four. Columns are counted in UTF-16 units of the text expanded so
            // far.
            expanded.append(QString(tabColumns - expanded.size() % tabColumns, QLatin1Char(' ')));
        } else {
            expanded.append(character);
        }
    }
    return expanded;
}

// A line is never longer than the limit in grapheme clusters, so no one preview line can stall
// measuring or painting; what is left is counted instead.
QString cutLongLine(const QString& text) {
    // A cluster takes at least one UTF-16 unit, so a text this short cannot exceed the limit and
    // the slow boundary walk is skipped.
    if (text.size() <= DiffSourceView::graphemeLimit) return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype cutAt = -1;
    qsizetype clusters = 0;
    while (finder.toNextBoundary() >= 0) {
        ++clusters;
        // The walk continues past the cut to count the rest. A line of 2,005 plain letters keeps
        // 2,000 and ends in "… 5 more characters". Cutting at a cluster boundary never splits a
        // surrogate pair or a letter from its accent.
        if (clusters == DiffSourceView::graphemeLimit) cutAt = finder.position();
    }
    if (clusters <= DiffSourceView::graphemeLimit) return text;
    return text.left(cutAt) +
           QStringLiteral("… %1 more characters").arg(clusters - DiffSourceView::graphemeLimit);
}

DiffSourceView::Line classify(const QString& stored, bool isDiff) {
    using Kind = DiffSourceView::LineKind;
    Kind kind = Kind::plain;
    // Just the first character decides, and whole contents are never read as a diff, so a source
    // line starting with "-" keeps it there. A hunk line such as "@@ -1 +1 @@" stays plain and
    // whole.
    if (isDiff && !stored.isEmpty()) {
        const QChar first = stored.front();
        if (first == QLatin1Char('+'))
            kind = Kind::added;
        else if (first == QLatin1Char('-'))
            kind = Kind::removed;
        else if (first == QLatin1Char(' '))
            kind = Kind::context;
    }
    const QString text = kind == Kind::plain ? stored : stored.mid(1);
    // The marker is off before tabs are expanded, so tab stops count from the text column. Cutting
    // comes first, so a tab counts as one cluster towards the limit.
    return {kind, expandTabs(cutLongLine(text))};
}

}  // namespace

DiffSourceView::DiffSourceView(const ApprovalFileChange& change, QWidget* parent)
    : QWidget(parent), isDiff_(change.format == ApprovalFileChange::Format::diff) {
    setFocusPolicy(Qt::NoFocus);
    listingText_ =
        QString::fromStdString(escapeControlCharacters(change.preview.value_or(""), TabsAndLineFeeds::keep));
    QStringList pieces = listingText_.split(QLatin1Char('\n'));
    // A closing line feed ends the last line and starts no new one: "a\nb\n" gives two lines and a
    // height of 2 * 16 + 8 = 40. An empty preview keeps its single empty piece.
    if (pieces.size() > 1 && pieces.back().isEmpty()) pieces.removeLast();
    const QFontMetricsF metrics(listingFont());
    double widest = 0;
    lines_.reserve(static_cast<std::size_t>(pieces.size()));
    for (const QString& piece : pieces) {
        Line line = classify(piece, isDiff_);
        // Kinds other than plain come only from non-empty pieces, so front() is never called on an
        // empty one.
        const double marker = line.kind == LineKind::plain ? 0 : metrics.horizontalAdvance(piece.front());
        widest = std::max(widest, marker + metrics.horizontalAdvance(line.text));
        lines_.push_back(std::move(line));
    }
    contentWidth_ = lines_.empty() ? 32 : static_cast<int>(std::ceil(widest)) + 32;
    resize(contentWidth_, contentHeight());
    setAccessibleRole(*this, QAccessible::StaticText);
    setAccessibleDescription(listingText_);
    connect(&desktop::Appearance::shared(), &desktop::Appearance::changed, this, [this] { update(); });
}

void DiffSourceView::paintEvent(QPaintEvent* event) {
    const QRect dirty = event->rect();
    QPainter painter(this);
    painter.fillRect(dirty, palette::codeBackground().in(this));
    const int count = static_cast<int>(lines_.size());
    const int first = std::max(0, (dirty.top() - topInset) / lineHeight);
    // Leaves the top inset out, which can include one row too many but never one too few. For a
    // dirty area from 16 to 31, first is 12 / 16 = 0 and end is 47 / 16 = 2, so rows 0 and 1 are
    // drawn.
    const int end = std::min(count, (dirty.top() + dirty.height() + lineHeight - 1) / lineHeight);
    if (first >= end) return;

    const QColor green = palette::positive().in(this);
    const QColor red = palette::negative().in(this);
    const QColor label = palette::label().in(this);
    const QColor secondary = palette::secondaryLabel().in(this);
    QColor greenBand = green;
    greenBand.setAlphaF(bandAlpha);
    QColor redBand = red;
    redBand.setAlphaF(bandAlpha);
    painter.setFont(listingFont());
    const QFontMetricsF metrics(listingFont());
    // Centres the font's height in the row: with a height of 12 and an ascent of 9 the baseline is
    // 2 + 9 = 11 below the row's top.
    const double baseline = (lineHeight - metrics.height()) / 2 + metrics.ascent();
    for (int index = first; index < end; ++index) {
        const Line& line = lines_[static_cast<std::size_t>(index)];
        const int y = index * lineHeight + topInset;
        const bool added = line.kind == LineKind::added;
        const bool removed = line.kind == LineKind::removed;
        if (added || removed) {
            // The band runs across the full widget width, not just under the text, so it also
            // fills a viewport wider than the content.
            painter.fillRect(QRect(0, y, width(), lineHeight), added ? greenBand : redBand);
            painter.setPen(added ? green : red);
            painter.drawText(QPointF(markerColumn, y + baseline),
                             added ? QStringLiteral("+") : QStringLiteral("\u2212"));
        }
        painter.setPen(removed ? secondary : label);
        painter.drawText(QPointF(textColumn, y + baseline), line.text);
        // Grows across paints and is not reset, so the cost of one paint is the difference between
        // two readings.
        ++linesDrawn_;
    }
}

}  // namespace glim::app
