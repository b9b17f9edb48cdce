/*
 * Checks how the session pane shows proposed file changes: which file rows appear, which change is
 * in the preview box, how tall the box is and when a note is added. Tests build a QueueItem, pass
 * it to the pane with show(), and then ask diffArea() for its views or count what the pane itself
 * displays. The active file and the expanded state live in the pane and carry over between calls,
 * while rows and boxes may be replaced. After a change of file or request, views therefore have to
 * be fetched again.
 */
#include "GlimCore/Secrets/SecretFilePreview.hpp"
#include "GlimDesktop/Timers/ManualUiTimers.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/ApprovalDiffView/ApprovalDiffView.hpp"
#include "Tinyquarter/ApprovalDiffView/DiffSourceView.hpp"
#include "Tinyquarter/ApprovalFileViews/ApprovalFileRowView.hpp"
#include "Tinyquarter/Keys/KeyForEvent.hpp"
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/QueuePictures.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

namespace glim::app {
namespace {

const HarnessID claude{"claude-code"};

std::string linesOf(int count, const std::string& prefix = "+line ") {
    std::string text;
    for (int i = 1; i <= count; ++i) text += prefix + std::to_string(i) + "\n";
    return text;
}

// Both counts are present by default, and with a preview that is enough to suppress a note. Pass
// nullopt for them to have the note shown.
ApprovalFileChange diffOf(const std::string& path, std::optional<std::string> preview,
                          std::optional<std::int64_t> additions = 1,
                          std::optional<std::int64_t> deletions = 0, std::optional<std::string> note = {}) {
    return {.path = path,
            .format = ApprovalFileChange::Format::diff,
            .preview = std::move(preview),
            .additions = additions,
            .deletions = deletions,
            .note = std::move(note)};
}

// The repository root lies one level above the working directory, so a test can tell which one
// paths are shortened against: /work/app/src/main.cpp must read "src/main.cpp", not "main.cpp".
// The session is the same one that editing() puts in its request.
SessionCard liveCard() {
    SessionCard card;
    card.session = {claude, "s1"};
    card.harnessName = "Claude Code";
    card.variant = SpriteVariantID::neutral();
    card.workingDirectory = *sys::parseUrl("file:///work/app/src");
    card.repositoryRoot = *sys::parseUrl("file:///work/app");
    return card;
}

// An edit of the files, each path with its change; a path without a change gets the queue's note.
QueueItem editing(const std::vector<std::string>& paths, const std::vector<ApprovalFileChange>& changes,
                  std::vector<RiskClassifier::Finding> findings = {}) {
    ApprovalRequest request{.id = {"a1"},
                            .session = {claude, "s1"},
                            .operation = "Edit files",
                            .toolName = "Edit",
                            .filePaths = paths,
                            .proposedChanges = changes,
                            .requestedAt = Date{100}};
    // Both reporting flags are on, since without reportsFilePaths the diff area stays empty even
    // when changes are supplied.
    return QueueItem{
        .request = PendingRequest{request},
        .risk = OperationRisk::unclassified,
        .files = {.reportsFilePaths = true, .reportsApprovalDiff = true, .fileRiskFindings = findings},
        .canResolveHere = true};
}

// The lengths differ on purpose of coverage: b.txt has twelve lines, enough to reach the compact
// box's ceiling, while the other two stay below it.
QueueItem threeFiles() {
    return editing({"/work/app/a.txt", "/work/app/b.txt", "/work/app/c.txt"},
                   {diffOf("/work/app/a.txt", linesOf(3)), diffOf("/work/app/b.txt", linesOf(12)),
                    diffOf("/work/app/c.txt", "-gone\n+here\n")});
}

template <typename View>
std::vector<View*> only(const std::vector<QWidget*>& views) {
    // Keeps the views of the wanted type in their original order, so an index into the result
    // matches the order of the files. Views of other types, such as the note or the box, are
    // skipped.
    std::vector<View*> found;
    for (QWidget* view : views)
        if (auto* typed = qobject_cast<View*>(view)) found.push_back(typed);
    return found;
}

std::vector<std::string> rowNames(const std::vector<QWidget*>& views) {
    std::vector<std::string> names;
    for (const ApprovalFileRowView* row : only<ApprovalFileRowView>(views))
        names.push_back(row->nameLabel().text().toStdString());
    return names;
}

// Holds a pane whose clock, timers and mouse state are fixed, so results don't depend on the real
// time or on where the pointer is.
class SessionPaneDiffTest : public ::testing::Test {
public:
    void SetUp() override {
        glim::testing::qtApplication();
        remake(640);
    }
    // Replaces the pane, which also resets the active file and the expanded state. Pointers taken
    // from the former pane are dead after this call.
    void remake(int height) {
        pane = std::make_unique<SessionPaneView>(nullptr, timers);
        pane->mouseIsDownInside = [] { return false; };
        // Requests made by editing() carry the date 100, so their age is 60 in every run.
        pane->now = [] { return Date{160}; };
        pane->resize(380, height);
    }
    void show(const QueueItem& item) {
        const SessionCard card = liveCard();
        static_cast<OfficeSessionPane&>(*pane).update(
            PaneContent{.card = OfficeCard{.session = card.session,
                                           .sessionCard = std::make_shared<SessionCard>(card)},
                        .item = item},
            {});
    }
    // The views placed in a column, as the request area stacks them.
    void place(const std::vector<QWidget*>& views) {
        // Assigning a new column deletes the former one along with any views still parented to it.
        // Adding a view to the layout moves it out of its present parent and into the column.
        column = std::make_unique<QWidget>();
        column->setFixedWidth(360);
        auto* layout = new QVBoxLayout(column.get());
        layout->setSpacing(8);
        for (QWidget* view : views) {
            layout->addWidget(view);
            view->show();
        }
    }

