#pragma once

#include <vector>

#include <QImage>

namespace glim::art {

// The image encoded as PNG, as the art files are written.
std::vector<char> pngBytes(const QImage& image);

}  // namespace glim::art
