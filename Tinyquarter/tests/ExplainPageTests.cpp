/*
 * Checks the Explain settings page, which gives each harness a row with a pop-up of explanation
 * providers. The fixture fills the context with harnesses and providers; a test may change them or
 * write a configuration, then calls window().present(), after which the rows reflect both. Choices
 * are made through the row's widgets and providerChanged, and their effect is read back from the
 * configuration file.
 */
#include "GlimCore/Configuration/ConfigurationLoader.hpp"
#include "Tinyquarter/Settings/Explain/ExplainPage.hpp"
#include "Tinyquarter/Settings/Form/ElidingComboBox.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/ProjectArt.hpp"
#include "Tinyquarter/tests/SettingsPagesFixture.hpp"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QStandardItemModel>

namespace glim::app {
namespace {

// As the adapters name themselves.
const HarnessIdentity claude{HarnessID{"claude-code"}, "Claude Code", SpriteVariantID{"claude"}, "#d9765a"};
const HarnessIdentity codex{HarnessID{"codex"}, "Codex", SpriteVariantID{"codex"}, "#3aa89a"};
const HarnessIdentity pi{HarnessID{"pi"}, "pi", SpriteVariantID{"pi"}, "#8a6fc0"};

// What the user can tell about one pop-up entry. The equality lets a test compare a whole list at
// once, order included.
struct Item {
    std::string title;
    bool enabled;
    bool operator==(const Item&) const = default;
};

std::vector<Item> items(const QComboBox& popUp) {
    // QComboBox has no accessor for whether an entry is enabled; the item model has. Casting to a
    // reference throws if the model is of another class, so the test fails instead of reading
    // wrong data.
    const auto& model = dynamic_cast<const QStandardItemModel&>(*popUp.model());
    std::vector<Item> listed;
    for (int row = 0; row < model.rowCount(); ++row)
        listed.push_back({model.item(row)->text().toStdString(), model.item(row)->isEnabled()});
    return listed;
}

class ExplainPageTest : public SettingsPagesTest {
protected:
    ExplainPageTest() {
        // This order gives the row numbers used below: 0 is Claude Code, 1 is Codex, 2 is pi.
        context.explainHarnesses = {claude, codex, pi};
        context.explainProviders = {{HarnessID{"claude-code"}, "Claude Code", "haiku"},
                                    {HarnessID{"codex"}, "Codex", "gpt-5-mini"},
                                    {HarnessID{"pi"}, "pi", "local"}};
    }
    ExplainPage& explain() { return page<ExplainPage>("Explain"); }
    // Looks the row up on every call, so a test sees its state after the latest change. An index
    // past the end throws.
    const ExplainPage::HarnessRow& row(std::size_t index) { return explain().rows().at(index); }
    // Reads the file and not the page, so it shows what was really saved.
    std::map<std::string, std::string> overrides() {
        return ConfigurationLoader::load(context.store.url).configuration.explainHarnessOverrides;
    }
};

TEST_F(ExplainPageTest, EachHarnessOffersItsOwnProviderFirstAndTheOthersAfter) {
    const std::string ownSubtitle =
        "Uses your existing Claude Code login. Scripts stay with the same provider.";
    const std::string warning =
        "Using another harness sends this harness\u2019s commands and included script files to that "
        "harness\u2019s "
        "provider.";
    // An empty `stored` means no override at all. Storing the harness's own id selects the same
    // entry 0 but brings up the button for going back to the default. An id without a provider,
    // "gemini-x", gets a disabled fourth entry, which stays selected at index 3.
    const struct {
        const char* stored;
        std::vector<Item> items;
        int selected;
        bool useDefault;
        std::string subtitle;
    } cases[] = {
        {"", {{"Claude Code (default)", true}, {"Codex", true}, {"pi", true}}, 0, false, ownSubtitle},
        {"claude-code",
         {{"Claude Code (default)", true}, {"Codex", true}, {"pi", true}},
         0,
         true,
         ownSubtitle},
        {"pi", {{"Claude Code (default)", true}, {"Codex", true}, {"pi", true}}, 2, true, warning},
        {"gemini-x",
         {{"Claude Code (default)", true},
          {"Codex", true},
          {"pi", true},
          {"gemini-x \u2014 unavailable", false}},
         3,
         true,
         warning},
    };
    for (const auto& example : cases) {
        // Tests the first character: an empty string writes "{}" instead of an override with an
        // empty value.
        write(*example.stored
                  ? std::string(R"({"explainHarnessOverrides": {"claude-code": ")") + example.stored + "\"}}"
                  : "{}");
        window().present();
        EXPECT_EQ(items(*row(0).popUp), example.items) << example.stored;
        EXPECT_EQ(row(0).popUp->currentIndex(), example.selected) << example.stored;
        // The button exists only while an override is stored; otherwise the pointer is null.
        EXPECT_EQ(row(0).useDefault != nullptr, example.useDefault) << example.stored;
        EXPECT_EQ(row(0).subtitle, example.subtitle) << example.stored;
    }
}

TEST_F(ExplainPageTest, ChoosingTheFirstItemOrUseDefaultRemovesTheOverride) {
    window().present();
    // A harness's own provider comes first and the others keep their order, so row 1 lists Codex,
    // Claude Code, pi, and index 2 is pi.
    row(1).popUp->setCurrentIndex(2);
    explain().providerChanged(1);
    EXPECT_EQ(overrides(), (std::map<std::string, std::string>{{"codex", "pi"}}));
    ASSERT_NE(row(1).useDefault, nullptr);
    EXPECT_EQ(row(1).popUp->currentText(), "pi");

    // Going back to entry 0 must remove the key, not store "codex" for codex.
    row(1).popUp->setCurrentIndex(0);
    explain().providerChanged(1);
    EXPECT_TRUE(overrides().empty());

    // Row 2 lists pi, Claude Code, Codex, so this stores an override for the button to remove.
    row(2).popUp->setCurrentIndex(1);
    explain().providerChanged(2);
    row(2).useDefault->click();
    EXPECT_TRUE(overrides().empty());
    // A key that the page doesn't manage must come through all these saves.
    EXPECT_EQ(ConfigurationLoader::load(context.store.url).document["futureKey"], 1);
}

TEST_F(ExplainPageTest, WithoutProvidersEveryHarnessSaysItCannotExplainAndNothingIsChosen) {
    context.explainProviders.clear();
    // The override names a provider that is gone too, so row 1 lists two disabled entries, its own
    // and the stored one, while row 0 has just its own.
    write(R"({"explainHarnessOverrides": {"codex": "claude-code"}})");
    window().present();
    EXPECT_EQ(items(*row(0).popUp), (std::vector<Item>{{"Claude Code \u2014 unavailable", false}}));
    EXPECT_EQ(row(0).subtitle,
              "Claude Code cannot currently provide explanations in Glimagents. No explanation provider is "
              "currently "
              "available.");
    EXPECT_EQ(items(*row(1).popUp), (std::vector<Item>{{"Codex \u2014 unavailable", false},
                                                       {"Claude Code \u2014 unavailable", false}}));
    // The whole document is compared, so a change to any key would show.
    const std::string before = ConfigurationLoader::load(context.store.url).document.dump();
    explain().providerChanged(1);
    EXPECT_EQ(ConfigurationLoader::load(context.store.url).document.dump(), before)
        << "a disabled item saves nothing";
}

TEST_F(ExplainPageTest, AHarnessWithoutItsOwnProviderPointsToTheOthers) {
    // Removes the first provider, Claude Code's own; its harness stays in the list.
    context.explainProviders.erase(context.explainProviders.begin());
    window().present();
    EXPECT_EQ(items(*row(0).popUp),
              (std::vector<Item>{{"Claude Code \u2014 unavailable", false}, {"Codex", true}, {"pi", true}}));
    EXPECT_EQ(
        row(0).subtitle,
        "Claude Code cannot currently provide explanations in Glimagents. Choose an available explainer.");
    EXPECT_EQ(row(0).popUp->currentIndex(), 0) << "the harness's own, unavailable, stays chosen";
}

TEST_F(ExplainPageTest, ProvidersShowTheirHeadsUnsmoothedAndGoneOnesGrey) {
    context.iconRenderer = std::make_shared<AgentIconRenderer>(testing::projectRenderer());
    // Counts visible pixels with a saturation above 40 of 255. Pure grey has saturation 0, so a
    // grey icon counts none.
    const auto colourful = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor colour = image.pixelColor(x, y);
                count += colour.alpha() > 0 && colour.hsvSaturation() > 40;
            }
        return count;
    };
    const std::optional<QPixmap> available = ExplainPage::providerIcon("codex", context, true);
    const std::optional<QPixmap> gone = ExplainPage::providerIcon("gemini-x", context, false);
    ASSERT_TRUE(available && gone);
    for (const QPixmap* icon : {&*available, &*gone}) {
        // The size is in points. The drawing is doubled, so 20 × 16 points are 40 × 32 pixels: the
        // head fills columns 0 to 31, and columns 32 to 39 are the four empty points.
        EXPECT_EQ(icon->deviceIndependentSize(), QSizeF(20, 16));
        const QImage pixels = icon->toImage();
        bool rightEmpty = true;
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 32; x < pixels.width(); ++x)
                rightEmpty = rightEmpty && pixels.pixelColor(x, y).alpha() == 0;
        EXPECT_TRUE(rightEmpty) << "four points stay empty on the right";
        // Unsmoothed: every pixel of the doubled drawing repeats its neighbour in its 2 × 2 block.
        bool blocky = true;
        for (int y = 0; y < 32; y += 2)
            for (int x = 0; x < 32; x += 2)
                blocky = blocky && pixels.pixel(x, y) == pixels.pixel(x + 1, y + 1);
        EXPECT_TRUE(blocky);
    }
    EXPECT_GT(colourful(available->toImage()), 20);
    EXPECT_EQ(colourful(gone->toImage()), 0) << "an unavailable provider is grey";

    write(R"({"explainHarnessOverrides": {"claude-code": "codex"}})");
    window().present();
    select("Explain");
    saveShot("settings-explain");
}

