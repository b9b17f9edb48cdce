#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Watch/WatchLedger.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "Tinyquarter/Settings/General/GeneralPage.hpp"
#include "Tinyquarter/Settings/General/HotkeyRecorderField.hpp"
#include "Tinyquarter/Settings/Harnesses/HarnessesPage.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/ProjectArt.hpp"
#include "Tinyquarter/tests/SettingsPagesFixture.hpp"
#include "Tinyquarter/tests/TextFit.hpp"
#include "Tinyquarter/tests/watch/WatchTesting.hpp"

#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace glim::app {
namespace {

// A box's current entry is drawn cut when it is wider than the box's text area.
bool entryCut(const QComboBox& box) {
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.currentText = box.currentText();
    option.currentIcon = box.itemIcon(box.currentIndex());
    option.iconSize = box.iconSize();
    const QRect field =
        box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box);
    const int icon = option.currentIcon.isNull() ? 0 : box.iconSize().width() + 4;
    return box.fontMetrics().horizontalAdvance(box.currentText()) + icon > field.width();
}

// Every text on `page` as the window lays it out that is cut where hovering does not show the
// whole of it, and every shortcut cut at all.
std::vector<std::string> cutWithoutHover(const QWidget& page) {
    std::vector<std::string> cut = testing::labelsCutWithoutHover(page);
    for (const QComboBox* box : page.findChildren<QComboBox*>()) {
        if (!box->isVisibleTo(&page) || !entryCut(*box)) continue;
        if (box->toolTip() != box->currentText()) cut.push_back("entry: " + box->currentText().toStdString());
    }
    for (const HotkeyRecorderField* field : page.findChildren<HotkeyRecorderField*>()) {
        if (field->paintedText().toStdString() != field->shownText())
            cut.push_back("shortcut: " + field->shownText());
    }
    return cut;
}

// Every wrapped text on `page` whose last line, as the window lays it out, holds no word: a symbol
// or a number left on a line of its own ("~.").
std::vector<std::string> orphanedEnds(const QWidget& page) {
    std::vector<std::string> orphaned;
    for (const TextLabel* label : page.findChildren<TextLabel*>()) {
        if (!label->isVisibleTo(&page)) continue;
        const QStringList lines = label->shownLines();
        if (lines.size() < 2) continue;
        const QString last = lines.back().trimmed();
        const bool word = std::ranges::adjacent_find(last, [](QChar one, QChar next) {
                              return one.isLetter() && next.isLetter();
                          }) != last.end();
        if (!word) orphaned.push_back(label->text().toStdString());
    }
    return orphaned;
}

// The facts of a machine whose Claude Code has no hook spool yet and whose ZCode left state
// behind, as their adapters word it.
SettingsDiagnostics::Facts longFacts() {
    SettingsDiagnostics::Facts facts;
    facts.launch.executable = fileLocation("/opt/glim/bin/glimagents");
    facts.launch.relay = fileLocation("/opt/glim/libexec/glimagents/glim");
    facts.adapters = {
        {.id = "claude-code",
         .name = "Claude Code",
         .enabled = true,
         .available = false,
         .detail = "claude at /home/someone/.local/bin/claude, but no hook spool. Run `glim hooks install "
                   "claude-code`.",
         .variant = SpriteVariantID{"claude"}},
        {.id = "zcode",
         .name = "ZCode",
         .enabled = true,
         .available = false,
         .detail = "ZCode has state at ~/.config/zcode but no hook spool — run `glim hooks install zcode`",
         .variant = SpriteVariantID{"zcode"}},
    };
    facts.hooks = {{.id = HarnessID{"claude-code"},
                    .name = "Claude Code",
                    .settingsPath = "~/.claude/settings.json",
                    .installCommand = "glim hooks install claude-code"},
                   {.id = HarnessID{"zcode"},
                    .name = "ZCode",
                    .settingsPath = "~/.config/zcode/hooks/glimagents.json",
                    .installCommand = "glim hooks install zcode"}};
    return facts;
}

