#pragma once

#include "GlimCore/Configuration/AppEdition.hpp"
#include "GlimCore/Configuration/Configuration.hpp"
#include "GlimScene/Scene/OfficeScene.hpp"
#include "GlimSceneGraph/View/SceneView.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/Shell/ShellSurfaces.hpp"

#include <memory>
#include <optional>
#include <string>

#include <QLabel>
#include <QMainWindow>

namespace glim::app {

// The office in an ordinary window, "<edition> Office", at the largest whole scale that fits the
// screen: the office scene built from the configured art, fed every snapshot. It has no bar and
// no session pane; it stands for both the office and the windowed office until those exist.
class BasicOfficeWindow final : public QMainWindow, public OfficeSurface, public OfficeWindowSurface {
public:
    BasicOfficeWindow(const Configuration& configuration, const std::optional<std::string>& resourceDirectory,
                      AppEdition edition, std::shared_ptr<const Clock> clock);

    // The office.
    void update(const Snapshot& snapshot) override;
    void select(const std::optional<SessionID>& session) override;
    std::optional<SessionID> selectedSession() const override;
    bool preferredHidden() const override { return false; }
    void setPreferredHidden(bool) override {}
    void hide() override { QMainWindow::hide(); }
    void show() override;

    // The window.
    void update(const Snapshot& snapshot, std::optional<Date> ageDate) override;
    void setHandoffIndicator(const std::optional<HandoffIndicator>&) override {}
    void setWatchBadges(const WatchBadges&) override {}
    void setTitle(const std::string& title) override;
    void setPaused(bool paused) override;
    void close() override { QMainWindow::close(); }
    bool isVisible() const override { return QMainWindow::isVisible(); }
    bool isMinimised() const override { return isMinimized(); }
    QWidget* widget() override { return this; }

    // None after an art failure; then the window says why.
    const std::shared_ptr<scene::OfficeScene>& scene() const { return scene_; }
    const std::optional<std::string>& artFailure() const { return artFailure_; }

private:
    std::shared_ptr<const Clock> clock_;
    std::shared_ptr<scene::OfficeScene> scene_;
    sg::SceneView* view_ = nullptr;
    std::optional<std::string> artFailure_;
};

}  // namespace glim::app
