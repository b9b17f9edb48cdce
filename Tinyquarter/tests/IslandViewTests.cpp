/*
 * Draws IslandView into images without needing a window on screen, then checks the pixels together
 * with the button, the accessible name and the open callback. The fixture supplies what a view
 * needs: a shared renderer, a clock that stands still, and request activities built from the art
 * the renderer's manifest lists. A test sets the activity, and where it matters the expansion and
 * the pose, before it renders at a chosen size, because the image shows the state at that moment.
 * Several tests and the strip helper also save PNGs under the build tree, so that the drawing can
 * be looked at.
 */
#include "GlimSystem/Time/ManualClock.hpp"
#include "Tinyquarter/IslandPanel/IslandPlacement.hpp"
#include "Tinyquarter/IslandPanel/IslandView.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/tests/ProjectArt.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QPainter>

#include <filesystem>

namespace glim::app {
namespace {

using Animation = IslandPreferences::Animation;

class IslandViewTest : public ::testing::Test {
public:
    // A QWidget can only be made while a QApplication exists, so it is asked for here, before a
    // test body makes its first view.
    IslandViewTest() { glim::testing::qtApplication(); }

    std::shared_ptr<AgentIconRenderer> renderer =
        std::make_shared<AgentIconRenderer>(testing::projectRenderer());
    // Requests below are dated 955, so their wait is 45 by this clock in each render. Nothing here
    // moves the clock, which lets two images of the same activity be compared whole.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{1000});

