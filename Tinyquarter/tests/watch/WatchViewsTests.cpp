/*
 * Builds the Watch views and the sheet that hosts them, then compares label text, sizes, selection
 * state and callback results with literal expectations. Tests that construct a view directly call
 * qtApplication() first, because widgets need an application object. The shared identities,
 * session and fixed date feed many of the cases, so ages and prefixes come out the same on each
 * run. Visible wording is looked up with shows(), which compares whole labels. Many tests also
 * pass the finished view to writePicture at the width its sheet leaves for content. The last test
 * drives a controller in a WatchWorld and pumps events until the preview is over.
 */
#include "Tinyquarter/tests/watch/WatchTesting.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "Tinyquarter/AgentIcon/PixelImageView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Watch/WatchBudgetBar.hpp"
#include "Tinyquarter/Watch/WatchBudgetStatusView.hpp"
#include "Tinyquarter/Watch/WatchConsentView.hpp"
#include "Tinyquarter/Watch/WatchEvidenceView.hpp"
#include "Tinyquarter/Watch/WatchFindingSource.hpp"
#include "Tinyquarter/Watch/WatchLayout.hpp"
#include "Tinyquarter/Watch/WatchLetterView.hpp"
#include "Tinyquarter/Watch/WatchPicker.hpp"
#include "Tinyquarter/Watch/WatchPickerRow.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <filesystem>
#include <fstream>
#include <memory>

