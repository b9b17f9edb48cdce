#include "GlimArt/Images/ImageSource.hpp"

#include "GlimSystem/Files/ReadFile.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QImageReader>

#include <cstddef>
#include <exception>

namespace glim::art {
namespace {

// Compressed, an image is smaller than the pixels the reader may decode it into (64 MB).
constexpr std::size_t maximumFileBytes = 64 << 20;

// `read` given a reader over the file's bytes; `otherwise` when the file is missing, too large or
// no regular file: a named pipe at a sheet's path would hold the reader, and the window with it.
template <class Result, class Read>
Result withReader(const std::string& path, Result otherwise, Read read) {
    QByteArray bytes;
    try {
        const std::string contents = sys::readFile(path, maximumFileBytes);
        bytes = QByteArray(contents.data(), static_cast<qsizetype>(contents.size()));
    } catch (const std::exception&) {
        return otherwise;
    }
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return otherwise;
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) return otherwise;
    return read(reader);
}

}  // namespace

ImageSource::ImageSource(std::string path) : path_(std::move(path)) {}

std::optional<QSize> ImageSource::headerSize() const {
    return withReader(path_, std::optional<QSize>(), [](QImageReader& reader) -> std::optional<QSize> {
        const QSize size = reader.size();
        if (size.isValid() && size.width() > 0 && size.height() > 0) return size;
        return std::nullopt;
    });
}

int ImageSource::imageCount() const {
    return withReader(path_, 0, [](QImageReader& reader) {
        const int count = reader.imageCount();
        return count > 0 ? count : 1;
    });
}

std::optional<QImage> ImageSource::image(int index) const {
    if (index < 0) return std::nullopt;
    return withReader(path_, std::optional<QImage>(), [index](QImageReader& reader) -> std::optional<QImage> {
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
    });
}

}  // namespace glim::art
