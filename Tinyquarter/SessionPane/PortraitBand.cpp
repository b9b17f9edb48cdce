/*
 * Keeps the portrait and speech bubble in one row and rebuilds them only when needed. Each show
 * turns its inputs into a text key and stops if the key equals the last one; otherwise it empties
 * the row and fills it again. A floor set through setFloor is only stored, so it appears at the
 * next show. Clearing drops the key, which makes the next show build again.
 */
#include "Tinyquarter/SessionPane/PortraitBand.hpp"

#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/Pane/PanePortraitView.hpp"
#include "Tinyquarter/Pane/SpeechBubbleView.hpp"
#include "Tinyquarter/SessionPane/PaneRows.hpp"
#include "Tinyquarter/SessionPane/PortraitOfCard.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QHBoxLayout>

#include <sstream>
#include <vector>

namespace glim::app {

namespace {

// The bubble lays out everything it holds; no one reads further than this.
constexpr int bubbleGraphemes = 4'000;

// Spells out the patch for the key: feet 3,4, tile size 16, first column 0, first row 2 and one
// row of tiles a and b give "3,4,16,0,2;a b ".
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

// A missing half becomes a dash, so a provider "p" without a model reads "p/-", distinct from
// "none".
std::string modelText(const std::optional<ModelIdentity>& model) {
    if (!model) return "none";
    return model->provider.value_or("-") + "/" + model->model.value_or("-");
}

}  // namespace

PortraitBand::PortraitBand(AgentIconRenderer* icons, desktop::UiTimers& timers)
    : icons_(icons), timers_(timers), view_(new QWidget) {
    view_->setObjectName(QStringLiteral("portraitBand"));
    layout_ = lineLayout(view_, 5);
    layout_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    view_->hide();
}

// Tells the caller whether a new show is worthwhile; it draws nothing itself.
bool PortraitBand::setFloor(const std::optional<scene::FloorPatch>& floor) {
    if (floor == floor_) return false;
    floor_ = floor;
    return true;
}

void PortraitBand::show(const SessionCard& card, const std::optional<std::string>& spokenText,
                        bool bubbleExpanded, std::function<void()> onToggleBubble) {
    // The key holds what the bubble shows, not a last message of megabytes.
    const QString bubbleText = spokenText ? boundedText(*spokenText, bubbleGraphemes) : QString();
    const std::vector<std::string> parts{card.session.description(),
                                         card.variant.rawValue,
                                         modelText(card.model),
                                         std::to_string(static_cast<int>(card.glyph)),
                                         card.sleeping ? "sleeping" : "awake",
                                         card.isRecorded ? "recorded" : "live",
                                         std::to_string(card.characterOpacity),
                                         bubbleExpanded ? "expanded" : "collapsed",
                                         card.recovery && card.recovery->isWaiting ? "waiting" : "-",
                                         card.recovery && card.recovery->isSending ? "sending" : "-",
                                         bubbleText.toStdString(),
                                         std::to_string(reinterpret_cast<std::uintptr_t>(icons_)),
                                         floorText(floor_)};
    std::string key;
    for (const std::string& part : parts) key += part + "|";
    // On a match the existing bubble stays with the toggle it was built with, and the one passed
    // now is dropped.
    if (key == key_) return;
    key_ = key;
    ++buildCount_;

    // Taking an item out of the layout passes on the item but does not delete its widget, so each
    // is disposed of separately.
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // The bubble's own toggle may be what asked for this.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    std::vector<QWidget*> views;
    if (icons_)
        views.push_back(new PanePortraitView(portraitCard(card), *icons_,
                                             floor_.value_or(PanePortraitView::standardFloor()), timers_));
    if (spokenText) {
        auto* bubble = new SpeechBubbleView(bubbleText, bubbleExpanded, std::move(onToggleBubble));
        bubble->setObjectName(QStringLiteral("speechBubble"));
        views.push_back(bubble);
    } else if (!views.empty()) {
        // With no bubble, an empty widget takes the stretch so the portrait stays at the left.
        views.push_back(new QWidget);
    }
    // Only the last view stretches: portrait and bubble get 0 and 1, a lone bubble gets 1.
    for (std::size_t index = 0; index < views.size(); ++index)
        layout_->addWidget(views[index], index + 1 == views.size() ? 1 : 0, Qt::AlignTop);
    view_->setVisible(!views.empty());
}

// The floor and the build count survive; only the key and the views go.
void PortraitBand::clear() {
    key_.reset();
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    view_->hide();
}

}  // namespace glim::app
