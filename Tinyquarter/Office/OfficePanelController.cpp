/*
 * Builds the office's scene and moves its single content view between three hosts: an own floating
 * panel, the bar and the window. At most one of bar_ and window_ is set, and with neither the own
 * panel is used, made on the first show(). Snapshots come in through update(), are kept in
 * latestSnapshot_ and are applied to the scene again when the office comes into view or its
 * movement changes. When the art cannot be loaded or a snapshot cannot be applied, scene_,
 * sceneView_ and rendering_ become null for good, so code that uses them has to test them first.
 */
#include "Tinyquarter/Office/OfficePanelController.hpp"
#include "Tinyquarter/Team/TeamRosterSource.hpp"

#include "Tinyquarter/Geometry/CenteredPixelFrame.hpp"

#include "GlimArt/Manifest/ArtManifestLoader.hpp"
#include "GlimArt/Sheets/SheetLoader.hpp"
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "Tinyquarter/AgentIcon/OfficeArtLocation.hpp"
#include "Tinyquarter/Geometry/CenteredPixelFrame.hpp"
#include "Tinyquarter/Geometry/ScreenChanges.hpp"
#include "Tinyquarter/Geometry/ScreenSpace.hpp"
#include "Tinyquarter/Geometry/StableScreenIdentifier.hpp"
#include "Tinyquarter/Office/OfficeWindowPlacement.hpp"

#include <algorithm>
#include <vector>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace glim::app {

namespace {

const sys::Log log("render");

// Tries the given screen, then the primary one, then the first in the list. Null is left only when
// no screen is connected, and the caller must handle it.
QScreen* fallbackScreen(QScreen* preferred) {
    if (preferred != nullptr) return preferred;
    if (QScreen* primary = QGuiApplication::primaryScreen()) return primary;
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.front();
}

}  // namespace

