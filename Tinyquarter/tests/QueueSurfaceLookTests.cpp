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
        ASSERT_TRUE(pumpUntil([&] { return sharedQueue.use_count() == 2 && !surface.isRefreshing(); }));
    }
    std::vector<QAbstractButton*> segments() const {
        const auto found =
            surface.view()->findChild<QWidget*>("ownerStatusControl")->findChildren<QAbstractButton*>();
        return {found.begin(), found.end()};
    }

    QApplication& application = glim::testing::qtApplication();
    std::shared_ptr<ApprovalQueue> sharedQueue =
        std::make_shared<ApprovalQueue>(store, resolver, RiskClassifier{}, nullptr, rules, clock);
    desktop::ManualUiTimers timers;
    QueueSurfaceController surface{
        QueueSurfaceController::Setup{.queue = sharedQueue, .width = 300, .timers = &timers, .clock = clock}};
};

TEST_F(QueueSurfaceLookTest, TheChosenStatusIsFilledDeepBlueUnderReadableTextInBothAppearances) {
    block(approval("a1", "npm install stripe@14"));
    openWith(OwnerStatus::away);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        desktop::Appearance::shared().report({.dark = dark});
        const std::vector<QAbstractButton*> shown = segments();
        ASSERT_EQ(shown.size(), 4u);
        const QColor fill = palette::chosenSegment().resolved({.dark = dark});
        for (std::size_t index = 0; index < shown.size(); ++index) {
            const bool chosen = index == static_cast<std::size_t>(OwnerStatus::away);
            const QPalette colours = shown[index]->palette();
            EXPECT_EQ(shown[index]->isChecked(), chosen);
            EXPECT_EQ(colours.color(QPalette::Button) == fill, chosen) << index;
            EXPECT_GE(testing::contrastRatio(colours.color(QPalette::ButtonText), colours.color(QPalette::Button)), 4.5)
                << index;
        }
        desktop::Appearance::shared().clearReport();
    }
    // Choosing another moves the fill with it.
    store->setOwnerStatus(OwnerStatus::busy, std::nullopt);
    surface.applySnapshot(store->snapshot());
    ASSERT_TRUE(pumpUntil([&] { return sharedQueue.use_count() == 2 && !surface.isRefreshing(); }));
    const QColor fill = palette::chosenSegment().in(segments()[1]);
    EXPECT_EQ(segments()[1]->palette().color(QPalette::Button), fill);
    EXPECT_NE(segments()[2]->palette().color(QPalette::Button), fill);
}

// The away banner is in the caution hue, the request's command in the label colour.
TEST_F(QueueSurfaceLookTest, TheAwayBannerAndItsRequestReadInBothAppearances) {
    block(approval("a1", "npm install stripe@14"));
    openWith(OwnerStatus::away);
    const auto* banner = surface.view()->findChild<TextLabel*>("ownerStatusBanner");
    ASSERT_NE(banner, nullptr);
    for (const bool dark : {false, true}) {
        app::testing::writeQueuePicture(*surface.view(), "away-banner", dark);
        desktop::Appearance::shared().report({.dark = dark});
        QApplication::processEvents();
        const auto samples = testing::shownTexts(*surface.view());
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