    // Declared before the pane, so it is destroyed after it and the pane never outlives the timers
    // it was given.
    desktop::ManualUiTimers timers;
    std::unique_ptr<SessionPaneView> pane;
    std::unique_ptr<QWidget> column;
};

TEST_F(SessionPaneDiffTest, TheCompactPreviewIsSizedByItsLinesBetweenAFloorAndACeiling) {
    struct Case {
        int lines;
        int height;
    };
    // The heights follow 16 per line plus 44, kept between 88 and 200. Three lines give 48 + 44 =
    // 92 and nine give 188. One line would give 60 and is raised to 88; ten would give 204 and are
    // cut to 200.
    for (const Case& testCase :
         std::vector<Case>{{1, 88}, {2, 88}, {3, 92}, {5, 124}, {9, 188}, {10, 200}, {400, 200}}) {
        SCOPED_TRACE(testCase.lines);
        std::string preview = linesOf(testCase.lines);
        // Drops the final line break so that the text holds exactly the stated number of lines,
        // with no empty one after them.
        preview.pop_back();
        const QueueItem item = editing({"/work/app/a.txt"}, {diffOf("/work/app/a.txt", preview)});
        show(item);
        // The call is made for its effect: it prepares the box that view() returns below.
        pane->diffArea().views(item, pane->card());
        ASSERT_NE(pane->diffArea().view(), nullptr);
        EXPECT_EQ(pane->diffArea().view()->minimumHeight(), testCase.height);
        EXPECT_EQ(pane->diffArea().view()->maximumHeight(), testCase.height);
        // From ten lines on the ceiling applies and the text may need to scroll, so the check for
        // a fitting viewport covers the smaller cases only.
        if (testCase.lines < 10) {
            // A box sized for its lines shows them all without scrolling.
            place({pane->diffArea().view()});
            column->show();
            QApplication::processEvents();
            EXPECT_GE(pane->diffArea().view()->scroll().viewport()->height(),
                      pane->diffArea().view()->source().height())
                << "header " << pane->diffArea().view()->header().height() << " footer "
                << pane->diffArea().view()->footer().height();
            EXPECT_FALSE(pane->diffArea().view()->scroll().verticalScrollBar()->isVisible());
        }
    }
}

TEST_F(SessionPaneDiffTest, OneFileShowsItsRowUnselectableAndThePreviewBelowIt) {
    const QueueItem item =
        editing({"/work/app/src/main.cpp"}, {diffOf("/work/app/src/main.cpp", "+x\n", 1, 0)});
    show(item);
    const std::vector<QWidget*> views = pane->diffArea().views(item, pane->card());
    // One row and one box. A third view would be a note, which isn't shown here because the change
    // has both a preview and its counts.
    ASSERT_EQ(views.size(), 2u);
    auto* row = qobject_cast<ApprovalFileRowView*>(views[0]);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->nameLabel().text(), "src/main.cpp") << "relative to the repository root";
    EXPECT_FALSE(row->isSelectable());
    EXPECT_EQ(row->nameLabel().style().weight, QFont::Normal) << "one file is never shown as selected";
    EXPECT_EQ(views[1], pane->diffArea().view());
    EXPECT_EQ(pane->diffArea().view()->footer().text(), "Supplied change shown · d full diff");
}

TEST_F(SessionPaneDiffTest, SeveralFilesAreSelectableRowsAndAPressShowsThatFile) {
    const QueueItem item = threeFiles();
    show(item);
    std::vector<QWidget*> views = pane->diffArea().views(item, pane->card());
    EXPECT_EQ(rowNames(views), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    const auto rows = only<ApprovalFileRowView>(views);
    // The first file is active from the start, and its medium weight is what marks it among
    // several rows.
    EXPECT_EQ(rows[0]->nameLabel().style().weight, QFont::Medium);
    EXPECT_EQ(rows[1]->nameLabel().style().weight, QFont::Normal);
    ASSERT_TRUE(rows[1]->pressAction());
    EXPECT_EQ(pane->diffArea().activeFileIndex(), 1);
    // The press moves the active index; the views are then asked for again so that the box and the
    // row weights follow it.
    views = pane->diffArea().views(item, pane->card());
    EXPECT_EQ(pane->diffArea().view()->change().path, "/work/app/b.txt");
    EXPECT_EQ(only<ApprovalFileRowView>(views)[1]->nameLabel().style().weight, QFont::Medium);
}

TEST_F(SessionPaneDiffTest, ExpandedOnlyTheActiveRowAndAFullHeightPreviewAreShown) {
    const QueueItem item = threeFiles();
    show(item);
    // The pane has to be shown and its events handled first, because the expanded height is taken
    // from the scroll area's real height after layout.
    pane->show();
    QApplication::processEvents();
    pane->selectFile(2);
    pane->toggleDiff();
    ASSERT_TRUE(pane->diffArea().isExpanded());
    const std::vector<QWidget*> views = pane->diffArea().views(item, pane->card());
    EXPECT_EQ(rowNames(views), std::vector<std::string>{"c.txt"});
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[1], pane->diffArea().view());
    // An expanded box fills the body except for 50 pixels, whatever its number of lines; c.txt has
    // just two.
    EXPECT_EQ(pane->diffArea().view()->height(), pane->bodyScroll()->height() - 50);
    EXPECT_EQ(pane->diffArea().view()->footer().text(), "Supplied change shown · d compact diff");
    // The box follows the pane's height while it stays expanded.
    const int before = pane->diffArea().view()->height();
    pane->resize(380, 840);
    // The new size reaches the scroll area and the box through layout events, so they are handled
    // before the heights are compared.
    QApplication::processEvents();
    EXPECT_EQ(pane->diffArea().view()->height(), pane->bodyScroll()->height() - 50);
    EXPECT_GT(pane->diffArea().view()->height(), before);
}

TEST_F(SessionPaneDiffTest, TheActiveIndexWrapsIntoTheFilesOfTheNewRequest) {
    std::vector<std::string> paths;
    std::vector<ApprovalFileChange> changes;
    for (int i = 0; i < 6; ++i) {
        paths.push_back("/work/app/f" + std::to_string(i));
        changes.push_back(diffOf(paths.back(), "+" + std::to_string(i)));
    }
    const QueueItem six = editing(paths, changes);
    show(six);
    pane->selectFile(5);
    ASSERT_EQ(pane->diffArea().activeFileIndex(), 5);
    const QueueItem three = threeFiles();
    // Index 5 doesn't exist among three files. The expected index is 2, the remainder of 5 divided
    // by 3, which selects c.txt. The new item goes straight to views(), so the adjustment has to
    // happen there and not in the pane's update.
    pane->diffArea().views(three, pane->card());
    EXPECT_EQ(pane->diffArea().activeFileIndex(), 2);
    EXPECT_EQ(pane->diffArea().view()->change().path, "/work/app/c.txt");
}

TEST_F(SessionPaneDiffTest, TheBoxIsReusedForTheSameChangeAndReplacedForAnother) {
    const QueueItem item = threeFiles();
    show(item);
    pane->diffArea().views(item, pane->card());
    // A QPointer becomes null when its object is deleted, so it can show both that the box was
    // kept and, later, that it is gone. A plain pointer would be left dangling.
    const QPointer<ApprovalDiffView> first = pane->diffArea().view();
    pane->diffArea().views(item, pane->card());
    EXPECT_EQ(pane->diffArea().view(), first.data());
    pane->toggleDiff();
    pane->diffArea().views(item, pane->card());
    EXPECT_EQ(pane->diffArea().view(), first.data()) << "expanding keeps the box and its scroll position";
    pane->selectFile(1);
    pane->diffArea().views(item, pane->card());
    EXPECT_NE(pane->diffArea().view(), nullptr);
    // No events are handled explicitly before this check, so the old box is expected to be gone by
    // the time views() returns, not merely scheduled for deletion.
    EXPECT_TRUE(first.isNull()) << "another change gets a box of its own";
}

TEST_F(SessionPaneDiffTest, PathsAreEscapedAndRisksNamedInRed) {
    const std::string odd = "/work/app/a\rb\u202E.txt";
    QueueItem item = editing({odd, "/work/app/ok.txt"}, {diffOf(odd, "+x"), diffOf("/work/app/ok.txt", "+y")},
                             {{.matched = odd, .reason = "protected", .filePath = odd}});
    // The finding alone doesn't turn the row red; the request's risk counts too. The second half
    // of this test keeps the finding, lowers the risk and expects the normal colour.
    item.risk = OperationRisk::destructive;
    show(item);
    const auto rows = only<ApprovalFileRowView>(pane->diffArea().views(item, pane->card()));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->nameLabel().text(), "a\\u{d}b\\u{202e}.txt");
    // Compares addresses, so the style must refer to the palette's own colour object.
    EXPECT_EQ(rows[0]->nameLabel().style().colour, &palette::negative());
    EXPECT_EQ(rows[1]->nameLabel().style().colour, &palette::label());

