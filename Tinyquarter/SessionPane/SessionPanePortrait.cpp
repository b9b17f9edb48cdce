/*
 * Builds the band that holds the session's picture and speech bubble, and skips the work when
 * nothing it shows has changed. Each call joins the inputs that affect the band into one text key
 * and compares it with the key of the last build; only on a difference are the old widgets cleared
 * out and new ones added. The bubble's toggle flips a flag that is part of the key, so the rebuild
 * it asks for gets past the comparison.
 */
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"

#include "Tinyquarter/Activity/LogStackView.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Pane/PanePortraitView.hpp"
#include "Tinyquarter/Pane/SpeechBubbleView.hpp"
#include "Tinyquarter/SessionCard/SpeechBubbleText.hpp"
#include "Tinyquarter/SessionPane/PortraitOfCard.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <sstream>

namespace glim::app {

namespace {

// The bubble lays out everything it holds; no one reads further than this.
constexpr int bubbleGraphemes = 4'000;

// Rows open with ';' and tiles end with a space, so a patch with rows "a b" and "c d" ends in ";a
// b ;c d ".
std::string floorText(const std::optional<scene::FloorPatch>& floor) {
    if (!floor) return "none";
    std::ostringstream text;
    text << floor->feet.x << ',' << floor->feet.y << ',' << floor->tileSize << ',' << floor->firstColumn
         << ',' << floor->firstRow;
    for (const auto& row : floor->tiles) {
        text << ';';
        for (const std::string& tile : row) text << tile << ' ';
    }
    return text.str();
}

// No model at all gives "none", while a model with neither field set gives "-/-", so the key tells
// the two apart.
std::string modelText(const std::optional<ModelIdentity>& model) {
    if (!model) return "none";
    return model->provider.value_or("-") + "/" + model->model.value_or("-");
}

}  // namespace

void SessionPaneView::fillPortrait() {
    const SessionCard& card = *card_;
    // Set before the early return below, so spokenText_ is current even when the widgets are kept.
    // card_ must hold a card by now, since it is dereferenced unchecked.
    spokenText_ = speechBubbleText(card, request_ ? &*request_ : nullptr);
    // The key holds what the bubble shows, not a last message of megabytes.
    const QString bubbleText = spokenText_ ? boundedText(*spokenText_, bubbleGraphemes) : QString();
    // Whatever changes the look of the band has to be listed here, or the comparison below keeps
    // stale widgets on screen. The renderer counts by its address, so a different renderer object
    // forces a build too.
    const std::vector<std::string> parts{card.session.description(),
                                         card.variant.rawValue,
                                         modelText(card.model),
                                         std::to_string(static_cast<int>(card.glyph)),
                                         card.sleeping ? "sleeping" : "awake",
                                         card.isRecorded ? "recorded" : "live",
                                         std::to_string(card.characterOpacity),
                                         bubbleExpanded_ ? "expanded" : "collapsed",
                                         card.recovery && card.recovery->isWaiting ? "waiting" : "-",
                                         card.recovery && card.recovery->isSending ? "sending" : "-",
                                         bubbleText.toStdString(),
                                         std::to_string(reinterpret_cast<std::uintptr_t>(icons_)),
                                         floorText(floor_)};
    std::string key;
    for (const std::string& part : parts) key += part + "|";
    if (key == portraitKey_) return;
    portraitKey_ = key;
    ++portraitBuildCount_;

    while (QLayoutItem* item = portraitLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // The bubble's own toggle may be what asked for this.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt gives up the layout item but does not delete the widget it wraps, so the two are
        // disposed of separately.
        delete item;
    }
    std::vector<QWidget*> views;
    if (icons_)
        views.push_back(new PanePortraitView(portraitCard(card), *icons_,
                                             floor_.value_or(PanePortraitView::standardFloor()), timers_));
    if (spokenText_) {
        QPointer<SessionPaneView> self(this);
        auto* bubble = new SpeechBubbleView(bubbleText, bubbleExpanded_, [self] {
            if (!self) return;
            self->bubbleExpanded_ = !self->bubbleExpanded_;
            self->rebuildKeepingScroll();
        });
        bubble->setObjectName(QStringLiteral("speechBubble"));
        views.push_back(bubble);
    } else if (!views.empty()) {
        // A portrait without a bubble gets an empty neighbour, which takes the stretch that goes
        // to the last view.
        views.push_back(new QWidget);
    }
    for (std::size_t index = 0; index < views.size(); ++index)
        portraitLayout_->addWidget(views[index], index + 1 == views.size() ? 1 : 0, Qt::AlignTop);
    portraitBand_->setVisible(!views.empty());
}

}  // namespace glim::app
