#pragma once

#include "Tinyquarter/Palette/Colour.hpp"

#include <optional>
#include <string>
#include <string_view>

#include <QColor>
#include <QWidget>

namespace glim::app {

class TextLabel;

// The summary card's printed look: fixed ink colours used by its header.
namespace summaryink {
const Colour& ink();         // #23213A
const Colour& mutedInk();    // #55516E
const Colour& chipText();    // #ECE8F7
const Colour& stripTitle();  // #F2C14E
const Colour& insetFill();   // light #F4F4F4, dark #1A1A1A
}  // namespace summaryink

// The header card's surface: the pane box, always drawn light whatever the desktop's look.
class SummaryCardSurface : public QWidget {
public:
    explicit SummaryCardSurface(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A small chip naming the harness (filled with ink) or the state (outlined in its tone's ink),
// with an optional coloured square before the text. Painted; the text is shown literally.
class SummaryChipView : public QWidget {
public:
    enum class Style { filled, outlined };

    explicit SummaryChipView(Style style, QWidget* parent = nullptr);

    void setText(std::string_view text);
    const QString& text() const { return text_; }
    void setInk(const Colour& ink);
    const Colour& ink() const { return *ink_; }
    void setSquare(std::optional<QColor> square);
    const std::optional<QColor>& square() const { return square_; }
    Style style() const { return style_; }
    // Where the text starts, from the chip's left edge.
    double textLeft() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font() const;

    Style style_;
    QString text_;
    const Colour* ink_;
    std::optional<QColor> square_;
};

// A dark ink strip: a gold title beside a content view (the context bar).
class InkStripView : public QWidget {
public:
    InkStripView(const std::string& title, QWidget* content, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A command in a rounded inset, monospaced on one line, cut in the middle; the whole command is
// its tooltip.
class MonoInsetView : public QWidget {
public:
    explicit MonoInsetView(QWidget* parent = nullptr);

    void setText(std::string_view text);
    TextLabel* label() const { return label_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextLabel* label_;
};

}  // namespace glim::app
