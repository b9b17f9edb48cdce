/*
 * Builds the widgets for the request the pane shows and turns clicks and keys into calls on the
 * host. bandViews() makes the card and footerViews() the buttons, both from the shared shown_
 * state and the questions, diff, rule and reason parts, which ask for a new build through
 * onRebuild. show() hands those parts the current request, while holdViews() and
 * restoreAfterRebuild() bracket a rebuild so the answer editor survives it. Callbacks hold the
 * area weakly and look at shown_ when they run, because a button or reader window may act after
 * the request has changed.
 */
#include "Tinyquarter/SessionPane/PaneRequestArea.hpp"
#include "GlimCore/Files/FileLocation.hpp"

#include "GlimCore/Explain/ScriptSource.hpp"
#include "GlimCore/Paths/RelativeDisplayPath.hpp"
#include "Tinyquarter/ActivityText/ShortenedCommand.hpp"
#include "Tinyquarter/OutcomeText/OutcomeMessage.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/SessionCard/AnswerPlace.hpp"
#include "Tinyquarter/SessionPane/CommandLabel.hpp"
#include "Tinyquarter/SessionPane/DecisionCardView.hpp"
#include "Tinyquarter/SessionPane/PaneButtonRow.hpp"
#include "Tinyquarter/SessionPane/PaneRows.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>

