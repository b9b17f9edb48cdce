/*
 * Lets a test write the picture it expects as text and compare it with a rendered image. The rows
 * become an image through the palette, and the comparison returns a string, so that a failed check
 * against "" prints the size or pixel that differs.
 */
#pragma once

#include <QImage>

#include <map>
#include <string>
#include <vector>

namespace glim::sg::testing {

// Small pictures written as rows of one character per pixel, top row first.
inline const std::map<char, QRgb>& palette() {
    static const std::map<char, QRgb> colours = {
        {'.', qRgba(0, 0, 0, 255)},     {'_', qRgba(0, 0, 0, 0)},       {'R', qRgba(255, 0, 0, 255)},
        {'G', qRgba(0, 255, 0, 255)},   {'B', qRgba(0, 0, 255, 255)},   {'W', qRgba(255, 255, 255, 255)},
        {'Y', qRgba(255, 255, 0, 255)}, {'C', qRgba(0, 255, 255, 255)}, {'M', qRgba(255, 0, 255, 255)},
    };
    return colours;
}

// The picture with each pixel blown up to `scale` × `scale`, premultiplied like rendered images.
inline QImage bitmap(const std::vector<std::string>& rows, int scale = 1) {
    const int height = static_cast<int>(rows.size());
    // The first row sets the width, so the other rows need at least as many characters; no rows
    // give a 0 × 0 picture.
    const int width = rows.empty() ? 0 : static_cast<int>(rows.front().size());
    QImage image(width * scale, height * scale, QImage::Format_ARGB32_Premultiplied);
    // Integer division maps pixels back to characters: at scale 2, pixels 0 and 1 read character
    // 0. A character outside the palette throws std::out_of_range.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qPremultiply(palette().at(rows[y / scale][x / scale])));
    return image;
}

// Empty when the images match; otherwise where they first differ.
inline std::string difference(const QImage& actual, const QImage& expected) {
    // Sizes are compared first because the loops below use the left image's bounds to read both.
    if (actual.size() != expected.size())
        return "size " + std::to_string(actual.width()) + "x" + std::to_string(actual.height()) +
               ", expected " + std::to_string(expected.width()) + "x" + std::to_string(expected.height());
    const QImage left = actual.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage right = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width(); ++x)
            if (left.pixel(x, y) != right.pixel(x, y))
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is #" +
                       QString::number(left.pixel(x, y), 16).toStdString() + ", expected #" +
                       QString::number(right.pixel(x, y), 16).toStdString();
    return {};
}

}  // namespace glim::sg::testing
