#pragma once

#include <optional>
#include <string>

#include <QImage>
#include <QSize>

namespace glim::art {

// An image file read through Qt's image reader: its size from the header alone, how many
// images it holds (a GIF's frames) and each image decoded. Colour profiles are ignored. Only a
// regular file is read; anything else reads as no image.
class ImageSource {
public:
    explicit ImageSource(std::string path);

    // The first image's pixel size without decoding; none when the file is no image.
    std::optional<QSize> headerSize() const;
    // At least 1 for any readable image.
    int imageCount() const;
    // Image `index` as premultiplied RGBA; none past the end or when it cannot be decoded.
    std::optional<QImage> image(int index) const;

private:
    std::string path_;
};

}  // namespace glim::art
