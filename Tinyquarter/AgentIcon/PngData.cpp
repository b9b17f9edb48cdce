/*
 * Encodes into memory with Qt's PNG writer, so a failed save yields none, not partial bytes.
 */
#include "Tinyquarter/AgentIcon/PngData.hpp"

#include <QBuffer>

namespace glim::app {

std::optional<QByteArray> encodedPng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return std::nullopt;
    return bytes;
}

}  // namespace glim::app
