/*
 * Builds the pieces a Watch letter is put together from: fixed colours, tinted boxes, columns,
 * wrapping labels, button rows and a scroll area. The builders return new widgets without a
 * parent, and the views passed in are reparented by the Qt layouts they are added to. A caller
 * therefore nests calls from the inside out and must put the outermost widget under a parent,
 * which then owns the whole tree. Nothing is kept between calls except the colours, which live in
 * function-local statics.
 */
#include "Tinyquarter/Watch/WatchLayout.hpp"

#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Time/DateTimeFormatter.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/AgentIcon/PixelImageView.hpp"
#include "Tinyquarter/Widgets/EqualButtonsLayout.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/Widgets/TintedBox.hpp"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

namespace glim::app {
namespace watchColours {
// Returns the same object on every call, and it lives until the program ends, so a caller may pass
// its address on, as the letter does with `&watchColours::indigo()` for its border. The other
// colours here follow the same pattern.
const Colour& sheetBackground() {
    static const Colour colour = Colour::fixed(0x282A2E);
    return colour;
}
const Colour& letterPaper() {
    static const Colour colour = Colour::fixed(0xF1ECDC);
    return colour;
}
const Colour& letterInk() {
    static const Colour colour = Colour::fixed(0x28231D);
    return colour;
}
const Colour& letterFadedInk() {
    static const Colour colour = Colour::fixed(0x65594B);
    return colour;
}
const Colour& indigo() {
    static const Colour colour = Colour::fixed(0x2D2B45);
    return colour;
}
const Colour& white() {
    static const Colour colour = Colour::fixed(0xFFFFFF);
    return colour;
}
const Colour& pathBox() {
    static const Colour colour = Colour::fixed(0x3C3730);
    return colour;
}

}  // namespace watchColours

QWidget* makeTintedBox(QWidget* view, const Colour& fill, double fillOpacity, const Colour* border,
                       double borderOpacity, int inset) {
    auto* box = new TintedBox(&fill, fillOpacity, border);
    box->setBorderOpacity(borderOpacity);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(0);
    layout->addWidget(view);
    return box;
}

QWidget* makeFullWidthColumn(const std::vector<QWidget*>& views, int spacing) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* view : views) layout->addWidget(view);
    return column;
}

QWidget* makeWatcherHeadView(const HarnessIdentity& identity, AgentIconRenderer* renderer, bool fullFigure,
                             int size) {
    auto* view = new PixelImageView;
    // The cast drops the fraction: a full figure of size 24 is 24 * 1.6 = 38.4, so 38 high. The
    // size is set before the renderer is checked, so a view without an image still takes up its
    // place.
    view->setFixedSize(size, fullFigure ? static_cast<int>(size * 1.6) : size);
    if (renderer) {
        view->setImage(
            renderer->character(identity.spriteVariant,
                                fullFigure ? AgentIconRenderer::Style::body : AgentIconRenderer::Style::head,
                                false, std::nullopt));
    }
    return view;
}

TextLabel* makeWrappingLabel(const std::string& text, double points, QFont::Weight weight,
                             const Colour& colour, int lineCap, bool monospaced, Qt::Alignment alignment) {
    auto* label = new TextLabel(text, {.points = points,
                                       .weight = weight,
                                       .monospaced = monospaced,
                                       .colour = &colour,
                                       .lines = {.lineCap = lineCap},
                                       .alignment = alignment});
    // Ignored makes the layout disregard the label's preferred width, so a long line of text wraps
    // instead of pushing the dialog or card wider.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

QWidget* makeEqualButtonRow(const std::vector<QWidget*>& buttons) {
    auto* row = new QWidget;
    auto* layout = new EqualButtonsLayout(row, 8);
    for (QWidget* button : buttons) layout->addWidget(button);
    return row;
}

std::string watchDateText(Date date) {
    try {
        return DateTimeFormatter(DateTimeFormatter::DateStyle::abbreviated,
                                 DateTimeFormatter::TimeStyle::shortTime)
            .format(date);
    } catch (const Error&) {
        // A date that cannot be formatted becomes an empty text rather than an error, and the
        // letter's meta line leaves an empty date out along with its separator.
        return "";
    }
}

QWidget* makeVerticalScrollView(QWidget* view) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which lets wrapping labels reflow; with the
    // horizontal bar switched off, content wider than the viewport could not be scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setMinimumHeight(100);
    auto* document = new QWidget;
    auto* layout = new QVBoxLayout(document);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    // The stretch takes up the spare height when the content is shorter than the viewport; without
    // it the view itself would be given that height.
    layout->addStretch(1);
    scroll->setWidget(document);
    // Set after: setWidget turns filling on.
    document->setAutoFillBackground(false);
    return scroll;
}

}  // namespace glim::app
