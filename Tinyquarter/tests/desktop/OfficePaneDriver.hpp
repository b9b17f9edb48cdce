#pragma once

#include "GlimTesting/DesktopPatience.hpp"
#include "GlimTesting/XvfbSession.hpp"
#include "Tinyquarter/Office/OfficePanelController.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/JoinedWorkers.hpp"

#include <QApplication>
#include <QCursor>
#include <QScrollArea>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The office of a program composed in this process, driven as a person drives it on the test's
// X server: the pointer on a character, a click, keys to the window that has the keyboard.
namespace glim::app::testing {

// Runs the event loop until `done` or the deadline, which only tells a hang from progress.
inline bool within(std::chrono::milliseconds bound, const std::function<bool()>& done) {
    for (const auto end = std::chrono::steady_clock::now() + bound; std::chrono::steady_clock::now() < end;) {
        if (done()) return true;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return done();
}

class OfficePaneDriver {
public:
    // `office` is asked each time: a pause makes the shell's surfaces anew.
    explicit OfficePaneDriver(std::function<OfficePanelController*()> office) : office_(std::move(office)) {}

    SessionPaneView* pane() const {
        OfficePanelController* office = office_();
        QWidget* room = office ? office->sceneView() : nullptr;
        return room ? room->window()->findChild<SessionPaneView*>(QStringLiteral("sessionPane")) : nullptr;
    }

    // The middle of `session`'s character on screen, found through the scene; of the part of it
    // within `inside` (screen coordinates) when given.
    std::optional<QPoint> pointOver(const SessionID& session,
                                    std::optional<QRect> inside = std::nullopt) const {
        OfficePanelController* office = office_();
        if (!office || !office->sceneView()) return std::nullopt;
        return pointOverScene([&](sg::Point at) { return office->scene()->sessionAt(at) == session; },
                              inside);
    }
    // The same for the owner.
    std::optional<QPoint> pointOverOwner(std::optional<QRect> inside = std::nullopt) const {
        OfficePanelController* office = office_();
        if (!office || !office->sceneView()) return std::nullopt;
        return pointOverScene([&](sg::Point at) { return office->scene()->isOwnerAt(at); }, inside);
    }

    // The same for the Watch envelope beside the owner, while the office shows one.
    std::optional<QPoint> pointOverWatchEnvelope() const {
        OfficePanelController* office = office_();
        if (!office || !office->sceneView()) return std::nullopt;
        return pointOverScene([&](sg::Point at) { return office->scene()->watchEnvelopeContains(at); },
                              std::nullopt);
    }

    // Clicks the character until its pane shows it: a character at work moves a little between
    // the look and the click, and one just arrived may still walk to its desk. Five clicks share
    // the patience a pane has to show.
    void clickOn(const SessionID& session) const {
        constexpr int attempts = 5;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            std::optional<QPoint> point;
            within(glim::testing::desktopPatience, [&] { return (point = pointOver(session)).has_value(); });
            if (!point) screenshot("office-pane-no-character");
            ASSERT_TRUE(point) << session.native << " has no character in the room";
            ASSERT_EQ(run({"xdotool", "mousemove", std::to_string(point->x()), std::to_string(point->y())}),
                      0);
            within(glim::testing::desktopPatience, [&] { return QCursor::pos() == *point; });
            ASSERT_EQ(run({"xdotool", "click", "1"}), 0);
            if (within(glim::testing::desktopPatience / attempts, [&] { return shows(session); })) return;
        }
        FAIL() << "no click on " << session.native << "'s character opened its pane";
    }

    // Clicks the middle of a view of the pane, scrolled into sight first.
    void clickOnView(QWidget& view) const {
        if (SessionPaneView* shown = pane()) shown->bodyScroll()->ensureWidgetVisible(&view);
        QApplication::processEvents();
        const QPoint point = view.mapToGlobal(view.rect().center());
        ASSERT_EQ(run({"xdotool", "mousemove", std::to_string(point.x()), std::to_string(point.y())}), 0);
        within(std::chrono::seconds(5), [&] { return QCursor::pos() == point; });
        ASSERT_EQ(run({"xdotool", "click", "1"}), 0);
    }

    bool shows(const SessionID& session) const {
        const SessionPaneView* shown = pane();
        return shown && shown->isVisible() && shown->card() && shown->card()->session == session;
    }

    // Whether the pane's window and the pane itself have the keyboard, within the patience.
    bool hasKeyboard() const {
        return within(glim::testing::desktopPatience, [&] {
            const SessionPaneView* shown = pane();
            return shown && QGuiApplication::focusWindow() == shown->window()->windowHandle() &&
                   (shown->hasFocus() || shown->isAncestorOf(QApplication::focusWidget()));
        });
    }

    void key(const std::string& name) const { ASSERT_EQ(run({"xdotool", "key", name}), 0) << name; }
    void type(const std::string& text) const {
        ASSERT_EQ(run({"xdotool", "type", "--delay", "30", text}), 0) << text;
    }

    // The pane's status line; empty while hidden.
    std::string status() const {
        const SessionPaneView* shown = pane();
        if (!shown || shown->statusLabel()->isHidden()) return {};
        return shown->statusLabel()->text().toStdString();
    }

    static void screenshot(const std::string& name) {
        std::filesystem::create_directories(GLIM_SCREENSHOTS_DIR);
        QApplication::processEvents();
        EXPECT_EQ(run({"import", "-window", "root", std::string(GLIM_SCREENSHOTS_DIR) + "/" + name + ".png"}),
                  0);
    }

private:
    std::optional<QPoint> pointOverScene(const std::function<bool(sg::Point)>& hit,
                                         std::optional<QRect> inside) const {
        sg::SceneView& view = *office_()->sceneView();
        QPoint sum;
        int hits = 0;
        for (int y = 2; y < view.height(); y += 2)
            for (int x = 2; x < view.width(); x += 2)
                if (const std::optional<sg::Point> at = view.toScene(QPointF(x, y));
                    at && (!inside || inside->contains(view.mapToGlobal(QPoint(x, y)))) && hit(*at)) {
                    sum += QPoint(x, y);
                    ++hits;
                }
        if (hits == 0) return std::nullopt;
        return view.mapToGlobal(sum / hits);
    }

    // X queues what the tool sends until the event loop reads it.
    static int run(const std::vector<std::string>& arguments) {
        return glim::testing::XvfbSession::run(arguments);
    }

    std::function<OfficePanelController*()> office_;
};

}  // namespace glim::app::testing
