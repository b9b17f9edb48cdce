/*
 * Turns an agent's state into the look, the words and the click behaviour of its roster character.
 * make() works out the shown state once and hands it to both content() and caption(), so the
 * picture and the word under it agree. glyphState() is the common reduction to four looks, used
 * for the dot's colour as well as the avatar. Each make() call appends one entry to the given
 * roster, so the order of the calls is the order of the entries.
 */
#include "Tinyquarter/QueuePopover/Roster/SessionCharacter.hpp"

#include "GlimCore/Text/EscapeControlCharacters.hpp"
#include "GlimScene/Placement/CharacterLook.hpp"
#include "Tinyquarter/AgentIcon/AgentAvatarView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/Roster/RosterCharacterView.hpp"
#include "Tinyquarter/Widgets/ColourDotView.hpp"

#include <QGraphicsOpacityEffect>
#include <QTextDocument>

namespace glim::app::character {

AgentState shownState(const Agent& agent, const Snapshot* snapshot) {
    if (snapshot == nullptr) return AgentState{AgentState::Unknown{}};
    return snapshot->shownState(agent);
}

GlyphState glyphState(const AgentState& state) {
    if (std::holds_alternative<AgentState::Working>(state.value)) return GlyphState::working;
    if (std::holds_alternative<AgentState::Blocked>(state.value)) return GlyphState::blocked;
    if (std::holds_alternative<AgentState::Errored>(state.value)) return GlyphState::errored;
    // Idle and unknown both end up here as quiet; stateWord() and the avatar's sleeping flag are
    // what tell them apart.
    return GlyphState::quiet;
}

const Colour& stateColour(const AgentState& state) {
    switch (glyphState(state)) {
        case GlyphState::working:
            return palette::glyphWorking();
        case GlyphState::blocked:
            return palette::glyphBlocked();
        case GlyphState::errored:
            return palette::glyphErrored();
        case GlyphState::quiet:
            // Leaves the switch for the return below it, so the function has a value to return on
            // every path.
            break;
    }
    return palette::glyphQuiet();
}

std::string stateWord(const AgentState& state) {
    if (std::holds_alternative<AgentState::Working>(state.value)) return "working";
    if (std::holds_alternative<AgentState::Blocked>(state.value)) return "needs you";
    if (std::holds_alternative<AgentState::Errored>(state.value)) return "error";
    if (std::holds_alternative<AgentState::Idle>(state.value)) return "idle";
    return "unknown";
}

Click clickOutcome(Row row, bool hud, bool pinned) {
    // An unpinned character is pinned whatever its row. Once pinned, a floor character in the HUD
    // leads back to the overview, while an owed one in the HUD, or either kind in the popover, is
    // unpinned to the away detail.
    if (!pinned) return Click::inspectPinned;
    return row == Row::floor && hud ? Click::returnToOverview : Click::unpinToAway;
}

QWidget* avatar(const Agent& agent, const AgentState& state, AgentIconRenderer& renderer) {
    AgentAvatarView::Look look;
    look.variant = scene::officeVariant(agent);
    look.model = agent.modelIdentity();
    look.state = glyphState(state);
    look.sleeping = std::holds_alternative<AgentState::Idle>(state.value);
    return new AgentAvatarView(renderer, look);
}

namespace {

QWidget* content(const Agent& agent, const AgentState& state, const RosterRowContext& context) {
    if (context.iconRenderer == nullptr) return new ColourDotView(stateColour(state));
    return avatar(agent, state, *context.iconRenderer);
}

std::string caption(const Agent& agent, const AgentState& state, Row row, const RosterRowContext& context) {
    // An empty caption makes RosterCharacterView leave out the label altogether, so only floor
    // rows in the HUD have one.
    if (row != Row::floor || !context.hud) return {};
    return agent.isPassthrough ? "passthrough" : stateWord(state);
}

}  // namespace

RosterCharacterView* make(const Agent& agent, Row row, const RosterRowContext& context,
                          std::vector<RosterEntry>& roster) {
    const AgentState state = shownState(agent, context.snapshot);
    auto* view = new RosterCharacterView(content(agent, state, context), context.pinnedSession == agent.id,
                                         caption(agent, state, row, context));
    // The fade applies in both kinds of row, while the tooltip and the spoken name below are for
    // floor rows only. The view takes ownership of the effect.
    if (agent.isPassthrough) {
        auto* fade = new QGraphicsOpacityEffect(view);
        fade->setOpacity(0.8);
        view->setGraphicsEffect(fade);
    }
    if (row == Row::floor && agent.isPassthrough) {
        view->setToolTip(Qt::convertFromPlainText("Passthrough · answer this agent in its original harness"));
        // An untitled session is announced by its native identifier, in place of the general name
        // the view's constructor set.
        const std::string name = agent.info.title.value_or(agent.id.native);
        view->setAccessibleName(QString::fromStdString(
            escapeControlCharacters(name + ", passthrough mode", TabsAndLineFeeds::escape)));
    }
    // The handlers copy the id and the callbacks, because `agent` and `context` are references
    // that need not last until the pointer arrives.
    const SessionID session = agent.id;
    view->onHover = [hover = context.hover, session] {
        if (hover) hover(session);
    };
    view->onExit = [exit = context.exit, session] {
        if (exit) exit(session);
    };
    view->onClick = [click = context.click, session] {
        if (click) click(session);
    };
    // The entry's pointer does not own the view; it is good only as long as the row that holds the
    // character.
    roster.push_back({session, view});
    return view;
}

}  // namespace glim::app::character
