#pragma once

#include "Tinyquarter/Palette/Colour.hpp"
#include "Tinyquarter/Widgets/TextLines.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QFont>
#include <QWidget>

namespace glim::app {

// A tooltip that shows harness or stored text literally, its control characters escaped.
QString plainTextToolTip(std::string_view text);
// `text` cut after `graphemes` grapheme clusters with "…", for views that lay out what they hold;
// however long the text, only about what is kept is decoded.
QString boundedText(std::string_view text, int graphemes);

// The one label of the interface: plain text painted in runs, never read as markup, wrapped at
// words or anywhere, capped at a number of lines and cut with "…" at the tail or in the middle.
// Every text is harness or stored text and goes through escapeControlCharacters: a wrapping
// label keeps line feeds and tabs, a one-line label shows them escaped like every other control
// or format character (U+202E, BEL), so no text can reorder or hide what the label shows.
class TextLabel : public QWidget {
    Q_OBJECT

public:
    using Wrap = TextLines::Wrap;
    using Truncation = TextLines::Truncation;

    struct Run {
        std::string text;
        const Colour* colour = nullptr;            // the label's colour when none
        std::optional<QFont::Weight> weight = {};  // the label's weight when none
        bool monospaced = false;                   // in the fixed font even when the label is not
    };

    struct Style {
        double points = 12;
        QFont::Weight weight = QFont::Normal;
        bool monospaced = false;
        // The label colour of the palette when none; a semantic hue is painted as its text member.
        const Colour* colour = nullptr;
        TextLines::Options lines{};
        Qt::Alignment alignment = Qt::AlignLeft;
        bool struckThrough = false;  // every run crossed out with a single line
    };

    explicit TextLabel(QWidget* parent = nullptr);
    TextLabel(std::string_view text, const Style& style, QWidget* parent = nullptr);

    void setText(std::string_view text);
    void setRuns(std::vector<Run> runs);
    void setStyle(const Style& style);
    void setColour(const Colour& colour);
    // The tooltip, escaped with line feeds kept and given to Qt as plain text.
    void setToolTipText(std::string_view text);

    // Lets the pointer select the text (a double click a word) and Ctrl+C, Ctrl+A or the context
    // menu copy it; off by default, when the label leaves the mouse to what lies under it.
    void setSelectable(bool selectable);
    bool isSelectable() const { return selectable_; }
    // What is selected, as shown: control characters escaped.
    QString selectedText() const;
    void selectAll();

    const Style& style() const { return style_; }
    // Everything the label holds, escaped, before any cut at a line; a capped label holds at
    // most 1,000 grapheme clusters a line, the rest cut with "…".
    const QString& text() const { return shown_; }
    // The lines painted at a width, ellipses included.
    QStringList linesAt(int width) const;
    QStringList shownLines() const { return linesAt(width()); }
    bool isTruncated() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return style_.lines.lineCap != 1; }
    int heightForWidth(int width) const override;
    // As high as its most lines, whatever it holds; one line when it has no cap.
    int cappedHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The place in the shown text under `point`.
    int positionAt(QPointF point) const;
    // Where a line painted at `lineWidth` starts, by the alignment.
    double lineStart(double lineWidth) const;
    void copySelection() const;
    QFont fontFor(std::optional<QFont::Weight> weight, bool monospaced = false) const;
    int lineHeight() const;
    const std::vector<TextLines::Line>& linesFor(int width) const;
    void rebuild();

    Style style_;
    std::vector<Run> runs_;
    QString shown_;
    std::vector<const Colour*> colours_;
    std::optional<TextLines> layout_;
    mutable std::optional<std::pair<int, std::vector<TextLines::Line>>> cached_;
    bool selectable_ = false;
    // The selection runs from the anchor, where the press was, to the end the pointer moved to.
    int anchor_ = 0;
    int end_ = 0;
};

}  // namespace glim::app
