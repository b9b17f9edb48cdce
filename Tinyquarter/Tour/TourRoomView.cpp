/*
 * Builds a small practice office from its own agent store, draws it through a canvas child, and
 * later lets a guide agent walk in. The constructor fills the store, tries to load the art and
 * build the scene, and shows a text notice if that throws. Later steps check scene_ for null,
 * while canvas_ exists either way. admitGuide() hands the scene a second snapshot that includes
 * the guide, and updatePausing() matches both clocks to visibility and the reduced motion setting.
 */
#include "Tinyquarter/Tour/TourRoomView.hpp"

#include "GlimArt/Manifest/ArtManifestLoader.hpp"
#include "GlimArt/Sheets/SheetLoader.hpp"
#include "GlimScene/Scene/OfficeScene.hpp"
#include "GlimSceneGraph/View/SceneView.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "Tinyquarter/Tour/PracticeResolver.hpp"

#include <algorithm>

#include <QEvent>
#include <QLabel>

namespace glim::app {

namespace {

const HarnessID tourHarness{"office-tour"};

}  // namespace

SessionID TourRoomView::practiceAgent(std::size_t index) {
    return SessionID{tourHarness, std::to_string(index)};
}

TourRoomView::TourRoomView(const std::vector<SpriteVariantID>& variants,
                           const std::optional<std::string>& artDirectory, TourEnvironment environment,
                           QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)), castSize_(variants.size()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt holds back the resize event of a widget that is not shown yet. That matters here because
    // event() uses canvas_ unchecked and it is still null at this point.
    resize(static_cast<int>(room_.roomSize.width), static_cast<int>(room_.roomSize.height));

    // The cast lives in a store of its own, so the scene sees agents as the office's store makes them.
    store_ = AgentStore::make(AgentStore::Settings{.stallThreshold = 600});
    const Date now = environment_.clock->now();
    for (std::size_t i = 0; i < variants.size(); ++i) {
        // The agents share one harness id, so each variant is passed by registering that id again
        // just before its agent's session starts. Two variants give sessions "0" and "1".
        store_->registerHarness({tourHarness, "Office tour", variants[i], "#469C79"},
                                PracticeResolver::practiceCapabilities());
        const SessionID id = practiceAgent(i);
        SessionInfo info{.id = id, .workingDirectory = *sys::parseUrl("file:///"), .startedAt = now};
        store_->apply({.session = id,
                       .kind = {AgentEventKind::SessionStarted{std::move(info)}},
                       .timestamp = now,
                       .observedAt = now},
                      AgentStore::Publish::no);
        store_->apply(
            {.session = id, .kind = {AgentEventKind::TurnStarted{}}, .timestamp = now, .observedAt = now},
            AgentStore::Publish::no);
    }

    try {
        if (!artDirectory) throw std::runtime_error("no art");
        art::ArtManifest manifest = art::ArtManifestLoader::load(*artDirectory + "/art-manifest.json");
        // The manifest is passed as an lvalue here because the next line moves it away; swapping
        // the two would hand the loader a moved-from manifest.
        auto loader = std::make_shared<art::SheetLoader>(manifest, *artDirectory);
        auto built = scene::OfficeScene::make(std::move(loader), std::move(manifest), room_, 120);
        built->setMovement(scene::Movement::cut);
        // The guide is left out of this first state, so that admitGuide() can bring it in as an
        // arrival.
        built->apply(practiceSnapshot(false), environment_.clock->now());
        // Assigned last, so a throw in any step above leaves no half-prepared scene behind.
        scene_ = std::move(built);
    } catch (const std::exception&) {
        // The notice says what matters: the tour still works without the room.
        scene_.reset();
    }
    canvas_ = new sg::SceneView(environment_.clock, this);
    canvas_->setAttribute(Qt::WA_TransparentForMouseEvents);
    canvas_->setPreferredFramesPerSecond(30);
    if (scene_) {
        canvas_->present(scene_);
    } else {
        notice_ = new QLabel("Office artwork unavailable. You can still try the controls.", this);
        notice_->setWordWrap(true);
        notice_->setAlignment(Qt::AlignCenter);
    }
    updatePausing();
}

TourRoomView::~TourRoomView() = default;

Snapshot TourRoomView::practiceSnapshot(bool withGuide) const {
    Snapshot snapshot = store_->snapshot();
    // Only this copy loses the guide; the store keeps it for the later call with true.
    if (!withGuide)
        std::erase_if(snapshot.agents, [](const auto& agent) { return agent->id == practiceAgent(0); });
    return snapshot;
}

// Scales the room to fit the widget and centres it, as a letterbox does. For a room of 1000 by 500
// in a widget of 500 by 500, s is 0.5 and a slot at (600, 250) lands at (300, 250).
QPointF TourRoomView::guidePoint() const {
    const auto slot = room_.idleSlots.at(loungeSlot).position;
    const double w = room_.roomSize.width;
    const double h = room_.roomSize.height;
    const double s = std::min(height() / h, width() / w);
    return {width() / 2.0 + (slot.x - w / 2) * s, height() / 2.0 + (slot.y - h / 2) * s};
}

void TourRoomView::admitGuide() {
    if (!scene_ || guideArrived_ || castSize_ == 0) return;
    // Set before the attempt, so an arrival that throws is not tried again. Without a scene or a
    // cast the flag stays false.
    guideArrived_ = true;
    const bool still = environment_.reducesMotion();
    scene_->setMovement(still ? scene::Movement::cut : scene::Movement::walk);
    try {
        scene_->applyWithArrivals(practiceSnapshot(true), environment_.clock->now(),
                                  {{practiceAgent(0), scene::RouteLocation::idle(loungeSlot)}});
    } catch (const std::exception& error) {
        sys::Log("tour").error("Glimagents: unable to animate the office tour arrival: {}", error.what());
        return;
    }
    if (!still) scene_->playTourMotion(practiceAgent(0), 2.15);
    updatePausing();
}

QSize TourRoomView::sizeHint() const {
    return {static_cast<int>(room_.roomSize.width), static_cast<int>(room_.roomSize.height)};
}

bool TourRoomView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
        case QEvent::Resize:
            canvas_->setGeometry(rect());
            if (notice_) notice_->setGeometry(rect().adjusted(20, 76, -20, -76));
            break;
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
            updatePausing();
            break;
        default:
            break;
    }
    return handled;
}

// A hidden view stops both parts; reduced motion stops only the scene, and the canvas keeps
// running. The setting is read anew on each call.
void TourRoomView::updatePausing() {
    const bool hidden = !isVisible();
    canvas_->setPaused(hidden);
    if (scene_) scene_->setPaused(hidden || environment_.reducesMotion());
}

}  // namespace glim::app
