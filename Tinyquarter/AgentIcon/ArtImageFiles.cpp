/*
 * Opens a new art::ImageSource for each count or read and keeps none between calls, so a caller
 * that wants a decoded image again should hold on to it.
 */
#include "Tinyquarter/AgentIcon/ArtImageFiles.hpp"

#include "GlimArt/Images/ImageSource.hpp"

#include <QImageReader>

namespace glim::app {
namespace {

constexpr int allocationLimitMegabytes = 64;

}  // namespace

ImageSourceFiles::ImageSourceFiles() {
    // The limit is a static setting of QImageReader, so it covers later reads throughout the
    // process, not just the ones made here.
    QImageReader::setAllocationLimit(allocationLimitMegabytes);
}

int ImageSourceFiles::imageCount(const std::string& path) const {
    return art::ImageSource(path).imageCount();
}

std::optional<QImage> ImageSourceFiles::image(const std::string& path, int index) const {
    return art::ImageSource(path).image(index);
}

}  // namespace glim::app
