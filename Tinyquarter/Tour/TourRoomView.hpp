#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimScene/Layout/OfficeLayout.hpp"
#include "Tinyquarter/Tour/TourEnvironment.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointF>
#include <QWidget>

class QLabel;

namespace glim::scene {
class OfficeScene;
}
namespace glim::sg {
class SceneView;
}

namespace glim::app {

// The practice room under the practice office's bar: the real office scene with one practice
// agent per variant at its desk, from the art the program ships. The first variant is the guide,
// who joins when the tour's last hop lands here. Never takes the mouse.
class TourRoomView final : public QWidget {
public:
    // Where the guide lands: the layout's fourth idle place.
    static constexpr int loungeSlot = 3;

    // `artDirectory` holds the shipped "art-manifest.json" and the pictures it names; none: the art
    // is missing.
    TourRoomView(const std::vector<SpriteVariantID>& variants, const std::optional<std::string>& artDirectory,
                 TourEnvironment environment, QWidget* parent = nullptr);
    ~TourRoomView() override;

    static SessionID practiceAgent(std::size_t index);

    // The landing place in the view's coordinates.
    QPointF guidePoint() const;
    // The guide walks in from the landing place to its desk; once.
    void admitGuide();
    QSize sizeHint() const override;

    bool hasScene() const { return scene_ != nullptr; }
    bool guideArrived() const { return guideArrived_; }
    const scene::OfficeScene* officeScene() const { return scene_.get(); }
    const sg::SceneView* canvas() const { return canvas_; }
    // The notice shown when the art could not be used; null otherwise.
    QLabel* notice() const { return notice_; }

protected:
    bool event(QEvent* event) override;

private:
    void updatePausing();
    Snapshot practiceSnapshot(bool withGuide) const;

    scene::OfficeLayout room_ = scene::OfficeLayout::standard();
    TourEnvironment environment_;
    std::shared_ptr<AgentStore> store_;
    std::size_t castSize_ = 0;
    sg::SceneView* canvas_ = nullptr;
    std::shared_ptr<scene::OfficeScene> scene_;
    QLabel* notice_ = nullptr;
    bool guideArrived_ = false;
};

}  // namespace glim::app