OfficePanelController::OfficePanelController(const Configuration& configuration,
                                             const std::optional<std::string>& resourceDirectory,
                                             Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      preferences_(OfficePreferences::load(*dependencies_.defaults)),
      layout_(scene::OfficeLayout::standard()),
      content_(new OfficeContentView) {
    // Rosters from the live sessions alone, until the shell hands over the one that fetches trees.
    teamRosters = std::make_shared<TeamRosterSource>(*dependencies_.clock);
    content_->resize(static_cast<int>(officeSceneSide), static_cast<int>(officeSceneSide));
    content_->onDragEnd = [this] { settleAfterDrag(); };
    // The context object of the appearance and screen connections: deleting it ends them, though
    // the controller is no QObject itself.
    observers_ = std::make_unique<QObject>();
    QObject::connect(&desktop::Appearance::shared(), &desktop::Appearance::changed, observers_.get(),
                     [this] { applyMovement(); });
    observeScreenChanges(*observers_, [this] { placePanel(); });
    // Comes before layoutContent(), which places the scene view made here. The wiring works
    // without a scene too, since its callbacks look for one when they are called.
    loadArt(configuration, resourceDirectory);
    wireContent();
    wirePane();
    layoutContent();
}

// Takes things down from the users to the used: callbacks first, then the rendering, the hosts,
// the hover card and last the widgets.
OfficePanelController::~OfficePanelController() {
    *alive_ = false;
    observers_.reset();
    // alive_ is a member and still held while this body runs, so the callback's own expiry test
    // would let it through. It is removed by hand.
    if (sceneView_) sceneView_->onRenderAvailabilityChanged = nullptr;
    // The pacing works on a reference to the surface, so it goes first.
    rendering_.reset();
    renderSurface_.reset();
    if (bar_ != nullptr) bar_->releaseOffice();
    if (window_ != nullptr) window_->releaseOffice();
    // Takes the card's widget out of the hover panel. Left inside, it would be deleted with the
    // panel as a Qt child, though it belongs to the card's owner.
    setHoverCard(nullptr);
    // The pane's view is the pane's own.
    if (dependencies_.pane) dependencies_.pane->widget().setParent(nullptr);
    delete hoverPanel_.data();
    // These are QPointers, so one whose widget is already gone gives null, and deleting null does
    // nothing.
    delete content_.data();
    delete panel_.data();
}

void OfficePanelController::loadArt(const Configuration& configuration,
                                    const std::optional<std::string>& resourceDirectory) {
    try {
        const OfficeArtLocation location(configuration, resourceDirectory);
        art::ArtManifest manifest = art::ArtManifestLoader::load(location.manifestPath);
        iconRenderer_ = std::make_shared<AgentIconRenderer>(manifest, location.artDirectory);
        // The loader and the icon renderer both read the manifest, so they are made before the
        // next statement moves it into the scene.
        auto loader = std::make_shared<art::SheetLoader>(manifest, location.artDirectory);
        scene_ = scene::OfficeScene::make(std::move(loader), std::move(manifest), layout_,
                                          configuration.knockEscalationSeconds);
    } catch (const std::exception& error) {
        // The icon renderer may already exist at this point and is kept; what is still unset of
        // the scene and its rendering stays null.
        showArtFailure(error.what());
        return;
    }
    scene_->setMovement(sceneMovement());
    std::weak_ptr<bool> alive = alive_;
    scene_->setOnAudienceArrival([this, alive](const SessionID&) {
        // The sound needs the preference, an office that can be seen and a player. The preference
        // is read at each arrival, so a change counts from the next one.
        if (!alive.expired() && preferences_.arrivalSound && isVisible() && dependencies_.playArrivalSound)
            dependencies_.playArrivalSound();
    });
    // Owned by the content view as its Qt child, hence the QPointer.
    sceneView_ = new sg::SceneView(dependencies_.clock, content_);
    // The content view takes the presses and drags the panel.
    sceneView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    sceneView_->setPaused(true);
    sceneView_->present(scene_);
    // The scene is handed over as functions that read scene_ when called, so the surface sees the
    // current pointer instead of holding one of its own.
    renderSurface_ = std::make_unique<SceneViewRenderSurface>(SceneViewRenderSurface::Sources{
        sceneView_, dependencies_.clock, [this] { return std::shared_ptr<sg::Scene>(scene_); },
        [this] { return scene_ && scene_->hasActiveMotion(); }, [this] { return isVisible(); }});
    rendering_ =
        std::make_unique<OfficeRenderPacing>(*renderSurface_, *dependencies_.timers, dependencies_.clock);
    sceneView_->onRenderAvailabilityChanged = [this, alive] {
        if (!alive.expired()) requestRender();
    };
}

void OfficePanelController::requestRender() {
    if (rendering_) rendering_->requestRender();
}

// Reached from loadArt() and also later from applyToScene(), so it may have to clear away a
// running scene. The pacing and its surface go before the view and the scene they read.
void OfficePanelController::showArtFailure(const std::string& description) {
    rendering_.reset();
    renderSurface_.reset();
    if (sceneView_) delete sceneView_.data();
    scene_.reset();
    errorMessage_ = description;
    log.error("the office art is unavailable: {}", description);
    // The pane's widget is unparented before the content view's children are deleted below, since
    // it belongs to the pane. With the pane reset, showsPane() stays false and contentSize() falls
    // back to the room alone.
    if (dependencies_.pane) {
        dependencies_.pane->widget().hide();
        dependencies_.pane->widget().setParent(nullptr);
        dependencies_.pane.reset();
        followSelectionWhileSeen();
    }
    // A copy, guarded: a widget going may take a sibling with it.
    std::vector<QPointer<QObject>> children;
    for (QObject* child : content_->children())
        if (child->isWidgetType()) children.emplace_back(child);
    for (const QPointer<QObject>& child : children) delete child.data();
    auto* label = new QLabel(QString::fromStdString("Office art unavailable\n\n" + description), content_);
    label->setObjectName(QStringLiteral("artFailure"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(11);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: rgba(230, 230, 230, 255);"));
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->addWidget(label);
}

// A scene that throws is replaced by the failure text, and later calls return at the first line.
// Callers must therefore test scene_ again after this call.
void OfficePanelController::applyToScene(const Snapshot& snapshot) {
    if (!scene_) return;
    try {
        scene_->apply(snapshot, dependencies_.clock->now());
    } catch (const std::exception& error) {
        showArtFailure(error.what());
    }
}

void OfficePanelController::update(const Snapshot& snapshot) {
    // An open picker never shows a stale check mark.
    if (latestSnapshot_ && latestSnapshot_->ownerStatus != snapshot.ownerStatus)
        content_->closeStatusPicker();
    // Stored before the pane and the hover card are refreshed, because both are drawn from
    // latestSnapshot_ and would otherwise show the previous state.
    latestSnapshot_ = snapshot;
    refreshPane();
    // This also ends the hover on a session that has no card in the new snapshot.
    if (hoveredSession_ || hoveringOwner_) updateHoverCard();
    applyToScene(snapshot);
    // Tested only now, since applying the snapshot may just have dropped the scene. The pane is
    // drawn a second time only when the watchers took other posts, which the scene settles after
    // the snapshot is in.
    if (scene_) {
        if (applyWatchState(snapshot)) refreshPane();
        paneFloor();
    }
    requestRender();
}

void OfficePanelController::select(const std::optional<SessionID>& session) {
    selectSession(session);
}

std::optional<SessionID> OfficePanelController::selectedSession() const {
    return selectedSession_;
}

// The flag is written each time, but listeners hear of it only when the value differs. It does not
// show or hide anything itself.
void OfficePanelController::setPreferredHidden(bool hidden) {
    const bool changed = hidden != preferences_.hidden;
    preferences_.hidden = hidden;
    dependencies_.defaults->setFlag(officeKeys::hidden, hidden);
    if (changed && onLayoutChanged) onLayoutChanged();
}

void OfficePanelController::setJumpPreference(bool jump) {
    preferences_.jump = jump;
    dependencies_.defaults->setFlag(officeKeys::jump, jump);
    applyMovement();
}

void OfficePanelController::setArrivalSoundPreference(bool play) {
    preferences_.arrivalSound = play;
    dependencies_.defaults->setFlag(officeKeys::arrivalSound, play);
}

// The system's reduced motion wins over the stored choice: with jump on and motion reduced the
// result is cut, and jump returns once the system allows motion again.
scene::Movement OfficePanelController::sceneMovement() const {
    if (dependencies_.systemReducesMotion && dependencies_.systemReducesMotion()) return scene::Movement::cut;
    return preferences_.jump ? scene::Movement::jump : scene::Movement::walk;
}

void OfficePanelController::applyMovement() {
    if (!scene_) return;
    if (scene_->movement() != sceneMovement()) scene_->setMovement(sceneMovement());
    // The latest snapshot goes in again after the movement is set, without waiting for the next
    // update.
    if (latestSnapshot_) applyToScene(*latestSnapshot_);
    requestRender();
}

sg::Size OfficePanelController::roomSize() const {
    return app::roomSize(preferences_.viewSize, layout_);
}

// Only the width grows with the pane: a room 400 wide with a pane of 300 gives 700, at the room's
// own height.
sg::Size OfficePanelController::contentSize() const {
    sg::Size size = roomSize();
    if (showsPane()) size.width += paneWidth();
    return size;
}

// The host decides first. The own panel counts only without one, and a panel not yet made counts
// as not visible.
bool OfficePanelController::isVisible() const {
    if (window_ != nullptr) return window_->isOnScreen();
    if (bar_ != nullptr) return bar_->isVisible() && bar_->isOfficeVisible();
    return panel_ && panel_->isVisible();
}

// Also clears the stored hidden choice, whereas hide() leaves that choice alone.
void OfficePanelController::show() {
    setPreferredHidden(false);
    if (bar_ != nullptr) {
        // The bar reports the change through the observer set in embed(), so visibilityChanged()
        // is not called here.
        bar_->setOfficeVisible(true);
        return;
    }
    // The window's own visibility is not handled here; only the stored choice changes.
    if (window_ != nullptr) return;
    makePanel();
    placePanel();
    panel_->show();
    // Placed again once mapped: a window manager may place a new window itself.
    placePanel();
    visibilityChanged(true);
}

void OfficePanelController::hide() {
    // Done ahead of the host cases, so it happens for the bar, the window and the own panel alike.
    content_->dismissTransients();
    if (bar_ != nullptr) {
        bar_->setOfficeVisible(false);
        return;
    }
    if (window_ != nullptr) return;
    if (panel_) panel_->hide();
    visibilityChanged(false);
}

void OfficePanelController::visibilityChanged(bool visible) {
    // The latest snapshot is applied again with the current time before a frame is requested, so
    // the room is up to date when it comes into view.
    if (visible && latestSnapshot_) applyToScene(*latestSnapshot_);
    hostShownChanged(visible);
    requestRender();
}

void OfficePanelController::makePanel() {
    // Made once and kept through hide(). releaseContent() deletes it when a host takes the
    // content, and the next show() without a host makes a new one.
    if (panel_) return;
    panel_ = new desktop::FloatingPanel;
    panel_->setObjectName(QStringLiteral("officePanel"));
    panel_->setWindowTitle(QStringLiteral("Office"));
    content_->setParent(panel_);
    content_->move(0, 0);
    content_->show();
    content_->windowDragEnabled = true;
    // Set again because a host may have put its own handler here.
    content_->onDragEnd = [this] { settleAfterDrag(); };
    const sg::Size size = contentSize();
    panel_->resize(static_cast<int>(size.width), static_cast<int>(size.height));
    layoutContent();
}

void OfficePanelController::placePanel() {
    // Screen changes call this in every hosting; without an own panel there is nothing to place.
    if (!panel_) return;
    QScreen* screen =
        targetScreen(preferences_.pinnedScreen, QGuiApplication::screens(), QGuiApplication::primaryScreen());
    if (screen == nullptr) return;
    const ScreenSpace space = ScreenSpace::current();
    const sg::Size size = contentSize();
    // The corner is worked out in y-up coordinates and turned into Qt's y-down ones just before
    // use.
    const sg::Point origin = panelOrigin(preferences_.corner, size, space.visibleFrame(*screen));
    const QRectF frame = space.qt(sg::Rect{origin, size});
    panel_->setGeometry(frame.toRect());
}

// The centre is taken in the same y-up space as the visible frame. placePanel() at the end reads
// the corner and screen stored here, so both must be set before it.
void OfficePanelController::settleAfterDrag() {
    if (!panel_) return;
    QScreen* screen = fallbackScreen(panel_->screen());
    if (screen == nullptr) return;
    const ScreenSpace space = ScreenSpace::current();
    const sg::Rect visible = space.visibleFrame(*screen);
    const sg::Rect frame = space.yUp(QRectF(panel_->placedGeometry()));
    preferences_.corner = nearestCorner({frame.midX(), frame.midY()}, visible);
    dependencies_.defaults->setText(officeKeys::corner, std::string(rawValue(preferences_.corner)));
    preferences_.pinnedScreen = stableIdentifier(*screen);
    if (preferences_.pinnedScreen)
        dependencies_.defaults->setText(officeKeys::screen, *preferences_.pinnedScreen);
    else
        dependencies_.defaults->remove(officeKeys::screen);
    placePanel();
}

void OfficePanelController::layoutContent() {
    // The window sizes the room itself.
    if (window_ != nullptr) {
        layoutInWindow(content_->width(), content_->height());
        return;
    }
    const sg::Size size = contentSize();
    content_->resize(static_cast<int>(size.width), static_cast<int>(size.height));
    // Aligned to the room's top left: a smaller room shows the top left part of the scene.
    const int roomLeft = showsPane() && paneOnLeft() ? static_cast<int>(paneWidth()) : 0;
    // The scene view keeps its full side at every view size, and the content view clips what lies
    // outside. With a pane 300 wide on the left, the scene starts at x 300 and the pane at 0.
    if (sceneView_)
        sceneView_->setGeometry(roomLeft, 0, static_cast<int>(officeSceneSide),
                                static_cast<int>(officeSceneSide));
    layoutPane(paneOnLeft() ? 0 : static_cast<int>(roomSize().width), static_cast<int>(roomSize().height));
}

void OfficePanelController::setViewSize(OfficeViewSize size) {
    if (size == preferences_.viewSize) return;
    preferences_.viewSize = size;
    dependencies_.defaults->setText(officeKeys::viewSize, std::string(rawValue(size)));
    // The bar's button carries the title of the current size, so it is configured anew after each
    // change.
    configureBarControls();
    refreshPane();
    layoutContent();
    if (bar_ != nullptr) {
        bar_->setOfficeSize(contentSize());
    } else if (panel_) {
        // The size is asked for again after the pane was refreshed, and the panel is then placed
        // anew so that it stays in its corner.
        const sg::Size room = contentSize();
        panel_->resize(static_cast<int>(room.width), static_cast<int>(room.height));
        placePanel();
    }
    requestRender();
}

void OfficePanelController::configureBarControls() {
    if (bar_ == nullptr) return;
    std::weak_ptr<bool> alive = alive_;
    bar_->configureOfficeSizeButton(
        std::string(viewSizeButtonTitle(preferences_.viewSize)),
        preferences_.viewSize == OfficeViewSize::full,
        [this, alive] {
            // The size is read at the click, so the button moves on from the size then in use.
            if (!alive.expired()) setViewSize(nextViewSize(preferences_.viewSize));
        },
        [this, alive] {
            if (!alive.expired()) show();
        });
}

void OfficePanelController::releaseContent() {
    // Unparented first: deleting the panel would otherwise delete the content view with it.
    content_->setParent(nullptr);
    if (panel_) delete panel_.data();
}

void OfficePanelController::embed(OfficeBarHost& bar) {
    if (window_ != nullptr) window_->releaseOffice();
    // Cleared before layoutContent() below, which would otherwise lay the content out for the
    // window.
    window_ = nullptr;
    releaseContent();
    bar_ = &bar;
    content_->windowDragEnabled = true;
    // Holds the bar by reference, so a bar going away must call detachHost() first, which replaces
    // this handler.
    content_->onDragEnd = [&bar] { bar.panelDragEnded(); };
    std::weak_ptr<bool> alive = alive_;
    bar.observeOfficeVisibility([this, alive](bool visible) {
        if (!alive.expired()) visibilityChanged(visible);
    });
    layoutContent();
    bar.setIconRenderer(iconRenderer_);
    bar.embedOffice(content_, contentSize(), !preferences_.hidden);
    configureBarControls();
    // Assumed shown until the bar reports otherwise through hostShownChanged().
    hostShowsOffice_ = true;
    followSelectionWhileSeen();
    refreshPane();
}

void OfficePanelController::attachWindow(OfficeWindowHost& window) {
    if (bar_ != nullptr) {
        // The observer goes first, so the bar can no longer report its visibility to an office it
        // is giving up.
        bar_->observeOfficeVisibility(nullptr);
        bar_->releaseOffice();
    }
    bar_ = nullptr;
    releaseContent();
    window_ = &window;
    content_->windowDragEnabled = false;
    // In the window there is no corner to settle into, so a drag's end has no handler.
    content_->onDragEnd = nullptr;
    window.setIconRenderer(iconRenderer_);
    window.attachOfficeView(content_);
    window.setPaneWidth(showsPane() ? paneWidth() : 0);
    hostShowsOffice_ = true;
    followSelectionWhileSeen();
    refreshPane();
}

// Called by the host itself, so nothing is called back on it. The content view is left without a
// parent and stays unseen until show() makes a panel or another host takes it.
void OfficePanelController::detachHost() {
    bar_ = nullptr;
    window_ = nullptr;
    content_->setParent(nullptr);
    content_->windowDragEnabled = true;
    content_->onDragEnd = [this] { settleAfterDrag(); };
    hostShowsOffice_ = true;
    followSelectionWhileSeen();
    requestRender();
}

void OfficePanelController::layoutInWindow(double width, double height) {
    if (window_ == nullptr || !sceneView_) return;
    content_->resize(static_cast<int>(width), static_cast<int>(height));
    // The pane stands on the right and takes its width from the room.
    const double roomWidth = std::max(width - (showsPane() ? paneWidth() : 0), 0.0);
    // The layout's full room size, whatever view size is chosen. The local name hides the method
    // roomSize(), which does follow that choice.
    const QSize roomSize(static_cast<int>(layout_.roomSize.width), static_cast<int>(layout_.roomSize.height));
    sceneView_->setGeometry(
        centeredPixelFrame(QSize(static_cast<int>(roomWidth), static_cast<int>(height)), roomSize));
    layoutPane(static_cast<int>(roomWidth), static_cast<int>(height));
    requestRender();
}

}  // namespace glim::app
