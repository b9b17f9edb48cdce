/*
 * Builds the office scene from the art on disk and shows it in a view, or shows a label with the
 * reason when any step of that throws. The constructor settles this once and nothing tries the art
 * again, so the later calls test scene_ or view_ for null before using them. Snapshots then go to
 * the scene with the time of clock_, the same clock the view is given.
 */
#include "Tinyquarter/Shell/BasicOfficeWindow.hpp"

#include "GlimArt/Manifest/ArtManifestLoader.hpp"
#include "GlimArt/Sheets/SheetLoader.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "Tinyquarter/Art/OfficeArtLocation.hpp"

#include <QGuiApplication>
#include <QScreen>

namespace glim::app {
namespace {

const sys::Log log("render");

}  // namespace

BasicOfficeWindow::BasicOfficeWindow(const Configuration& configuration,
                                     const std::optional<std::string>& resourceDirectory, AppEdition edition,
                                     std::shared_ptr<const Clock> clock)
    : clock_(std::move(clock)) {
    setTitle(std::string(displayName(edition)) + " Office");
    const scene::OfficeLayout layout = scene::OfficeLayout::standard();
    try {
        const OfficeArtLocation location(configuration, resourceDirectory);
        art::ArtManifest manifest = art::ArtManifestLoader::load(location.manifestPath);
        auto loader = std::make_shared<art::SheetLoader>(manifest, location.artDirectory);
        // The loader above is built from the manifest before this call moves it away, so the two
        // statements cannot trade places.
        scene_ = scene::OfficeScene::make(std::move(loader), std::move(manifest), layout,
                                          configuration.knockEscalationSeconds);
        scene_->setPaused(false);
        // The window is the view's Qt parent and deletes it, which is why view_ is a plain
        // pointer.
        view_ = new sg::SceneView(clock_, this);
        view_->present(scene_);
        setCentralWidget(view_);
    } catch (const std::exception& error) {
        artFailure_ = error.what();
        log.error("glim: the office art is unavailable: {}", error.what());
        setCentralWidget(new QLabel(QString::fromStdString("The office art is unavailable: " + *artFailure_), this));
    }
    // Qt may report no primary screen; the size is then worked out for 1024 by 768.
    const QRect available = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                             : QRect(0, 0, 1024, 768);
    // A tenth of each side stays free: 1024 by 768 leaves 921.6 by 691.2 for the scaled room.
    const int scale = scene::OfficeScene::integerScale(available.width() * 0.9, available.height() * 0.9,
                                                       layout.roomSize.width, layout.roomSize.height);
    resize(static_cast<int>(layout.roomSize.width * scale), static_cast<int>(layout.roomSize.height * scale));
}

void BasicOfficeWindow::update(const Snapshot& snapshot) {
    if (!scene_) return;
    // A snapshot that throws is logged and dropped here, so the caller can go on to send the next
    // one.
    try {
        scene_->apply(snapshot, clock_->now());
    } catch (const std::exception& error) {
        log.error("glim: the office could not show a snapshot: {}", error.what());
    }
}

// The age date has no use here, so both surfaces' updates end in the same scene call.
void BasicOfficeWindow::update(const Snapshot& snapshot, std::optional<Date>) {
    update(snapshot);
}

void BasicOfficeWindow::select(const std::optional<SessionID>& session) {
    if (scene_) scene_->setSelectedSession(session);
}

std::optional<SessionID> BasicOfficeWindow::selectedSession() const {
    return scene_ ? scene_->selectedSession() : std::nullopt;
}

void BasicOfficeWindow::show() {
    // A plain show leaves a minimized window minimized. The qualified call in the other branch is
    // needed too, as a bare show() would call this override again.
    if (isMinimized()) showNormal();
    else QMainWindow::show();
    raise();
}

void BasicOfficeWindow::setTitle(const std::string& title) {
    setWindowTitle(QString::fromStdString(title));
}

void BasicOfficeWindow::setPaused(bool paused) {
    if (view_) view_->setPaused(paused);
}

}  // namespace glim::app
