/*
 * Builds the widget for one waiting request from the context alone: a header, a body for a
 * question or an operation, an optional explanation line, and the controls. makeRequestRow looks
 * up the session's agent in the snapshot and passes it to the helpers, which fall back to the
 * request's own data when there is none. No state is kept between calls, so a new explain state,
 * selection or confirmation shows only in a newly built row. The wait label is the exception: it
 * is handed back so that the caller can rewrite it in place.
 */
#include "Tinyquarter/QueuePopover/RequestRow.hpp"

#include "GlimCore/Paths/RelativeDisplayPath.hpp"
#include "GlimCore/Text/EscapeControlCharacters.hpp"
#include "Tinyquarter/ActivityText/DurationText.hpp"
#include "Tinyquarter/ActivityText/ShortenedCommand.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/AgentIcon/PixelImageView.hpp"
#include "Tinyquarter/ApprovalFileViews/FileChangeCountsView.hpp"
#include "Tinyquarter/ApprovalFileViews/ReadFilesSize.hpp"
#include "Tinyquarter/ExplainController/Explanations.hpp"
#include "Tinyquarter/Keys/KeyHintText.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/Common/HexColour.hpp"
#include "Tinyquarter/QueuePopover/Common/QueueRowView.hpp"
#include "Tinyquarter/QueuePopover/QueueOptionView.hpp"
#include "Tinyquarter/QueuePopover/Roster/SessionCharacter.hpp"
#include "Tinyquarter/SessionCard/AnswerPlace.hpp"
#include "Tinyquarter/SessionCard/CardInputs.hpp"
#include "Tinyquarter/Widgets/ApprovalConfirmation.hpp"
#include "Tinyquarter/Widgets/ColourDotView.hpp"
#include "Tinyquarter/Widgets/FlowLayout.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace glim::app {
namespace {

// Gives null without a snapshot or when no agent has the request's session. The pointer is
// borrowed from the snapshot and must not be kept beyond it.
const Agent* sessionAgent(const RequestRowContext& context) {
    if (!context.snapshot) return nullptr;
    for (const auto& agent : context.snapshot->agents) {
        if (agent->id == context.item.request.session()) return &agent.get();
    }
    return nullptr;
}

// The agent's repository root wins, then the working directory of the request's location. An agent
// without a repository root also falls through to that location, and a dash stands in when neither
// is known.
std::string folderOf(const Agent* agent, const QueueItem& item) {
    if (agent && agent->info.repositoryRoot) return folderName(*agent->info.repositoryRoot);
    if (item.request.whereToGo()) return folderName(item.request.whereToGo()->workingDirectory);
    return "—";
}

// The style takes the colour by address, so pass one that lasts, such as a palette entry, and not
// a temporary.
TextLabel* smallLabel(const std::string& text, const Colour& colour, QFont::Weight weight) {
    return new TextLabel(text, {.points = 10, .weight = weight, .colour = &colour});
}

// The session's avatar needs both a renderer and an agent. If either is missing, a dot in the
// harness's accent colour takes its place, or in the secondary label colour when the accent text
// yields no colour.
QWidget* avatarFor(const RequestRowContext& context, const Agent* agent) {
    QWidget* dot = nullptr;
    if (context.iconRenderer && agent) {
        dot =
            character::avatar(*agent, character::shownState(*agent, context.snapshot), *context.iconRenderer);
    } else {
        const std::optional<QColor> accent = colourFromHexString(context.item.harness.accentHex);
        dot = accent ? new ColourDotView(*accent) : new ColourDotView(palette::secondaryLabel());
    }
    dot->setObjectName(QStringLiteral("queue-request-avatar"));
    if (agent && agent->isPassthrough) {
        // The effect fades the whole avatar, and the widget takes ownership of it. A widget holds
        // one graphics effect at a time, so setting another here would replace this one.
        auto* faded = new QGraphicsOpacityEffect(dot);
        faded->setOpacity(0.8);
        dot->setGraphicsEffect(faded);
    }
    return dot;
}

// With a title "Fix tests" the label reads "Fix tests", then "Harness  ·  folder" on a second
// line. Without one it reads "Harness  ·  folder" on a single line. An empty title counts as none,
// and the line cap follows the same choice.
TextLabel* identityLine(const RequestRowContext& context, const Agent* agent) {
    const std::string& harnessName = context.item.harness.displayName;
    const bool titled = agent && agent->info.title && !agent->info.title->empty();
    auto* label = new TextLabel;
    label->setObjectName(QStringLiteral("queue-request-identity"));
    label->setStyle({.points = 12, .weight = QFont::DemiBold, .lines = {.lineCap = titled ? 2 : 1}});
    std::string rest = titled ? harnessName + "  ·  " : "  ·  ";
    rest += folderOf(agent, context.item);
    std::vector<TextLabel::Run> runs;
    if (titled) {
        // The title shows on one line of its own, whatever line breaks it holds.
        runs.push_back({escapeControlCharacters(*agent->info.title, TabsAndLineFeeds::escape)});
        // This is the one line break in the label, because those within the title were escaped
        // above. It keeps the harness and folder apart from the title.
        runs.push_back({"\n", &palette::secondaryLabel(), QFont::Normal});
    } else {
        runs.push_back({harnessName});
    }
    runs.push_back({rest, &palette::secondaryLabel(), QFont::Normal});
    label->setRuns(std::move(runs));
    // An ignored width keeps a long title or folder from widening the row; the label takes what
    // the header's stretch leaves it.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// Callers pass true for answersRequest on Approve, Deny and Pass through, which settle the request
// with that press. They pass false where another step follows or nothing is settled, as with
// "Approve…", Explain or opening the session. The title carries its key after two spaces and goes
// through keyHintText.
PaneButton* actionButton(const std::string& title, PaneButton::Tone tone, bool answersRequest,
                         const std::function<void()>& action) {
    auto* button = new PaneButton(QString::fromStdString(keyHintText(title)), PaneButton::Size::small);
    button->setTone(tone);
    button->answersRequest = answersRequest;
    button->onPress = action;
    return button;
}

// Call this only for a request that has an input request, since the result is dereferenced
// unchecked; addRequestBody tests isQuestion first. Options are listed for exactly one question.
// With none, the prompt is the word "question" and nothing follows it.
void addQuestionBody(QVBoxLayout& column, const RequestRowContext& context,
                     const RequestRowActions& actions) {
    const InputRequest& request = *context.item.request.inputRequest();
    auto* prompt = new TextLabel(request.questions.empty() ? "question" : request.questions.front().prompt,
                                 {.points = 11.5, .weight = QFont::Medium, .lines = {.lineCap = 3}});
    prompt->setObjectName(QStringLiteral("queue-request-prompt"));
    column.addWidget(prompt);
    // Several questions cannot be answered by one pick, so three of them show the first prompt and
    // "3 questions", without options.
    if (request.questions.size() >= 2) {
        auto* count = new TextLabel(std::to_string(request.questions.size()) + " questions",
                                    {.points = 10.5, .colour = &palette::tertiaryLabel()});
        count->setObjectName(QStringLiteral("queue-request-question-count"));
        column.addWidget(count);
        return;
    }
    if (request.questions.empty()) return;
    // Options that cannot be answered here are still listed for reading, but get no click handler.
    const bool answerable = context.item.canResolveHere && !context.officeAnswers;
    int number = 1;
    for (const InputRequest::Option& option : request.questions.front().options) {
        auto* view = new QueueOptionView(number, option.label, option.detail.value_or(""), answerable);
        if (answerable && actions.chooseOption) {
            // Shown numbers start at 1 and the callback's index at 0, so clicking option 3 calls
            // choose(2). The callback is copied into the view, which outlives the actions
            // reference.
            view->onClick = [choose = actions.chooseOption, index = number - 1] { choose(index); };
        }
        column.addWidget(view);
        ++number;
    }
}

// Picks the first change, in list order, whose path exactly equals that of a risk finding. For
// changes a, b, c with a finding on b it returns b and sets flagged. Without a match it returns
// the first change unflagged, and null for an empty list. The result points into the caller's
// vector, which must stay alive and unmodified while it is used.
const ApprovalFileChange* primaryChange(const QueueItem& item, const std::vector<ApprovalFileChange>& changes,
                                        bool& flagged) {
    const auto findings = item.files.fileRiskFindings.value_or(std::vector<RiskClassifier::Finding>{});
    for (const ApprovalFileChange& change : changes) {
        for (const auto& finding : findings) {
            if (finding.filePath == change.path) {
                flagged = true;
                return &change;
            }
        }
    }
    flagged = false;
    return changes.empty() ? nullptr : &changes.front();
}

void addApprovalBody(QVBoxLayout& column, const RequestRowContext& context, const Agent* agent) {
    const QueueItem& item = context.item;
    const std::string operation = item.displayOperation();
    // Both directories serve to shorten what is shown. The agent's are preferred; the request's
    // location can supply only the working directory, so the root then stays empty.
    std::optional<sys::Url> workingDirectory;
    std::optional<sys::Url> root;
    if (agent) {
        workingDirectory = agent->info.workingDirectory;
        root = agent->info.repositoryRoot;
    } else if (item.request.whereToGo()) {
        workingDirectory = item.request.whereToGo()->workingDirectory;
    }
    // Without a working directory there is nothing to shorten against, so the operation shows in
    // full. The tooltip holds the full text in either case.
    const std::string shown =
        workingDirectory ? shortenedCommand(operation, *workingDirectory, root).text : operation;
    const std::vector<ApprovalFileChange> changes = item.fileChanges();
    const bool destructive = item.risk == OperationRisk::destructive;
    auto* label = new TextLabel;
    label->setObjectName(QStringLiteral("queue-request-operation"));
    // An operation without file changes is all the reader has to judge by, so it may fill three
    // lines, breaking at any character. With changes it shrinks to one line cut in the middle, as
    // the path and counts below carry the rest.
    label->setStyle(
        {.points = 11,
         .monospaced = true,
         .colour = destructive ? &palette::negative() : &palette::label(),
         .lines = changes.empty()
                      ? TextLines::Options{.lineCap = 3, .wrap = TextLines::Wrap::character}
                      : TextLines::Options{.lineCap = 1, .truncation = TextLines::Truncation::middle}});
    label->setText(shown);
    label->setToolTipText(operation);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column.addWidget(label);
    bool flagged = false;
    const ApprovalFileChange* change = primaryChange(item, changes, flagged);
    if (!change) return;
    const std::string path = escapeControlCharacters(
        relativeDisplayPath(change->path, workingDirectory, root), TabsAndLineFeeds::escape);
    // The path gets a line of its own only if the full operation, not the shortened one, lacks it.
    // An operation "edit src/a.cpp" with the path "src/a.cpp" adds no second line. The warning
    // colour needs both a flagged file and a destructive risk.
    if (operation.find(path) == std::string::npos) {
        auto* pathLabel =
            new TextLabel(path, {.points = 11,
                                 .monospaced = true,
                                 .colour = flagged && destructive ? &palette::negative() : &palette::label(),
                                 .lines = {.truncation = TextLines::Truncation::middle}});
        pathLabel->setObjectName(QStringLiteral("queue-request-path"));
        pathLabel->setToolTipText(path);
        pathLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column.addWidget(pathLabel);
    }
    // The counts cover the whole list of changes, while the path above names just one of them.
    auto* counts = new FileChangeCountsView(changes, true, readFilesSize(changes, workingDirectory));
    counts->setObjectName(QStringLiteral("queue-request-counts"));
    column.addWidget(counts, 0, Qt::AlignLeft);
}

// True for a question that arrives while the owner is away or off and whose harness cannot decline
// input requests. A harness absent from the snapshot counts as not held.
bool heldByStatus(const RequestRowContext& context) {
    if (!context.item.isQuestion() || !context.snapshot) return false;
    const OwnerStatus status = context.snapshot->ownerStatus;
    if (status != OwnerStatus::away && status != OwnerStatus::off) return false;
    for (const HarnessStatus& harness : context.snapshot->harnesses) {
        if (harness.identity.id == context.item.harness.id)
            return !harness.capabilities.declinesInputRequests;
    }
    return false;
}

// The explain line applies to an approval with a command the reader can show.
bool explains(const RequestRowContext& context) {
    return context.explanations && context.explanations->canOpenScriptReader(context.item);
}

// Explain is offered, as e is, only where a provider would explain the request.
bool offersExplain(const RequestRowContext& context) {
    return explains(context) && context.explanations->availableProvider(context.item);
}

std::string explainTitle(const ExplainState& state) {
    if (state.isReading()) return "Reading  e";
    if (std::holds_alternative<ExplainState::Ready>(state.value)) return "Read  e";
    if (std::holds_alternative<ExplainState::Failed>(state.value)) return "Try again  e";
    return "Explain  e";
}

// The reading under way, its one-line summary, or why it failed.
void addExplanationLine(QVBoxLayout& column, const RequestRowContext& context) {
    // This test also covers a null explanations pointer, so it must come before the state is read.
    // A request whose reading has not started adds no line.
    if (!explains(context)) return;
    const ExplainState state = context.explanations->state(context.item);
    if (state.isReading()) {
        column.addWidget(smallLabel("Reading… · y and n still answer · esc stops it",
                                    palette::secondaryLabel(), QFont::Medium));
    } else if (std::holds_alternative<ExplainState::Ready>(state.value)) {
        const auto summary = context.explanations->effectSummary(context.item);
        if (!summary) return;
        auto* line = new QHBoxLayout;
        line->setSpacing(5);
        auto* note = new PixelImageView;
        note->setFixedSize(16, 16);
        // Without a renderer the note has no picture but keeps its 16 by 16 space, so the summary
        // starts at the same place.
        if (context.iconRenderer) note->setImage(context.iconRenderer->explainNote());
        line->addWidget(note);
        line->addWidget(smallLabel(*summary, palette::secondaryLabel(), QFont::Medium), 1);
        column.addLayout(line);
    } else if (const auto* failed = std::get_if<ExplainState::Failed>(&state.value)) {
        auto* label = new TextLabel(
            failed->message, {.points = 10, .colour = &palette::secondaryLabel(), .lines = {.lineCap = 0}});
        label->setObjectName(QStringLiteral("queue-request-explain-failure"));
        column.addWidget(label);
    }
}

// The order of these blocks is the order on screen, and the flow layout wraps what does not fit.
// The conditions are tested independently, so a control must carry its full condition and not rely
// on an earlier one having failed.
QWidget* actionFlow(const RequestRowContext& context, const RequestRowActions& actions) {
    const QueueItem& item = context.item;
    auto* flow = new QWidget;
    flow->setObjectName(QStringLiteral("queue-request-actions"));
    auto* layout = new FlowLayout(flow, 5, 5);
    if (item.risk == OperationRisk::destructive) {
        layout->addWidget(smallLabel("DESTRUCTIVE", palette::negative(), QFont::Bold));
    }
    if (item.allowsOneTapApproval()) {
        layout->addWidget(actionButton("Approve  y", PaneButton::Tone::approve, true, actions.approve));
    }
    if (item.allowsConfirmedApproval()) {
        layout->addWidget(
            actionButton("Approve…  y", PaneButton::Tone::approve, false, actions.askToApprove));
    }
    if (item.canApproveHere()) {
        layout->addWidget(actionButton("Deny  n", PaneButton::Tone::deny, true, actions.deny));
    }
    // offersExplain has already ruled out null explanations, which the title lookup dereferences.
    if (offersExplain(context)) {
        layout->addWidget(actionButton(explainTitle(context.explanations->state(item)),
                                       PaneButton::Tone::explain, false, actions.explain));
    }
    // Two parties must agree: the request has to offer a rule, and the host has to be able to
    // compose one. The deny reason below follows the same pattern.
    if (item.offersRule() && context.composesRule) {
        layout->addWidget(
            actionButton("Always allow  a", PaneButton::Tone::neutral, false, actions.alwaysAllow));
    }
    if (item.canDenyWithReason() && context.composesReason) {
        layout->addWidget(
            actionButton("Deny with reason  r", PaneButton::Tone::neutral, false, actions.denyWithReason));
    }
    // This is a hint about keys, not a button. Only the digits variant gets an object name.
    if (item.canAnswerHere()) {
        TextLabel* answer = smallLabel(context.officeAnswers ? "⏎ answer in the office" : "1–9 answer",
                                       palette::positive(), QFont::Medium);
        if (!context.officeAnswers) answer->setObjectName(QStringLiteral("queue-request-answer-keys"));
        layout->addWidget(answer);
    }
    if (heldByStatus(context)) {
        // heldByStatus returns true only with a snapshot present, so it can be read here
        // unchecked.
        const bool off = context.snapshot->ownerStatus == OwnerStatus::off;
        layout->addWidget(smallLabel("held — this harness cannot be declined",
                                     off ? palette::negative() : palette::caution(), QFont::Medium));
    }
    if (item.canPassThroughHere) {
        layout->addWidget(
            actionButton("Pass through  p", PaneButton::Tone::neutral, true, actions.passThrough));
    }
    // A request answered in the terminal names that place and skips the "answer in" hint, so at
    // most one of the two labels appears. The hint says "the terminal" when the location or its
    // surface is unknown.
    if (item.request.answeredInTerminal()) {
        TextLabel* answered = smallLabel("answered in " + awaitedRecordText(item.request),
                                         palette::secondaryLabel(), QFont::Medium);
        answered->setObjectName(QStringLiteral("queue-request-answered-in-terminal"));
        layout->addWidget(answered);
    } else if (!item.canResolveHere) {
        const auto& location = item.request.whereToGo();
        const std::string surface = location && location->surface ? *location->surface : "the terminal";
        layout->addWidget(smallLabel("answer in " + surface, palette::caution(), QFont::Medium));
    }
    if (context.openTitle) {
        layout->addWidget(
            actionButton(*context.openTitle + "  ⌘⏎", PaneButton::Tone::neutral, false, actions.open));
    }
    return flow;
}

}  // namespace

// Looks the agent up itself, because callers that want the body alone have none to pass.
void addRequestBody(QVBoxLayout& column, const RequestRowContext& context, const RequestRowActions& actions) {
    if (context.item.isQuestion())
        addQuestionBody(column, context, actions);
    else
        addApprovalBody(column, context, sessionAgent(context));
}

RequestRow makeRequestRow(const RequestRowContext& context, const RequestRowActions& actions) {
    const Agent* agent = sessionAgent(context);
    auto* row = new QueueRowView(context.selected);
    row->onClick = actions.select;
    auto* dwell = new TextLabel(compactDurationText(context.item.request.waitTime(context.now)),
                                {.points = 11, .monospaced = true, .colour = &palette::tertiaryLabel()});
    dwell->setObjectName(QStringLiteral("queue-request-dwell"));
    // The wait keeps its full width, so a narrow row shortens the identity line instead.
    dwell->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    const bool question = context.item.isQuestion();
    // A question has its avatar inside the header, so the prompt and options start at the row's
    // left edge. An approval has it in a column of its own further down, with the whole body
    // indented beside it. Both tests must stay opposites, or the row shows two avatars or none.
    if (question) header->addWidget(avatarFor(context, agent), 0, Qt::AlignVCenter);
    header->addWidget(identityLine(context, agent), 1);
    header->addWidget(dwell, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    column->addLayout(header);
    addRequestBody(*column, context, actions);
    addExplanationLine(*column, context);
    // The confirmation replaces all the controls, but only while the request still allows a
    // confirmed approval. A leftover confirming flag on another kind of request therefore shows
    // the normal buttons.
    column->addWidget(
        context.confirming && context.item.allowsConfirmedApproval()
            ? makeApprovalConfirmation(context.item, actions.approveConfirmed, actions.cancelApproval)
            : actionFlow(context, actions));

    // This layout is installed on the row, so adding the column to it makes the row the parent of
    // the widgets built above.
    auto* content = new QHBoxLayout(row);
    content->setContentsMargins(8, 5, 6, 5);
    content->setSpacing(6);
    if (!question) content->addWidget(avatarFor(context, agent), 0, Qt::AlignTop);
    content->addLayout(column, 1);
    // The wait label is a child of the row, so its pointer is valid only as long as the row lives.
    return {row, dwell};
}

}  // namespace glim::app
