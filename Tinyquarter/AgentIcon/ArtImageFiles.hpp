#pragma once

#include <optional>
#include <string>

#include <QImage>

namespace glim::app {

// The images of an art file, as the renderer reads them; tests count the decodes.
class ArtImageFiles {
public:
    virtual ~ArtImageFiles() = default;
    // At least 1 for any readable image, 0 when the file holds none.
    virtual int imageCount(const std::string& path) const = 0;
    virtual std::optional<QImage> image(const std::string& path, int index) const = 0;
};

// Over the art module's image source, with Qt's allocation limit lowered: art paths may be
// chosen by the user, and no sheet needs more than a few megabytes.
class ImageSourceFiles final : public ArtImageFiles {
public:
    ImageSourceFiles();
    int imageCount(const std::string& path) const override;
    std::optional<QImage> image(const std::string& path, int index) const override;
};

}  // namespace glim::app
