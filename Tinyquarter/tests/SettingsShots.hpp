#pragma once

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimTesting/Picture.hpp"

#include <filesystem>
#include <string>

#include <QApplication>
#include <QWidget>

namespace glim::app {

// The settings window as it is now, light and dark, for a person to look at; with `whole`, also
// that widget at its full height, as no scrolled view shows it.
inline void saveSettingsShots(QWidget& window, const std::string& name, QWidget* whole = nullptr) {
    const std::filesystem::path folder = std::filesystem::path(GLIM_BUILD_TREE) / "test-output/settings";
    for (const bool dark : {false, true}) {
        desktop::Appearance::shared().report({.dark = dark});
        QApplication::processEvents();
        const std::string shade = dark ? "-dark" : "-light";
        glim::testing::saveGrab(window, glim::testing::askedSize(window), folder / (name + shade + ".png"));
        if (whole)
            // At the width the window gives it and all of the height it asks for.
            glim::testing::saveGrab(*whole, {whole->width(), glim::testing::askedSize(*whole).height()},
                                    folder / (name + "-page" + shade + ".png"));
    }
}

}  // namespace glim::app
