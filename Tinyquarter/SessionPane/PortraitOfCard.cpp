/*
 * Builds a portrait's card by copying chosen fields from a session's card, keeping no state
 * between calls.
 */
#include "Tinyquarter/SessionPane/PortraitOfCard.hpp"

namespace glim::app {

PortraitCard portraitCard(const SessionCard& card) {
    PortraitCard portrait{.isRecorded = card.isRecorded,
                          .glyph = card.glyph,
                          .sleeping = card.sleeping,
                          .variant = card.variant,
                          .model = card.model,
                          .characterOpacity = card.characterOpacity,
                          .harnessName = card.harnessName,
                          .recovery = std::nullopt};
    // Recovery is a nested type of its own, so it is rebuilt field by field; a card without one
    // leaves nullopt.
    if (card.recovery)
        portrait.recovery = PortraitCard::Recovery{.isWaiting = card.recovery->isWaiting,
                                                   .isSending = card.recovery->isSending};
    return portrait;
}

}  // namespace glim::app
