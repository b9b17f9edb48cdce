/*
 * Builds the Explain card once, in the constructor, from the state the controller holds at that
 * moment, and paints the frame behind it. Failure, reading and ready each supply the title;
 * reading then adds a progress bar, and ready adds rows of chips and a footer. failed_ is kept for
 * paintEvent, which picks the frame's colours by it. Members for parts the state doesn't call for
 * stay null or empty.
 */
#include "Tinyquarter/ExplainController/ExplainCardView.hpp"

#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/AgentIcon/PixelImageView.hpp"
#include "Tinyquarter/ExplainController/ExplainChip.hpp"
#include "Tinyquarter/ExplainController/ExplainController.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/PixelBarView.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <algorithm>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace glim::app {
namespace {

using Kind = ScriptExplanation::Finding::Kind;

// The Ignored horizontal policy makes the layout disregard the text's preferred width, so a long
// summary takes the width the card has instead of forcing the card wider.
TextLabel* cardLabel(const std::string& text, double points) {
    auto* label = new TextLabel(
        text, {.points = points, .colour = &palette::secondaryLabel(), .lines = {.lineCap = 0}});
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

const Colour& kindColour(Kind kind) {
    switch (kind) {
        case Kind::deletes:
            return palette::negative();
        case Kind::network:
            return palette::explainNetwork();
        case Kind::writes:
            return palette::positive();
        case Kind::runs:
        case Kind::reads:
            return palette::secondaryLabel();
    }
    // Reached only by a value outside the enumerators above; with no default case, the compiler
    // can warn when a new kind is left out.
    return palette::secondaryLabel();
}

std::string upper(std::string_view text) {
    std::string result(text);
    // toupper is undefined for negative values other than EOF, so each byte goes through unsigned
    // char first.
    std::ranges::transform(result, result.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

}  // namespace

ExplainCardView::ExplainCardView(const QueueItem& item, const ExplainProvider& provider,
                                 const ExplainController& controller, AgentIconRenderer* icons,
                                 QWidget* parent)
    : QWidget(parent) {
    const ExplainState state = controller.state(item);
    failed_ = std::holds_alternative<ExplainState::Failed>(state.value);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(9, 9, 9, 9);
    stack->setSpacing(7);

    // identities() returns by value, so the copy must have a name: the iterator found below points
    // into it.
    const auto identities = controller.identities();
    const auto identity = std::ranges::find(identities, provider.harness, &HarnessIdentity::id);
    // The icon follows the provider's harness, which an override can make different from the
    // request's own. The request's sprite is used when that harness has no identity in the list.
    const SpriteVariantID variant =
        identity != identities.end() ? identity->spriteVariant : item.harness.spriteVariant;
    icon_ = new PixelImageView;
    icon_->setFixedSize(24, 24);
    if (icons)
        icon_->setImage(
            icons->icon(variant, GlyphState::quiet, AgentIconRenderer::Style::head, std::nullopt));

    std::string titleText;
    if (const auto* failed = std::get_if<ExplainState::Failed>(&state.value)) titleText = failed->message;
    if (state.isReading()) {
        std::size_t lines = 0;
        if (const auto* approval = item.request.approvalRequest(); approval && approval->shellCommand)
            lines = static_cast<std::size_t>(std::ranges::count(*approval->shellCommand, '\n')) + 1;
        titleText = "· · ·   Reading " + std::to_string(lines) + " lines…";
    }
    const auto* ready = std::get_if<ExplainState::Ready>(&state.value);
    if (ready) titleText = ready->explanation.summary;
    title_ = cardLabel(titleText, 11);
    if (ready) title_->setColour(palette::label());

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(icon_, 0, Qt::AlignTop);
    header->addWidget(title_, 1);
    // The icon and title were made without a parent; adding the header to the card's own layout
    // makes them the card's children.
    stack->addLayout(header);

    if (state.isReading()) {
        auto* bar = new PixelBarView({.frame = 2, .fill = 8});
        bar->showIndeterminate(palette::accent().in(this));
        bar->setAccessibleName(QStringLiteral("Reading script"));
        stack->addWidget(bar);
        stack->addWidget(
            cardLabel(provider.name + " · " + provider.model + " · usually under 10 s. esc stops it.", 10));
    }
    if (ready) {
        std::vector<ExplainChip*> row;
        // Lays out the chips gathered so far, then moves them into chipRows_ and leaves row empty
        // for the next batch.
        const auto addRow = [&] {
            auto* line = new QHBoxLayout;
            line->setSpacing(5);
            for (auto* chip : row) line->addWidget(chip);
            line->addStretch(1);
            stack->addLayout(line);
            chipRows_.push_back(std::exchange(row, {}));
        };
        for (const Kind kind : allScriptFindingKinds) {
            const auto count =
                std::ranges::count(ready->explanation.findings, kind, &ScriptExplanation::Finding::kind);
            if (count == 0) continue;
            // A full row is flushed only when another chip is due, so no empty row is made. With
            // four kinds found, the rows hold 3 and 1.
            if (row.size() == 3) addRow();
            row.push_back(new ExplainChip(upper(toString(kind)) + " " + std::to_string(count),
                                          kindColour(kind), false));
        }
        // Flushes the last, possibly short, row; with no findings there is nothing to flush.
        if (!row.empty()) addRow();
        if (!ready->explanation.couldntTell.empty()) {
            couldntTell_ =
                new ExplainChip("COULDN'T TELL " + std::to_string(ready->explanation.couldntTell.size()),
                                palette::caution(), true);
            stack->addWidget(couldntTell_);
        }
        // Names the provider stored with the result, not the constructor's argument, because the
        // overrides may have changed since the reading.
        footer_ = cardLabel(
            "Read by " + ready->provider.name + " · " + ready->provider.model + ". It can be wrong.", 10);
        stack->addWidget(footer_);
    }
}

void ExplainCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette::explainCardFill().in(this);
    QColor border = palette::explainCardBorder().in(this);
    if (failed_) {
        fill = palette::label().in(this);
        fill.setAlphaF(0.04);
        border = palette::label().in(this);
        border.setAlphaF(0.12);
    }
    QPainterPath frame;
    // The half-pixel inset centres the 1-pixel border on whole pixels. On a card 100 wide the path
    // runs from 0.5 to 99.5, so the stroke covers 0 to 100 and isn't clipped.
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(frame, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(frame);
}

}  // namespace glim::app