    // The index wraps round the shipped variants: with two of them, index 2 gives the first again.
    // The manifest must list at least one, as the remainder is taken by their number.
    AgentCharacter character(std::size_t index = 0) const {
        const auto variants = testing::shippedVariants(renderer->manifest());
        return {SpriteVariantID{variants.at(index % variants.size())}, std::nullopt};
    }
    // The count and the number of characters are independent, so request(150, 2) counts 150 with
    // two characters. The ID, session and date are the same in each request, so two calls that
    // differ only in count describe the same activity.
    IslandActivity request(int count, std::size_t characters = 1) const {
        IslandActivity activity{.id = {IslandActivity::ID::Request{{ApprovalID{"a1"}}}},
                                .session = {HarnessID{"codex"}, "s"},
                                .event = IslandEvent::approval,
                                .count = count,
                                .requestedAt = Date{955},
                                .agentCount = static_cast<int>(characters)};
        for (std::size_t index = 0; index < characters; ++index)
            activity.characters.push_back(character(index));
        return activity;
    }
    // The size is set on the view first, so that view and image cover the same pixels. Static
    // because strip, which is no member, calls it too.
    static QImage render(IslandView& view, QSize size) {
        view.resize(size);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised memory. Only a cleared one lets a test read alpha 0 as
        // not drawn on.
        image.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground keeps Qt from filling the widget's background
        // first, which would cover the clear corners the tests look for.
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    static std::string output(const std::string& name) {
        const std::string directory = std::string(GLIM_BUILD_TREE) + "/test-output/island";
        // QImage::save does not create missing directories. Creating one that already exists is no
        // error, so each call may do this.
        std::filesystem::create_directories(directory);
        return directory + "/" + name;
    }
};

TEST_F(IslandViewTest, NothingToShowDrawsNothingAndOpensNothing) {
    IslandView view(renderer, clock);
    bool opened = false;
    view.open = [&](const IslandActivity&) { opened = true; };
    const QImage image = render(view, {94, 44});
    // The middle of the 94 by 44 image, where a shape would be if one were drawn.
    EXPECT_EQ(qAlpha(image.pixel(47, 22)), 0);
    EXPECT_TRUE(view.accessibleName().isEmpty());
    EXPECT_FALSE(view.pressAction());
    EXPECT_FALSE(opened);
    EXPECT_FALSE(view.actionButton().isVisible());
}

TEST_F(IslandViewTest, TheButtonSaysWhatOpensAndShowsOnlyWhenExpandedAndWide) {
    IslandView view(renderer, clock);
    view.resize(354, 80);
    view.show();
    view.setActivity(request(1));
    EXPECT_EQ(view.actionButton().text(), "Review");
    EXPECT_EQ(view.actionButton().tone(), PaneButton::Tone::caution);
    EXPECT_EQ(view.accessibleName(), "Approval needed, Review");
    view.setExpansion(0.66);
    // isHidden reads the button's own state. At 0.66 the view is wide enough, so only the
    // unfinished expansion keeps the button away.
    EXPECT_TRUE(view.actionButton().isHidden());
    view.setExpansion(1);
    EXPECT_FALSE(view.actionButton().isHidden());
    // The button ends at 248 + 88 = 336, 18 short of the right edge at 354, and has 26 above and
    // 26 below it in the height of 80.
    EXPECT_EQ(view.actionButton().geometry(), QRect(248, 26, 88, 28));

    // No characters are given here. The count of 3 is the number that the accessible name must
    // repeat.
    IslandActivity error{.id = {IslandActivity::ID::Error{{HarnessID{"codex"}, "e"}}},
                         .session = {HarnessID{"codex"}, "e"},
                         .event = IslandEvent::error,
                         .count = 3};
    view.setActivity(error);
    EXPECT_EQ(view.actionButton().text(), "Open office");
    EXPECT_EQ(view.actionButton().tone(), PaneButton::Tone::neutral);
    EXPECT_EQ(view.actionButton().geometry().width(), 100);
    EXPECT_EQ(view.accessibleName(), "3 agents need attention, Open office");
    // The expansion is still 1, but 98 is narrower than the 100 this button takes, so the width
    // alone must hide it.
    view.resize(98, 80);
    EXPECT_TRUE(view.actionButton().isHidden()) << "no width to show it in";
}

TEST_F(IslandViewTest, TheShapeIsBlackAndTheCharacterStandsInIt) {
    IslandView view(renderer, clock);
    view.setActivity(request(1));
    // The last argument is the time into the arrival, as strip passes it for its arriving frames.
    // For a departure strip passes 2 as well.
    view.setPose(Animation::landing, 0, true, false, 2);
    const QImage image = render(view, {94, 44});
    image.save(QString::fromStdString(output("compact-single.png")));
    // Rounded corners are clear, the edge black.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    // qRgb has alpha 255, so this also checks that the edge is opaque.
    EXPECT_EQ(image.pixel(2, 22), qRgb(0, 0, 0));
    // Something coloured where the character stands.
    bool drawn = false;
    // The scanned area lies in the middle of the shape. A pixel counts only if it is opaque and
    // not black, so neither the shape itself nor a half transparent edge can pass for the
    // character.
    for (int y = 4; y < 41 && !drawn; ++y) {
        for (int x = 30; x < 64 && !drawn; ++x)
            drawn = qAlpha(image.pixel(x, y)) == 255 && image.pixel(x, y) != qRgb(0, 0, 0);
    }
    EXPECT_TRUE(drawn);
}

TEST_F(IslandViewTest, CountsAndPlaceholdersFollowWhatShows) {
    IslandView view(renderer, clock);
    view.setPose(Animation::landing, 0, true, false, 2);
    view.setActivity(request(150, 2));
    const QImage many = render(view, {94, 44});
    many.save(QString::fromStdString(output("compact-count-150.png")));
    view.setActivity(request(12, 1));
    const QImage twelve = render(view, {94, 44});
    twelve.save(QString::fromStdString(output("compact-count-12.png")));
    EXPECT_NE(many, twelve);

    // No art: the round placeholder in white.
    IslandView bare(nullptr, clock);
    bare.setPose(Animation::landing, 0, true, false, 2);
    // The characters in the request still come from the fixture's renderer. The activity therefore
    // names a variant, and only the view has nothing to draw it with.
    bare.setActivity(request(1));
    const QImage placeholder = render(bare, {94, 44});
    placeholder.save(QString::fromStdString(output("compact-placeholder.png")));
    bool white = false;
    for (int y = 0; y < 44 && !white; ++y) {
        for (int x = 0; x < 94 && !white; ++x) white = placeholder.pixel(x, y) == qRgb(255, 255, 255);
    }
    EXPECT_TRUE(white);
}

TEST_F(IslandViewTest, ChangingOnlyTheCountKeepsTheFrames) {
    IslandView view(renderer, clock);
    view.setPose(Animation::landing, 0, true, false, 2);
    view.setActivity(request(2, 2));
    const QImage before = render(view, {94, 44});
    // Another renderer's frames would be other images; the same activity with a new count keeps them.
    view.setActivity(request(3, 2));
    // Goes from 2 to 3 and back, so the last state equals the first and the images must match
    // pixel for pixel.
    view.setActivity(request(2, 2));
    EXPECT_EQ(render(view, {94, 44}), before);
}

// Writes a strip of the panel's frames every 0.1 s, as the controller would size them.
void strip(IslandViewTest& test, IslandView& view, Animation animation, bool arriving,
           const std::string& name) {
    const IslandPlacement placement{.compact = {{0, 0}, {94, 44}}, .attached = false};
    const double length = arriving ? previewDuration(animation) : previewHold(animation);
    // One frame for each started tenth, plus the one at 0. A length of 1.25 gives 13 + 1 = 14
    // frames, the last at 1.3, so the end is always covered.
    const int frames = static_cast<int>(std::ceil(length * 10)) + 1;
    QImage sheet(100 * frames, 56, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0x3a, 0x3f, 0x4a));
    QPainter painter(&sheet);
    for (int index = 0; index < frames; ++index) {
        const double t = index * 0.1;
        // An arrival opens from 0.24 and stops at 0.48: 0.34 at t = 0.1, 0.44 at 0.2, and 0.48
        // from 0.3 on. A departure stays at 0.48 until its length is over and then closes, never
        // below 0: with a length of 1.25 the frame at 1.3 has 0.43.
        const double reveal =
            arriving ? std::min(t + 0.24, 0.48) : (t < length ? 0.48 : std::max(0.48 - (t - length), 0.0));
        const sg::Rect frame = islandShapeFrame(0, reveal, placement);
        view.setPose(animation, arriving ? 0 : t, arriving, false, arriving ? t : 2);
        const QImage image = IslandViewTest::render(
            view, QSize(static_cast<int>(frame.size.width), static_cast<int>(frame.size.height)));
        // Each frame has a cell 100 wide, and 3 on either side centres the compact width of 94.
        // Subtracting maxY turns the vertical axis round: a frame from 0 to 44 has its top at 6
        // and its bottom at 50 of the sheet's 56.
        painter.drawImage(QPointF(100 * index + 3 + frame.origin.x, 50 - frame.maxY()), image);
    }
    painter.end();
    sheet.save(QString::fromStdString(test.output(name)));
}

TEST_F(IslandViewTest, ArrivalsAndDeparturesAsStrips) {
    for (const Animation animation : {Animation::landing, Animation::walking}) {
        // A fresh view for each animation, while the arrival and the departure run one after the
        // other on the same view.
        IslandView view(renderer, clock);
        view.setActivity(request(2, 2));
        const std::string kind = animation == Animation::landing ? "landing" : "walking";
        strip(*this, view, animation, true, kind + "-arrival.png");
        strip(*this, view, animation, false, kind + "-departure.png");
        EXPECT_TRUE(std::filesystem::exists(output(kind + "-arrival.png")));
    }
}

TEST_F(IslandViewTest, ExpandedShowsTheHeadlineWaitAndButton) {
    IslandView view(renderer, clock);
    view.resize(354, 80);
    view.setActivity(request(3, 3));
    view.setExpansion(1);
    view.setPose(Animation::landing, 0, true, false, 2);
    const QImage image = render(view, {354, 80});
    image.save(QString::fromStdString(output("expanded.png")));
    // The button's amber face lies where it was placed.
    const QColor face = QColor::fromRgb(image.pixel(248 + 8, 26 + 14));
    EXPECT_GT(face.red(), 150);
    // Two loose bounds recognise amber without fixing its exact shade.
    EXPECT_GT(face.red(), face.blue());
    // White headline text somewhere right of the character.
    bool text = false;
    // The columns stop at 240, before the button starts at 248, so its label cannot count as the
    // headline. A lightness over 200 also accepts smoothed text that is not pure white.
    for (int y = 10; y < 40 && !text; ++y) {
        for (int x = 80; x < 240 && !text; ++x) text = QColor::fromRgb(image.pixel(x, y)).lightness() > 200;
    }
    EXPECT_TRUE(text);
}

}  // namespace
}  // namespace glim::app
