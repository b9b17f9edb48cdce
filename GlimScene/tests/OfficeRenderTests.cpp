/*
 * Renders the office offscreen and checks its pixels, its placements and its partial repainting.
 * The tests drive a scene by hand: apply hands it a snapshot, update or run moves its time
 * forward, and renderImage(2) paints it at two pixels per layout point. Some set Movement::cut
 * first, so that bodies stand at their places without walking there. fullHouse plays events
 * through an AgentStore on a manual clock, and two tests use the snapshot it returns.
 */
#include "GlimArt/Manifest/ArtManifestLoader.hpp"
#include "GlimCore/Store/AgentStore.hpp"
#include "GlimSceneGraph/tests/Bitmap.hpp"
#include "GlimSceneGraph/tests/DamagedPicture.hpp"
#include "GlimSystem/Time/ManualClock.hpp"
#include "SceneFixture.hpp"

#include <gmock/gmock.h>

#include <QDir>
#include <QImage>

#include <algorithm>
#include <functional>

namespace glim::scene {
namespace {

using namespace fixtures;
using ::testing::ElementsAre;

// The office on the project's built art, rendered offscreen.
class OfficeRenderTest : public ::testing::Test {
protected:
    // Builds a whole new scene, so a test may call it again to start over, as the damage test
    // does.
    void SetUp() override {
        manifest = projectManifest();
        scene = OfficeScene::make(std::make_shared<art::SheetLoader>(manifest, GLIM_ART_BUILD_DIR), manifest,
                                  OfficeLayout::standard(), escalationSeconds);
        scene->setPaused(false);
    }

    // Steps whole frames of 1/60 second. Adding 0.5 rounds to the nearest frame: 0.5 seconds gives
    // 30 frames, and a product just under a whole number does not lose one.
    void run(double seconds) {
        for (int frame = 0; frame < static_cast<int>(seconds * 60 + 0.5); ++frame) {
            scene->update(1.0 / 60);
        }
    }

    // For a person to look at.
    static void save(const QImage& image, const std::string& name) {
        // ASSERT_TRUE needs a function that returns void, and a failed save leaves only this
        // function: the calling test goes on, marked as failed.
        QDir().mkpath(GLIM_TEST_OUTPUT_DIR);
        ASSERT_TRUE(
            image.save(QString::fromStdString(std::string(GLIM_TEST_OUTPUT_DIR) + "/" + name + ".png")));
    }