class SettingsTextFitTest : public SettingsPagesTest {
protected:
    SettingsTextFitTest() {
        // The longest shortcuts the field records: all four modifiers.
        write(
            R"({"globalHotkey": "ctrl+opt+shift+cmd+k", "officeHotkey": "ctrl+opt+shift+space", "stateDirectoryPath": ")" +
            state + R"(", "watch": {"enabled": true}})");
        // Watch's standing permissions, whose titles end with the watcher's name.
        context.watchEnabled = true;
        context.watchAdapters = [this] { return std::vector<std::shared_ptr<HarnessAdapter>>{codex}; };
        context.watchIdentities = [this] {
            return std::vector<HarnessIdentity>{
                codex->identity(), {{"claude-code"}, "Claude Code", SpriteVariantID{"claude"}, "#d97757"}};
        };
        WatchLedger(WatchLedger::filePath(state))
            .transaction(WatchLedger::LockWait::no, [](WatchLedger::Document& document) {
                const WatchProvider gone{HarnessID{"gone-harness-of-a-long-name"}, "m", "Gone provider",
                                         std::nullopt};
                document.pairs = {{HarnessID{"claude-code"}, HarnessID{"gone-harness-of-a-long-name"},
                                   "Gone provider", "https://models.example/v1/a/long/endpoint/path"},
                                  {HarnessID{"pi"}, HarnessID{"codex"}, "Codex provider", std::nullopt}};
                document.repositoryRules = {{UUID::random(), "file:///srv/work/a-repository-with-a-long-name",
                                             HarnessID{"claude-code"}, gone, Date{1}}};
            });
        context.iconRenderer = std::make_shared<AgentIconRenderer>(testing::projectRenderer());
        // The longest entries: harnesses without an explainer of their own.
        context.explainHarnesses = {
            {HarnessID{"claude-code"}, "Claude Code", SpriteVariantID{"claude"}, "#d9765a"},
            {HarnessID{"antigravity"}, "Antigravity", SpriteVariantID::neutral(), "#4285f4"},
            {HarnessID{"codex"}, "Codex", SpriteVariantID{"codex"}, "#3aa89a"}};
        context.explainProviders = {{HarnessID{"codex"}, "Codex", "gpt-5-mini"}};
        const SettingsDiagnostics::Facts facts = longFacts();
        window_ = std::make_unique<SettingsWindow>(
            context, dialogs,
            HarnessesPage::Diagnostics{
                .gather = [facts](const Configuration&, std::stop_token) { return facts; },
                .diagnoseRepairs = [](const Configuration&,
                                      std::stop_token) { return SettingsDiagnostics::RepairFacts{}; },
                .setupTargets =
                    [](const Configuration&, std::optional<HarnessID>) {
                        return std::vector<SettingsDiagnostics::SetupTarget>{};
                    },
                .install =
                    [](const Configuration&, const sys::Url&, std::optional<HarnessID>) {
                        return std::vector<hooks::IntegrationSetup::Outcome>{};
                    }});
    }

    std::string state = dir.path("state");
    std::shared_ptr<testing::WatchAdapter> codex = std::make_shared<testing::WatchAdapter>("codex", "Codex");
};

// Nor leaves the end of a sentence on a line of its own without a word.
TEST_F(SettingsTextFitTest, AtTheWindowsSizeNoPageCutsATextWithoutShowingItWholeOnHover) {
    window().present();
    ASSERT_TRUE(glim::testing::settle(
        [&] { return window().harnessesPage()->state().facts && !window().harnessesPage()->refreshing(); }));
    for (int index = 0; index < window().pageCount(); ++index) {
        const std::string name = window().label(index);
        SCOPED_TRACE(name);
        window().selectPage(index);
        QApplication::processEvents();
        EXPECT_EQ(cutWithoutHover(window().page(index)), std::vector<std::string>{});
        EXPECT_EQ(orphanedEnds(window().page(index)), std::vector<std::string>{});
    }
    // The shortcuts fit whole, the unavailable explainer and the Claude Code status are cut and say
    // everything on hover.
    const GeneralPage& general = window().generalPage();
    EXPECT_EQ(general.officeHotkeyField().paintedText().toStdString(), "Ctrl+Alt+Shift+Space");
    EXPECT_EQ(general.hotkeyField().paintedText().toStdString(), "Ctrl+Alt+Shift+Super+K");
    for (const char* page : {"General", "Harnesses", "Explain", "Watch"}) {
        select(page);
        QApplication::processEvents();
        saveShot("fit-" + std::string(page));
    }
}

}  // namespace
}  // namespace glim::app
