/*
 * Gives the office tests a controller whose surroundings they can steer and read. `OfficeFixture`
 * builds offices on a manual clock, manual timers and a settings file in a temporary directory,
 * while the recording types act as hover card, card source and Watch and mostly keep what they
 * were told. The free functions find a point in the scene, move the pointer there and save a
 * picture of a widget.
 */
#pragma once

#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimScene/tests/OfficeFixtures.hpp"
#include "GlimSystem/Files/PrivateDirectory.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "GlimTesting/Picture.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/Office/OfficeHoverCard.hpp"
#include "Tinyquarter/Office/OfficePanelController.hpp"
#include "Tinyquarter/Office/OfficeWatch.hpp"
#include "Tinyquarter/Office/PaneWatch.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace glim::app {

namespace fx = scene::fixtures;

// The office's panels ask for no size: their placement gives them theirs, which tests check apart.
inline void savePng(QWidget& widget, const std::string& name) {
    glim::testing::saveGrab(
        widget, widget.size(),
        std::filesystem::path(GLIM_BUILD_TREE) / "test-output/office-panel" / (name + ".png"));
}

// The office over the project's art, with its stored choices in a file of its own.
// A point of the content view where `test` holds in the scene, searched on a coarse grid.
inline std::optional<QPointF> contentPointWhere(OfficePanelController& office,
                                                const std::function<bool(sg::Point)>& test) {
    // Dereferenced without a check, so the office must have a scene view.
    sg::SceneView& view = *office.sceneView();
    // Rows are scanned from the top and the first match wins. With steps of 4 a smaller spot can
    // be missed: a view 576 wide is tried at x 4, 8 and so on up to 572. The answer is in the
    // content view's coordinates, ready to be sent as a mouse position.
    for (int y = 4; y < view.height(); y += 4)
        for (int x = 4; x < view.width(); x += 4)
            if (const std::optional<sg::Point> at = view.toScene(QPointF(x, y)); at && test(*at))
                return view.mapTo(&office.content(), QPointF(x, y));
    return std::nullopt;
}

// What the hover card was told to show.
struct RecordingHoverCard final : OfficeHoverCard {
    void showCard(const OfficeCard& card) override {
        shown.push_back("card " + card.session.native);
        // The parameter hides the member widget of the same name, so `last` receives the office
        // card.
        last = card;
    }
    void showOwner(OwnerStatus status) override { shown.push_back("owner " + std::string(toString(status))); }
    void clear() override { shown.emplace_back("clear"); }
    // A fixed size of 200 by 80 keeps the placement predictable.
    double idealWidth() const override { return 200; }
    double fittingHeight(double) const override { return 80; }
    void setPointerX(double x) override { pointerX = x; }
    void setPointerEdge(PointerEdge edge) override { pointerEdge = edge; }
    QWidget& widget() override { return card; }

    std::vector<std::string> shown;
    std::optional<OfficeCard> last;
    double pointerX = 0;
    // Starts at the edge the hover test does not expect, so a match there shows that
    // `setPointerEdge` was called.
    PointerEdge pointerEdge = PointerEdge::top;
    QWidget card;
};

inline void movePointer(QWidget& widget, QPointF at) {
    // No button is held, so the widget sees a hover and not a drag.
    QMouseEvent event(QEvent::MouseMove, at, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

struct OfficeFixture : ::testing::Test {
    // Runs after the members below are built, so a member that needs the application, such as a
    // QWidget, could not simply be added to them.
    OfficeFixture() { glim::testing::qtApplication(); }

    std::unique_ptr<OfficePanelController> makeOffice(
        std::optional<std::string> resources = std::string(GLIM_ART_BUILD_DIR)) {
        // The values are matched by position. `cards` and `pane` are taken as they are at this
        // call, so a test sets them before it makes an office. The lambdas, `timers` and
        // `pasteboard` lead back into the fixture, so an office must be gone before the fixture
        // is.
        OfficePanelController::Dependencies dependencies{defaults,
                                                         clock,
                                                         [this] { return reducesMotion; },
                                                         [this] { ++arrivalSounds; },
                                                         &timers,
                                                         cards,
                                                         pane,
                                                         &pasteboard};
        return std::make_unique<OfficePanelController>(Configuration{}, resources, std::move(dependencies));
    }

    // Must stay above `defaults`, whose file path is built from it.
    sys::PrivateDirectory directory = sys::PrivateDirectory::createTemporary("glim-office-");
    std::shared_ptr<desktop::UserDefaults> defaults =
        std::make_shared<desktop::UserDefaults>(directory.path() + "/defaults.ini");
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(fx::baseDate);
    desktop::ManualUiTimers timers;
    // Null until a test sets it; an office made without it neither hovers nor selects a session.
    std::shared_ptr<const OfficeCardSource> cards;
    std::shared_ptr<OfficeSessionPane> pane;
    desktop::MemoryPasteboard pasteboard;
    bool reducesMotion = false;
    int arrivalSounds = 0;
};

// Bare cards for the sessions in the snapshot.
struct RecordingCards final : OfficeCardSource {
    std::optional<OfficeCard> card(const SessionID& session, const Snapshot& snapshot, Date,
                                   const TeamMember*) const override {
        // A session missing from the snapshot gets no card, which is how the tests have a
        // selection refused.
        for (const Agent& agent : snapshot.agents)
            if (agent.id == session) return OfficeCard{session};
        return std::nullopt;
    }
};

// The Watch with one watched session, its letters queued by the test; the office's pane may use
// it too.
struct RecordingOfficeWatch final : OfficeWatch, PaneWatch {
    // In the initialiser the inner `watched` is the parameter and the outer one the member.
    explicit RecordingOfficeWatch(SessionID watched) : watched(std::move(watched)) {}

    void updateAgents(const Snapshot&) override {}
    WatchBadges badges() const override { return {}; }
    std::optional<std::string> unreadLetterTitle() const override { return unread; }
    void showUnreadLetter() override { ++lettersShown; }
    void setAssignmentHandler(std::function<void(const SessionID&)>) override {}
    std::vector<std::shared_ptr<HarnessAdapter>> adapters() const override { return {}; }
    std::vector<HarnessIdentity> identities() const override { return {}; }
    void setPreferences(const WatchPreferences&) override {}
    void presentWatch(const SessionID&, QWidget*, std::function<void(const std::string&)> report) override {
        reportWatch = std::move(report);
    }
    // Hands the queue over and leaves it empty, so a queued letter is delivered once.
    std::vector<WatchLetterDelivery> takePendingDeliveries() override { return std::exchange(pending, {}); }
    std::map<SessionID, SpriteVariantID> activeWatchers() const override { return {{watched, {"codex"}}}; }
    bool updatePosts(const std::map<SessionID, SessionID>& posts) override {
        postsSeen.push_back(posts);
        return false;
    }

    bool canWatch(const HarnessID&) const override { return true; }
    std::string watchMenuTitle(const SessionID&) const override { return title; }
    void showEvidencePreview(const SessionID&, QWidget*, std::function<bool()>,
                             std::function<void(const std::optional<std::string>&)>) override {}

    SessionID watched;
    int lettersShown = 0;
    std::vector<WatchLetterDelivery> pending;
    std::optional<std::string> unread;
    std::string title = "Watch…";
    // How the last Watch flow asked to be reported.
    std::function<void(const std::string&)> reportWatch;
    std::vector<std::map<SessionID, SessionID>> postsSeen;
};

}  // namespace glim::app