    art::ArtManifest manifest;
    std::shared_ptr<OfficeScene> scene;
};

const SessionID a = session("codex", "a");

TEST_F(OfficeRenderTest, OneBodyChangesOnlyItsOwnPixels) {
    // Cut puts the body at its desk in the first picture instead of letting it walk in. Both
    // snapshots have the same owner status, so the body is what differs.
    scene->setMovement(Movement::cut);
    scene->apply(snapshot({agent(a, working())}, {}, {}, OwnerStatus::away), baseDate);
    const auto with = scene->renderImage(2);
    scene->apply(snapshot({}, {}, {}, OwnerStatus::away), baseDate);
    const auto without = scene->renderImage(2);
    ASSERT_EQ(with.size(), QSize(576, 576));
    // The box starts inside out: the first differing pixel sets all four sides, and if none
    // differs right stays at -1 and the assertion below fails.
    int left = 576, right = -1, top = 576, bottom = -1;
    for (int y = 0; y < 576; ++y) {
        for (int x = 0; x < 576; ++x) {
            if (with.pixel(x, y) != without.pixel(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_GE(right, 0) << "the body draws something";
    // Frame sizes are in layout points, with two pixels to each. A frame of 32 by 32, for example,
    // would allow columns 44 to 108 and rows 246 to 312.
    const auto size = manifest.sheets.at(manifest.animations.at("codex/idle/south").sheet);
    // Desk 0 stands at (38, 156) in layout points: feet at image row 2 × 156, the body above.
    EXPECT_GE(left, 2 * (38 - size.frameWidth / 2));
    EXPECT_LE(right, 2 * (38 + size.frameWidth / 2));
    EXPECT_LE(bottom, 2 * 156);
    EXPECT_GE(top, 2 * (156 - size.frameHeight - 1));
}

TEST_F(OfficeRenderTest, OffDimsTheRoomToFiftyFivePerCent) {
    scene->apply(snapshot({}), baseDate);
    const auto available = scene->renderImage(2);
    scene->apply(snapshot({}, {}, {}, OwnerStatus::off), baseDate);
    const auto off = scene->renderImage(2);
    save(off, "off");
    // These are layout points, doubled to reach the pixel. A channel of 200 has to come out near
    // 110, and 1.01 leaves room for one step of rounding.
    for (const auto& [x, y] : {std::pair{200, 250}, {20, 20}, {150, 150}, {260, 270}, {100, 200}}) {
        const QColor bright = available.pixelColor(2 * x, 2 * y);
        const QColor dim = off.pixelColor(2 * x, 2 * y);
        EXPECT_NEAR(dim.red(), bright.red() * 0.55, 1.01) << x << "," << y;
        EXPECT_NEAR(dim.green(), bright.green() * 0.55, 1.01) << x << "," << y;
        EXPECT_NEAR(dim.blue(), bright.blue() * 0.55, 1.01) << x << "," << y;
    }
}

TEST_F(OfficeRenderTest, PicturesForAPerson) {
    scene->apply(snapshot({}), baseDate);
    save(scene->renderImage(2), "empty");
    scene->apply(snapshot({}, {}, {}, OwnerStatus::busy), baseDate);
    run(8);
    save(scene->renderImage(2), "busy");

    scene->apply(snapshot({agent(a, working())}), baseDate);
    // Gives the body time to reach its desk before the approval calls it away and starts the walk
    // examined next.
    run(8);
    scene->apply(snapshot({agent(a, working())}, {approval(a, "r1", 1)}), baseDate);
    const auto walk = scene->activeWalks().at(a);
    ASSERT_TRUE(walk->doorWindow);
    // Stops four units of progress past the point where the walk enters the door. The loop ends
    // only because walk refers to the scene's live walk, whose progress moves with each update.
    while (walk->progress < walk->doorWindow->enter + 4) {
        scene->update(1.0 / 60);
    }
    save(scene->renderImage(2), "walker-in-the-door");

    const SessionID b = session("codex", "b");
    const SessionID c = session("claude", "c");
    const auto watched = snapshot({agent(a, working()), agent(b, working(), 5), agent(c, idle())});
    scene->setMovement(Movement::cut);
    scene->apply(watched, baseDate);
    scene->applyWatch({{b, {"claude"}}, {c, {"pi"}}}, watched, true);
    scene->setSelectedSession(a);
    scene->setHoveredSession(b);
    run(0.5);
    save(scene->renderImage(2), "watch-posts");
    EXPECT_EQ(scene->watchPosts().size(), 2U);
}

// Seven typing, two waiting, thirteen idle and five errored sessions, as the store makes them.
Snapshot fullHouse(const std::shared_ptr<ManualClock>& clock) {
    AgentStore::Settings settings;
    settings.clock = clock;
    auto store = AgentStore::make(settings);
    // Ids run from session-100 to session-126, all with three digits, so within a harness byte
    // order is also the order of creation.
    int number = 0;
    const auto start = [&](const std::string& harness) {
        const SessionID id{{harness}, "session-" + std::to_string(100 + number++)};
        SessionInfo info;
        info.id = id;
        info.workingDirectory = sys::parseUrl("file:///work/project").value();
        info.startedAt = clock->now();
        store->apply({id, {AgentEventKind::SessionStarted{info}}, clock->now(), clock->now()});
        // The clock moves on after each event, so no two events share a time.
        clock->advance(std::chrono::seconds(1));
        return id;
    };
    const auto event = [&](const SessionID& id, AgentEventKind kind) {
        store->apply({id, std::move(kind), clock->now(), clock->now()});
        clock->advance(std::chrono::seconds(1));
    };
    const std::vector<std::string> harnesses{"claude-code", "codex", "pi", "zcode", "antigravity"};
    for (int index = 0; index < 13; ++index) {
        const auto id = start(harnesses[static_cast<std::size_t>(index) % 5]);
        event(id, {AgentEventKind::TurnStarted{}});
        event(id, {AgentEventKind::TurnEnded{{TurnOutcome::Completed{}}}});
    }
    for (int index = 0; index < 5; ++index) {
        const auto id = start(harnesses[static_cast<std::size_t>(index)]);
        event(id, {AgentEventKind::Errored{{"The model refused the request.", std::nullopt, false}}});
    }
    for (int index = 0; index < 7; ++index) {
        const auto id = start(harnesses[static_cast<std::size_t>(index) % 5]);
        event(id, {AgentEventKind::TurnStarted{}});
        ToolCall call;
        call.rawName = "Write";
        call.activity = Activity::typing;
        call.callID = "call-" + std::to_string(index);
        event(id, {AgentEventKind::ToolCallStarted{call}});
    }
    for (int index = 0; index < 2; ++index) {
        const auto id = start("claude-code");
        event(id, {AgentEventKind::TurnStarted{}});
        ApprovalRequest request;
        request.id = {"approval-" + std::to_string(index)};
        request.session = id;
        request.operation = "git push --force origin main";
        // The same time as the Blocked event that carries it. The first request falls 72 seconds
        // after the clock's start and the second at 75, so the first is the older and FullHouse
        // expects it in the audience.
        request.requestedAt = clock->now();
        event(id, {AgentEventKind::Blocked{ApprovalRequest::make(request)}});
    }
    return store->snapshot();
}

TEST_F(OfficeRenderTest, FullHouse) {
    const auto clock = std::make_shared<ManualClock>(baseDate);
    const auto house = fullHouse(clock);
    ASSERT_EQ(house.agents.size(), 27U);
    ASSERT_EQ(house.approvals.size(), 2U);
    scene->setMovement(Movement::cut);
    scene->apply(house, clock->now());
    run(1);
    save(scene->renderImage(2), "full-house");
    const auto& presentation = *scene->lastPresentation();
    std::map<Posture, int> postures;
    int badges = 0;
    for (const auto& placement : presentation.placements) {
        ++postures[placement.posture];
        badges += placement.badge.has_value();
    }
    // All 27 are accounted for. Nine sessions want a desk: one is in the audience, five are at
    // desks, three are in the workspace tag. Of thirteen idle ones, twelve are drawn and one is in
    // the chill tag. All five errored ones are drawn.
    EXPECT_EQ(postures[Posture::audience], 1);
    EXPECT_EQ(postures[Posture::deskWork], 5);
    EXPECT_EQ(postures[Posture::chillIdle], 12);
    EXPECT_EQ(postures[Posture::slumped], 2) << "the couch";
    EXPECT_EQ(postures[Posture::gymErrored], 3) << "the gym and the row";
    EXPECT_EQ(badges, 2 + 5);
    EXPECT_EQ(presentation.placements.front().posture, Posture::audience);
    EXPECT_EQ(presentation.placements.front().session, house.approvals.front().session);
    EXPECT_THAT(presentation.overflow, ElementsAre(OverflowTag{OverflowZone::workspace, 3, {72, 118}},
                                                   OverflowTag{OverflowZone::chill, 1, {72, 244}}));
    // Two errored sessions go to the couch and two to the gym, so the fifth takes the first place
    // of the row.
    const auto row = std::find_if(presentation.placements.begin(), presentation.placements.end(),
                                  [](const SpritePlacement& placement) {
                                      return placement.position == LayoutPoint{246, 40};
                                  });
    EXPECT_NE(row, presentation.placements.end());
    EXPECT_EQ(presentation.owner.posture, OwnerPosture::attending);
}

// Painting only what each frame damages, over five seconds stepped as a resting view wakes,
// ends on the very picture a full repaint of the final state gives.
TEST_F(OfficeRenderTest, PaintingTheDamageEqualsAFullRepaint) {
    const auto clock = std::make_shared<ManualClock>(baseDate);
    const Snapshot house = fullHouse(clock);
    const SessionID b = session("claude", "b");
    // before prepares the scene ahead of the first painted frame, and during changes it while
    // frames are being painted; either may be null. Some lambdas capture house, clock and b by
    // reference, so those have to outlive the table.
    const struct {
        const char* name;
        std::function<void(OfficeScene&)> before;
        std::function<void(OfficeScene&)> during;
    } cases[] = {
        {"empty office", [](OfficeScene& office) { office.apply(snapshot({}), baseDate); }, nullptr},
        {"full house of 27", nullptr, [&](OfficeScene& office) { office.apply(house, clock->now()); }},
        {"a walker in the door",
         [&](OfficeScene& office) {
             office.apply(snapshot({agent(a, working())}), baseDate);
             for (int frame = 0; frame < 8 * 60; ++frame) office.update(1.0 / 60);
         },
         [](OfficeScene& office) {
             office.apply(snapshot({agent(a, working())}, {approval(a, "r1", 1)}), baseDate);
         }},
        {"badges bobbing",
         [&](OfficeScene& office) {
             office.setMovement(Movement::cut);
             office.apply(snapshot({agent(a, working()), agent(b, working())},
                                   {approval(a, "r1", 1), approval(b, "r2", 3)}),
                          baseDate);
         },
         nullptr},
        {"off dim", [](OfficeScene& office) { office.apply(snapshot({}), baseDate); },
         [](OfficeScene& office) { office.apply(snapshot({}, {}, {}, OwnerStatus::off), baseDate); }},
    };
    for (const auto& row : cases) {
        for (const int scale : {2, 3}) {
            // gtest calls SetUp once per test, so each case and scale makes its own scene here.
            // Otherwise the sessions, movement mode and time of the last run would carry over.
            SetUp();
            if (row.before) row.before(*scene);
            scene->update(0);
            sg::testing::DamagedPicture picture(*scene, scale);
            int frames = 0;
            while (scene->time() < 5) {
                // Steps straight to the scene's next change, within limits. A wait of 0 becomes
                // 1/60 so that time moves on, 0.25 stays as it is, and no coming change gives 5
                // seconds, which ends the loop.
                const double due = std::clamp(scene->nextChangeIn().value_or(5), 1.0 / 60, 5.0);
                scene->update(due);
                // Runs on the 21st pass, after the update and before the paint, so the damage
                // painted next has to cover the change.
                if (row.during && frames == 20) row.during(*scene);
                picture.frame();
                ++frames;
            }
            EXPECT_EQ(sg::testing::difference(picture.image(), sg::testing::fullPicture(*scene, scale)), "")
                << row.name << " at scale " << scale;
        }
    }
}

}  // namespace
}  // namespace glim::scene
