/*
 * Turns runs of text into escaped, bounded and laid-out lines, and paints, measures and selects
 * from those same lines. The text and style setters end in rebuild, which joins the runs into one
 * shown string and gives it to a TextLines with a font for each run. The lines for a width are
 * then computed on demand and kept until the width or the content changes. Selection positions
 * count code units of the shown string, so they hold only as long as that string does.
 */
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include "GlimCore/Text/EscapeControlCharacters.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"
#include "Tinyquarter/Widgets/UiFont.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

namespace glim::app {

namespace {

// A label lays out at most this many grapheme clusters per line it may show; a tooltip this many.
constexpr int graphemesPerLine = 1'000;
constexpr int tooltipGraphemes = 4'000;

// Where the `limit`th grapheme cluster of `text` ends; none when it holds fewer, `found` of them.
std::optional<qsizetype> clusterEnd(QStringView text, int limit, int& found) {
    // For "abc", a limit of 5 yields none with `found` at 3, while a limit of 3 yields 3: a text
    // that ends exactly at the limit still counts as reaching it.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    for (found = 0; found < limit; ++found)
        if (finder.toNextBoundary() < 0) return std::nullopt;
    return finder.position();
}

// A cluster is rarely more than a few code units, so a long text is first searched only in a
// prefix of this many units a cluster. A boundary found there is one of the whole text when a
// whole character follows it within the prefix (the rules look one character ahead): four units
// cover a surrogate pair or the replacements of a UTF-8 sequence cut at the prefix's end.
constexpr qsizetype unitsPerCluster = 8;
constexpr qsizetype prefixMargin = 4;

qsizetype prefixUnits(int limit) {
    return static_cast<qsizetype>(limit) * unitsPerCluster + prefixMargin;
}

// `prefix` cut after `limit` clusters with "…", when they end well inside it.
std::optional<QString> cutWithinPrefix(QStringView prefix, int limit) {
    int found = 0;
    const std::optional<qsizetype> at = clusterEnd(prefix, limit, found);
    if (!at || *at + prefixMargin > prefix.size()) return std::nullopt;
    return prefix.left(*at).toString() + TextLines::ellipsis();
}

// `text` cut after `limit` grapheme clusters, with "…" when anything was cut; `limit` less the
// clusters kept.
QString cutToGraphemes(const QString& text, int& limit) {
    // With a limit of 1,000 the prefix is 8,004 units and the cut must fall at 8,000 or before.
    // Where the clusters are so long that it does not, the whole text is searched below.
    if (text.size() > prefixUnits(limit)) {
        if (std::optional<QString> cut = cutWithinPrefix(QStringView(text).left(prefixUnits(limit)), limit)) {
            limit = 0;
            return *std::move(cut);
        }
    }
    int found = 0;
    const std::optional<qsizetype> at = clusterEnd(text, limit, found);
    if (!at) {
        limit -= found;
        return text;
    }
    // A text of exactly `limit` clusters uses up the limit too, but comes back whole and without
    // "…".
    limit = 0;
    return *at >= text.size() ? text : text.left(*at) + TextLines::ellipsis();
}

}  // namespace

// Control characters are not escaped here; the result is still raw text.
QString boundedText(std::string_view text, int graphemes) {
    // A UTF-16 code unit takes at most three bytes of UTF-8: only a prefix is decoded when it is
    // long enough to hold the clusters kept.
    const auto prefixBytes = static_cast<std::size_t>(prefixUnits(graphemes)) * 3;
    // For 1,000 clusters this is 24,012 bytes. A cut through the middle of a character only spoils
    // the prefix's last units, which the margin keeps out of the result.
    if (text.size() > prefixBytes) {
        if (std::optional<QString> cut = cutWithinPrefix(
                QString::fromUtf8(text.data(), static_cast<qsizetype>(prefixBytes)), graphemes))
            return *std::move(cut);
    }
    return cutToGraphemes(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), graphemes);
}

