#pragma once

#include "GlimCore/Configuration/AppEdition.hpp"
#include "GlimDesktop/Defaults/UserDefaults.hpp"
#include "GlimSceneGraph/Geometry/Size.hpp"
#include "Tinyquarter/Office/OfficeWindowHost.hpp"
#include "Tinyquarter/Strip/StripBarView.hpp"
#include "Tinyquarter/Surfaces/ShellSurfaces.hpp"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

namespace glim::app {

class OfficePanelController;
class WindowedModeContentView;

// The office in an ordinary window: the bar line across the top and the room below, always at a
// whole scale of its pixel art. The size hints ask the window manager to step by whole scales;
// a resize that ignores them is corrected once it lands. GUI thread only.
class WindowedModeController final : public QMainWindow, public OfficeWindowSurface, public OfficeWindowHost {
public:
    WindowedModeController(std::shared_ptr<OfficePanelController> office, AppEdition edition,
                           std::shared_ptr<desktop::UserDefaults> defaults);
    ~WindowedModeController() override;

    void update(const Snapshot& snapshot, std::optional<Date> ageDate) override;
    std::optional<Date> nextAgeChange(const Snapshot& snapshot, Date now) const override;
    void setHandoffIndicator(const std::optional<HandoffIndicator>& indicator) override;
    void setWatchBadges(const WatchBadges& badges) override;
    void setUnwatched(const UnwatchedHarnesses& harnesses) override;
    void setTitle(const std::string& title) override;
    void setPaused(bool paused) override;
    void show() override;
    void close() override;
    bool isVisible() const override { return QMainWindow::isVisible(); }
    bool isMinimised() const override { return isMinimized(); }
    QWidget* widget() override { return this; }

    bool isOnScreen() const override;
    void attachOfficeView(QWidget* view) override;
    void releaseOffice() override;
    void setPaneWidth(double width) override;
    void setIconRenderer(std::shared_ptr<AgentIconRenderer> renderer) override {
        bar_->setIconRenderer(std::move(renderer));
    }
    StripBarView& bar() { return *bar_; }
    QLabel& pauseBanner() { return *pauseBanner_; }

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // At a whole scale that fits `area` (the available area of the window's screen unless given)
    // with `chrome` round the content.
    sg::Size fitted(QSize proposed, QSize chrome, std::optional<QRect> area = std::nullopt) const;
    // Where it was left, while that is on a screen.
    void restoreWhereLeft();
    // Moved onto the available area of the screen it lands on, a whole scale smaller where it
    // does not fit there; the window manager's frame counts once it is known.
    void keepOnItsScreen();
    // The first show of a window that has no place yet, once its menu bar is known.
    void centreOnActiveScreen();
    void rememberPlace();
    void snapToWholeScale();
    QSize chrome() const;
    QSize snappedSize() const;
    void layoutOffice();
    void setRoomOnScreen(bool onScreen);

    std::shared_ptr<OfficePanelController> office_;
    std::shared_ptr<desktop::UserDefaults> defaults_;
    QPointer<WindowedModeContentView> central_;
    QPointer<StripBarView> bar_;
    QPointer<QLabel> pauseBanner_;
    QPointer<QWidget> officeView_;
    std::optional<WatchBadges> watchBadges_;
    double paneWidth_ = 0;
    UnwatchedHarnesses unwatched_;
    std::optional<Snapshot> lastSnapshot_;
    bool roomOnScreen_ = false;
    // Shown once: only then is the window where the window manager keeps it.
    bool placed_ = false;
    bool restoredPlace_ = false;
    QTimer placeSave_;
};

}  // namespace glim::app