    // A read's finding leaves approval as it is: the file is not marked as a risk.
    item.risk = OperationRisk::unclassified;
    show(item);
    EXPECT_EQ(
        only<ApprovalFileRowView>(pane->diffArea().views(item, pane->card()))[0]->nameLabel().style().colour,
        &palette::label());
}

TEST_F(SessionPaneDiffTest, TheNoteIsShownUnlessTheCountsAlreadySayIt) {
    // Returns nullopt when no view has the note's object name, which sets a missing note apart
    // from an empty one. The cast relies on that name being given to a TextLabel.
    const auto noteOf = [&](const QueueItem& item) -> std::optional<std::string> {
        show(item);
        for (QWidget* view : pane->diffArea().views(item, pane->card()))
            if (view->objectName() == "paneDiffNote")
                return static_cast<TextLabel*>(view)->text().toStdString();
        return std::nullopt;
    };
    const std::string path = "/work/app/a.txt";
    struct Case {
        const char* name;
        QueueItem item;
        std::optional<std::string> note;
    };
    // The first case has a path with no change, so a standard note fills in. In the next two the
    // counts decide: with them "Replacement excerpt" is left out, without them "Partial" is shown.
    // The last has counts as well, yet hidden values must still be announced.
    const std::vector<Case> cases = {
        {"a change without a preview", editing({path}, {}), std::string(noChangeForFileNote)},
        {"counted with a preview", editing({path}, {diffOf(path, "+x", 1, 0, "Replacement excerpt")}),
         std::nullopt},
        {"a preview without counts",
         editing({path}, {diffOf(path, "+x", std::nullopt, std::nullopt, "Partial")}), "Partial"},
        {"values hidden",
         editing({path}, {diffOf(path, "+x", 1, 0)},
                 {{.matched = path, .reason = "secrets", .filePath = path, .hidesValues = true}}),
         SecretFilePreview::note() + std::string(SecretFilePreview::diffNoteContinuation)},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(noteOf(testCase.item), testCase.note);
    }
    show(editing({path}, {}));
    const std::vector<QWidget*> views = pane->diffArea().views(editing({path}, {}), pane->card());
    EXPECT_EQ(only<ApprovalDiffView>(views).size(), 0u) << "no preview, no box";
    // The loop above ended on an item with a box, so this also shows that an earlier box isn't
    // kept when the new request has no preview.
    EXPECT_EQ(pane->diffArea().view(), nullptr);
}

