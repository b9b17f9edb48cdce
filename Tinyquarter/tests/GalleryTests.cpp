/*
 * Renders the widgets onto sheets and saves each as a PNG, once light and once dark. Each test
 * passes writeSheet a function that fills an empty parent widget; writeSheet sets the appearance
 * first, then fills, shows, renders, saves and reads the file back. Nothing is compared with a
 * reference picture: the tests check that icons exist and that the saved file loads at the
 * rendered size, and the look is left to a person. The widgets have no layout, so the tests place
 * each one by hand, and the sheet owns them as their parent.
 */
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimTesting/Picture.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/AgentIcon/AgentAvatarView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Pane/PanePortraitView.hpp"
#include "Tinyquarter/Pane/PinnedSpeechView.hpp"
#include "Tinyquarter/Pane/SpeechBubbleView.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/PaneMenuView.hpp"
#include "Tinyquarter/Widgets/PixelBarView.hpp"
#include "Tinyquarter/tests/ProjectArt.hpp"

#include <functional>

#include <QPainter>

#include <gtest/gtest.h>

// Pictures of every widget for a person to look at, light and dark, in the build tree.
namespace glim::app {
namespace {

using Style = AgentIconRenderer::Style;

constexpr double galleryScale = 4;

using testing::projectRenderer;
using testing::shippedVariants;

// Lays the widgets that `fill` adds onto a sheet in the appearance's window colour and writes it.
void writeSheet(const std::string& name, bool dark, QSize size, const std::function<void(QWidget&)>& fill) {
    // Reported before `fill` runs, so widgets that look at the shared appearance while being built
    // already find the right one.
    desktop::Appearance::shared().report({.dark = dark});
    QWidget sheet;
    sheet.resize(size);
    QPalette colours = sheet.palette();
    colours.setColor(QPalette::Window, palette::windowBackground().resolved({.dark = dark}));
    sheet.setPalette(colours);
    sheet.setAutoFillBackground(true);
    // Children are added before the sheet is shown, because Qt keeps a child hidden if it is added
    // to a parent that is already visible, until it is shown itself.
    fill(sheet);
    sheet.show();
    QApplication::processEvents();
    const QImage image = glim::testing::renderedPicture(sheet, galleryScale);
    // The suffix keeps the two passes apart: "icons" gives icons-light.png and icons-dark.png.
    const std::string path =
        std::string(GLIM_TEST_OUTPUT_DIR) + "/" + name + (dark ? "-dark" : "-light") + ".png";
    glim::testing::savePicture(image, size, path);
    // A file that cannot be loaded gives a null image of size 0 by 0, which fails the comparison.
    const QImage written(QString::fromStdString(path));
    EXPECT_EQ(written.size(), image.size());
}

// Paints pixel images at given points of the sheet.
class ImageBoard : public QWidget {
public:
    using QWidget::QWidget;
    // Rectangles are in the board's own coordinates and are drawn in list order, so a later image
    // covers an earlier one. Changing the list does not ask for a repaint; here it is filled
    // before the sheet is first shown.
    std::vector<std::pair<QRectF, PixelImage>> images;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        for (const auto& [rect, image] : images) image.draw(painter, rect);
    }
};

class Gallery : public ::testing::Test {
protected:
    // A QWidget needs a QApplication, so this has to run before a test body creates its first
    // sheet.
    void SetUp() override { glim::testing::qtApplication(); }
    // The appearance is shared by the whole process, so the last reported one would otherwise
    // carry over into later tests. This runs even when an assertion has ended the test body early.
    void TearDown() override { desktop::Appearance::shared().clearReport(); }
};

TEST_F(Gallery, IconsOfEveryVariantStateAndStyle) {
    AgentIconRenderer renderer = projectRenderer();
    std::vector<std::string> forms;
    for (const std::string& variant : shippedVariants(renderer.manifest())) {
        // Child variants are skipped here and added right after their parent instead, so the two
        // stand on neighbouring rows. The child name is built rather than looked up, so a parent
        // without a child icon fails the check below.
        if (!variant.ends_with("-child")) {
            forms.push_back(variant);
            forms.push_back(variant + "-child");
        }
    }
    for (const bool dark : {false, true}) {
        // The width is eight columns of 28 plus a margin of 4 on each side, 232 in all. It has to
        // match two styles times the number of glyph states, or further icons fall off the sheet.
        // The height grows with the forms: ten of them need 368.
        writeSheet("icons", dark, QSize(8 * 28 + 8, static_cast<int>(forms.size()) * 36 + 8),
                   [&](QWidget& sheet) {
                       auto* board = new ImageBoard(&sheet);
                       // Without this the board would keep Qt's small default size for a child
                       // widget and clip most of the icons.
                       board->resize(sheet.size());
                       for (std::size_t row = 0; row < forms.size(); ++row) {
                           // Counts on across both styles, so the heads fill the left columns and
                           // the bodies the ones after them.
                           int column = 0;
                           for (const Style style : {Style::head, Style::body})
                               for (const GlyphState state : allGlyphStates) {
                                   const auto icon = renderer.icon({forms[row]}, state, style, std::nullopt);
                                   // A failed ASSERT returns only from this lambda, which
                                   // therefore has to return void. The sheet is still written,
                                   // with the icons placed so far.
                                   ASSERT_TRUE(icon) << forms[row];
                                   // Row 2, column 3 lands at x 4 + 3 * 28 = 88 and y 4 + 2 * 36 =
                                   // 76.
                                   board->images.push_back(
                                       {QRectF(4 + column * 28, 4 + static_cast<double>(row) * 36,
                                               icon->size().width(), icon->size().height()),
                                        *icon});
                                   ++column;
                               }
                       }
                   });
    }
}

TEST_F(Gallery, AvatarsPortraitsAndSpeech) {
    AgentIconRenderer renderer = projectRenderer();
    // Declared outside the loop, like the renderer, so it outlives the sheets whose widgets are
    // given it. Nothing in this test advances it.
    desktop::ManualUiTimers timers;
    for (const bool dark : {false, true}) {
        writeSheet("avatars", dark, QSize(6 * 52, 2 * 72), [&](QWidget& sheet) {
            const WatchBadge watch{"Pi", SpriteVariantID{"pi"}, true};
            const std::vector<AgentAvatarView::Look> looks = {
                {SpriteVariantID{"claude"}, std::nullopt, GlyphState::working, Style::head, false, false,
                 std::nullopt, std::nullopt},
                {SpriteVariantID{"codex"}, std::nullopt, GlyphState::blocked, Style::head, false, false,
                 watch, std::nullopt},
                {SpriteVariantID{"pi"}, std::nullopt, GlyphState::errored, Style::head, false, true,
                 std::nullopt, std::nullopt},
                {SpriteVariantID{"zcode"}, std::nullopt, GlyphState::quiet, Style::head, true, false,
                 std::nullopt, std::nullopt},
                {SpriteVariantID{"antigravity"}, std::nullopt, GlyphState::working, Style::head, false, false,
                 std::nullopt, RecoveryMark{5, "Retrying soon"}},
                {SpriteVariantID{"claude-child"}, std::nullopt, GlyphState::working, Style::body, false,
                 false, std::nullopt, std::nullopt},
                {SpriteVariantID{"codex"}, std::nullopt, GlyphState::working, Style::body, true, false,
                 std::nullopt, std::nullopt},
                {SpriteVariantID{"pi"}, std::nullopt, GlyphState::blocked, Style::body, false, false, watch,
                 std::nullopt},
            };
            for (std::size_t i = 0; i < looks.size(); ++i) {
                auto* avatar = new AgentAvatarView(renderer, looks[i], timers, &sheet);
                // Six avatars to a row in cells of 52 by 72. The eighth look, index 7, goes to
                // column 1 of row 1, at 54, 74.
                avatar->move(static_cast<int>(i % 6) * 52 + 2, static_cast<int>(i / 6) * 72 + 2);
            }
        });
        writeSheet("portraits", dark, QSize(5 * 60 + 4, 84), [&](QWidget& sheet) {
            // Each card starts from its defaults and sets only the fields its picture is about;
            // the last one, for instance, leaves `glyph` alone.
            std::vector<PortraitCard> cards(5);
            cards[0].glyph = GlyphState::working;
            cards[0].variant = SpriteVariantID{"claude"};
            cards[1].glyph = GlyphState::blocked;
            cards[1].variant = SpriteVariantID{"codex"};
            cards[2].glyph = GlyphState::quiet;
            cards[2].sleeping = true;
            cards[2].variant = SpriteVariantID{"pi"};
            cards[3].glyph = GlyphState::working;
            cards[3].variant = SpriteVariantID{"zcode"};
            cards[3].recovery = PortraitCard::Recovery{true, false};
            cards[4].isRecorded = true;
            cards[4].variant = SpriteVariantID{"antigravity-child"};
            cards[4].characterOpacity = 0.5;
            for (std::size_t i = 0; i < cards.size(); ++i) {
                auto* portrait = new PanePortraitView(cards[i], renderer, std::nullopt, timers, &sheet);
                // Steps of 60 put the fifth card at x 244, inside the sheet's width of 304.
                portrait->move(static_cast<int>(i) * 60 + 4, 2);
            }
        });
        writeSheet("speech", dark, QSize(560, 190), [&](QWidget& sheet) {
            const QString said = QStringLiteral(
                "I moved the parser into its own module and the tests pass again. Next I will look at why "
                "the "
                "watcher misses renames on the first run, which seems to be a race with the initial scan.");
            auto* bubble = new SpeechBubbleView(said, false, {}, &sheet);
            // The height is asked for the same width the bubble is given. Change one 270 without
            // the other and the wrapped text no longer matches its box.
            bubble->setGeometry(4, 4, 270, bubble->heightForWidth(270));
            auto* open = new SpeechBubbleView(QStringLiteral("Done."), true, {}, &sheet);
            open->setGeometry(284, 4, 270, open->heightForWidth(270));
            auto* pinned = new PinnedSpeechView(said, false, {}, &sheet);
            pinned->setGeometry(4, 110, 270, pinned->heightForWidth(270));
            auto* expanded = new PinnedSpeechView(said, true, {}, &sheet);
            // Starts at 80 instead of 110, which leaves 110 units down to the sheet's lower edge
            // where the neighbour has 80.
            expanded->setGeometry(284, 80, 270, expanded->heightForWidth(270));
        });
    }
}

TEST_F(Gallery, ButtonsMenuAndBars) {
    desktop::ManualUiTimers timers;
    for (const bool dark : {false, true}) {
        writeSheet("buttons", dark, QSize(420, 130), [&](QWidget& sheet) {
            const std::vector<std::pair<QString, PaneButton::Tone>> buttons = {
                {"Approve  y", PaneButton::Tone::approve},
                {"Deny  n", PaneButton::Tone::deny},
                {"Always allow  a", PaneButton::Tone::caution},
                {"Explain  e", PaneButton::Tone::explain},
                {"Watch", PaneButton::Tone::watch},
                {"Cancel  esc", PaneButton::Tone::neutral}};
            int x = 4;
            int y = 4;
            for (const auto& [title, tone] : buttons) {
                auto* button = new PaneButton(title, PaneButton::Size::regular, &sheet);
                button->setTone(tone);
                button->resize(button->sizeHint());
                // The limit is the sheet's width of 420 less a margin of 4. A button 80 wide at x
                // 350 would end at 430, so it moves to x 4 on the next row, 34 lower.
                if (x + button->width() > 416) {
                    x = 4;
                    y += 34;
                }
                button->move(x, y);
                x += button->width() + 6;
            }
            auto* small = new PaneButton("Dismiss  x", PaneButton::Size::small, &sheet);
            small->resize(small->sizeHint());
            // The buttons from here on have fixed places, which leaves the flowing ones above room
            // for two rows, at y 4 and 38. A third would start at 72 and run into these.
            small->move(4, 76);
            auto* pressed = new PaneButton("Pressed", PaneButton::Size::regular, &sheet);
            pressed->resize(pressed->sizeHint());
            // Gives the pressed look without a mouse event.
            pressed->setDown(true);
            pressed->move(110, 74);
            auto* disabled = new PaneButton("Disabled  d", PaneButton::Size::regular, &sheet);
            disabled->resize(disabled->sizeHint());
            disabled->setEnabled(false);
            disabled->move(200, 74);
            auto* plain = new PaneButton("Show all of it", PaneButton::Size::regular, &sheet);
            // Set before the size hint is read, so the hint is that of the plain form.
            plain->setPlain(true);
            plain->resize(plain->sizeHint());
            plain->move(4, 108);
            auto* narrow = new PaneButton("Always allow  a", PaneButton::Size::regular, &sheet);
            // Ignores the size hint on purpose, to show how a long title copes with a width of 70.
            narrow->resize(70, 28);
            narrow->move(320, 74);
        });
        writeSheet("menu", dark, QSize(220, 110), [&](QWidget& sheet) {
            auto* menu = new PaneMenuView(&sheet);
            menu->setItems({{"Approve", "y", PaneButton::Tone::approve, true, "approve"},
                            {"Deny", "n", PaneButton::Tone::deny, true, "deny"},
                            {"Pass through", "p", PaneButton::Tone::caution, true, "pass"},
                            {"Explain", "", PaneButton::Tone::explain, false, "explain"}});
            // Comes after setItems, since the cursor needs items to move over.
            menu->moveCursor(1);
            // Both measures are read once the items are in, so they can take account of them.
            menu->setGeometry(4, 4, menu->preferredWidth(), menu->sizeHint().height());
        });
        writeSheet("bars", dark, QSize(220, 90), [&](QWidget& sheet) {
            const auto bar = [&](int y) {
                // The function passed in returns the constant 0.9, so whatever the bar takes from
                // it is the same on each run.
                auto* view = new PixelBarView(
                    {2, 6}, timers, [] { return 0.9; }, &sheet);
                view->setGeometry(4, y, 200, 10);
                return view;
            };
            bar(4)->setFraction(0.5, palette::meterLow().resolved({.dark = dark}));
            // 0.001 of a bar 200 wide is 0.2 units, less than one, so this shows how an almost
            // empty bar is drawn.
            bar(18)->setFraction(0.001, palette::meterCritical().resolved({.dark = dark}));
            auto* shares = bar(32);
            // Parts of 3 and 1 with no capacity set, to compare with the next bar.
            shares->setParts({{3, palette::tokenCacheRead().resolved({.dark = dark})},
                              {1, palette::tokenOutput().resolved({.dark = dark})}});
            auto* capacity = bar(46);
            // The parts below add up to 2 against a capacity of 4, so this bar shows parts that do
            // not use up the capacity.
            capacity->setCapacity(4.0);
            capacity->setParts({{1, palette::callRead().resolved({.dark = dark})},
                                {1, palette::callWrite().resolved({.dark = dark})}});
            bar(60)->showIndeterminate(palette::accent().resolved({.dark = dark}));
            // A fraction above 1 shows what the bar draws when it is more than full.
            bar(74)->setFraction(1.7, palette::meterExhausted().resolved({.dark = dark}));
        });
    }
}

}  // namespace
}  // namespace glim::app
