#pragma once

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimTesting/Picture.hpp"

#include <algorithm>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QScrollArea>
#include <QWidget>

namespace glim::app {

// The settings window as it is now, light and dark, for a person to look at; with `page`, also
// the page's column at its full height, as no scrolled view shows it.
inline void saveSettingsShots(QWidget& window, const std::string& name, QScrollArea* page = nullptr) {
    const std::filesystem::path folder = std::filesystem::path(GLIM_BUILD_TREE) / "test-output/settings";
    for (const bool dark : {false, true}) {
        desktop::Appearance::shared().report({.dark = dark});
        QApplication::processEvents();
        const std::string shade = dark ? "-dark" : "-light";
        glim::testing::saveGrab(window, glim::testing::askedSize(window), folder / (name + shade + ".png"));
        if (page) {
            // As wide as the page shows it, however wide its longest line would be unwrapped, and
            // as tall as it needs at that width: a column that left a band of the page blank, ran
            // past its edge or was cut short fails.
            QWidget& column = *page->widget();
            const int width = page->viewport()->width();
            const QSize asked(width, std::max(column.heightForWidth(width), page->viewport()->height()));
            glim::testing::saveGrab(column, asked, folder / (name + "-page" + shade + ".png"));
        }
    }
}

}  // namespace glim::app
