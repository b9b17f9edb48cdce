/*
 * Renders the popover's queue surface off screen and measures the colours it paints, so a status
 * control or banner that cannot be told apart or read fails a test. Each test blocks one approval,
 * sets the owner status in the store and hands the snapshot to the surface, then waits until the
 * queue is idle. It then reports light and dark in turn to the shared appearance and samples text
 * and ground. That report is shared state, so each round clears it before the next.
 */
#include "GlimCore/tests/QueueTestFixture.hpp"
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "QueuePictures.hpp"
#include "ShellTesting.hpp"
#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/TextContrast.hpp"

#include <QAbstractButton>
#include <QApplication>

#include <gtest/gtest.h>

namespace glim::app {
namespace {

using app::testing::pumpUntil;

// The popover's surface over the real queue, drawn for a person and checked where a look is a
// fault: a chosen segment that reads like the others.
class QueueSurfaceLookTest : public glim::testing::QueueTest {
protected:
    void openWith(OwnerStatus status) {
        store->setOwnerStatus(status, std::nullopt);
        surface.applySnapshot(store->snapshot());
        surface.surfaceDidOpen();
        // A count of 2 means only the fixture and the surface hold the queue, so no refresh still
        // running can change what is drawn.
        ASSERT_TRUE(pumpUntil([&] { return sharedQueue.use_count() == 2 && !surface.isRefreshing(); }));
    }
    std::vector<QAbstractButton*> segments() const {
        // The buttons come in the order of the OwnerStatus values, which lets the tests index them
        // by status: 1 is busy, 2 is away.
        const auto found =
            surface.view()->findChild<QWidget*>("ownerStatusControl")->findChildren<QAbstractButton*>();
        return {found.begin(), found.end()};
    }

    QApplication& application = glim::testing::qtApplication();
    std::shared_ptr<ApprovalQueue> sharedQueue =
        std::make_shared<ApprovalQueue>(store, resolver, RiskClassifier{}, nullptr, rules, clock);
    desktop::ManualUiTimers timers;
    // Declared after the application, queue and timers it uses, so it is built after them and
    // destroyed before them.
    QueueSurfaceController surface{
        QueueSurfaceController::Setup{.queue = sharedQueue, .width = 300, .timers = &timers, .clock = clock}};
};

// The chosen status is the blue segment in both appearances, at least 3:1 from the others, every
// title readable on its face.
TEST_F(QueueSurfaceLookTest, TheChosenStatusStandsApartUnderReadableTextInBothAppearances) {
    block(approval("a1", "npm install stripe@14"));
    openWith(OwnerStatus::away);
    // Events run first so a new appearance or status is painted before the grab. Each sample is
    // taken 3 pixels inside the segment, away from its edge.
    const auto faces = [&] {
        QApplication::processEvents();
        const QImage picture = surface.view()->grab().toImage();
        std::vector<testing::TextSample> shown;
        for (QAbstractButton* segment : segments())
            shown.push_back(testing::sampleText(
                picture,
                testing::shownRect(*segment, segment->rect().adjusted(3, 3, -3, -3), *surface.view()),
                segment->text().toStdString()));
        return shown;
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        desktop::Appearance::shared().report({.dark = dark});
        const std::vector<testing::TextSample> shown = faces();
        ASSERT_EQ(shown.size(), 4u);
        const testing::TextSample& chosen = shown[static_cast<std::size_t>(OwnerStatus::away)];
        // Blue must lead red by more than 80: a ground with red 40 passes from blue 121.
        EXPECT_GT(chosen.ground.blue(), chosen.ground.red() + 80) << testing::describe(chosen);
        for (const testing::TextSample& face : shown) {
            EXPECT_GE(face.ratio, 4.5) << testing::describe(face);
            // Compared by address; the chosen face against itself would give a ratio of 1 and
            // fail.
            if (&face == &chosen) continue;
            EXPECT_GE(testing::contrastRatio(face.ground, chosen.ground), 3.0)
                << testing::describe(face) << " beside " << testing::describe(chosen);
        }
        desktop::Appearance::shared().clearReport();
    }
    // Choosing another moves the fill with it.
    store->setOwnerStatus(OwnerStatus::busy, std::nullopt);
    surface.applySnapshot(store->snapshot());
    ASSERT_TRUE(pumpUntil([&] { return sharedQueue.use_count() == 2 && !surface.isRefreshing(); }));
    const std::vector<testing::TextSample> shown = faces();
    EXPECT_TRUE(segments()[1]->isChecked());
    EXPECT_GT(shown[1].ground.blue(), shown[1].ground.red() + 80) << testing::describe(shown[1]);
    EXPECT_GE(testing::contrastRatio(shown[1].ground, shown[2].ground), 3.0) << "Away is plain again";
}

// The away banner is in the caution hue, the request's command in the label colour.
TEST_F(QueueSurfaceLookTest, TheAwayBannerAndItsRequestReadInBothAppearances) {
    block(approval("a1", "npm install stripe@14"));
    openWith(OwnerStatus::away);
    const auto* banner = surface.view()->findChild<TextLabel*>("ownerStatusBanner");
    ASSERT_NE(banner, nullptr);
    for (const bool dark : {false, true}) {
        app::testing::writeQueuePicture(*surface.view(), "away-banner", dark);
        // Writing the picture ends by clearing the report, so the appearance is reported again
        // before the texts are sampled.
        desktop::Appearance::shared().report({.dark = dark});
        QApplication::processEvents();
        const auto samples = testing::shownTexts(*surface.view());
        // Without this flag the ratio checks would also pass when the banner was not among the
        // sampled texts.
        bool bannerMeasured = false;
        for (const auto& sample : samples) {
            EXPECT_GE(sample.ratio, 4.5) << (dark ? "dark " : "light ") << testing::describe(sample);
            bannerMeasured |= sample.text == banner->text().toStdString();
        }
        EXPECT_TRUE(bannerMeasured);
        desktop::Appearance::shared().clearReport();
    }
}

}  // namespace
}  // namespace glim::app