namespace glim::app {

namespace {

TextLabel* smallLabel(const std::string& text, const Colour& colour, QFont::Weight weight) {
    return new TextLabel(text, {.points = 10, .weight = weight, .colour = &colour});
}

// Trailing slashes go first, so "/work/glim/" gives "glim". A lone "/" is kept by the size test
// and then yields an empty name, which makes placeLine() return none. A path without a slash comes
// back whole.
std::string folderName(const sys::Url& url) {
    std::string path = filePath(url);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// None for a session whose folder was never reported.
std::optional<std::string> placeLine(const SessionCard& card,
                                     const std::optional<std::string>& droppedFolder) {
    const std::string repository = folderName(card.repositoryRoot.value_or(card.workingDirectory));
    if (repository.empty()) return std::nullopt;
    if (droppedFolder) return "in " + *droppedFolder + " \u00b7 " + repository;
    const std::string relative =
        relativeDisplayPath(filePath(card.workingDirectory), card.workingDirectory, card.repositoryRoot);
    return relative == "." ? "in " + repository : "in " + relative + " \u00b7 " + repository;
}

// Decides whether the footer mentions the full diff, by the same test the diff key uses.
bool anyPreview(const std::vector<ApprovalFileChange>& files) {
    return std::any_of(files.begin(), files.end(),
                       [](const ApprovalFileChange& file) { return file.preview.has_value(); });
}

// A request its harness took back once answered in its own prompt: nothing here answers it.
QWidget* answeredInTerminalRow(const PendingRequest& request) {
    QWidget* row = factRow(
        {.label = "Answered in", .value = awaitedRecordText(request), .tone = SessionCard::Tone::quiet});
    row->setObjectName(QStringLiteral("request-answered-in-terminal"));
    return row;
}

// A button packed to the leading edge of its row.
QWidget* aside(PaneButton* button) {
    auto* filler = new QWidget;
    filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return buttonRow({button, filler}, false);
}

// A command label that opens the script reader when clicked.
class ClickFilter : public QObject {
public:
    // The parent owns the filter, so making the watched label its parent ties the two lifetimes
    // together.
    ClickFilter(QObject* parent, std::function<void()> click) : QObject(parent), click_(std::move(click)) {}

protected:
    // Acts on the release of the left button and consumes that event; presses, other buttons and
    // all other events go on to the label as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            click_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> click_;
};

}  // namespace

PaneRequestArea::PaneRequestArea(PaneShown shown, QWidget& pane, const QWidget& body,
                                 AgentIconRenderer* icons)
    : shown_(shown), pane_(pane), icons_(icons), questions_(shown.host, pane), diff_(pane, body) {
    wireCompositions();
}

// Wires the parts once, at construction. The lambdas read onRebuild, onKeyboardBack and onStatus
// when they fire, so the pane may set or replace those afterwards, and an unset one is skipped.
void PaneRequestArea::wireCompositions() {
    QPointer<PaneRequestArea> self(this);
    const auto rebuildPane = [self] {
        if (self && self->onRebuild) self->onRebuild();
    };
    const auto keyboardBack = [self] {
        if (self && self->onKeyboardBack) self->onKeyboardBack();
    };
    const auto showStatus = [self](const std::optional<std::string>& text, const Colour& colour) {
        if (self && self->onStatus) self->onStatus(text, colour);
    };
    rule_.onRebuild = rebuildPane;
    denyReason_.onRebuild = rebuildPane;
    questions_.onRebuild = rebuildPane;
    questions_.onKeyboardBack = keyboardBack;
    // Starting a rule suspends a reason being written, so the two compositions do not compete for
    // the footer.
    rule_.onBegin = [self] {
        if (self) self->denyReason_.suspend();
    };
    const auto showOutcome = [showStatus](const ResolutionOutcome& outcome) {
        const OutcomeSentence sentence = resolutionOutcomeMessage(outcome);
        showStatus(sentence.text, sentence.colour);
    };
    rule_.onOutcome = showOutcome;
    denyReason_.onOutcome = showOutcome;
    // Focus in an inactive window receives no keys, so the pane's window is activated before the
    // keyboard is handed back.
    denyReason_.onKeyboardBack = [self, keyboardBack] {
        if (!self) return;
        QWidget* window = self->pane_.window();
        if (window != nullptr && !window->isActiveWindow()) window->activateWindow();
        keyboardBack();
    };
    denyReason_.onStatus = showStatus;
    // beginAlwaysAllow() already refuses to start without this host callback. It is tested again
    // here because the rule is saved later, from whatever the host offers by then. The reason
    // callback below follows the same pattern.
    rule_.onAlwaysAllow = [self](const QueueItem& item, ApprovalRuleMatch match, OutcomeReply reply) {
        if (self && self->shown_.host.alwaysAllow)
            self->shown_.host.alwaysAllow(item, match, std::move(reply));
    };
    denyReason_.onDenyWithReason = [self](const QueueItem& item, const std::string& reason,
                                          OutcomeReply reply) {
        if (self && self->shown_.host.denyWithReason)
            self->shown_.host.denyWithReason(item, reason, std::move(reply));
    };
    diff_.onSelectFile = [self](int index) {
        if (self) self->selectFile(index);
    };
}

// Wraps an action for a button. QPointer turns null when the area is destroyed, so a click
// arriving after that does nothing; the action is given the live area as an argument and need not
// capture `this`.
std::function<void()> PaneRequestArea::weakly(std::function<void(PaneRequestArea&)> act) {
    QPointer<PaneRequestArea> self(this);
    return [self, act = std::move(act)] {
        if (self) act(*self);
    };
}

void PaneRequestArea::setExplanations(Explanations* explanations) {
    // The old observation is dropped before the pointer changes, so the former explanations can no
    // longer trigger a rebuild. Passing null turns explaining and script reading off, since the
    // methods that offer them test the pointer first.
    explainObservation_.reset();
    explanations_ = explanations;
    if (!explanations_) return;
    QPointer<PaneRequestArea> self(this);
    explainObservation_ = explanations_->observe([self] {
        if (self && self->shown_.card && self->onRebuild) self->onRebuild();
    });
}

// Drops what belongs to the request being left: the typed answer and the state of the diff. The
// rule and the reason are not touched here; they learn of a change through setApproval() in
// show().
void PaneRequestArea::leaveRequest() {
    questions_.dropTyping();
    diff_.reset();
}

void PaneRequestArea::show(const std::set<std::string>& answered, const ApprovalQueue::Selections& selections,
                           const ApprovalQueue::FreeText& freeText) {
    const std::optional<QueueItem>& request = shown_.request;
    questions_.show(request, answered, selections, freeText);
    // The rule and the reason apply to approvals only, so a question, like no request at all,
    // reaches them as none.
    rule_.setApproval(request && request->isApproval() ? request : std::nullopt);
    denyReason_.setApproval(request && request->isApproval() ? request : std::nullopt);
}

bool PaneRequestArea::captureBeforeRebuild() {
    return denyReason_.captureBeforeRebuild();
}

// First half of a pair around a rebuild: the editor held here is put back by
// restoreAfterRebuild(), and the detached diff is asked for its views again by approvalViews().
void PaneRequestArea::holdViews() {
    questions_.holdEditor();
    diff_.detach();
}

void PaneRequestArea::restoreAfterRebuild(bool refocusReason) {
    questions_.placeEditor();
    denyReason_.restoreAfterRebuild(refocusReason);
}

PaneButton* PaneRequestArea::passThroughButton() {
    PaneButton* button =
        paneButton("Pass through  p", PaneButton::Tone::neutral, weakly([](PaneRequestArea& area) {
                       if (area.shown_.cardActions.passThrough) area.shown_.cardActions.passThrough();
                   }));
    // paneButton() sets this flag for the approve and deny tones only. Passing through also
    // answers the request but is drawn neutral, so the flag is set by hand.
    button->answersRequest = true;
    return button;
}

// Callers must have checked requestOpenAction, since its title is read at once. The click tests it
// again, as the shown request may have changed by then.
PaneButton* PaneRequestArea::openRequestButton() {
    return paneButton(shown_.requestOpenAction->title(), PaneButton::Tone::neutral,
                      weakly([](PaneRequestArea& area) {
                          if (area.shown_.requestOpenAction && area.shown_.host.openRequest)
                              area.shown_.host.openRequest(*area.shown_.requestOpenAction);
                      }));
}

std::vector<QWidget*> PaneRequestArea::bandViews(const RowsByLabel& rows, const Colour& secondaryText) {
    const std::optional<QueueItem>& request = shown_.request;
    if (!request) return {};
    std::vector<QWidget*> inCard;
    // A question keeps its footer inside the card, while an approval's footer is not included here
    // and has to be fetched with footerViews(). Whatever is not an InputRequest is read as an
    // ApprovalRequest, and std::get throws on a mismatch, so a third kind of request would need
    // its own branch.
    if (const auto* input = std::get_if<InputRequest>(&request->request.value)) {
        inCard = questionViews(*request, *input, rows);
        for (QWidget* view : footerViews()) inCard.push_back(view);
    } else {
        inCard =
            approvalViews(*request, std::get<ApprovalRequest>(request->request.value), rows, secondaryText);
    }
    std::vector<QWidget*> views{decisionCard(inCard)};
    // A provider is returned only when explanations_ is set, which is why the pointer can be used
    // here without another test. The explanation card appears once its state has left idle.
    if (const std::optional<ExplainProvider> provider = footerExplainProvider();
        provider && !explanations_->state(*request).isIdle())
        views.push_back(explanations_->makeCard(*request, *provider, icons_));
    if (rule_.isChoosing())
        for (QWidget* view : rule_.views()) views.push_back(view);
    return views;
}

std::vector<QWidget*> PaneRequestArea::approvalViews(const QueueItem& item, const ApprovalRequest& request,
                                                     const RowsByLabel& rows, const Colour& secondaryText) {
    const std::optional<SessionCard>& card = shown_.card;
    // The diff is built first because, once expanded, it replaces the rest of the card. When
    // compact, its views are kept and inserted further down, after the risk lines.
    std::vector<QWidget*> diff = diff_.views(item, card);
    if (diff_.isExpanded()) return diff;
    std::vector<QWidget*> views{
        sectionTitle(item.request.answeredInTerminal() ? "ANSWERED" : "WAITING ON YOU", secondaryText)};
    const std::vector<ApprovalFileChange> files = item.fileChanges();
    // File findings can call for values to be hidden; the summary is then left out too, and the
    // command may have to serve as the title.
    const bool hidden = hidesFileValues(item.files.fileRiskFindings);
    if (request.summary && !hidden) {
        auto* summary =
            new TextLabel(*request.summary, {.points = 13,
                                             .weight = QFont::DemiBold,
                                             .lines = {.lineCap = 3, .wrap = TextLabel::Wrap::word}});
        summary->setObjectName(QStringLiteral("approval-summary"));
        views.push_back(summary);
    }

    // Shortening may take a folder out of the command and return it as `place`, which placeLine()
    // names further down. Without a card there are no folders to shorten by, and the text stays
    // whole.
    ShortenedCommand shown{.text = item.displayOperation(), .place = std::nullopt};
    if (card) shown = shortenedCommand(shown.text, card->workingDirectory, card->repositoryRoot);
    const bool isShell = request.shellCommand.has_value();
    // The command becomes the title only for a request with files and no summary on display,
    // either because it has none or because it is hidden.
    const bool asTitle = !files.empty() && (hidden || !request.summary);
    TextLabel* command = commandLabel(shown.text, item, isShell, asTitle);
    views.push_back(command);

    // canReadScript() being true also guarantees a shell command, which the lines below
    // dereference.
    if (canReadScript()) {
        command->setCursor(Qt::PointingHandCursor);
        command->installEventFilter(
            new ClickFilter(command, weakly([](PaneRequestArea& area) { area.openScript(false); })));
        // A short one-line command shown whole has nothing more to read; the reader still opens
        // by v or a click on it.
        const bool whole = commandExcerpt(shown.text, isShell) == shown.text;
        // This measures the full command, while `whole` looks at the shortened text on screen. A
        // command exactly as long as the limit is no longer brief.
        const bool brief = request.shellCommand->size() < ScriptSource::longCommandLength;
        const bool plain =
            ScriptSource::hasScript(*request.shellCommand, card ? card->repositoryRoot : std::nullopt,
                                    card ? std::optional(card->workingDirectory) : std::nullopt,
                                    {}) == ScriptSource::Candidate::none;
        // The button is left out only if all three hold. A short command that runs a script still
        // gets it, because hasScript() then finds a candidate and `plain` is false.
        if (!(whole && brief && plain)) {
            PaneButton* read = paneButton("View full script  v", PaneButton::Tone::neutral,
                                          weakly([](PaneRequestArea& area) { area.openScript(false); }),
                                          "approval-read-script");
            read->setPlain(true);
            views.push_back(buttonRow({read}, false));
        }
    }

    const bool destructive = item.risk == OperationRisk::destructive;
    if (destructive) {
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("approval-destructive"));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        layout->addWidget(smallLabel("DESTRUCTIVE", palette::negative(), QFont::DemiBold), 0, Qt::AlignTop);
        if (item.riskFinding) {
            auto* reason = new TextLabel(item.riskFinding->reason,
                                         {.points = 11,
                                          .colour = &palette::negative(),
                                          .lines = {.lineCap = 0, .wrap = TextLabel::Wrap::word}});
            layout->addWidget(reason, 1);
        } else {
            // Without a reason beside it, the stretch takes the spare width and keeps the label at
            // the leading edge.
            layout->addStretch(1);
        }
        views.push_back(line);
    } else if (item.riskFinding) {
        // Where a read goes: shown, while y still approves it.
        auto* reason =
            new TextLabel(item.riskFinding->reason, {.points = 11,
                                                     .colour = &palette::caution(),
                                                     .lines = {.lineCap = 0, .wrap = TextLabel::Wrap::word}});
        reason->setObjectName(QStringLiteral("approval-finding"));
        views.push_back(reason);
    }
    views.insert(views.end(), diff.begin(), diff.end());