TextLabel::TextLabel(QWidget* parent) : TextLabel({}, Style{}, parent) {}

TextLabel::TextLabel(std::string_view text, const Style& style, QWidget* parent)
    : QWidget(parent), style_(style) {
    setFocusPolicy(Qt::NoFocus);
    setAccessibleRole(*this, QAccessible::StaticText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    runs_.push_back(Run{std::string(text)});
    // rebuild creates `layout_`, which the other methods dereference unchecked, so it has to run
    // before the constructor ends.
    rebuild();
}

// The shortcut holds only for a single run without colour, weight or fixed font of its own;
// otherwise the same text could still look different and has to be set anew.
void TextLabel::setText(std::string_view text) {
    // Views stamped on every refresh mostly set the text they already show.
    if (runs_.size() == 1 && runs_[0].text == text && !runs_[0].colour && !runs_[0].weight &&
        !runs_[0].monospaced)
        return;
    setRuns({Run{std::string(text)}});
}

void TextLabel::setRuns(std::vector<Run> runs) {
    runs_ = std::move(runs);
    rebuild();
}

// A new style needs a full rebuild and not just a repaint: the line cap decides how line feeds are
// escaped and how much text is kept, and the fonts change every width.
void TextLabel::setStyle(const Style& style) {
    style_ = style;
    rebuild();
}

void TextLabel::setColour(const Colour& colour) {
    // Only the address is kept, so the colour must outlive the label or its next change of style;
    // a temporary must not be passed.
    style_.colour = &colour;
    rebuild();
}

// Escaping comes first, so the limit counts what is shown. The cut comes before the conversion to
// markup, where it could split a tag or an entity; the conversion keeps Qt from reading the text
// itself as rich text.
QString plainTextToolTip(std::string_view text) {
    int limit = tooltipGraphemes;
    return Qt::convertFromPlainText(
        cutToGraphemes(QString::fromStdString(escapeControlCharacters(text, TabsAndLineFeeds::keep)), limit));
}

void TextLabel::setToolTipText(std::string_view text) {
    setToolTip(plainTextToolTip(text));
}

QFont TextLabel::fontFor(std::optional<QFont::Weight> weight, bool monospaced) const {
    const QFont::Weight chosen = weight.value_or(style_.weight);
    QFont font = style_.monospaced || monospaced ? uiMonospacedFont(style_.points, chosen)
                                                 : uiFont(style_.points, chosen);
    font.setStrikeOut(style_.struckThrough);
    return font;
}

void TextLabel::setSelectable(bool selectable) {
    selectable_ = selectable;
    // A click gives it the keyboard, so Ctrl+C copies what was just selected.
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
    if (selectable)
        setCursor(Qt::IBeamCursor);
    else
        unsetCursor();
    anchor_ = end_ = 0;
    update();
}

// The anchor lies after the end when the pointer was dragged backwards: anchor 7 and end 3 give
// the 4 units from 3.
QString TextLabel::selectedText() const {
    const int start = std::min(anchor_, end_);
    return shown_.mid(start, std::max(anchor_, end_) - start);
}

void TextLabel::selectAll() {
    anchor_ = 0;
    end_ = static_cast<int>(shown_.size());
    update();
}

void TextLabel::copySelection() const {
    // With nothing selected the clipboard keeps what it holds.
    if (anchor_ != end_) QGuiApplication::clipboard()->setText(selectedText());
}

double TextLabel::lineStart(double lineWidth) const {
    double x = 0;
    if (style_.alignment & Qt::AlignRight) x = width() - lineWidth;
    if (style_.alignment & Qt::AlignHCenter) x = (width() - lineWidth) / 2;
    // A line wider than the label starts at 0 so that its beginning stays visible: a right-aligned
    // line of 200 in a width of 160 would otherwise start at -40.
    return std::max(0.0, x);
}

// Finds the line from the height, then the place in it from a layout prepared as for painting,
// less the alignment's offset. A point above or below the text takes the first or last line, so a
// drag may leave the label. textPosition turns the place in the painted line, ellipsis included,
// into one in the shown text.
int TextLabel::positionAt(QPointF point) const {
    const std::vector<TextLines::Line>& lines = linesFor(width());
    if (lines.empty()) return 0;
    const int index =
        std::clamp(static_cast<int>(point.y() / lineHeight()), 0, static_cast<int>(lines.size()) - 1);
    const TextLines::Line& line = lines[static_cast<std::size_t>(index)];
    QTextLayout layout;
    layout_->prepare(layout, line);
    if (layout.lineCount() == 0) return layout_->textPosition(line, 0);
    const QTextLine shown = layout.lineAt(0);
    return layout_->textPosition(line, shown.xToCursor(point.x() - lineStart(shown.naturalTextWidth())));
}

void TextLabel::mousePressEvent(QMouseEvent* event) {
    // QWidget's own handler ignores the press, which passes it on to the parent widget.
    if (!selectable_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    anchor_ = end_ = positionAt(event->position());
    update();
}

void TextLabel::mouseMoveEvent(QMouseEvent* event) {
    if (!selectable_ || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    end_ = positionAt(event->position());
    update();
}

// In "one two" a double click at 5 goes back to the boundary at 4 and on to 7, selecting "two"; at
// 3, itself a boundary, it selects the space from 3 to 4.
void TextLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!selectable_ || event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    const int at = positionAt(event->position());
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, shown_);
    words.setPosition(at);
    const qsizetype start = words.isAtBoundary() ? at : words.toPreviousBoundary();
    // The search backwards moved the finder, so it is put back before searching forwards.
    words.setPosition(at);
    const qsizetype next = words.toNextBoundary();
    anchor_ = static_cast<int>(std::max<qsizetype>(start, 0));
    end_ = next < 0 ? static_cast<int>(shown_.size()) : static_cast<int>(next);
    update();
}

void TextLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (!selectable_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // X11's selection: a middle click elsewhere pastes it.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (anchor_ != end_ && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void TextLabel::keyPressEvent(QKeyEvent* event) {
    if (!selectable_) return QWidget::keyPressEvent(event);
    if (event->matches(QKeySequence::Copy)) {
        // The shortcut is consumed even when nothing is selected.
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TextLabel::contextMenuEvent(QContextMenuEvent* event) {
    if (!selectable_) return QWidget::contextMenuEvent(event);
    QMenu menu(this);
    // Whether Copy is enabled is settled as the menu opens; exec blocks until it closes, which
    // lets the menu live on the stack.
    menu.addAction(QStringLiteral("Copy"), this, [this] { copySelection(); })->setEnabled(anchor_ != end_);
    menu.addAction(QStringLiteral("Select All"), this, [this] { selectAll(); });
    menu.exec(event->globalPos());
}

// Rebuilds all that derives from the runs and the style. Spans, fonts and colours are filled in
// step, so a run's index picks its entry in each of them.
void TextLabel::rebuild() {
    const TabsAndLineFeeds keep =
        style_.lines.lineCap == 1 ? TabsAndLineFeeds::escape : TabsAndLineFeeds::keep;
    // The old text is kept for comparison: if only the look changes, the selection's positions
    // still fit and it survives.
    const QString before = std::exchange(shown_, QString());
    colours_.clear();
    std::vector<TextLines::Span> spans;
    std::vector<QFont> fonts;
    // However long a text is, only what a capped label can show is laid out.
    int budget =
        style_.lines.lineCap > 0 ? style_.lines.lineCap * graphemesPerLine : std::numeric_limits<int>::max();
    for (const Run& run : runs_) {
        if (budget == 0) break;
        QString text = QString::fromStdString(escapeControlCharacters(run.text, keep));
        // Each run uses up part of the budget. With 1,000 for one line, runs of 600 and 700
        // clusters leave the first whole, cut the second after 400 and skip any that follow.
        if (budget != std::numeric_limits<int>::max()) text = cutToGraphemes(text, budget);
        const int index = static_cast<int>(fonts.size());
        spans.push_back({static_cast<int>(shown_.size()), static_cast<int>(text.size()), index});
        fonts.push_back(fontFor(run.weight, run.monospaced));
        colours_.push_back(&palette::asText(run.colour      ? *run.colour
                                            : style_.colour ? *style_.colour
                                                            : palette::label()));
        shown_ += text;
    }
    layout_.emplace(shown_, std::move(spans), std::move(fonts));
    // The kept lines hold positions and breaks of the layout just replaced.
    cached_.reset();
    if (shown_ != before) anchor_ = end_ = 0;
    setAccessibleName(shown_);
    updateGeometry();
    update();
}

// Every line has the height of the label's own font, whatever the fonts of its runs; positionAt
// relies on this when it divides by it.
int TextLabel::lineHeight() const {
    return static_cast<int>(std::ceil(QFontMetricsF(fontFor({})).lineSpacing()));
}

// Holds the lines of one width only. The reference returned is valid until a call with another
// width or a rebuild, so it must not be kept across either.
const std::vector<TextLines::Line>& TextLabel::linesFor(int width) const {
    if (!cached_ || cached_->first != width) cached_.emplace(width, layout_->linesAt(width, style_.lines));
    return cached_->second;
}

QStringList TextLabel::linesAt(int width) const {
    QStringList lines;
    for (const TextLines::Line& line : linesFor(width)) lines.push_back(layout_->textOf(line));
    return lines;
}

bool TextLabel::isTruncated() const {
    for (const TextLines::Line& line : linesFor(width())) {
        for (const TextLines::Piece& piece : line) {
            if (piece.isEllipsis) return true;
        }
    }
    return false;
}

// The natural width is rounded up, as rounding down could make the widest line wrap or be cut at
// the very size asked for.
QSize TextLabel::sizeHint() const {
    const int width = static_cast<int>(std::ceil(layout_->naturalWidth()));
    return {width, hasHeightForWidth() ? heightForWidth(width) : lineHeight()};
}

// Lets a layout shrink the label to the width of a lone "…".
QSize TextLabel::minimumSizeHint() const {
    const int ellipsis =
        static_cast<int>(std::ceil(QFontMetricsF(fontFor({})).horizontalAdvance(TextLines::ellipsis())));
    return {ellipsis, lineHeight()};
}

// An empty text still yields one line, so the height never falls to 0.
int TextLabel::heightForWidth(int width) const {
    return static_cast<int>(linesFor(width).size()) * lineHeight();
}

int TextLabel::cappedHeight() const {
    return std::max(style_.lines.lineCap, 1) * lineHeight();
}

void TextLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    std::vector<QColor> colours;
    // Colours are resolved at each paint and not in rebuild, so a change of appearance needs no
    // new layout.
    for (const Colour* colour : colours_) colours.push_back(colour->in(this));
    QTextCharFormat selected;
    selected.setBackground(palette::selection().in(this));
    selected.setForeground(palette::selectedText().in(this));
    const int start = std::min(anchor_, end_);
    const int end = std::max(anchor_, end_);
    const int height = lineHeight();
    int y = 0;
    for (const TextLines::Line& line : linesFor(width())) {
        QTextLayout layout;
        layout_->prepare(layout, line, colours);
        if (layout.lineCount() > 0) {
            const QPointF at(lineStart(layout.lineAt(0).naturalTextWidth()), y);
            layout.draw(&painter, at,
                        start < end ? layout_->ranges(line, start, end, selected)
                                    : QList<QTextLayout::FormatRange>{});
        }
        y += height;
    }
}

}  // namespace glim::app
