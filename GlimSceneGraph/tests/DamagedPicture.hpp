#pragma once

#include "GlimSceneGraph/Rendering/DamageRect.hpp"
#include "GlimSceneGraph/Scene/Scene.hpp"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace glim::sg::testing {

// The scene over black, painted whole, as a view repaints everything.
inline QImage fullPicture(const Scene& scene, int scale) {
    QImage image(static_cast<int>(std::ceil(scene.size().width * scale)),
                 static_cast<int>(std::ceil(scene.size().height * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    scene.render(painter, scale);
    return image;
}

// A picture kept from frame to frame and repainted only where the scene marks damage, as a
// view does.
class DamagedPicture {
public:
    DamagedPicture(Scene& scene, int scale)
        : scene_(scene), scale_(scale), image_(fullPicture(scene, scale)) {
        scene_.takeDamage();
    }

    // Paints what changed since the last frame; returns the region painted.
    QRegion frame() {
        const Scene::Damage damage = scene_.takeDamage();
        const QRegion region = damage.everything ? QRegion(image_.rect())
                                                 : damageRegion(damage.rects, scale_, scene_.size().height);
        QPainter painter(&image_);
        scene_.renderRegion(painter, scale_, region, Qt::black);
        return region;
    }
    const QImage& image() const { return image_; }

private:
    Scene& scene_;
    int scale_;
    QImage image_;
};

}  // namespace glim::sg::testing