    // There is no place line without a card, or when the folder's name comes out empty.
    if (const std::optional<std::string> line = card ? placeLine(*card, shown.place) : std::nullopt) {
        auto* place = new TextLabel(*line, {.points = 11,
                                            .colour = &palette::secondaryLabel(),
                                            .lines = {.truncation = TextLabel::Truncation::middle}});
        place->setObjectName(QStringLiteral("approval-place"));
        views.push_back(place);
    }
    // The place to answer is told once: a request answered in the terminal says so, else the
    // "answer in" row is used. The "waiting in" row at the end appears only when neither of these
    // did.
    const auto answerIn = rows.find("answer in");
    if (item.request.answeredInTerminal())
        views.push_back(answeredInTerminalRow(item.request));
    else if (answerIn != rows.end())
        views.push_back(factRow(answerIn->second));
    // Names the best way left, in order: passing through, then denying here, then the session. A
    // destructive command with both p and n available therefore mentions p alone.
    if (item.canResolveHere && destructive) {
        // What this pane still offers for a command y never approves.
        const std::string instead = item.canPassThroughHere ? "p lets the harness ask you"
                                    : item.canApproveHere() ? "n denies it here; approve it in the session"
                                                            : "decide it in the session";
        TextLabel* unbound =
            smallLabel("y is not bound \u2014 " + instead, palette::caution(), QFont::Medium);
        unbound->setObjectName(QStringLiteral("approval-unbound"));
        views.push_back(unbound);
    }
    if (request.whereToGo && request.whereToGo->surface && answerIn == rows.end() &&
        !item.request.answeredInTerminal())
        views.push_back(factRow(
            {.label = "waiting in", .value = *request.whereToGo->surface, .tone = SessionCard::Tone::quiet}));
    return views;
}

std::vector<QWidget*> PaneRequestArea::questionViews(const QueueItem& item, const InputRequest& request,
                                                     const RowsByLabel& rows) {
    std::vector<QWidget*> views;
    if (item.request.answeredInTerminal()) {
        views.push_back(answeredInTerminalRow(item.request));
    } else if (!item.canAnswerHere()) {
        // The last source that has a value wins: the harness name, then the "answer in" row, then
        // the surface the request names. With harness H, row "terminal" and surface "window 2",
        // the line says "window 2".
        std::string place = shown_.card ? shown_.card->harnessName : std::string();
        if (const auto answerIn = rows.find("answer in"); answerIn != rows.end())
            place = answerIn->second.value;
        if (request.whereToGo && request.whereToGo->surface) place = *request.whereToGo->surface;
        views.push_back(factRow(
            {.label = "Read-only \u00b7 Answer in", .value = place, .tone = SessionCard::Tone::warning}));
        // footerViews() offers this same button only when the question can be answered here, so
        // the two places do not both show it.
        if (shown_.requestOpenAction && shown_.host.openRequest) views.push_back(aside(openRequestButton()));
    }
    for (QWidget* view : questions_.views()) views.push_back(view);
    return views;
}

// What is being composed takes over the footer: choosing a rule comes first, then writing a
// reason. Only when neither is under way do the ordinary buttons of an approval or a question
// appear.
std::vector<QWidget*> PaneRequestArea::footerViews() {
    using Tone = PaneButton::Tone;
    if (!shown_.request) return {};
    const QueueItem& item = *shown_.request;
    if (rule_.isChoosing()) {
        PaneButton* save =
            paneButton(rule_.isSaving() ? "Saving\u2026" : "Save rule and approve  \u23ce", Tone::approve,
                       weakly([](PaneRequestArea& area) { area.rule_.save(); }), "rule-save");
        // Disabled while a save is running, so a second click cannot start another one.
        save->setEnabled(!rule_.isSaving());
        return {separatorBox(), buttonRow({save}, true),
                noteLabel("Listed in Settings \u203a Rules. Each use appears in recent answers."),
                noteLabel("1\u20132 choose \u00b7 \u23ce save and approve \u00b7 esc back to the card")};
    }
    if (denyReason_.isComposing()) return denyReason_.views();
    if (item.isApproval()) return approvalFooterViews(item);

    std::vector<QWidget*> views;
    if (item.canPassThroughHere) views.push_back(aside(passThroughButton()));
    // At most one open button is shown here. The request's own place is preferred for a question
    // answerable here; otherwise the repository is offered, if there is an action and a callback
    // for it.
    if (item.canAnswerHere() && shown_.requestOpenAction && shown_.host.openRequest) {
        views.push_back(aside(openRequestButton()));
    } else if (shown_.repositoryOpenAction && shown_.cardActions.open) {
        views.push_back(aside(
            paneButton(shown_.repositoryOpenAction->title(), Tone::neutral, weakly([](PaneRequestArea& area) {
                           if (area.shown_.repositoryOpenAction && area.shown_.cardActions.open)
                               area.shown_.cardActions.open(*area.shown_.repositoryOpenAction);
                       }))));
    }
    return views;
}

std::vector<QWidget*> PaneRequestArea::approvalFooterViews(const QueueItem& item) {
    using Tone = PaneButton::Tone;
    std::vector<QWidget*> views{separatorBox()};
    const bool destructive = item.risk == OperationRisk::destructive;
    // An expanded diff has replaced the card and its note about y, so the warning is repeated
    // beside the buttons.
    if (diff_.isExpanded() && destructive) {
        TextLabel* unbound =
            smallLabel("DESTRUCTIVE \u00b7 y is not bound", palette::negative(), QFont::Medium);
        unbound->setObjectName(QStringLiteral("approval-unbound"));
        views.push_back(unbound);
    }
    std::vector<QWidget*> primary;
    // Approve and Deny hang on the same tests as the y and n keys. Deny can stand alone, and then
    // fills the whole row because the row shares its width equally.
    if (item.allowsOneTapApproval())
        primary.push_back(paneButton("Approve  y", Tone::approve, weakly([](PaneRequestArea& area) {
                                         area.decide({ApprovalDecision::Approve{}});
                                     }),
                                     "approval-approve"));
    if (item.canApproveHere())
        primary.push_back(paneButton(
            "Deny  n", Tone::deny, weakly([](PaneRequestArea& area) {
                area.decide({ApprovalDecision::Deny{std::string(ApprovalQueue::defaultDenyReason)}});
            }),
            "approval-deny"));
    if (!primary.empty()) views.push_back(buttonRow(primary, true, "approval-primary"));
    // Needs both the request's permission and a host callback, the same pair beginDenyWithReason()
    // checks before it starts. The rule button below does likewise.
    if (item.canDenyWithReason() && shown_.host.denyWithReason)
        views.push_back(
            buttonRow({paneButton("Deny with reason  r", Tone::neutral,
                                  weakly([](PaneRequestArea& area) { area.beginDenyWithReason(); }),
                                  "approval-deny-reason")},
                      true));
    if (item.offersRule() && shown_.host.alwaysAllow)
        views.push_back(buttonRow({paneButton("Always allow here  a", Tone::neutral,
                                              weakly([](PaneRequestArea& area) { area.beginAlwaysAllow(); }),
                                              "approval-always-allow")},
                                  true));
    const bool reading = isReadingExplanation();
    if (footerExplainProvider()) {
        const ExplainState state = explanations_->state(item);
        std::string title = "Explain  e";
        std::string tip;
        // Reading is tested first and also disables the button, since an explanation is already on
        // its way. A ready one is offered for opening and a failed one for retrying, with the
        // failure as the tool tip; any other state keeps "Explain".
        if (reading)
            title = "Reading script\u2026";
        else if (std::holds_alternative<ExplainState::Ready>(state.value))
            title = "Open explanation  e";
        else if (const auto* failed = std::get_if<ExplainState::Failed>(&state.value)) {
            title = "Retry explanation  e";
            tip = failed->message;
        }
        PaneButton* explain =
            paneButton(title, Tone::explain, weakly([](PaneRequestArea& area) { area.openScript(true); }),
                       "approval-explain");
        explain->setEnabled(!reading);
        // Qt may read a tool tip as rich text, so the failure message goes through
        // plainTextToolTip() first.
        if (!tip.empty()) explain->setToolTip(plainTextToolTip(tip));
        views.push_back(buttonRow({explain}, true));
    }

    std::vector<QWidget*> secondary;
    if (item.canPassThroughHere) secondary.push_back(passThroughButton());
    // The session's actions above open the same place already, with its key.
    const bool openedAbove =
        opensSessionAbove && opensSessionAbove() && shown_.sessionOpenAction == shown_.requestOpenAction;
    // Two empty actions also compare equal in openedAbove, but this test asks for a request action
    // first, so that case adds no button either way.
    if (shown_.requestOpenAction && shown_.host.openRequest && !openedAbove)
        secondary.push_back(openRequestButton());
    const std::vector<ApprovalFileChange> files = item.fileChanges();
    std::vector<std::string> legend;
    // With a preview to show, the secondary buttons get a row each and the legend gains the diff
    // keys; without one they share a single row. The next-file key is listed from two files up.
    if (anyPreview(files)) {
        for (QWidget* button : secondary) views.push_back(buttonRow({button}, true));
        legend.push_back(diff_.isExpanded() ? "d compact diff" : "d full diff");
        if (files.size() >= 2) legend.push_back("f next file");
    } else if (!secondary.empty()) {
        views.push_back(buttonRow(secondary, true));
    }
    // Esc stops a running explanation before it closes anything, as closeOrCollapse() does, and
    // the legend follows that.
    legend.push_back(reading ? "esc stop reading" : "esc close");
    views.push_back(legendLabel(legend, 10));
    return views;
}

// Shared by the buttons, the keys and the script reader. It does not check that the request allows
// the decision; the callers do that before coming here.
void PaneRequestArea::decide(const ApprovalDecision& decision) {
    if (shown_.host.decide) shown_.host.decide(decision);
}

void PaneRequestArea::beginAlwaysAllow() {
    const std::optional<QueueItem>& request = shown_.request;
    if (!request || !request->offersRule() || !shown_.host.alwaysAllow) return;
    // The keyboard goes back to the pane only if the rule really began, so that the keys for
    // choosing, saving and leaving reach it.
    if (rule_.begin() && onKeyboardBack) onKeyboardBack();
}

void PaneRequestArea::beginDenyWithReason() {
    const std::optional<QueueItem>& request = shown_.request;
    if (!request || !request->canDenyWithReason() || !shown_.host.denyWithReason) return;
    // The diff is folded first, so the card returns while the reason is written. The window is
    // activated before the composition begins because the call may come from the script reader,
    // which can be a window of its own.
    diff_.collapse();
    if (pane_.window() != nullptr) pane_.window()->activateWindow();
    denyReason_.begin();
}

// Nothing is rebuilt when the diff refuses to toggle. A change goes through onRebuildFromTop
// rather than onRebuild, and selectFile() does the same.
void PaneRequestArea::toggleDiff() {
    if (!shown_.request || !diff_.toggle(shown_.request->fileChanges())) return;
    if (onRebuildFromTop) onRebuildFromTop();
}

void PaneRequestArea::selectFile(int index) {
    if (!shown_.request || !diff_.select(index, shown_.request->fileChanges())) return;
    if (onRebuildFromTop) onRebuildFromTop();
}

// Does nothing for a question or without explanations. Both ways of opening get the same
// callbacks, bound to the request shown at this moment.
void PaneRequestArea::openScript(bool explaining) {
    const std::optional<QueueItem>& request = shown_.request;
    if (!request || !request->isApproval() || !explanations_) return;
    if (explaining)
        explanations_->explain(*request, icons_, readerCallbacks());
    else
        explanations_->openScriptReader(*request, icons_, readerCallbacks());
}

bool PaneRequestArea::isReadingExplanation() const {
    return explanations_ && shown_.request && explanations_->state(*shown_.request).isReading();
}

void PaneRequestArea::stopReading() {
    // isReadingExplanation() has already established that explanations_ and the request exist, so
    // both are used directly.
    if (isReadingExplanation()) explanations_->cancelExplanation(shown_.request->id());
}

// One test for the Explain button, its key and the explanation card. Requests with file changes
// get none, nor does an approval whose diff is expanded. A result implies that explanations_ is
// set, and callers rely on that.
std::optional<ExplainProvider> PaneRequestArea::footerExplainProvider() const {
    const std::optional<QueueItem>& request = shown_.request;
    if (!explanations_ || !request || !request->isApproval() || diff_.isExpanded() ||
        !request->fileChanges().empty())
        return std::nullopt;
    return explanations_->availableProvider(*request);
}

// Narrower than the test for explaining, as it also needs a shell command. Both the command label
// and the key ask here.
bool PaneRequestArea::canReadScript() const {
    const std::optional<QueueItem>& request = shown_.request;
    const ApprovalRequest* approval = request ? request->request.approvalRequest() : nullptr;
    return explanations_ && approval && approval->shellCommand && request->fileChanges().empty() &&
           !diff_.isExpanded() && explanations_->canOpenScriptReader(*request);
}

Explanations::ReaderCallbacks PaneRequestArea::readerCallbacks() {
    QPointer<PaneRequestArea> self(this);
    // The id is copied now because the reader can stay open while the pane moves on. A reader
    // opened for request A finds B shown, so stillShown() fails and its approval or denial is not
    // applied to B.
    const std::optional<PendingRequestID> shown =
        shown_.request ? std::optional(shown_.request->id()) : std::nullopt;
    const auto stillShown = [self, shown] {
        return self && self->shown_.request && self->shown_.request->id() == shown;
    };
    return {.onDecide =
                [self, stillShown](const ApprovalDecision& decision) {
                    if (stillShown()) self->decide(decision);
                },
            .onDenyWithReason =
                [self, stillShown] {
                    if (!stillShown()) return;
                    self->beginDenyWithReason();
                    // Raises the pane's window so that the reason field is not left behind the
                    // reader.
                    if (self->pane_.window() != nullptr) self->pane_.window()->raise();
                },
            .onClose =
                [self] {
                    // Closing returns the keyboard whichever request is shown by now, so unlike
                    // the two callbacks above it does not ask stillShown().
                    if (self && self->onKeyboardBack) self->onKeyboardBack();
                },
            .window = [self]() -> QWidget* { return self ? self->pane_.window() : nullptr; },
            .typingField = [self]() -> QWidget* {
                // There is a field to type in only while a reason is being composed; at any other
                // time the reader gets null.
                return self && self->denyReason_.isComposing() ? self->denyReason_.field() : nullptr;
            }};
}

}  // namespace glim::app
