/*
 * Drives an office view that has a recording Watch attached and checks what passes between them.
 * Snapshots given to update() make the office post a watcher and drain the Watch's pending
 * letters, while refreshWatch() makes it read the Watch again without a snapshot. Clicks go the
 * other way, from the view's content to the Watch or to the owner callback. The last test adds a
 * session pane, whose button must follow the Watch both through the office and through the report
 * callback.
 */
#include "Tinyquarter/tests/OfficeFixture.hpp"

#include "Tinyquarter/Office/SessionCardSource.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace glim::app {
namespace {

// The same id goes into the snapshot and into each RecordingOfficeWatch, which is what ties the
// Watch to one of the two agents.
const SessionID watched = fx::session("claude-code", "watched");
const SessionID other = fx::session("codex", "other");

Snapshot watchedOffice() {
    return fx::snapshot(
        {fx::agent(watched, fx::working(), 10, "claude"), fx::agent(other, fx::working(), 10, "codex")});
}

TEST_F(OfficeFixture, WatchLettersAreCarriedOnlyWhileTheOfficeShows) {
    auto office = makeOffice();
    auto watch = std::make_shared<RecordingOfficeWatch>(watched);
    office->setWatch(watch);
    office->show();
    office->update(watchedOffice());
    // Both sizes are asserted rather than expected because the lines below call back(), which is
    // undefined on an empty vector.
    ASSERT_EQ(office->scene()->watchPosts().size(), 1u) << "the watcher takes its post";
    ASSERT_FALSE(watch->postsSeen.empty());
    EXPECT_EQ(watch->postsSeen.back(), office->scene()->watcherTargets())
        << "the Watch hears where its watcher sits";

    // A hidden office must still empty the pending list, yet record no delivery. The second
    // update, after show() and with nothing pending, proves that the letter was dropped and not
    // kept for later.
    office->hide();
    watch->pending = {{watched, {"codex"}}};
    office->update(watchedOffice());
    EXPECT_TRUE(watch->pending.empty()) << "taken while hidden";
    EXPECT_TRUE(office->scene()->watchDeliveries().empty()) << "and never walked over later";
    office->show();
    office->update(watchedOffice());
    EXPECT_TRUE(office->scene()->watchDeliveries().empty());

    // The hidden update consumed the first letter, so the same one is put in again. The office
    // being shown is now the one difference.
    watch->pending = {{watched, {"codex"}}};
    office->update(watchedOffice());
    EXPECT_TRUE(watch->pending.empty());
    EXPECT_TRUE(office->scene()->watchDeliveries().contains(watched))
        << "shown: the watcher walks the letter over";
}

TEST_F(OfficeFixture, AnUnreadLetterLeavesTheEnvelopeOnTheOwnersDesk) {
    auto office = makeOffice();
    auto watch = std::make_shared<RecordingOfficeWatch>(watched);
    office->update(watchedOffice());
    office->setWatch(watch);
    // Probes every second position in both directions, so an envelope at least two units wide and
    // high cannot slip between samples. Positions that toScene() maps to no scene point are
    // skipped.
    const auto envelopeShown = [&] {
        const sg::SceneView& view = *office->sceneView();
        for (int y = 0; y < view.height(); y += 2)
            for (int x = 0; x < view.width(); x += 2)
                if (const auto at = view.toScene(QPointF(x, y));
                    at && office->scene()->watchEnvelopeContains(*at))
                    return true;
        return false;
    };
    EXPECT_FALSE(envelopeShown());
    // Setting the field tells nobody. refreshWatch() alone has to bring the envelope up, since no
    // snapshot follows.
    watch->unread = "Read Watch letter…";
    office->refreshWatch();
    EXPECT_TRUE(envelopeShown());

    // A click on the envelope opens the letter; one on the owner beside it is still the owner's.
    office->show();
    int ownerClicks = 0;
    office->onOwnerClick = [&](QPointF, QPoint) { ++ownerClicks; };
    const auto click = [&](QPointF point) {
        // A click is a press followed by a release. Qt's buttons() on a release no longer includes
        // the button let go, hence NoButton there.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, point, point, office->content().mapToGlobal(point), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            // sendEvent() delivers before it returns and does not take ownership, so the event can
            // live on the stack and the counters can be read straight after a click.
            QApplication::sendEvent(&office->content(), &event);
        }
    };
    const auto onEnvelope =
        contentPointWhere(*office, [&](sg::Point p) { return office->scene()->watchEnvelopeContains(p); });
    // Points that lie on both the owner and the envelope are left out, since a click there would
    // belong to the envelope.
    const auto onOwner = contentPointWhere(*office, [&](sg::Point p) {
        return office->scene()->isOwnerAt(p) && !office->scene()->watchEnvelopeContains(p);
    });
    ASSERT_TRUE(onEnvelope && onOwner);
    click(*onEnvelope);
    EXPECT_EQ(watch->lettersShown, 1);
    EXPECT_EQ(ownerClicks, 0) << "the envelope is no owner click";
    click(*onOwner);
    EXPECT_EQ(ownerClicks, 1);
    EXPECT_EQ(watch->lettersShown, 1);
}

// The Watch tells the office of every change it makes, and a flow's report comes after it; either
// way the selected session's pane reads the Watch again, with no snapshot needed to redraw its button.
TEST_F(OfficeFixture, AWatchChangeRedrawsTheSelectedSessionsWatchButton) {
    cards = std::make_shared<SessionCardSource>();
    auto view = std::make_shared<SessionPaneView>(nullptr, timers);
    // The concrete pointer is kept beside the fixture's pane because the test needs findChild(),
    // openWatch() and statusLabel() on the view itself.
    pane = view;
    auto office = makeOffice();
    auto watch = std::make_shared<RecordingOfficeWatch>(watched);
    office->setWatch(watch);
    office->update(watchedOffice());
    office->show();
    office->selectSession(watched);
    const auto button = [&] {
        // A widget given to deleteLater() remains a child until its DeferredDelete event runs.
        // Without this flush findChild() could return the button of an earlier redraw.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto* shown = view->findChild<PaneButton*>(QStringLiteral("pane-watch"));
        return shown ? shown->text().toStdString() : std::string("no Watch button");
    };
    // The button shows the Watch's title, two spaces and the letter w, so the title "Stop
    // watching" reads "Stop watching  w".
    ASSERT_EQ(button(), "Watch…  w");
    watch->title = "Stop watching";
    office->refreshWatch();
    EXPECT_EQ(button(), "Stop watching  w");

    // A flow's report redraws the button too, in whatever host the pane stands.
    view->openWatch();
    // openWatch() must have left a callback on the Watch by now, as the test calls it below.
    ASSERT_TRUE(watch->reportWatch);
    watch->title = "Cancel final letter";
    // No refreshWatch() follows: the report by itself must both redraw the button and put its text
    // in the status label.
    watch->reportWatch("The final Watch letter is queued.");
    EXPECT_EQ(button(), "Cancel final letter  w");
    EXPECT_EQ(view->statusLabel()->text().toStdString(), "The final Watch letter is queued.");
}

}  // namespace
}  // namespace glim::app