#include <QCheckBox>
#include <QFontInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace glim::app {
namespace {

namespace fs = std::filesystem;
using testing::press;

const HarnessIdentity codex{{"codex"}, "Codex", SpriteVariantID{"codex"}, "#3aa89a"};
const HarnessIdentity claude{{"claude-code"}, "Claude Code", SpriteVariantID{"claude"}, "#d97757"};
// The harness id equals that of `claude`, so in the letters below codex is the watcher and this is
// the session watched. The second part, "5f1c-lead", is what a letter's meta line starts with when
// it has no title.
const SessionID session{{"claude-code"}, "5f1c-lead"};
// Stands in for "now" and for the time of completion. Tests derive other times from it in seconds:
// 300 earlier reads "5m 0s", and 725 earlier reads "12m".
const Date written{800'000'000};

using testing::writePicture;

// Searches at any depth and in the order findChildren gives. isHidden() is used instead of
// isVisible() because a view that was never shown has no visible children. It reports a label's
// own state, so a label inside a hidden container still counts.
std::vector<std::string> texts(const QWidget& view) {
    std::vector<std::string> found;
    for (const TextLabel* label : view.findChildren<TextLabel*>())
        if (!label->isHidden()) found.push_back(label->text().toStdString());
    return found;
}

// Matches a label's complete text, not a part of it. A sentence that shares its label with other
// text must therefore be expected together with that text and the line break between them.
bool shows(const QWidget& view, const std::string& text) {
    const auto all = texts(view);
    return std::find(all.begin(), all.end(), text) != all.end();
}

// Digits 1 to 9 become numbers, while 0 gives the empty stroke, as does a letter. Control, Alt or
// Meta also turns a digit into an empty stroke, which leaves such shortcuts alone. Shift does not,
// and the keypad's Enter submits although it carries a modifier.
TEST(WatchSheet, KeysAskForCancelSubmitOrANumber) {
    using Kind = desktop::Sheet::KeyStroke::Kind;
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        desktop::Sheet::KeyStroke stroke;
    } cases[] = {
        {Qt::Key_Escape, Qt::NoModifier, {}, {Kind::cancel}},
        {Qt::Key_Return, Qt::NoModifier, "\r", {Kind::submit}},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", {Kind::submit}},
        {Qt::Key_3, Qt::NoModifier, "3", {Kind::number, 3}},
        {Qt::Key_9, Qt::ShiftModifier, "9", {Kind::number, 9}},
        {Qt::Key_0, Qt::NoModifier, "0", {}},
        {Qt::Key_2, Qt::ControlModifier, "2", {}},
        {Qt::Key_2, Qt::AltModifier, "2", {}},
        {Qt::Key_2, Qt::MetaModifier, "2", {}},
        {Qt::Key_A, Qt::NoModifier, "a", {}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(desktop::Sheet::keyStrokeFor(test.key, test.modifiers, test.text), test.stroke) << test.key;
}

TEST(WatchSheet, SizesToItsContentAndAnswersOnce) {
    glim::testing::qtApplication();
    // Collects the answers of all the sheets in this test in order of arrival, so later checks
    // look at its size or its last element.
    std::vector<int> responses;
    auto* content = new QWidget;
    content->setFixedHeight(120);
    // Without a height the sheet takes its content's height plus 32, here 120 + 32 = 152. The
    // width is that of the whole sheet, which is why pictures further down are drawn at a sheet
    // width less 32.
    desktop::Sheet* sized = desktop::Sheet::present({.content = content, .width = 346, .title = "Sized"}, {},
                                                    [&](int response) { responses.push_back(response); });
    EXPECT_EQ(sized->height(), 120 + 32);
    EXPECT_EQ(sized->width(), 346);
    EXPECT_EQ(sized->windowModality(), Qt::ApplicationModal) << "no parent window";
    // The first answer wins and the second call must add nothing. As `sized` is used again here, a
    // sheet has to outlive its own first finish().
    sized->finish(1);
    sized->finish(0);
    EXPECT_EQ(responses, std::vector<int>{1});

    // A given height is the height of the whole sheet, with no 32 added to it.
    desktop::Sheet* fixed =
        desktop::Sheet::present({.content = new QWidget, .width = 474, .height = 580, .title = "Fixed"}, {},
                                [&](int response) { responses.push_back(response); });
    EXPECT_EQ(fixed->height(), 580);
    // This sheet's setup callback is empty, so no submit handler exists and the count stays at the
    // one answer from the first sheet.
    press(fixed, Qt::Key_Return);
    EXPECT_EQ(responses.size(), 1u) << "Return without submit does nothing of ours";
    fixed->close();
    EXPECT_EQ(responses.back(), desktop::Sheet::cancel) << "a close by the window manager is a cancel";

    // Shown before any sheet is presented over it, since the modality chosen below depends on the
    // parent being on screen.
    QWidget parent;
    parent.show();
    int numbers = 0;
    // The setup callback receives the sheet so that handlers can be installed on it. selectNumber
    // returns whether it accepted the number, and this one accepts 2 alone.
    desktop::Sheet* over = desktop::Sheet::present(
        {.content = new QWidget, .width = 300, .height = 100, .title = "Over", .parent = &parent},
        [&](desktop::Sheet& sheet) {
            sheet.selectNumber = [&](int number) {
                numbers += number;
                return number == 2;
            };
        },
        [&](int response) { responses.push_back(response); });
    EXPECT_EQ(over->windowModality(), Qt::WindowModal) << "over a shown window that shows no other";
    // Same parent while `over` is still open, so this sheet blocks the whole application instead
    // of just the one window.
    desktop::Sheet* second =
        desktop::Sheet::present({.content = new QWidget, .width = 300, .height = 100, .parent = &parent}, {},
                                [&](int response) { responses.push_back(response); });
    EXPECT_EQ(second->windowModality(), Qt::ApplicationModal) << "the window already shows one";
    // The plain key adds 2. With Control the digit is no number stroke, so the sum stays 2 and
    // does not become 4.
    press(over, Qt::Key_2, "2");
    press(over, Qt::Key_2, "2", Qt::ControlModifier);
    EXPECT_EQ(numbers, 2);
    // `over` is dismissed first and `second` answered afterwards, which makes 0 the last response.
    press(over, Qt::Key_Escape);
    second->finish(0);
    EXPECT_EQ(responses.back(), 0);
    // Runs while `responses`, `numbers` and `parent` are still alive, because the callbacks hold
    // references to the first two and the sheets were given the third.
    testing::drain();
}

// The value is held between 0 and the limit, and a limit of zero or less becomes a capacity of 1
// with value 0, so the capacity stays positive. For example 9 of 4 gives 4 of 4, -1 of 4 gives 0
// of 4, and 2 of -3 gives 0 of 1.
TEST(WatchBudgetBar, ClampsTheAmountToTheLimit) {
    glim::testing::qtApplication();
    const struct {
        std::int64_t amount, limit;
        double value, capacity;
    } cases[] = {{2, 6, 2, 6}, {3, 0, 0, 1}, {9, 4, 4, 4}, {-1, 4, 0, 4}, {2, -3, 0, 1}};
    std::vector<QWidget*> bars;
    for (const auto& test : cases) {
        auto* bar = new WatchBudgetBar;
        // The amount arrives before its limit, so the bar has to work out its value from both once
        // the limit is known, whatever limit it started with.
        bar->setAmount(test.amount);
        bar->setLimit(test.limit);
        EXPECT_EQ(bar->part().value, test.value) << test.amount << " of " << test.limit;
        EXPECT_EQ(bar->capacity(), test.capacity);
        bars.push_back(bar);
    }
    QWidget* column = makeFullWidthColumn(bars, 6);
    writePicture(*column, "budget-bars", 160);
    delete column;
}

TEST(WatchPickerRow, ShowsItsStateAndNumberKeysUpToNine) {
    glim::testing::qtApplication();
    // With neither a provider nor a reason for being unavailable, the row is in a third state: it
    // is still checking, cannot be chosen and hides its budget.
    WatchPickerRow ready(codex, nullptr, 1, 4, 6, std::nullopt);
    EXPECT_EQ(ready.detail()->text().toStdString(), "Checking letter model…");
    EXPECT_FALSE(ready.isAvailable());
    EXPECT_TRUE(ready.budget()->isHidden());
    // A provider makes the row available and reveals the attempts left. The accessible description
    // then joins the detail and the budget text with a full stop, so both are read out.
    ready.setProvider({codex.id, "luna-small", "OpenAI", std::nullopt});
    EXPECT_TRUE(ready.isAvailable());
    EXPECT_EQ(ready.detail()->text().toStdString(), "Letter model · luna-small");
    EXPECT_EQ(ready.budget()->text().toStdString(), "4 of 6 attempts left today");
    EXPECT_EQ(ready.accessibleName().toStdString(), "Codex");
    EXPECT_EQ(ready.accessibleDescription().toStdString(),
              "Letter model · luna-small. 4 of 6 attempts left today");
    // Position 10 has no digit key, so its number label is empty. A reason passed at construction
    // is shown as the detail at once, without the checking state.
    WatchPickerRow tenth(claude, nullptr, 10, 0, 6, "Letter attempt limit reached.");
    EXPECT_EQ(tenth.numberLabel()->text().toStdString(), "");
    EXPECT_EQ(tenth.detail()->text().toStdString(), "Letter attempt limit reached.");
    // Availability can be withdrawn after a provider was set, and the number goes with it because
    // its key would choose nothing.
    ready.setUnavailable("Codex is signed out.");
    EXPECT_FALSE(ready.isAvailable());
    EXPECT_TRUE(ready.numberLabel()->isHidden());
}

TEST(WatchPicker, NumbersChooseAvailableRowsOnly) {
    glim::testing::qtApplication();
    // The first row carries a reason, so it is unavailable from the start. The other two begin
    // without a provider and are still being checked, which leaves nothing to confirm yet.
    WatchPicker picker({.source = claude,
                        .sessionTitle = "Port the parser to the new AST",
                        .repository = "glimmer",
                        .rows = {{claude, 0, "Same harness. Allow this in Settings › Watch."},
                                 {codex, 4, std::nullopt},
                                 {{{"pi"}, "pi", SpriteVariantID{"pi"}, "#888888"}, 4, std::nullopt}},
                        .dailyLimit = 6,
                        .listHeight = 225},
                       nullptr);
    EXPECT_FALSE(picker.confirm()->isEnabled());
    // select() takes an index from 0, unlike the number keys, which start at 1. With three rows,
    // index 3 is one past the end and is refused rather than read.
    EXPECT_FALSE(picker.select(0)) << "unavailable";
    EXPECT_FALSE(picker.select(3)) << "no such row";
    // Providers are delivered to rows after the picker is built. Selecting the available row then
    // enables the confirm button and puts that watcher's name in its title.
    picker.rows()[1]->setProvider({codex.id, "luna-small", "OpenAI", std::nullopt});
    EXPECT_TRUE(picker.select(1));
    EXPECT_TRUE(picker.confirm()->isEnabled());
    EXPECT_EQ(picker.confirm()->text().toStdString(), "Watch with Codex  ↩");
    EXPECT_TRUE(picker.rows()[1]->isSelected());
    // Asserted, not just expected, because the next line dereferences the pointer.
    ASSERT_TRUE(picker.alwaysWatch());
    EXPECT_EQ(picker.alwaysWatch()->text().toStdString(), "Always watch glimmer");
    writePicture(picker, "picker", 346 - 32);
}

// Every button of the sheet's row lies inside it at no less than the width its title takes.
void expectWholeButtons(const std::vector<PaneButton*>& buttons) {
    for (const PaneButton* button : buttons) {
        // Puts the button's title into any failure message, since the same two checks run for
        // several buttons.
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_GE(button->width(), button->sizeHint().width()) << "the title is cut";
        // geometry() is given in the parent's coordinates, as is the parent's rect(), so the two
        // compare directly. The view must already be laid out at its final width, which is why
        // callers draw the picture first.
        EXPECT_TRUE(button->parentWidget()->rect().contains(button->geometry()));
    }
}

TEST(WatchPicker, AWatchersLongNameStaysWholeOnItsButton) {
    glim::testing::qtApplication();
    const HarnessIdentity demo{{"demo-watcher"}, "Demo Watcher", SpriteVariantID{"pi"}, "#7FC8D9"};
    WatchPicker picker({.source = claude,
                        .sessionTitle = "Port the parser to the new AST",
                        .repository = "glimmer",
                        .rows = {{codex, 4, std::nullopt}, {demo, 4, std::nullopt}},
                        .dailyLimit = 6,
                        .listHeight = 150},
                       nullptr);
    for (WatchPickerRow* row : picker.rows())
        row->setProvider({codex.id, "luna-small", "OpenAI", std::nullopt});
    // The sheet takes the picker's height once, before a watcher is chosen: choosing keeps it.
    constexpr int width = 346 - 32;
    // Measured before any choice as the reference for both selections below.
    const int unchosen = picker.heightForWidth(width);
    // QWidget answers -1 when a widget has no height for a width. Two such answers would be equal
    // and let the later comparisons pass without measuring anything.
    ASSERT_GT(unchosen, 0);
    ASSERT_TRUE(picker.select(1));
    EXPECT_EQ(picker.heightForWidth(width), unchosen);
    writePicture(picker, "picker-long-name", width);
    EXPECT_EQ(picker.confirm()->text().toStdString(), "Watch with Demo Watcher  ↩");
    expectWholeButtons({picker.confirm(), picker.findChild<PaneButton*>("watch-picker-cancel")});
    // Going back to the shorter name must keep the height too, so neither title may move the
    // layout.
    ASSERT_TRUE(picker.select(0));
    EXPECT_EQ(picker.heightForWidth(width), unchosen);

    // Asks for the same long title in the consent view, whose width is 356 - 32 = 324 instead of
    // the picker's 314.
    WatchConsentView consent({.source = claude,
                              .watcher = demo,
                              .provider = {demo.id, "demo-letters", "Demo", std::nullopt},
                              .linksSubagents = false,
                              .callsPerSession = 4,
                              .ruleNote = std::nullopt},
                             nullptr);
    writePicture(consent, "consent-long-name", 356 - 32);
    EXPECT_EQ(consent.confirm()->text().toStdString(), "Watch with Demo Watcher  ↩");
    std::vector<PaneButton*> buttons;
    for (PaneButton* button : consent.findChildren<PaneButton*>()) buttons.push_back(button);
    // expectWholeButtons() passes trivially on an empty list, so the count is fixed before the
    // buttons are measured.
    ASSERT_EQ(buttons.size(), 2u);
    expectWholeButtons(buttons);
}

TEST(WatchConsentView, SaysWhoReadsWhatAndWhere) {
    glim::testing::qtApplication();
    // The provider's name and address appear joined by " · ", and the watcher's name tells whose
    // credentials are used. The four calls per session give "Stops at 4 letter attempts". The rule
    // note is composed beforehand by repositoryRuleNote() and shown as its own label.
    const WatchConsentView::Content content{
        .source = claude,
        .watcher = codex,
        .provider = {codex.id, "luna-small", "OpenAI", "https://api.example.test"},
        .linksSubagents = true,
        .callsPerSession = 4,
        .ruleNote = WatchConsentView::repositoryRuleNote("/home/ada/glimmer", claude)};
    WatchConsentView view(content, nullptr);
    EXPECT_EQ(WatchConsentView::title(content), "Codex will read this Claude Code session");
    EXPECT_TRUE(
        shows(view,
              "Prompts, commands, results and edit excerpts from this session and linked subagents go to "
              "OpenAI · https://api.example.test using the credentials already configured for Codex."));
    EXPECT_TRUE(shows(view,
                      "Also applies to new Claude Code sessions in /home/ada/glimmer. Remove this rule in "
                      "Settings › Watch."));
    EXPECT_TRUE(shows(
        view, "Stops at 4 letter attempts per session. An attempt can use more than one provider request."));
    EXPECT_EQ(view.confirm()->text().toStdString(), "Watch with Codex  ↩");
    writePicture(view, "consent", 356 - 32);
}

struct LetterFolder {
    glim::testing::TemporaryDirectory temporary;
    LetterFolder() {
        // An ofstream does not create missing directories, so src has to exist before the file is
        // opened.
        fs::create_directories(fs::path(temporary.path()) / "src");
        std::ofstream(fs::path(temporary.path()) / "src/a.c")
            << "int main(void) {\n    write(fd, buf, n);\n    return 0;\n}\n";
    }
    // A letter's working directory is given as a file URL, while finding locations are plain
    // paths, hence this next to path().
    std::string url() const { return *sys::fileURL(temporary.path()); }
    std::string path(const std::string& relative) const {
        return (fs::path(temporary.path()) / relative).string();
    }
};

TEST(WatchLetterView, ShowsFindingsLiterallyWithTheirSources) {
    glim::testing::qtApplication();
    LetterFolder folder;
    // Each finding is one case for source lookup. The first has a relative path in the watched
    // session's own folder. The second has a relative path too but comes from a helper, so the
    // letter's folder is not taken to apply. The third is also from a helper but names the whole
    // path, so no folder is needed.
    WatchLetter letter{.watcher = codex,
                       .session = session,
                       .completedAt = written,
                       .findings = {{.title = "<b>x</b> \u202Eevil",
                                     .why = "The write's result is never checked.",
                                     .location = WatchLetter::Location{"src/a.c", {2}}},
                                    {.title = "Helper edits outside the task",
                                     .why = "The tester changed the fixture.",
                                     .location = WatchLetter::Location{"tests/fixture.c", {12, 40}},
                                     .teammate = "tester\tone"},
                                    {.title = "Absolute path of a helper",
                                     .why = "Same file, named whole.",
                                     .location = WatchLetter::Location{folder.path("src/a.c"), {}},
                                     .teammate = "tester"}},
                       .model = "luna-small",
                       .evidenceLimits = std::vector<std::string>{"Only the last 40 entries were read."},
                       .workingDirectory = folder.url(),
                       .watchedSince = Date{written.secondsSinceReferenceDate - 725},
                       .sessionTitle = "Port the parser"};
    std::vector<std::string> copied;
    WatchLetterView reader(letter, std::nullopt, WatchLetterView::Mode::reader, true,
                           [&](const std::string& text) { copied.push_back(text); });
    EXPECT_TRUE(shows(reader, "<b>x</b> \\u{202e}evil")) << "markup and overrides stay literal";
    EXPECT_TRUE(shows(reader, "Helper edits outside the task · tester\\u{9}one, subagent"));
    EXPECT_TRUE(shows(reader, "tests/fixture.c · L12 · L40"));
    // 725 seconds are 12 minutes and 5 seconds, and the sentence keeps whole minutes.
    EXPECT_TRUE(shows(reader, "I watched this session for 12m."));
    EXPECT_TRUE(shows(reader, "UNREAD"));
    EXPECT_TRUE(shows(reader, "Written by luna-small · 1 letter attempt · Kept in Watch letters until read"));
    // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
    // line is left uncompared and printed on failure.
    EXPECT_EQ(reader.metaLine().rfind("Port the parser · claude-code · ", 0), 0u) << reader.metaLine();
    EXPECT_EQ(reader.sources().size(), 2u) << "a helper's relative path gets no source";
    // Sources are keyed by the finding's number counted from 1, not by index, and the gap at 2
    // stays open instead of shifting later findings.
    EXPECT_TRUE(reader.sources().contains(1));
    EXPECT_TRUE(reader.sources().contains(3));
    EXPECT_FALSE(reader.showSource(2));
    EXPECT_TRUE(reader.showSource(1));
    // showSource() returns before the file's text is in the preview, so events are pumped until it
    // arrives.
    ASSERT_TRUE(
        testing::pump([&] { return reader.sources().at(1)->preview()->text().startsWith("Current file"); }));
    // The notes keep the title as written, raw override character included, unlike the escaped
    // label above.
    EXPECT_TRUE(
        reader.notes().starts_with("A letter from Codex\n1. <b>x</b> \u202Eevil\nThe write's result"));
    // Evidence limits come after the findings and the caveat closes the text.
    EXPECT_TRUE(
        reader.notes().ends_with("Only the last 40 entries were read.\n" + std::string(WatchLetter::caveat)));
    writePicture(reader, "letter-reader", 474 - 32, 580 - 32);

    // Given a handoff, the view takes the title and the harness name from it: "Parser port ·
    // Claude Code" here, against the letter's own "Port the parser · claude-code" in the reader.
    // The read date turns UNREAD into READ.
    AwayHandoff handoff;
    handoff.harness = claude;
    handoff.repository = folder.url();
    handoff.title = "Parser port";
    handoff.watchLetter = letter;
    handoff.watchLetterReadAt = written;
    WatchLetterView card(letter, handoff, WatchLetterView::Mode::card, false, {});
    EXPECT_TRUE(shows(card, "READ"));
    EXPECT_TRUE(shows(card, "Written by luna-small · 1 letter attempt · Part of this session’s handoff"));
    EXPECT_FALSE(card.findChild<PaneButton*>("watch-letter-mark-read"));
    // The letter and the file are the same as in the reader, where this call succeeded, so the
    // mode alone decides.
    EXPECT_FALSE(card.showSource(1)) << "outside the reader";
    EXPECT_EQ(card.metaLine().rfind("Parser port · Claude Code · ", 0), 0u) << card.metaLine();
    writePicture(card, "letter-card", 420);
}

TEST(WatchLetterView, ALetterWithoutFindingsOrFolder) {
    glim::testing::qtApplication();
    // The watch starts 10 seconds after the letter was completed, which would be a negative
    // duration. The view must drop the sentence rather than print one.
    const WatchLetter letter{.watcher = codex,
                             .session = session,
                             .completedAt = written,
                             .watchedSince = Date{written.secondsSinceReferenceDate + 10}};
    WatchLetterView view(letter, std::nullopt, WatchLetterView::Mode::reader, true, {});
    EXPECT_TRUE(shows(view, "The watcher left no findings in this letter."));
    // The duration that might be printed is unknown, so every label is tested for the sentence's
    // beginning, which the exact match of shows() could not do.
    for (const std::string& text : texts(view))
        EXPECT_FALSE(text.starts_with("I watched this session for ")) << text;
    EXPECT_FALSE(view.findChild<PaneButton*>("watch-letter-show"));
    EXPECT_EQ(view.notes(), "A letter from Codex\n" + std::string(WatchLetter::caveat));
    // With no title and no handoff, the line falls back to the session's own id and its harness
    // id.
    EXPECT_EQ(view.metaLine().rfind("5f1c-lead · claude-code", 0), 0u);
    writePicture(view, "letter-empty", 474 - 32, 580 - 32);
}

TEST(WatchBudgetStatusView, FollowsTheSessionsWatch) {
    glim::testing::qtApplication();
    WatchBudgetStatusView view;
    // No session info means nothing to report, so the whole view hides until a later update brings
    // some.
    view.update(std::nullopt, nullptr, written);
    EXPECT_TRUE(view.isHidden());
    WatchSessionInfo info{.selection = {.startedAt = Date{written.secondsSinceReferenceDate - 300}},
                          .badge = WatchBadge{.name = "Codex", .variant = codex.spriteVariant},
                          .calls = 2,
                          .callLimit = 6};
    view.update(info, nullptr, written);
    EXPECT_FALSE(view.isHidden());
    EXPECT_EQ(view.title()->text().toStdString(), "Watched Codex");
    EXPECT_EQ(view.age()->text().toStdString(), "since 5m 0s");
    EXPECT_EQ(view.usage()->text().toStdString(), "2 of 6 letter attempts used");
    // The tooltip gathers title, coverage, age and usage into one line, and is compared after the
    // same plainTextToolTip() conversion.
    EXPECT_EQ(
        view.toolTip(),
        plainTextToolTip("Watched Codex · Covers this session · Since 5m 0s · 2 of 6 letter attempts used"));
    // The button stays hidden until there is a handler to run. Setting one reveals it at once,
    // with no further update().
    EXPECT_TRUE(view.evidence()->isHidden());
    view.setOnShowEvidence([] {});
    EXPECT_FALSE(view.evidence()->isHidden());
    writePicture(view, "budget-status", 300);
    // The same view is reused, so this also checks that the earlier badge and age do not linger
    // once the budget has stopped the watch.
    info.badge.reset();
    info.selection.budgetStoppedAt = written;
    view.update(info, nullptr, written);
    EXPECT_TRUE(view.age()->isHidden());
    EXPECT_TRUE(view.head()->isHidden());
    EXPECT_EQ(view.title()->text().toStdString(), "Watch stopped at budget");
}

}  // namespace
}  // namespace glim::app

