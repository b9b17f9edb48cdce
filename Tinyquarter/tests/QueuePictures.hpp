#pragma once

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimTesting/Picture.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/DetailRail.hpp"

#include <filesystem>
#include <string>

#include <QApplication>
#include <QHBoxLayout>
#include <QWidget>

namespace glim::app::testing {

// Writes `view` at twice its size on the window background of the appearance, as
// test-output/<folder>/<name>-light.png or -dark.png, for a person to judge.
inline void writePicture(QWidget& view, const std::string& folderName, const std::string& name, bool dark) {
    desktop::Appearance::shared().report({.dark = dark});
    QPalette colours = view.palette();
    colours.setColor(QPalette::Window, palette::windowBackground().resolved({.dark = dark}));
    view.setPalette(colours);
    view.setAutoFillBackground(true);
    // A window at the size it asks for, where its own adjustSize would cut it at two thirds of the
    // screen; a view inside a window at the size the window gives it.
    if (view.isWindow())
        view.resize(glim::testing::askedSize(view));
    else
        view.adjustSize();
    QApplication::processEvents();
    const QSize asked = view.isWindow() ? glim::testing::askedSize(view) : view.size();
    const std::filesystem::path folder =
        std::filesystem::path(GLIM_TEST_OUTPUT_DIR).parent_path() / folderName;
    glim::testing::savePicture(glim::testing::renderedPicture(view, 2), asked,
                               folder / (name + (dark ? "-dark.png" : "-light.png")));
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
