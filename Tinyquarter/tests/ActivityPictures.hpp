#pragma once

#include "GlimTesting/Picture.hpp"
#include "Tinyquarter/Palette/Palette.hpp"

#include <filesystem>
#include <string>

#include <QSize>
#include <QWidget>

namespace glim::app::testing {

// Writes `view` as it stands at twice its size over the window background of the appearance, as
// test-output/activity/<name>-light.png or -dark.png, for a person to judge; it fails the test where
// the view is not at `asked`, the size the test gave it.
inline void writeActivityPicture(QWidget& view, QSize asked, const std::string& name, bool dark) {
    const QColor ground = palette::windowBackground().resolved({.dark = dark});
    const std::filesystem::path folder =
        std::filesystem::path(GLIM_TEST_OUTPUT_DIR).parent_path() / "activity";
    glim::testing::savePicture(glim::testing::renderedPicture(view, 2, ground, QWidget::DrawChildren), asked,
                               folder / (name + (dark ? "-dark.png" : "-light.png")));
}

}  // namespace glim::app::testing
