#pragma once

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimTesting/Picture.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/Detail/DetailRail.hpp"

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
    // A window at the size it asks for before it is laid out, where its own adjustSize would cut it
    // at two thirds of the screen, so the picture fails where laying it out leaves it at another
    // size; a view inside a window at the size the window gives it.
    // Content a view builds on the next turn of the event loop counts in what it asks for.
    view.ensurePolished();
    QApplication::processEvents();
    const bool window = view.isWindow();
    const QSize asked = window ? glim::testing::askedSize(view) : QSize();
    if (window)
        view.resize(asked);
    else
        view.adjustSize();
    QApplication::processEvents();
    const std::filesystem::path folder =
        std::filesystem::path(GLIM_TEST_OUTPUT_DIR).parent_path() / folderName;
    glim::testing::savePicture(glim::testing::renderedPicture(view, 2), window ? asked : view.size(),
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
