/*
 * Converts layouts and modes to and from their texts, and derives the visible layout from the mode
 * and the hidden flag.
 */
#include "Tinyquarter/Menu/OfficePresentation.hpp"

namespace glim::app {

std::string_view toString(OfficePresentation presentation) {
    switch (presentation) {
        case OfficePresentation::floatingOffice:
            return "Floating Office";
        case OfficePresentation::floatingBar:
            return "Floating Bar";
        case OfficePresentation::windowed:
            return "Windowed";
    }
    // Reached only by a value outside the enum, such as one made by a cast.
    return "Floating Office";
}

// Compares with toString's own texts, so a changed title also changes what is accepted here. Case
// counts: "Windowed" is found, "windowed" gives none.
std::optional<OfficePresentation> parseOfficePresentation(std::string_view rawValue) {
    for (OfficePresentation presentation : allOfficePresentations) {
        if (toString(presentation) == rawValue) return presentation;
    }
    return std::nullopt;
}

std::string_view toString(PresentationMode mode) {
    return mode == PresentationMode::windowed ? "windowed" : "overlay";
}

std::optional<PresentationMode> parsePresentationMode(std::string_view rawValue) {
    if (rawValue == "overlay") return PresentationMode::overlay;
    if (rawValue == "windowed") return PresentationMode::windowed;
    return std::nullopt;
}

OfficePresentation resolve(PresentationMode mode, bool officeHidden) {
    if (mode == PresentationMode::windowed) return OfficePresentation::windowed;
    return officeHidden ? OfficePresentation::floatingBar : OfficePresentation::floatingOffice;
}

}  // namespace glim::app