TEST_F(SessionPaneDiffTest, ARequestWithoutFileChangesHasNoDiffArea) {
    QueueItem item = threeFiles();
    // The paths and changes are still in the request; switching off this one flag is enough to
    // leave the area empty.
    item.files.reportsFilePaths = false;
    show(item);
    EXPECT_TRUE(pane->diffArea().views(item, pane->card()).empty());
}

// Shown children of the pane by name, once the views a rebuild let go of are gone.
int shownInPane(SessionPaneView& pane, const QString& name) {
    // Views released with deleteLater() stay children of the pane until their deletion event is
    // delivered. Without this call findChildren would still find them and the count could be too
    // high.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int count = 0;
    // isVisibleTo asks whether the child would be visible if the pane were, so a count doesn't
    // depend on the pane being on screen. Each true adds one.
    for (const QWidget* child : pane.findChildren<QWidget*>(name)) count += child->isVisibleTo(&pane);
    return count;
}

// Counts by type instead of by object name, after the same flush of pending deletions.
int shownRows(SessionPaneView& pane) {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int count = 0;
    for (const QWidget* row : pane.findChildren<ApprovalFileRowView*>()) count += row->isVisibleTo(&pane);
    return count;
}

TEST_F(SessionPaneDiffTest, TheRequestAreaShowsTheDiffAfterTheCommandAndAloneWhileExpanded) {
    const QueueItem item = threeFiles();
    pane->show();
    show(item);
    QApplication::processEvents();
    EXPECT_EQ(shownInPane(*pane, "approval-command"), 1);
    EXPECT_EQ(shownInPane(*pane, "paneDiff"), 1);
    EXPECT_EQ(shownRows(*pane), 3);
    const QPointer<ApprovalDiffView> box = pane->diffArea().view();

    // The key goes through the pane's own handler, so this covers the binding as well as the
    // toggle that other tests call directly.
    pane->handleKey(keyForEvent({.characters = "d"}));
    QApplication::processEvents();
    EXPECT_EQ(shownInPane(*pane, "approval-command"), 0) << "expanded, the diff stands alone";
    EXPECT_EQ(shownInPane(*pane, "paneDiff"), 1);
    EXPECT_EQ(shownRows(*pane), 1);
    EXPECT_EQ(pane->diffArea().view(), box.data());
    EXPECT_EQ(pane->diffArea().view()->height(), pane->bodyScroll()->height() - 50);

    // Moves on to the next file while staying expanded. The change is a different one, so the
    // first box is deleted and replaced, and still just one row is shown.
    pane->handleKey(keyForEvent({.characters = "f"}));
    EXPECT_EQ(pane->diffArea().view()->change().path, "/work/app/b.txt");
    EXPECT_TRUE(box.isNull());
    EXPECT_EQ(shownRows(*pane), 1);

    pane->handleKey(keyForEvent({.named = KeyStroke::Named::escape}));
    EXPECT_FALSE(pane->diffArea().isExpanded()) << "esc collapses the diff first";
    EXPECT_EQ(shownInPane(*pane, "approval-command"), 1);
    EXPECT_EQ(shownRows(*pane), 3);
    // By the compact rule, twelve lines would need 12 × 16 + 44 = 236, which is cut to 200. The
    // box returns to this height although it was stretched to the body a moment before.
    EXPECT_EQ(pane->diffArea().view()->height(), 200) << "twelve lines, capped";
}

