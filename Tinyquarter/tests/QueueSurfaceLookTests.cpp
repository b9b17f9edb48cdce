#include "GlimCore/tests/QueueTestFixture.hpp"
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "QueuePictures.hpp"
#include "ShellTesting.hpp"
#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"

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

TEST_F(QueueSurfaceLookTest, TheChosenStatusIsFilledWithTheAccentInBothAppearances) {
    block(approval("a1", "npm install stripe@14"));
    openWith(OwnerStatus::away);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        desktop::Appearance::shared().report({.dark = dark});
        const std::vector<QAbstractButton*> shown = segments();
        ASSERT_EQ(shown.size(), 4u);
        const QColor accent = palette::accent().resolved({.dark = dark});
        for (std::size_t index = 0; index < shown.size(); ++index) {
            const bool chosen = index == static_cast<std::size_t>(OwnerStatus::away);
            EXPECT_EQ(shown[index]->isChecked(), chosen);
            EXPECT_EQ(shown[index]->palette().color(QPalette::Button) == accent, chosen) << index;
        }
        desktop::Appearance::shared().clearReport();
    }
    // Choosing another moves the fill with it.
    store->setOwnerStatus(OwnerStatus::busy, std::nullopt);
    surface.applySnapshot(store->snapshot());
    ASSERT_TRUE(pumpUntil([&] { return sharedQueue.use_count() == 2 && !surface.isRefreshing(); }));
    const QColor accent = palette::accent().in(segments()[1]);
    EXPECT_EQ(segments()[1]->palette().color(QPalette::Button), accent);
    EXPECT_NE(segments()[2]->palette().color(QPalette::Button), accent);
}

TEST_F(QueueSurfaceLookTest, PicturesOfTheAwayBanner) {
    block(approval("a1", "npm install stripe@14"));
    openWith(OwnerStatus::away);
    for (const bool dark : {false, true}) app::testing::writeQueuePicture(*surface.view(), "away-banner", dark);
}

}  // namespace
}  // namespace glim::app
