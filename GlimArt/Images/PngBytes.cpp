/*
 * Encodes an image as PNG through an in-memory Qt buffer and returns the bytes as a vector.
 */
#include "GlimArt/Images/PngBytes.hpp"

#include <QBuffer>
#include <QByteArray>

namespace glim::art {

std::vector<char> pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

}  // namespace glim::art
