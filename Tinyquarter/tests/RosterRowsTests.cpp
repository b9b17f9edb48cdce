/*
 * Checks the roster rows of the queue popover: the order of sessions on a floor, the words,
 * colours and click results of a character, and the widgets built for owed and floor rows. The
 * fixture holds one context that the row builders read, with a snapshot pointer, an opener that
 * does nothing and callbacks that write to an event list. A test fills in a snapshot, builds a
 * row, takes ownership of its widget and then reads labels by object name or triggers callbacks.
 * The snapshot has to live as long as the context points to it.
 */
#include "GlimScene/tests/OfficeFixtures.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/AgentIcon/AgentAvatarView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/Roster/FloorOrder.hpp"
#include "Tinyquarter/QueuePopover/Roster/FloorRows.hpp"
#include "Tinyquarter/QueuePopover/Roster/OwedRows.hpp"
#include "Tinyquarter/QueuePopover/Roster/RosterCharacterView.hpp"
#include "Tinyquarter/QueuePopover/Roster/SessionCharacter.hpp"
#include "Tinyquarter/Widgets/ColourDotView.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/tests/ArtFixture.hpp"
#include "Tinyquarter/tests/QueuePictures.hpp"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>

namespace glim::app {
namespace {

namespace fx = scene::fixtures;

const std::string project = "/mnt/proj/app";

// The fixture agent's folder is replaced by the project folder, since a floor row gathers its
// sessions by project. A parent is only a name here and need not exist, which the order tests use
// for missing parents and cycles.
Agent onFloor(const std::string& native, AgentState state, std::optional<std::string> parent = std::nullopt) {
    Agent agent = fx::agent(fx::session("codex", native), std::move(state));
    agent.info.workingDirectory = *sys::parseUrl(*sys::fileURL(project));
    if (parent) agent.info.parentSessionID = fx::session("codex", *parent);
    return agent;
}

std::vector<std::string> natives(const std::vector<SessionID>& sessions) {
    std::vector<std::string> names;
    for (const auto& session : sessions) names.push_back(session.native);
    return names;
}

std::vector<std::string> ordered(const std::vector<Agent>& agents) {
    std::vector<const Agent*> pointers;
    for (const auto& agent : agents) pointers.push_back(&agent);
    // The state comes from a callback and not from the agent directly, so a caller can order by
    // the state it shows. The pointers refer into the caller's vector, which outlives the call.
    return natives(floorOrder(pointers, [](const Agent& agent) { return agent.state; }));
}

AgentState blocked() {
    return {AgentState::Blocked{}};
}

TEST(FloorOrder, NeedsFirstThenSubagentsUnderTheirParents) {
    struct Case {
        const char* name;
        std::vector<Agent> agents;
        std::vector<std::string> order;
    };
    // The rank is blocked, errored, working, idle, and ties keep the snapshot order. A subagent is
    // placed right after its parent whatever its own rank, and siblings are ranked among
    // themselves: under root, blocked a comes before working b, with a's own child between them.
    // Sessions in a parent cycle have no root to start from, so they follow the others: idle z
    // precedes blocked y, and x then comes as the child of y.
    const std::vector<Case> cases = {
        {"by state, ties in snapshot order",
         {onFloor("idle", fx::idle()), onFloor("w1", fx::working()), onFloor("blocked", blocked()),
          onFloor("w2", fx::working()), onFloor("err", fx::errored())},
         {"blocked", "err", "w1", "w2", "idle"}},
        {"a subagent follows its parent though it ranks higher",
         {onFloor("parent", fx::idle()), onFloor("other", fx::working()),
          onFloor("child", blocked(), "parent")},
         {"other", "parent", "child"}},
        {"a parent elsewhere leaves the subagent at its rank",
         {onFloor("w", fx::working()), onFloor("orphan", blocked(), "gone")},
         {"orphan", "w"}},
        {"grandchildren depth first",
         {onFloor("root", fx::idle()), onFloor("b", fx::working(), "root"), onFloor("a", blocked(), "root"),
          onFloor("a1", fx::idle(), "a")},
         {"root", "a", "a1", "b"}},
        {"a parent cycle ends, each placed once",
         {onFloor("x", fx::working(), "y"), onFloor("y", blocked(), "x"), onFloor("z", fx::idle())},
         {"z", "y", "x"}},
        {"a session that is its own parent", {onFloor("self", fx::working(), "self")}, {"self"}},
        {"a cycle hanging below a root",
         {onFloor("r", fx::idle()), onFloor("p", fx::working(), "q"), onFloor("q", fx::working(), "p")},
         {"r", "p", "q"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ordered(c.agents), c.order) << c.name;
}

TEST(SessionCharacter, StateWordsColoursAndClicks) {
    using character::Click;
    using character::Row;
    const std::vector<std::tuple<AgentState, std::string, const Colour*>> states = {
        {fx::working(), "working", &palette::glyphWorking()},
        {blocked(), "needs you", &palette::glyphBlocked()},
        {fx::errored(), "error", &palette::glyphErrored()},
        {fx::idle(), "idle", &palette::glyphQuiet()},
        {fx::unknown(), "unknown", &palette::glyphQuiet()},
    };
    for (const auto& [state, word, colour] : states) {
        EXPECT_EQ(character::stateWord(state), word);
        // Addresses are compared, so this proves that the same palette entry is used and not
        // merely an equal colour. Idle and unknown share one entry.
        EXPECT_EQ(&character::stateColour(state), colour) << word;
    }
    EXPECT_EQ(palette::glyphQuiet().light(), fromRgb(0xA89768));
    struct ClickCase {
        Row row;
        bool hud;
        bool pinned;
        Click outcome;
    };
    // An unpinned character gets pinned whatever the row or place. For a pinned one, only a floor
    // row in the HUD returns to the overview; the other three combinations unpin it.
    for (const auto& c : {ClickCase{Row::floor, true, true, Click::returnToOverview},
                          ClickCase{Row::floor, false, true, Click::unpinToAway},
                          ClickCase{Row::owed, true, true, Click::unpinToAway},
                          ClickCase{Row::owed, false, true, Click::unpinToAway},
                          ClickCase{Row::floor, true, false, Click::inspectPinned},
                          ClickCase{Row::owed, false, false, Click::inspectPinned}})
        EXPECT_EQ(character::clickOutcome(c.row, c.hud, c.pinned), c.outcome)
            << (c.row == Row::floor ? "floor" : "owed") << c.hud << c.pinned;
    // The agent itself is working, but without a snapshot its state is not taken at its word and
    // counts as unknown.
    EXPECT_TRUE(std::holds_alternative<AgentState::Unknown>(
        character::shownState(onFloor("a", fx::working()), nullptr).value));
}

std::vector<std::string> texts(const QWidget& view, const char* objectName) {
    std::vector<std::string> found;
    // The search goes through the whole widget tree and also finds hidden labels, so a text in the
    // result was created but is not proven visible.
    for (const auto* label : view.findChildren<TextLabel*>(objectName))
        found.push_back(label->text().toStdString());
    return found;
}

class RosterRows : public ::testing::Test {
protected:
    // The members are already constructed when this body runs, so the address of the opener is
    // valid, and it stays so for the life of the fixture. GoogleTest makes a new fixture for each
    // test, so changes to the context and recorded events do not carry over.
    RosterRows() {
        glim::testing::qtApplication();
        context.now = fx::baseDate;
        context.opener = &opener;
        context.hover = [this](const SessionID& s) { events.push_back("hover " + s.native); };
        context.exit = [this](const SessionID& s) { events.push_back("exit " + s.native); };
        context.click = [this](const SessionID& s) { events.push_back("click " + s.native); };
        context.copyResume = [this](const SessionID& s) { events.push_back("copy " + s.native); };
        context.openSession = [this](const SessionID& s, const SessionOpener::Action& action) {
            events.push_back("open " + s.native + " " + action.title());
        };
    }

    // The operations refuse or find nothing, so a test can press the open button without touching
    // real windows, folders or editors.
    SessionOpener opener{SessionOpener::Operations{
        .hostName = [](const std::string&) { return std::optional<std::string>(); },
        .focusTab = [](const SessionHost&, std::stop_token) { return false; },
        .activate = [](const std::string&) { return false; },
        .openFolder = [](const sys::Url&, std::stop_token) { return false; },
        .openEditorFolder = {},
        .openEditorThread = {},
    }};
    RosterRowContext context;
    std::vector<std::string> events;
};

TEST_F(RosterRows, AnOwedRowSaysWhatIsOwedAndShowsThreeOperations) {
    Agent agent = onFloor("owes", fx::idle());
    // The first part lists the gated operations and the second counts the questions. Of the five
    // operations three are shown, which leaves "+2 more".
    agent.owed = {{"git push --force", "rm -rf dist", "npm publish", "curl x | sh", "dd if=/dev/zero"}, 1};
    const Snapshot snapshot = fx::snapshot({agent});
    context.snapshot = &snapshot;
    const RosterRow built = owed::row(agent, context);
    // The builder returns a widget without a parent, so the test has to own it. The character
    // views in the result are part of that widget and must not be used after it is gone.
    std::unique_ptr<QWidget> row(built.row);
    EXPECT_EQ(texts(*row, "owedTitle"), std::vector<std::string>{"codex"}) << "no title, no harness status";
    EXPECT_EQ(texts(*row, "owedSentence"),
              std::vector<std::string>{"Went idle owing 5 gated steps and 1 question."});
    EXPECT_EQ(texts(*row, "owedOperation"),
              (std::vector<std::string>{"git push --force", "rm -rf dist", "npm publish"}));
    EXPECT_EQ(texts(*row, "owedMore"), std::vector<std::string>{"+2 more"});
    EXPECT_EQ(texts(*row, "owedAge"), std::vector<std::string>{"10s"});
    ASSERT_EQ(built.characters.size(), 1u);
    EXPECT_EQ(built.characters.front().session, agent.id);
    EXPECT_EQ(built.characters.front().view->caption(), nullptr) << "owed rows give no caption";

    row->findChild<PaneButton*>("owedCopyResume")->click();
    auto* open = row->findChild<PaneButton*>("owedOpen");
    // The expected title is asked from the opener with the same location, so the test follows
    // whatever action applies and checks only that the button shows it and passes it on.
    const std::string action = opener.action(agent.info.location()).title();
    EXPECT_EQ(open->text().toStdString(), action + "  Ctrl+⏎");
    open->click();
    EXPECT_EQ(events, (std::vector<std::string>{"copy owes", "open owes " + action}));
    // A plain QLabel guesses by default whether its text is rich text, and these rows show text
    // that comes from agents. The search includes subclasses, so none of the row's labels may
    // derive from QLabel either.
    EXPECT_TRUE(row->findChildren<QLabel*>().isEmpty());
}

TEST_F(RosterRows, OwedTitleFallsBackToTheHarnessNameAndWordsFollowTheState) {
    Agent agent = onFloor("a", fx::working());
    // One operation and no questions: the noun is singular and the questions are left out of the
    // sentence. "Went idle" is missing too, because this agent is still working.
    agent.owed = {{"git push"}, 0};
    Snapshot snapshot = fx::snapshot({agent});
    // The title falls back in steps: the session's own title, then the display name of its harness
    // in the snapshot, and the bare harness id when the snapshot does not list it, as in the test
    // above.
    snapshot.harnesses.push_back({.identity = {.id = {"codex"}, .displayName = "Codex"}});
    EXPECT_EQ(owed::title(agent, &snapshot), "Codex");
    EXPECT_EQ(owed::sentence(agent, agent.state), "Owing 1 gated step.");
    agent.info.title = "Fix <b>the</b> build";
    EXPECT_EQ(owed::title(agent, &snapshot), "Fix <b>the</b> build");
    // U+202E reverses the direction of the text after it, so a title could read as something else.
    // The row has to spell the character out as an escape instead of letting it act.
    agent.info.title = "bad\u202Etitle";
    context.snapshot = &snapshot;
    std::unique_ptr<QWidget> row(owed::row(agent, context).row);
    EXPECT_EQ(texts(*row, "owedTitle"), std::vector<std::string>{"bad\\u{202e}title"});
}

TEST_F(RosterRows, AFloorRowLinesUpItsSessionsFiveToALine) {
    std::vector<Agent> agents;
    for (int index = 0; index < 7; ++index)
        agents.push_back(onFloor("s" + std::to_string(index), fx::working()));
    // This agent keeps the fixture's own working directory, so it is in the snapshot but not in
    // the project and must not be counted.
    agents.push_back(fx::agent(fx::session("codex", "elsewhere"), fx::working()));
    const Snapshot snapshot = fx::snapshot(agents);
    context.snapshot = &snapshot;
    const RosterRow built = floors::row(project, context);
    std::unique_ptr<QWidget> row(built.row);
    EXPECT_EQ(texts(*row, "floorFolder"), std::vector<std::string>{"app"});
    EXPECT_EQ(built.characters.size(), 7u) << "only the sessions of this project";
    // The second item of the row's layout holds the lines, one nested layout for each, so seven
    // sessions make a line of five and a line of two. A change to the row's structure has to be
    // followed here.
    auto* lines = row->layout()->itemAt(1)->layout();
    ASSERT_EQ(lines->count(), 2);
    EXPECT_EQ(lines->itemAt(0)->layout()->count(), 5);
    EXPECT_EQ(lines->itemAt(1)->layout()->count(), 2);
    for (const auto& entry : built.characters)
        EXPECT_NE(dynamic_cast<ColourDotView*>(entry.view->content()), nullptr)
            << "a dot without an icon renderer";
}

TEST_F(RosterRows, FloorCaptionsInTheHudAndPassthroughFades) {
    Agent waiting = onFloor("waiting", fx::working());
    Agent relayed = onFloor("relayed", fx::working());
    relayed.isPassthrough = true;
    relayed.info.title = "Relay";
    // The session called waiting is working by its own state. It is the pending approval that
    // makes it count as blocked, so the caption reads "needs you".
    const Snapshot snapshot = fx::snapshot({waiting, relayed}, {fx::approval(waiting.id, "a1", 5)});
    context.snapshot = &snapshot;
    context.pinnedSession = relayed.id;
    // Captions belong to the HUD only. The pin, the fade, the accessible name and the tool tip are
    // checked in both passes and must not depend on it.
    for (const bool hud : {true, false}) {
        SCOPED_TRACE(hud ? "hud" : "popover");
        context.hud = hud;
        const RosterRow built = floors::row(project, context);
        std::unique_ptr<QWidget> row(built.row);
        ASSERT_EQ(built.characters.size(), 2u);
        const auto* first = built.characters[0].view;
        const auto* second = built.characters[1].view;
        EXPECT_EQ(built.characters[0].session, waiting.id) << "the blocked session first";
        if (hud) {
            ASSERT_NE(first->caption(), nullptr);
            EXPECT_EQ(first->caption()->text(), "needs you");
            EXPECT_EQ(second->caption()->text(), "passthrough");
        } else {
            EXPECT_EQ(first->caption(), nullptr);
        }
        EXPECT_FALSE(first->isPinned());
        EXPECT_TRUE(second->isPinned());
        // Only the passthrough session gets an effect. The other has none at all, rather than one
        // with full opacity.
        EXPECT_EQ(first->graphicsEffect(), nullptr);
        const auto* fade = dynamic_cast<const QGraphicsOpacityEffect*>(second->graphicsEffect());
        ASSERT_NE(fade, nullptr);
        EXPECT_DOUBLE_EQ(fade->opacity(), 0.8);
        EXPECT_EQ(second->accessibleName(), "Relay, passthrough mode");
        // Converting from plain text gives the tool tip in rich text form, so the comparison needs
        // the converted string and not the sentence itself.
        EXPECT_EQ(second->toolTip(),
                  Qt::convertFromPlainText("Passthrough · answer this agent in its original harness"));
    }
}

TEST_F(RosterRows, WithAnIconRendererSessionsAreAvatarsAndSubagentsChildren) {
    testing::ArtFixture art;
    // Declared before the row and therefore destroyed after it, so the avatars do not outlive the
    // renderer that the context points to.
    auto renderer = art.renderer();
    context.iconRenderer = renderer.get();
    const Agent parent = onFloor("parent", fx::idle());
    const Agent child = onFloor("child", fx::working(), "parent");
    const Snapshot snapshot = fx::snapshot({parent, child});
    context.snapshot = &snapshot;
    const RosterRow built = floors::row(project, context);
    std::unique_ptr<QWidget> row(built.row);
    std::vector<QString> looks;
    for (const auto& entry : built.characters) {
        auto* avatar = dynamic_cast<AgentAvatarView*>(entry.view->content());
        ASSERT_NE(avatar, nullptr);
        looks.push_back(avatar->accessibleName());
    }
    // The expected looks are turned into labels by the same function that the avatars use, so the
    // comparison covers the look and not the wording. An idle session is drawn asleep, and a
    // subagent takes the child variant of its harness. The working child comes second although it
    // ranks higher, since it stays under its parent.
    AgentAvatarView::Look sleeping;
    sleeping.variant = {"codex"};
    sleeping.sleeping = true;
    AgentAvatarView::Look working;
    working.variant = {"codex-child"};
    working.state = GlyphState::working;
    EXPECT_EQ(looks, (std::vector<QString>{AgentAvatarView::accessibleLabel(sleeping),
                                           AgentAvatarView::accessibleLabel(working)}))
        << "the idle parent asleep, the subagent drawn as a child after it";
}

TEST_F(RosterRows, CharactersReportHoverExitAndClick) {
    const Agent agent = onFloor("one", fx::working());
    const Snapshot snapshot = fx::snapshot({agent});
    context.snapshot = &snapshot;
    const RosterRow built = floors::row(project, context);
    std::unique_ptr<QWidget> row(built.row);
    RosterCharacterView& view = *built.characters.front().view;
    // The handlers are called directly, without mouse events. This checks that the row has tied
    // each one to the context's callback with the right session.
    view.onHover();
    view.onExit();
    view.onClick();
    EXPECT_EQ(events, (std::vector<std::string>{"hover one", "exit one", "click one"}));
}

TEST_F(RosterRows, WithoutASnapshotOnlyTheFolderAndUnknownCharacters) {
    // The context has no snapshot here, so the floor row has nowhere to find sessions and shows
    // only its folder. The owed row still works, because the agent is passed in and brings its own
    // debts.
    const RosterRow floor = floors::row(project, context);
    std::unique_ptr<QWidget> row(floor.row);
    EXPECT_TRUE(floor.characters.empty());
    EXPECT_EQ(texts(*row, "floorFolder"), std::vector<std::string>{"app"});
    Agent agent = onFloor("owes", fx::working());
    agent.owed = {{}, 2};
    const RosterRow owedRow = owed::row(agent, context);
    std::unique_ptr<QWidget> owedWidget(owedRow.row);
    EXPECT_EQ(texts(*owedWidget, "owedSentence"), std::vector<std::string>{"Owing 2 questions."});
    const auto* dot = dynamic_cast<ColourDotView*>(owedRow.characters.front().view->content());
    ASSERT_NE(dot, nullptr);
    // The agent is working, but its state counts as unknown without a snapshot, so the dot takes
    // the quiet colour.
    EXPECT_EQ(dot->shownColour(), palette::glyphQuiet().light());
}

TEST_F(RosterRows, Pictures) {
    Agent owes = onFloor("owes", fx::idle());
    owes.info.title = "Refactor the payment flow";
    owes.owed = {{"git push --force origin main", "rm -rf dist", "npm publish", "curl x | sh"}, 1};
    // The five sessions cover four states and a subagent, and they just fill one line of the floor
    // row. The idle one that owes steps appears in both rows.
    std::vector<Agent> agents = {owes, onFloor("w", fx::working()), onFloor("b", blocked()),
                                 onFloor("e", fx::errored()), onFloor("c", fx::idle(), "w")};
    const Snapshot snapshot = fx::snapshot(agents);
    context.snapshot = &snapshot;
    context.hud = true;
    for (const bool dark : {false, true}) {
        QWidget sheet;
        sheet.setFixedWidth(340);
        auto* layout = new QVBoxLayout(&sheet);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(14);
        // Adding a row to the layout makes it a child of the sheet, which deletes it at the end of
        // the pass. That is why the raw pointers are not wrapped as in the other tests, and why
        // the rows are built anew for each picture.
        layout->addWidget(owed::row(owes, context).row);
        layout->addWidget(floors::row(project, context).row);
        testing::writeQueuePicture(sheet, "owed-and-floor-rows", dark);
    }
}

}  // namespace
}  // namespace glim::app
