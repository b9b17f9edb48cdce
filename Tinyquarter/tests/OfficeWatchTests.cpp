#include "Tinyquarter/tests/OfficeFixture.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace glim::app {
namespace {

const SessionID watched = fx::session("claude-code", "watched");
const SessionID other = fx::session("codex", "other");

// The Watch with one watched session, its letters queued by the test.
struct RecordingWatch final : OfficeWatch {
    void updateAgents(const Snapshot&) override {}
    WatchBadges badges() const override { return {}; }
    std::optional<std::string> unreadLetterTitle() const override { return unread; }
    void showUnreadLetter() override {}
    void setAssignmentHandler(std::function<void(const SessionID&)>) override {}
    std::vector<std::shared_ptr<HarnessAdapter>> adapters() const override { return {}; }
    std::vector<HarnessIdentity> identities() const override { return {}; }
    void setPreferences(const WatchPreferences&) override {}
    void presentWatch(const SessionID&, QWidget*, std::function<void(const std::string&)>) override {}
    std::vector<WatchLetterDelivery> takePendingDeliveries() override { return std::exchange(pending, {}); }
    std::map<SessionID, SpriteVariantID> activeWatchers() const override { return {{watched, {"codex"}}}; }
    bool updatePosts(const std::map<SessionID, SessionID>& posts) override {
        postsSeen.push_back(posts);
        return false;
    }

    std::vector<WatchLetterDelivery> pending;
    std::optional<std::string> unread;
    std::vector<std::map<SessionID, SessionID>> postsSeen;
};

Snapshot watchedOffice() {
    return fx::snapshot({fx::agent(watched, fx::working(), 10, "claude"), fx::agent(other, fx::working(), 10, "codex")});
}

TEST_F(OfficeFixture, WatchLettersAreCarriedOnlyWhileTheOfficeShows) {
    auto office = makeOffice();
    auto watch = std::make_shared<RecordingWatch>();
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
    auto watch = std::make_shared<RecordingWatch>();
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