// Uses the base fixture, so the harness list isn't filled as ExplainPageTest does it.
TEST_F(SettingsPagesTest, ExplainWithoutHarnessesHasOnlyItsNote) {
    window().present();
    EXPECT_TRUE(page<ExplainPage>("Explain").rows().empty());
    bool noted = false;
    for (const TextLabel* label : page<ExplainPage>("Explain").findChildren<TextLabel*>())
        noted = noted || label->text() == "No harnesses are available for explanation yet.";
    EXPECT_TRUE(noted);
}

// An entry longer than its box, such as a harness name and "— unavailable", ends in "…" instead of
// being cut off mid-word, and the tooltip holds it whole.
TEST_F(ExplainPageTest, AnEntryTooLongForItsBoxIsCutWithAnEllipsis) {
    context.iconRenderer = std::make_shared<AgentIconRenderer>(testing::projectRenderer());
    // The only provider belongs to another harness, so this long name also gets the "unavailable"
    // ending, which makes the entry too wide for its box.
    context.explainHarnesses = {
        {HarnessID{"claude-code"}, "Claude Code (team account)", SpriteVariantID{"claude"}, "#d9765a"}};
    context.explainProviders = {{HarnessID{"codex"}, "Codex", "gpt-5-mini"}};
    window().present();
    select("Explain");
    // The box needs its final width before the shown text is read, so pending layout events run
    // first.
    QApplication::processEvents();
    auto& popUp = dynamic_cast<ElidingComboBox&>(*row(0).popUp);
    const QString whole = QStringLiteral("Claude Code (team account) \u2014 unavailable");
    ASSERT_EQ(popUp.currentText(), whole);
    EXPECT_EQ(popUp.toolTip(), whole);
    // Only the painted text is shortened; currentText stays whole. Without its last character, the
    // ellipsis, the shown text must be a beginning of the full entry, so the cut is at the end and
    // not in the middle.
    EXPECT_TRUE(popUp.shownText().endsWith(QStringLiteral("\u2026"))) << popUp.shownText().toStdString();
    EXPECT_TRUE(whole.startsWith(popUp.shownText().chopped(1))) << popUp.shownText().toStdString();
    saveShot("explain-cut-entry");
}

}  // namespace
}  // namespace glim::app
