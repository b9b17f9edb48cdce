#pragma once

#include <optional>
#include <string_view>

namespace glim::app {

// How the office is shown; the raw values are also the Layout menu's titles.
enum class OfficePresentation { floatingOffice, floatingBar, windowed };

inline constexpr OfficePresentation allOfficePresentations[] = {
    OfficePresentation::floatingOffice, OfficePresentation::floatingBar, OfficePresentation::windowed};

// "Floating Office", "Floating Bar", "Windowed".
std::string_view toString(OfficePresentation presentation);
// Exactly those three texts.
std::optional<OfficePresentation> parseOfficePresentation(std::string_view rawValue);

// Which surface hosts the office, kept in the user defaults under "PresentationMode".
enum class PresentationMode { overlay, windowed };

std::string_view toString(PresentationMode mode);
// "overlay" or "windowed"; anything else is none.
std::optional<PresentationMode> parsePresentationMode(std::string_view rawValue);

// The layout the user sees: windowed in the windowed mode, else the bar while the office is hidden.
OfficePresentation resolve(PresentationMode mode, bool officeHidden);

}  // namespace glim::app
