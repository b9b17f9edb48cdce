#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include <QImage>

namespace glim::art {

// An animated GIF of same-sized images: one global palette built from every image's colours
// in ascending order, index 0 transparent, each image whole with disposal 2 ("restore to
// background"), looping forever. Pixels must be fully opaque or fully clear and the images
// may hold at most 255 colours together; otherwise std::invalid_argument names the problem.
std::vector<char> encodeGif(const std::vector<QImage>& images, int delayCentiseconds);

}  // namespace glim::art
