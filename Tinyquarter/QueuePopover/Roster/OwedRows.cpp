/*
 * Builds the roster row for one session that owes work. row() stacks a header, the sentence from
 * sentence(), the denied operations and two buttons, and returns the widget together with the
 * characters that character::make() appended on the way. What the row shows is worked out once,
 * from the context it is given, so a later state or time needs a new row. The button handlers hold
 * copies of the session id, the action and the callbacks, and so do not depend on the agent or the
 * context staying alive.
 */
#include "Tinyquarter/QueuePopover/Roster/OwedRows.hpp"

#include "GlimCore/Text/EscapeControlCharacters.hpp"
#include "Tinyquarter/ActivityText/DurationText.hpp"
#include "Tinyquarter/Keys/KeyHintText.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/Roster/RosterCharacterView.hpp"
#include "Tinyquarter/QueuePopover/Roster/RosterRowStack.hpp"
#include "Tinyquarter/QueuePopover/Roster/SessionCharacter.hpp"
#include "Tinyquarter/SessionCard/CardText.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QHBoxLayout>
#include <QTextDocument>
#include <QVBoxLayout>

namespace glim::app::owed {

namespace {

// Denied operations beyond this number are summed up in one line: five of them give three lines
// and "+2 more".
constexpr std::size_t shownOperations = 3;

TextLabel* oneLine(const std::string& text, double points, QFont::Weight weight, const Colour* colour,
                   bool monospaced = false) {
    TextLabel::Style style{.points = points, .weight = weight, .monospaced = monospaced, .colour = colour};
    return new TextLabel(text, style);
}

}  // namespace

std::string title(const Agent& agent, const Snapshot* snapshot) {
    if (agent.info.title) return *agent.info.title;
    if (snapshot != nullptr)
        for (const auto& status : snapshot->harnesses)
            if (status.identity.id == agent.harness) return status.identity.displayName;
    return agent.harness.rawValue;
}

// Only an idle state changes the wording. Every other state reads "Owing", including the unknown
// one that character::shownState() gives without a snapshot.
std::string sentence(const Agent& agent, const AgentState& shown) {
    const bool idle = std::holds_alternative<AgentState::Idle>(shown.value);
    return (idle ? "Went idle owing " : "Owing ") + gatedStepsQuestionsText(agent.owed) + ".";
}

RosterRow row(const Agent& agent, const RosterRowContext& context) {
    RosterRow built;
    // Created without a parent; the caller takes it over by adding it to a layout.
    built.row = new QWidget;
    QVBoxLayout* stack = rosterRowStack(*built.row, "owedSessionRow");

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    // make() also appends the character to built.characters, which is how the roster learns of it
    // for Tab and for marking.
    header->addWidget(character::make(agent, character::Row::owed, context, built.characters), 0,
                      Qt::AlignVCenter);
    auto* name = oneLine(title(agent, context.snapshot), 12, QFont::DemiBold, nullptr);
    name->setObjectName("owedTitle");
    header->addWidget(name, 0, Qt::AlignVCenter);
    header->addStretch(1);
    auto* age = oneLine(compactDurationText(agent.signalAge(context.now)), 11, QFont::Normal,
                        &palette::tertiaryLabel(), true);
    age->setObjectName("owedAge");
    header->addWidget(age, 0, Qt::AlignVCenter);
    stack->addLayout(header);

    TextLabel::Style wrapping{.points = 11, .colour = &palette::secondaryLabel()};
    wrapping.lines = {.lineCap = 3, .wrap = TextLabel::Wrap::word, .truncation = TextLabel::Truncation::tail};
    auto* owes = new TextLabel(sentence(agent, character::shownState(agent, context.snapshot)), wrapping);
    owes->setObjectName("owedSentence");
    // Ignoring the width hint lets a long sentence wrap within the row's width instead of widening
    // the row.
    owes->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    stack->addWidget(owes);

    const auto& denied = agent.owed.deniedOperations;
    for (std::size_t index = 0; index < std::min(denied.size(), shownOperations); ++index) {
        auto* operation = oneLine(denied[index], 10.5, QFont::Normal, nullptr, true);
        operation->setObjectName("owedOperation");
        stack->addWidget(operation);
    }
    // Both sizes are unsigned, so the subtraction below relies on this test to keep from wrapping
    // round.
    if (denied.size() > shownOperations) {
        auto* more = oneLine("+" + std::to_string(denied.size() - shownOperations) + " more", 10.5,
                             QFont::Normal, &palette::tertiaryLabel());
        more->setObjectName("owedMore");
        stack->addWidget(more);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    const SessionID session = agent.id;
    auto* copy = new PaneButton("Copy resume  c", PaneButton::Size::small);
    copy->setObjectName("owedCopyResume");
    // The button is also the connection's context, so the handler goes with it. An empty callback
    // is tested for because calling an empty std::function throws.
    QObject::connect(copy, &PaneButton::clicked, copy, [copyResume = context.copyResume, session] {
        if (copyResume) copyResume(session);
    });
    buttons->addWidget(copy);
    SessionOpener& opener = context.opener != nullptr ? *context.opener : SessionOpener::shared();
    // Chosen once: the same action names the button and is handed over on a click, so the two
    // agree.
    const SessionOpener::Action action = opener.action(agent.info.location());
    const std::string actionTitle = escapeControlCharacters(action.title(), TabsAndLineFeeds::escape);
    auto* open =
        new PaneButton(QString::fromStdString(keyHintText(actionTitle + "  ⌘⏎")), PaneButton::Size::small);
    open->setObjectName("owedOpen");
    // Converted from plain text so that markup characters in the title show as typed; Qt would
    // otherwise read text that looks like HTML as rich text.
    open->setToolTip(Qt::convertFromPlainText(QString::fromStdString(actionTitle)));
    QObject::connect(open, &PaneButton::clicked, open, [openSession = context.openSession, session, action] {
        if (openSession) openSession(session, action);
    });
    buttons->addWidget(open);
    buttons->addStretch(1);
    stack->addLayout(buttons);
    return built;
}

}  // namespace glim::app::owed