namespace glim::app {
namespace {

// The owner's prompt spans two lines so that tests can see how a break inside the task is treated.
// Session and date are the shared ones.
WatchLetterRequest evidenceOf(std::vector<WatchLetterRequest::Observation> observations,
                              std::vector<std::string> limits = {}) {
    return {.session = session,
            .completedAt = written,
            .ownerPrompt = "Port the parser.\nKeep the tests green.",
            .observations = std::move(observations),
            .evidenceLimits = std::move(limits)};
}

TEST(WatchEvidenceView, HeadingsNumberTheRecordsAndEscapeTheirText) {
    using Kind = WatchLetterRequest::Observation::Kind;
    const struct {
        std::size_t number;
        WatchLetterRequest::Observation observation;
        std::string heading;
    } cases[] = {
        {1, {.kind = Kind::prompt, .text = "go"}, "1. Prompt"},
        {2, {.kind = Kind::command}, "2. Command"},
        {3,
         {.kind = Kind::commandResult,
          .location = WatchLetter::Location{"src/a.c", {12, 40}},
          .teammate = "tester"},
         "3. Command result · tester · src/a.c · L12 · L40"},
        {4,
         {.kind = Kind::change, .location = WatchLetter::Location{"a\u202Eb.c", {}}},
         "4. Edit attempt · a\\u{202e}b.c"},
        {5, {.kind = Kind::changeResult, .teammate = "bell\a"}, "5. Edit result · bell\\u{7}"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(WatchEvidenceView::heading(test.number, test.observation), test.heading);
    // Checks the singular for one entry and the plural for none. Only the beginning is compared,
    // since what follows "through" varies.
    EXPECT_TRUE(
        WatchEvidenceView::summary(evidenceOf({{.text = "one"}})).starts_with("1 recorded entry through "));
    EXPECT_TRUE(WatchEvidenceView::summary(evidenceOf({})).starts_with("0 recorded entries through "));
}

TEST(WatchEvidenceView, ShowsTheTaskRecordsAndLimitsAsPlainText) {
    glim::testing::qtApplication();
    using Kind = WatchLetterRequest::Observation::Kind;
    WatchEvidenceView view(evidenceOf({{.kind = Kind::command, .text = "<b>rm</b> -rf build\nmake"},
                                       {.kind = Kind::commandResult, .text = "exit 0", .teammate = "tester"}},
                                      {"Only the last 40 entries were read."}),
                           "Codex · luna-small · OpenAI");
    // A blank line separates the sections, and records are numbered from 1 without counting the
    // owner's task. The markup survives as typed because the text is never parsed as HTML.
    EXPECT_EQ(
        view.text()->toPlainText().toStdString(),
        "Owner’s task\nPort the parser.\nKeep the tests green.\n\n1. Command\n<b>rm</b> -rf build\nmake\n\n"
        "2. Command result · tester\nexit 0\n\nLimits\nOnly the last 40 entries were read.");
    EXPECT_TRUE(view.text()->isReadOnly());
    // Origin and notice share one label, so they are expected as one string with its line break.
    EXPECT_TRUE(
        shows(view,
              "Codex · luna-small · OpenAI\nThis preview stays on this computer. A later letter can include "
              "newer activity and the agent’s handoff."));
    // The find field is reached from the text itself with Control+F. "make" occurs once in this
    // document, so the selected text also proves where the search ended.
    press(view.text(), Qt::Key_F, "f", Qt::ControlModifier);
    EXPECT_FALSE(view.findField()->isHidden());
    view.findField()->setText("make");
    press(view.findField(), Qt::Key_Return, "\r");
    EXPECT_EQ(view.text()->textCursor().selectedText().toStdString(), "make");
    writePicture(view, "evidence", 520 - 32, 560 - 32);
}

// A record's breaks are line separators inside one block; drawn, the text is exactly the one a
// block for every line gives, and only headings are semibold, only bodies fixed-pitch.
TEST(WatchEvidenceView, DrawsTheRecordsAsABlockForEveryLineWould) {
    glim::testing::qtApplication();
    using Kind = WatchLetterRequest::Observation::Kind;
    // The records cover the awkward shapes: a body with a break, an empty body, and 300 characters
    // without a space, which must be wrapped inside a word.
    const WatchEvidenceView view(
        evidenceOf({{.kind = Kind::command, .text = "make\nmake check"},
                    {.kind = Kind::commandResult, .text = ""},
                    {.kind = Kind::changeResult, .text = std::string(300, 'x'), .teammate = "tester"}},
                   {"Only the last 40 entries were read."}),
        std::nullopt);
    const QTextDocument& shown = *view.text()->document();

    std::vector<std::string> headings;
    // The reference document: the same fragments and formats, but with a real block for every
    // line. Font and margin are copied because a difference in either would move the drawn text.
    QTextDocument lines;
    lines.setDefaultFont(shown.defaultFont());
    lines.setDocumentMargin(shown.documentMargin());
    QTextCursor cursor(&lines);
    for (QTextBlock block = shown.begin(); block != shown.end(); block = block.next()) {
        // A new document already holds one empty block, so inserting another for the first would
        // put a blank line on top.
        if (block != shown.begin()) cursor.insertBlock();
        for (auto run = block.begin(); !run.atEnd(); ++run) {
            const QTextFragment fragment = run.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // Weight separates headings from bodies, and any fragment that is not semibold has to
            // resolve to a fixed-pitch font.
            if (format.fontWeight() == QFont::DemiBold)
                headings.push_back(fragment.text().toStdString());
            else
                EXPECT_TRUE(QFontInfo(format.font()).fixedPitch()) << fragment.text().toStdString();
            // insertText() turns a line feed into a new block, so replacing each separator by one
            // produces the layout to compare against.
            cursor.insertText(QString(fragment.text()).replace(QChar::LineSeparator, u'\n'), format);
        }
    }
    // Each heading ends in U+2028 because that separator has the heading's format and so belongs
    // to the same fragment.
    EXPECT_EQ(headings,
              (std::vector<std::string>{"Owner’s task\u2028", "1. Command\u2028", "2. Command result\u2028",
                                        "3. Edit result · tester\u2028", "Limits\u2028"}));
    // Five sections, namely the task, three records and the limits, plus one line feed in the task
    // and one in the first command make 7.
    EXPECT_EQ(shown.blockCount(), 7) << "a block for each record and for each line feed in a task or a body";

    // Works on a clone, so setting the width does not lay out the view's own document anew. At 240
    // the long body has to wrap. The image is filled first because a new QImage holds
    // uninitialised pixels, which would make equal drawings differ.
    const auto drawn = [](const QTextDocument& document) {
        std::unique_ptr<QTextDocument> copy(document.clone());
        copy->setTextWidth(240);
        QImage image(copy->size().toSize(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        copy->drawContents(&painter);
        return image;
    };
    const QImage shownImage = drawn(shown);
    // Sizes are compared before pixels, so a failure tells a change in line height or wrapping
    // from a change in the drawing.
    EXPECT_EQ(shownImage.size(), drawn(lines).size());
    EXPECT_TRUE(shownImage == drawn(lines));
    // toPlainText() writes both line separators and block ends as line feeds, so copied text must
    // agree as well.
    EXPECT_EQ(view.text()->toPlainText(), lines.toPlainText());
}

TEST(WatchEvidencePreview, ReportsWhyItCannotShowAndOpensWhenItCan) {
    using Kind = WatchLetterRequest::Observation::Kind;
    const SessionID watched{{"claude-code"}, "lead"};
    // `statuses` is the exact sequence the callback must receive, where a final nullopt clears the
    // message. `current` is the caller's answer to whether it still wants the result. Once that is
    // false, only the first message has been sent and no sheet opens. A lone prompt does not count
    // as activity, and text of twice the input limit is refused with its own message.
    const struct {
        std::string name;
        SessionID session;
        std::optional<WatchLetterRequest> evidence;
        bool current;
        std::vector<std::optional<std::string>> statuses;
        bool opens;
    } cases[] = {
        {"no supervisable adapter",
         {{"zcode"}, "z"},
         std::nullopt,
         true,
         {"Reading local Watch evidence…", "Watch needs a recorded task and activity to show this preview."},
         false},
        {"no evidence",
         watched,
         std::nullopt,
         true,
         {"Reading local Watch evidence…", "Watch needs a recorded task and activity to show this preview."},
         false},
        {"too large",
         watched,
         evidenceOf(
             {{.kind = Kind::commandResult, .text = std::string(WatchLetterRequest::inputLimit * 2, 'x')}}),
         true,
         {"Reading local Watch evidence…", "The recorded activity exceeds the Watch evidence limit."},
         false},
        {"only a prompt",
         watched,
         evidenceOf({{.kind = Kind::prompt, .text = "go"}}),
         true,
         {"Reading local Watch evidence…", "Watch needs a recorded task and activity to show this preview."},
         false},
        {"the caller moved on",
         watched,
         evidenceOf({{.kind = Kind::command, .text = "make"}}),
         false,
         {"Reading local Watch evidence…"},
         false},
        {"evidence",
         watched,
         evidenceOf({{.kind = Kind::command, .text = "make"}}),
         true,
         {"Reading local Watch evidence…", std::nullopt},
         true},
    };
    for (const auto& test : cases) {
        // A fresh world and controller for each case keep one preview's state out of the next. The
        // evidence is set before the controller is made.
        testing::WatchWorld world;
        world.claude->evidence = test.evidence;
        auto controller = world.make();
        world.settle();
        std::vector<std::optional<std::string>> statuses;
        controller->showEvidencePreview(
            test.session, nullptr, [&] { return test.current; },
            [&](const std::optional<std::string>& status) { statuses.push_back(status); });
        desktop::Sheet* sheet = nullptr;
        if (test.opens) {
            // The condition stores the sheet as it polls, so `sheet` is set by the time the wait
            // succeeds.
            ASSERT_TRUE(testing::pump([&] { return (sheet = testing::shownSheet()) != nullptr; }))
                << test.name;
            EXPECT_EQ(sheet->windowTitle().toStdString(), "What Watch reads");
            press(sheet, Qt::Key_Escape);
        }
        // Waits for the controller in all cases, with or without a sheet. Statuses are compared
        // only then, so a late or extra one is caught, and the callbacks' references to `statuses`
        // and `test` are no longer needed when the iteration ends.
        ASSERT_TRUE(testing::pump([&] { return !controller->isShowing(); })) << test.name;
        EXPECT_EQ(statuses, test.statuses) << test.name;
    }
}

}  // namespace
}  // namespace glim::app