// For a person to judge: the pane with the diff compact and expanded, in both appearances.
TEST_F(SessionPaneDiffTest, PicturesOfTheDiffCompactAndFull) {
    const QueueItem item = editing(
        {"/work/app/src/server.ts", "/work/app/README.md"},
        {diffOf("/work/app/src/server.ts",
                "@@ -10,6 +10,8 @@\n import express from 'express';\n-const port = 3000;\n+const port = "
                "Number(process.env.PORT ?? 3000);\n+const host = process.env.HOST ?? '127.0.0.1';\n \n "
                "app.get('/', "
                "(req, res) => {\n-  res.send('hi');\n+  res.send('hello');\n });\n",
                4, 2),
         diffOf("/work/app/README.md", "+## Running\n+Set PORT and HOST.\n", 2, 0)});
    for (const bool dark : {false, true}) {
        // A new pane for each appearance, so the dark pass starts compact again; otherwise its
        // first toggle would collapse the diff left open by the light pass.
        remake(720);
        pane->setFixedSize(380, 720);
        pane->show();
        show(item);
        QApplication::processEvents();
        testing::writePicture(*pane, "pane", "diff-compact", dark);
        pane->toggleDiff();
        QApplication::processEvents();
        testing::writePicture(*pane, "pane", "diff-full", dark);
        // The preview for server.ts has ten lines, counting the @@ header and the blank context
        // line, and all of them must reach the source view.
        EXPECT_EQ(pane->diffArea().view()->source().lines().size(), 10u);
    }
}

}  // namespace
}  // namespace glim::app
