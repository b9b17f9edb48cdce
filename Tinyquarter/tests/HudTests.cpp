/*
 * Checks the HUD from plain geometry up to painted pixels: which screen is chosen, where the card
 * lands on it, and what the panel, surface and card views draw. The geometry tests call free
 * functions on rectangles and need no application, while the widget tests first call
 * qtApplication(). Most pixel checks go through rendered(), which starts from a transparent image,
 * so the alpha read back is what the widget itself painted. Appearance::shared() outlives a single
 * test, so a test that reports an appearance clears the report at its end; otherwise later tests
 * would draw with it.
 */
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimDesktop/Floating/HudPanel.hpp"
#include "GlimTesting/Picture.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/Hud/HudCardPlacement.hpp"
#include "Tinyquarter/Hud/HudCardView.hpp"
#include "Tinyquarter/Hud/HudScreenChoice.hpp"
#include "Tinyquarter/QueuePopover/Usage/UsageLimitsView.hpp"
#include "Tinyquarter/Widgets/HudSurfaceView.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QKeyEvent>
#include <QLayout>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <QVBoxLayout>

namespace glim::app {
namespace {

// Results are indices into the screen list, or nullopt when the list is empty. A screen 1920 wide
// at x 0 ends at column 1919, so the pointer at (1920, 0) already belongs to the second one. A
// primary index of 4 with a single screen must fall back to index 0 instead of being handed on.
TEST(HudScreenChoice, PrefersThePointersScreenThenThePrimaryThenTheFirst) {
    const QRect left(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1280, 1024);
    struct Case {
        const char* name;
        std::vector<QRect> screens;
        QPoint pointer;
        std::optional<std::size_t> primary;
        std::optional<std::size_t> chosen;
    };
    const std::vector<Case> cases = {
        {"pointer on the second", {left, right}, {2000, 10}, 0, 1},
        {"pointer on the first", {left, right}, {5, 5}, 1, 0},
        {"pointer on the panel row at the top edge", {left, right}, {1920, 0}, 0, 1},
        {"pointer past every screen", {left, right}, {5000, 5000}, 1, 1},
        {"pointer past every screen, no primary", {left, right}, {-10, -10}, std::nullopt, 0},
        {"primary out of range", {left}, {-10, -10}, 4, 0},
        {"no screens", {}, {0, 0}, 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hudScreenIndex(c.screens, c.pointer, c.primary), c.chosen) << c.name;
}

// The offset is minus half the card's width minus 6: 480 gives -240 - 6 = -246, and 360 gives -180
// - 6 = -186. With the rail closed the offset is 0 whatever the width.
TEST(HudCardPlacement, AnOpenRailMovesTheCardLeftByHalfItsWidthAndSix) {
    EXPECT_EQ(hudCardOffset(true, 480), -246);
    EXPECT_EQ(hudCardOffset(true, 360), -186);
    EXPECT_EQ(hudCardOffset(false, 480), 0);
    const QRect screen(1920, 0, 1280, 1024);
    // The available area is the whole screen here, so nothing is clamped. The screen's middle is
    // at x 1920 + 640 = 2560; moved by -246 it is 2314, which puts the card's left edge at 2314 -
    // 240 = 2074.
    const QRect card = hudCardRect(screen, {480, 300}, -246, screen);
    EXPECT_EQ(card.size(), QSize(480, 300));
    EXPECT_EQ(card.x() + card.width() / 2, screen.x() + screen.width() / 2 - 246);
    EXPECT_EQ(card.y() + card.height() / 2, screen.y() + screen.height() / 2);
}

// Centring uses the full screen height and clamping uses the available area. A height of 740
// centres at (768 - 740) / 2 = 14; a top panel of 24 pushes that down to 24, and a bottom limit of
// 744 pulls it up to 744 - 740 = 4. When the card is taller than the area, the top edge wins over
// the bottom.
TEST(HudCardPlacement, TheCardStaysInsideTheScreensAvailableArea) {
    const QRect screen(0, 0, 1366, 768);
    struct Case {
        const char* name;
        QRect available;
        int height;
        int top;
        // Top of a card that is already shown; without it the card is centred. A height of 300
        // would centre at 234 but stays at 134, while 700 from 134 would end at 834, so it rises
        // to 768 - 700 = 68.
        std::optional<int> keptTop = std::nullopt;
    };
    const std::vector<Case> cases = {
        {"centred when it fits", {0, 0, 1366, 768}, 500, 134},
        {"below a top panel that would cover its centred top", {0, 24, 1366, 744}, 740, 24},
        {"above a bottom panel that would cover its centred bottom", {0, 0, 1366, 744}, 740, 4},
        {"its top kept on a screen too short for it", {0, 24, 1366, 744}, 900, 24},
        {"a shown card that grew keeps its top", {0, 0, 1366, 768}, 300, 134, 134},
        {"a shown card that shrank keeps its top", {0, 0, 1366, 768}, 200, 300, 300},
        {"a shown card grown past the bottom rises only as far as it must", {0, 0, 1366, 768}, 700, 68, 134},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QRect card = hudCardRect(screen, {360, test.height}, 0, test.available, test.keptTop);
        EXPECT_EQ(card.top(), test.top);
        EXPECT_EQ(card.size(), QSize(360, test.height));
        EXPECT_EQ(card.center().x(), screen.center().x());
    }
}

// The widget needs its size beforehand, as the image takes it over. Passing DrawChildren alone
// leaves out the window background, which would otherwise fill the image and hide the transparency
// being measured.
QImage rendered(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// One panel goes through both states, so the second half also proves that fitToCard() takes away a
// veil set earlier. The expected alpha is 0.22 * 255 = 56.1, rounded to 56, probed at two opposite
// corners and in the middle to show that the veil reaches the edges.
TEST(HudPanel, TheVeilIsBlackAtTwentyTwoPercent) {
    glim::testing::qtApplication();
    desktop::HudPanel panel;
    panel.coverWithVeil(QRect(0, 0, 120, 80));
    ASSERT_TRUE(panel.isVeiled());
    const QImage image = rendered(panel);
    for (const QPoint probe : {QPoint(0, 0), QPoint(60, 40), QPoint(119, 79)}) {
        const QColor pixel = image.pixelColor(probe);
        EXPECT_EQ(pixel.alpha(), static_cast<int>(std::lround(0.22 * 255))) << probe.x() << ", " << probe.y();
        EXPECT_EQ(pixel.rgb() & 0xFFFFFF, 0u);
    }
    panel.fitToCard(QRect(0, 0, 120, 80), 14);
    EXPECT_FALSE(panel.isVeiled());
    EXPECT_EQ(rendered(panel).pixelColor(60, 40).alpha(), 0) << "no veil behind a card-only panel";
    // The mask is the panel's shape, separate from what is painted: with a radius of 14 the corner
    // pixel lies outside it and the middle inside.
    EXPECT_FALSE(panel.mask().contains(QPoint(0, 0))) << "the rounded corner is cut away";
    EXPECT_TRUE(panel.mask().contains(QPoint(60, 40)));
}

TEST(HudSurfaceView, TintFollowsAppearanceTransparencyAndContrast) {
    glim::testing::qtApplication();
    struct Case {
        const char* name;
        desktop::AppearanceOptions appearance;
        bool opaque;
        QColor fill;
        int fillAlpha;
        int borderAlpha;  // of the hairline's own colour, before it meets the fill
    };
    // 0.88 * 255 = 224.4, rounded to 224. Reduced transparency and setOpaque(true) each raise the
    // fill to 255 on their own, while increased contrast changes only the border, from 31 to 115.
    const int translucent = static_cast<int>(std::lround(0.88 * 255));
    const std::vector<Case> cases = {
        {"light", {}, false, QColor(246, 247, 249), translucent, 31},
        {"dark", {.dark = true}, false, QColor(37, 40, 45), translucent, 31},
        {"reduce transparency", {.reduceTransparency = true}, false, QColor(246, 247, 249), 255, 31},
        {"no compositing manager", {.dark = true}, true, QColor(37, 40, 45), 255, 31},
        {"increase contrast", {.increaseContrast = true}, false, QColor(246, 247, 249), translucent, 115},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop::Appearance::shared().report(c.appearance);
        HudSurfaceView surface;
        surface.setOpaque(c.opaque);
        surface.resize(200, 120);
        const QImage image = rendered(surface);
        const QColor middle = image.pixelColor(100, 60);
        EXPECT_EQ(middle.alpha(), c.fillAlpha);
        // The tolerance of 1 allows for rounding when a translucent colour is blended and read
        // back.
        EXPECT_NEAR(middle.red(), c.fill.red(), 1);
        EXPECT_NEAR(middle.green(), c.fill.green(), 1);
        EXPECT_NEAR(middle.blue(), c.fill.blue(), 1);
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "the corner is rounded off";
        // The hairline runs along the top edge: there the border colour lies over the fill.
        const QColor edge = image.pixelColor(100, 0);
        const QColor line = c.appearance.dark ? QColor(Qt::white) : QColor(Qt::black);
        // Source-over blending of the line on the fill. In the light case the line's share is 31 /
        // 255 = 0.122 and the fill's 224 / 255 * 0.878 = 0.772, together 0.893, so the edge alpha
        // is about 228. Red is then 246 * 0.772 / 0.893, about 212: dividing by the total share
        // undoes the weighting by alpha.
        const double lineShare = c.borderAlpha / 255.0;
        const double fillShare = c.fillAlpha / 255.0 * (1 - lineShare);
        EXPECT_NEAR(edge.alpha(), std::lround(255 * (lineShare + fillShare)), 3);
        const double expected = (line.red() * lineShare + c.fill.red() * fillShare) / (lineShare + fillShare);
        EXPECT_NEAR(edge.red(), expected, 4) << "border at " << c.borderAlpha;
    }
    desktop::Appearance::shared().clearReport();
}

// Parent that counts the key presses its child let through. Qt passes an ignored key event on to
// the parent widget, so a press counted here is one the surface did not accept.
class KeyRecorder : public QWidget {
public:
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        ++presses;
        event->accept();
    }
};

TEST(HudSurfaceView, CommandsGoToTheKeyHandlerAndOtherKeysTravelOn) {
    glim::testing::qtApplication();
    KeyRecorder parent;
    auto* surface = new HudSurfaceView(&parent);
    EXPECT_EQ(surface->focusPolicy(), Qt::NoFocus) << "no keyboard without a handler";
    QKeyEvent approve(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, "y");
    // sendEvent() delivers straight to the surface, so the test needs neither a shown window nor
    // focus, even while the policy is NoFocus.
    QApplication::sendEvent(surface, &approve);
    EXPECT_EQ(parent.presses, 1) << "without a handler every key travels on";
    std::vector<Key> keys;
    surface->setKeyHandler([&](Key key) { keys.push_back(key); });
    EXPECT_EQ(surface->focusPolicy(), Qt::StrongFocus);
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, "y");
    QApplication::sendEvent(surface, &again);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys.front().command, KeyCommand::approve);
    // Still 1: a key that became a command is consumed and must not reach the parent as well.
    EXPECT_EQ(parent.presses, 1);
    QKeyEvent plainF(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
    QApplication::sendEvent(surface, &plainF);
    EXPECT_EQ(keys.size(), 1u);
    EXPECT_EQ(parent.presses, 2) << "a key that is no command travels on";
}

TEST(HudCardView, CastsAShadowOnlyOverAVeil) {
    glim::testing::qtApplication();
    desktop::Appearance::shared().report({});
    HudCardView card(*new QWidget);
    EXPECT_EQ(card.sizeFor({480, 300}), QSize(480, 300));
    card.setShadowed(true);
    const QSize size = card.sizeFor({480, 300});
    // The shadow needs room around the card, 36 more in each direction. surfaceRect() must still
    // report the bare 480 by 300, so the content does not grow with the margin.
    EXPECT_EQ(size, QSize(480 + 36, 300 + 36));
    card.resize(size);
    // The card is never shown, so its layout has not run after the resize; without this call
    // surfaceRect() could be read before the surface has its place.
    card.layout()->activate();
    const QRect surface = card.surfaceRect();
    EXPECT_EQ(surface.size(), QSize(480, 300));
    const QImage image = rendered(card);
    // Both probes lie 6 pixels outside the surface, at equal distances from its edges. A shadow
    // without an offset would give equal alphas, so the greater one below shows the downward drop.
    const int below = image.pixelColor(surface.center().x(), surface.bottom() + 6).alpha();
    const int above = image.pixelColor(surface.center().x(), surface.top() - 6).alpha();
    EXPECT_GT(below, 0) << "the shadow falls below the card";
    EXPECT_GT(below, above) << "the shadow is dropped 6 points down";
    desktop::Appearance::shared().clearReport();
}

// The card over its veil on a stand-in desktop, for a person to judge, light and dark.
TEST(HudCardView, Pictures) {
    glim::testing::qtApplication();
    const std::filesystem::path folder = std::filesystem::path(GLIM_TEST_OUTPUT_DIR).parent_path() / "queue";
    std::filesystem::create_directories(folder);
    for (const bool dark : {false, true}) {
        desktop::Appearance::shared().report({.dark = dark});
        desktop::HudPanel panel;
        panel.coverWithVeil(QRect(0, 0, 560, 360));
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(16, 14, 16, 14);
        TextLabel::Style heading{.points = 13, .weight = QFont::DemiBold};
        layout->addWidget(new TextLabel("Nothing waits for you", heading));
        auto* usage = new UsageLimitsView(UsageLimitsView::Presentation::hud);
        HarnessStatus codex{.identity = {.id = {"codex"}, .displayName = "Codex", .accentHex = "#3aa89a"}};
        codex.usage = UsageSnapshot{
            .harness = {"codex"}, .limits = {{"5h", "5-hour", 42, Date{60}}}, .updatedAt = Date{0}};
        // A fixed time is passed instead of the clock, between the snapshot's 0 and the limit's
        // 60, so the picture does not depend on when the test runs.
        usage->setHarnesses({codex}, Date{30});
        layout->addWidget(usage);
        content->setFixedSize(360, 120);
        auto* card = new HudCardView(*content, &panel);
        card->setShadowed(true);
        // The shadow is switched on first because sizeFor() adds its margin: 360 by 120 becomes
        // 396 by 156, which centres at (82, 102) in the 560 by 360 panel.
        const QSize size = card->sizeFor(content->size());
        card->setGeometry(QRect(QPoint((560 - size.width()) / 2, (360 - size.height()) / 2), size));
        // 1120 by 720 pixels at a ratio of 2, so painting still uses the panel's 560 by 360
        // coordinates.
        QImage image(QSize(560, 360) * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        // Must come before the render: the veil is translucent and blends with whatever the image
        // already holds.
        image.fill(QColor(dark ? 0x4A5560 : 0x8FB3C9));
        panel.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        glim::testing::savePicture(image, QSize(560, 360),
                                   folder / (std::string("hud-card") + (dark ? "-dark.png" : "-light.png")));
    }
    desktop::Appearance::shared().clearReport();
}

}  // namespace
}  // namespace glim::app
