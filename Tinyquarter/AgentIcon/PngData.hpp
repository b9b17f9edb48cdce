#pragma once

#include <optional>

#include <QByteArray>
#include <QImage>

namespace glim::app {

// The image as PNG at its own pixel size; none when it cannot be encoded.
std::optional<QByteArray> encodedPng(const QImage& image);

}  // namespace glim::app
