#pragma once

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/DetailRail.hpp"

#include <filesystem>
#include <string>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace glim::app::testing {

// Writes `view` at twice its size on the window background of the appearance, as
// test-output/<folder>/<name>-light.png or -dark.png, for a person to judge.
inline void writePicture(QWidget& view, const std::string& folderName, const std::string& name, bool dark) {
    desktop::Appearance::shared().report({.dark = dark});
    QPalette colours = view.palette();
    colours.setColor(QPalette::Window, palette::windowBackground().resolved({.dark = dark}));
    view.setPalette(colours);
    view.setAutoFillBackground(true);
    view.adjustSize();
    QApplication::processEvents();
    QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    view.render(&image);
    const std::filesystem::path folder = std::filesystem::path(GLIM_TEST_OUTPUT_DIR).parent_path() / folderName;
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / (name + (dark ? "-dark.png" : "-light.png"));
    EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG")) << path;
    desktop::Appearance::shared().clearReport();
}

inline void writeQueuePicture(QWidget& view, const std::string& name, bool dark) {
    writePicture(view, "queue", name, dark);
}

// Writes the surface's list with its detail pane beside it, as the open rail shows them, then
// hands each back to its owner.
inline void writeRailPicture(QWidget& surface, QWidget& pane, const std::string& name, bool dark) {
    QWidget* panel = pane.parentWidget();
    QWidget rail;
    auto* row = new QHBoxLayout(&rail);
    row->setSpacing(railGap);
    row->addWidget(&surface, 0, Qt::AlignTop);
    row->addWidget(&pane, 0, Qt::AlignTop);
    writeQueuePicture(rail, name, dark);
    row->removeWidget(&surface);
    row->removeWidget(&pane);
    surface.setParent(nullptr);
    pane.setParent(panel);
}

}  // namespace glim::app::testing
