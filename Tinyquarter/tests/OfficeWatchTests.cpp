#include "Tinyquarter/tests/OfficeFixture.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace glim::app {
namespace {

const SessionID watched = fx::session("claude-code", "watched");
const SessionID other = fx::session("codex", "other");

Snapshot watchedOffice() {
    return fx::snapshot({fx::agent(watched, fx::working(), 10, "claude"), fx::agent(other, fx::working(), 10, "codex")});
}

TEST_F(OfficeFixture, WatchLettersAreCarriedOnlyWhileTheOfficeShows) {
    auto office = makeOffice();
    auto watch = std::make_shared<RecordingOfficeWatch>(watched);
    office->setWatch(watch);
    office->show();
    office->update(watchedOffice());
    ASSERT_EQ(office->scene()->watchPosts().size(), 1u) << "the watcher takes its post";
    ASSERT_FALSE(watch->postsSeen.empty());
    EXPECT_EQ(watch->postsSeen.back(), office->scene()->watcherTargets()) << "the Watch hears where its watcher sits";

    office->hide();
    watch->pending = {{watched, {"codex"}}};
    office->update(watchedOffice());
    EXPECT_TRUE(watch->pending.empty()) << "taken while hidden";
    EXPECT_TRUE(office->scene()->watchDeliveries().empty()) << "and never walked over later";
    office->show();
    office->update(watchedOffice());
    EXPECT_TRUE(office->scene()->watchDeliveries().empty());

    watch->pending = {{watched, {"codex"}}};
    office->update(watchedOffice());
    EXPECT_TRUE(watch->pending.empty());
    EXPECT_TRUE(office->scene()->watchDeliveries().contains(watched)) << "shown: the watcher walks the letter over";
}

TEST_F(OfficeFixture, AnUnreadLetterLeavesTheEnvelopeOnTheOwnersDesk) {
    auto office = makeOffice();
    auto watch = std::make_shared<RecordingOfficeWatch>(watched);
    office->update(watchedOffice());
    office->setWatch(watch);
    const auto envelopeShown = [&] {
        const sg::SceneView& view = *office->sceneView();
        for (int y = 0; y < view.height(); y += 2)
            for (int x = 0; x < view.width(); x += 2)
                if (const auto at = view.toScene(QPointF(x, y)); at && office->scene()->watchEnvelopeContains(*at))
                    return true;
        return false;
    };
    EXPECT_FALSE(envelopeShown());
    watch->unread = "Read Watch letter…";
    office->refreshWatch();
    EXPECT_TRUE(envelopeShown());
}

}  // namespace
}  // namespace glim::app
