#pragma once

#include "GlimDesktop/Appearance/Appearance.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <QApplication>
#include <QWidget>

namespace glim::app {

// The settings window as it is now, light and dark, for a person to look at; with `whole`, also
// that widget at its full height, as no scrolled view shows it.
inline void saveSettingsShots(QWidget& window, const std::string& name, QWidget* whole = nullptr) {
    const std::string folder = std::string(GLIM_BUILD_TREE) + "/test-output/settings";
    std::filesystem::create_directories(folder);
    for (const bool dark : {false, true}) {
        desktop::Appearance::shared().report({.dark = dark});
        QApplication::processEvents();
        const std::string shade = dark ? "-dark" : "-light";
        const std::string file = folder + "/" + name + shade + ".png";
        EXPECT_TRUE(window.grab().save(QString::fromStdString(file), "PNG")) << file;
        if (!whole) continue;
        const std::string page = folder + "/" + name + "-page" + shade + ".png";
        EXPECT_TRUE(whole->grab().save(QString::fromStdString(page), "PNG")) << page;
    }
}

}  // namespace glim::app
