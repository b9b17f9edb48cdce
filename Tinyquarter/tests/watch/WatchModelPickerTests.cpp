/*
 * Checks what the model picker lists, selects and saves, and how it copes with slow, failed and
 * overtaken loads. Listing is tested by handing choices straight to showChoices(); loading is
 * tested through reloadModels() against a WatchAdapter that can hold its lookups open. Loads
 * finish outside the calling code, so those tests pump the event loop for each result and drain it
 * when they need to show that nothing more arrives.
 */
#include "Tinyquarter/tests/watch/WatchTesting.hpp"

#include "Tinyquarter/Watch/WatchModelPicker.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QComboBox>
#include <QStandardItemModel>

namespace glim::app {
namespace {

// Everything the owner can see in the picker, compared as one value so that a mismatch in any part
// fails the case.
struct Listed {
    std::vector<std::string> titles{};
    std::vector<bool> enabled{};
    int selected = 0;
    bool menuEnabled = false;
    std::string status{};
    bool operator==(const Listed&) const = default;
};

Listed listed(const WatchModelPicker& picker) {
    Listed shown{.selected = picker.menu()->currentIndex(), .menuEnabled = picker.menu()->isEnabled()};
    // Whether a single entry is enabled is kept by QComboBox's standard item model, not by the
    // combo box itself.
    const auto* items = qobject_cast<QStandardItemModel*>(picker.menu()->model());
    for (int index = 0; index < picker.menu()->count(); ++index) {
        shown.titles.push_back(picker.menu()->itemText(index).toStdString());
        shown.enabled.push_back(items->item(index)->isEnabled());
    }
    // Text left in a hidden label counts as no status. isHidden() is used because the picker is
    // never shown here, and isVisible() would be false for every child of an unshown widget.
    shown.status = picker.status()->isHidden() ? "" : picker.status()->text().toStdString();
    return shown;
}

TEST(WatchModelPicker, ListsTheOfferedModelsAndKeepsASavedOneNoLongerOffered) {
    // Qt needs its application object before the first widget is built.
    glim::testing::qtApplication();
    auto codex = std::make_shared<testing::WatchAdapter>("codex", "Codex");
    // A saved model that is still offered is selected in place: "luna-large" is row 2 because row
    // 0 is the harness default. "luna-old" is no longer offered, so it is added at the end,
    // disabled but still selected, and the availability note follows the warning in the status.
    const struct {
        std::string name;
        std::optional<std::string> saved;
        WatchModelChoices choices;
        Listed shown;
    } cases[] = {
        {"the default",
         std::nullopt,
         {.models = {"luna-small", "luna-large"}, .defaultModel = "luna-small"},
         {{"Harness default · luna-small", "luna-small", "luna-large"}, {true, true, true}, 0, true, ""}},
        {"a saved model offered",
         "luna-large",
         {.models = {"luna-small", "luna-large"}, .defaultModel = "luna-small"},
         {{"Harness default · luna-small", "luna-small", "luna-large"}, {true, true, true}, 2, true, ""}},
        {"a saved model gone",
         "luna-old",
         {.models = {"luna-small"}, .defaultModel = "luna-small", .availabilityNote = "Signed in as a team."},
         {{"Harness default · luna-small", "luna-small", "luna-old"},
          {true, true, false},
          2,
          true,
          "Saved model unavailable. Choose another model. Signed in as a team."}},
        {"nothing offered",
         std::nullopt,
         {},
         {{"Choose model…"}, {false}, 0, false, "No eligible letter models are available in this harness."}},
    };
    for (const auto& test : cases) {
        std::vector<std::optional<std::string>> saves;
        WatchModelPicker picker(codex, test.saved,
                                [&](const std::optional<std::string>& model) { saves.push_back(model); });
        picker.showChoices(test.choices);
        EXPECT_EQ(listed(picker), test.shown) << test.name;
        EXPECT_EQ(picker.menu()->toolTip(),
                  plainTextToolTip(test.shown.titles[static_cast<std::size_t>(test.shown.selected)]));
        // Emits the signal for disabled rows too, which Qt's own popup would not let the owner
        // choose, so the picker itself has to reject them.
        for (int index = 0; index < picker.menu()->count(); ++index) emit picker.menu()->activated(index);
        // Row 0 saves no model, meaning the harness default; other enabled rows save their title.
        // For "luna-old" that gives {nullopt, "luna-small"}, and with nothing offered the list
        // stays empty. An extra entry would mean that filling the menu had saved something by
        // itself.
        std::vector<std::optional<std::string>> expected;
        for (std::size_t index = 0; index < test.shown.titles.size(); ++index)
            if (test.shown.enabled[index])
                expected.push_back(index == 0 ? std::nullopt : std::optional(test.shown.titles[index]));
        EXPECT_EQ(saves, expected) << test.name << ": disabled entries never save";
        // Drawn last because writePicture() changes the picker's palette and size.
        if (test.saved == "luna-old") testing::writePicture(picker, "model-picker", 300);
    }
}

TEST(WatchModelPicker, AFailedListKeepsTheSavedModelAndOnlyTheNewestLoadFills) {
    glim::testing::qtApplication();
    auto codex = std::make_shared<testing::WatchAdapter>("codex", "Codex");
    codex->modelsFailure = "Codex is signed out.";
    WatchModelPicker picker(codex, "luna-large", {});
    picker.reloadModels();
    // Read before any events are processed, so the loading text must be set within reloadModels()
    // itself.
    EXPECT_EQ(picker.status()->text().toStdString(), "Loading models…");
    ASSERT_TRUE(
        testing::pump([&] { return picker.status()->text().toStdString() == "Codex is signed out."; }));
    // With no list to offer, the saved model remains as the sole entry and the menu is disabled,
    // so a failed load does not drop the owner's choice.
    EXPECT_EQ(listed(picker), (Listed{{"luna-large"}, {true}, 0, false, "Codex is signed out."}));

    codex->modelsFailure.reset();
    // Must come before the reload, or the lookup could return before the next one overtakes it.
    codex->hold();
    picker.reloadModels();
    // The failed load was lookup 1, so a count of 2 means that this one has reached the adapter.
    ASSERT_TRUE(testing::pump([&] { return codex->lookups() == 2; }));
    codex->setChoices({.models = {"luna-large"}, .defaultModel = "luna-large"});
    picker.reloadModels();
    ASSERT_TRUE(testing::pump([&] { return codex->lookups() == 3; }));
    ASSERT_TRUE(testing::pump([&] { return codex->sawStop(); })) << "the overtaken load was told to stop";
    codex->release();
    ASSERT_TRUE(testing::pump([&] { return picker.menu()->isEnabled(); }));
    // Gives a late result from the overtaken load time to arrive and spoil the list checked next.
    testing::drain();
    // "luna-large" is both the default and the saved model. The picker selects its own row 1
    // rather than row 0, keeping an explicit choice distinct from the default.
    EXPECT_EQ(listed(picker),
              (Listed{{"Harness default · luna-large", "luna-large"}, {true, true}, 1, true, ""}));
}

TEST(WatchModelPicker, APickerGoneDuringALoadStopsItAndChangesNothing) {
    glim::testing::qtApplication();
    auto codex = std::make_shared<testing::WatchAdapter>("codex", "Codex");
    codex->hold();
    int saves = 0;
    auto picker = std::make_unique<WatchModelPicker>(codex, std::nullopt, [&](const auto&) { ++saves; });
    picker->reloadModels();
    ASSERT_TRUE(testing::pump([&] { return codex->lookups() == 1; }));
    // The hold is never released, so only a stop request from the picker's destruction can end the
    // lookup. The test's own pointer keeps the adapter alive to report it.
    picker.reset();
    ASSERT_TRUE(testing::pump([&] { return codex->sawStop(); }));
    testing::drain();
    EXPECT_EQ(saves, 0);
}

}  // namespace
}  // namespace glim::app
