#include "GlimArt/Images/ImageSource.hpp"

#include <QColorSpace>
#include <QImageReader>
#include <QString>

namespace glim::art {

ImageSource::ImageSource(std::string path) : path_(std::move(path)) {}

std::optional<QSize> ImageSource::headerSize() const {
    QImageReader reader(QString::fromStdString(path_));
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) return std::nullopt;
    const QSize size = reader.size();
    if (size.isValid() && size.width() > 0 && size.height() > 0) return size;
    return std::nullopt;
}

int ImageSource::imageCount() const {
    QImageReader reader(QString::fromStdString(path_));
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) return 0;
    const int count = reader.imageCount();
    return count > 0 ? count : 1;
}

std::optional<QImage> ImageSource::image(int index) const {
    QImageReader reader(QString::fromStdString(path_));
    reader.setDecideFormatFromContent(true);
    if (index < 0 || !reader.canRead()) return std::nullopt;
    if (index > 0 && !reader.jumpToImage(index)) {
        for (int skipped = 0; skipped < index; ++skipped) {
            if (reader.read().isNull()) return std::nullopt;
        }
    }
    const QImage decoded = reader.read();
    if (decoded.isNull()) return std::nullopt;
    QImage converted = decoded.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    converted.setColorSpace(QColorSpace());
    return converted;
}

}  // namespace glim::art
