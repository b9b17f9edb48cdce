/*
 * Converts the current edition's display name, read as UTF-8, to the message boxes' title.
 */
#include "GlimDesktop/Dialogs/ProductTitle.hpp"

#include "GlimCore/Configuration/AppEdition.hpp"

namespace glim::desktop {

QString productTitle() {
    const std::string_view name = displayName(currentAppEdition());
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace glim::desktop
