/*
 * Builds the widgets for a waiting request: what is being asked, and the buttons and key legend
 * that answer it. approvalBandViews() puts the request into a card; an approval gets its contents
 * from requestAreaViews(), while a question also takes its footer into the same card.
 * decisionFooterViews() picks one footer from the pane's current state and hands approvals on to
 * approvalFooterViews(). The builders read request_, card_, diff_, rule_ and explanations_ when
 * called, so a later change of state shows once they are run again. Button presses come back to
 * the pane through weakly().
 */
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"

#include "GlimCore/Paths/RelativeDisplayPath.hpp"
#include "Tinyquarter/ActivityText/ShortenedCommand.hpp"
#include "Tinyquarter/Keys/KeyHintText.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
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

// Hands on the address of colour, not a copy, so pass a lasting colour such as one from the
// palette and not a temporary.
TextLabel* smallLabel(const std::string& text, const Colour& colour, QFont::Weight weight) {
    return new TextLabel(text, {.points = 10, .weight = weight, .colour = &colour});
}

// Decodes first and splits after, with the raw path as fallback where decoding fails. Trailing
// slashes go before the search: "/work/my%20app/" becomes "/work/my app" and gives "my app". The
// loop stops at one character, so "/" stays and gives an empty name, as an empty path does.
std::string folderName(const sys::Url& url) {
    std::string path = sys::percentDecode(url.path).value_or(url.path);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// None for a session whose folder was never reported.
std::optional<std::string> placeLine(const SessionCard& card,
                                     const std::optional<std::string>& droppedFolder) {
    // The repository root names the place, or the working directory where no root is known. An
    // empty name, which the folder "/" gives too, means no line at all.
    const std::string repository = folderName(card.repositoryRoot.value_or(card.workingDirectory));
    if (repository.empty()) return std::nullopt;
    // The folder that came with the shortened command wins over the session's own: "src" in
    // repository "glim" gives "in src · glim".
    if (droppedFolder) return "in " + *droppedFolder + " \u00b7 " + repository;
    const std::string relative = relativeDisplayPath(
        sys::percentDecode(card.workingDirectory.path).value_or(card.workingDirectory.path),
        card.workingDirectory, card.repositoryRoot);
    // A relative path of "." would add nothing, so the line is just "in glim"; "src/ui" gives "in
    // src/ui · glim".
    return relative == "." ? "in " + repository : "in " + relative + " \u00b7 " + repository;
}

// One file with a preview is enough, and an empty list gives false. approvalFooterViews() names
// the diff keys on the strength of this.
bool anyPreview(const std::vector<ApprovalFileChange>& files) {
    return std::any_of(files.begin(), files.end(),
                       [](const ApprovalFileChange& file) { return file.preview.has_value(); });
}

// A command label that opens the script reader when clicked.
class ClickFilter : public QObject {
public:
    // The parent frees the filter, since installEventFilter() takes no ownership. Passing the
    // watched label as parent lets the two go together.
    ClickFilter(QObject* parent, std::function<void()> click) : QObject(parent), click_(std::move(click)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The type test has to come before the cast, because the label's other events pass through
        // here too. Returning true keeps the handled release from the label; the rest goes on to
        // it as usual.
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

// The QPointer turns null once the pane is destroyed, and the callback then does nothing, where a
// captured this would dangle. The action gets the pane as its argument at press time, so it should
// read the pane's members from there and not capture values that may be stale by then.
std::function<void()> SessionPaneView::weakly(std::function<void(SessionPaneView&)> act) {
    QPointer<SessionPaneView> self(this);
    return [self, act = std::move(act)] {
        if (self) act(*self);
    };
}

PaneButton* SessionPaneView::passThroughButton() {
    PaneButton* button =
        paneButton("Pass through  p", PaneButton::Tone::neutral, weakly([](SessionPaneView& pane) {
                       // Tested at the press, since the handler may have been unset after the
                       // button was built, and calling an empty std::function throws.
                       if (pane.cardActions_.passThrough) pane.cardActions_.passThrough();
                   }));
    button->answersRequest = true;
    return button;
}

// Stacks up to three parts from top to bottom: the decision card, the explanation once its state
// is no longer idle, and the rule choice while one is open. With no request there is no band.
std::vector<QWidget*> SessionPaneView::approvalBandViews(const RowsByLabel& rows) {
    if (!request_) return {};
    std::vector<QWidget*> inCard;
    if (const auto* input = std::get_if<InputRequest>(&request_->request.value)) {
        inCard = questionAreaViews(*request_, *input, rows);
        // A question carries its footer inside the card. The approval branch leaves its footer
        // out, so the pane's layout has to ask decisionFooterViews() for it.
        for (QWidget* view : decisionFooterViews()) inCard.push_back(view);
    } else {
        // std::get throws if the request holds neither of the two types, so a new kind of request
        // needs a branch of its own here.
        inCard = requestAreaViews(*request_, std::get<ApprovalRequest>(request_->request.value), rows);
    }
    std::vector<QWidget*> views{decisionCard(inCard)};
    if (const std::optional<ExplainProvider> provider = footerExplainProvider();
        provider && !explanations_->state(*request_).isIdle())
        views.push_back(explanations_->makeCard(*request_, *provider, icons_));
    if (rule_.isChoosing())
        for (QWidget* view : rule_.views()) views.push_back(view);
    return views;
}

std::vector<QWidget*> SessionPaneView::requestAreaViews(const QueueItem& item, const ApprovalRequest& request,
                                                        const RowsByLabel& rows) {
    // Built before the test because the same widgets serve both cases: an expanded diff is the
    // whole area, a compact one goes in below the risk line.
    std::vector<QWidget*> diff = diff_->views(item, card_);
    if (diff_->isExpanded()) return diff;
    std::vector<QWidget*> views{sectionTitle("WAITING ON YOU", secondaryTextColour())};
    const std::vector<ApprovalFileChange> files = item.fileChanges();
    // When the findings call for file values to be hidden, the summary is dropped, as its text
    // could repeat them.
    const bool hidden = hidesFileValues(item.files.fileRiskFindings);
    if (request.summary && !hidden) {
        auto* summary =
            new TextLabel(*request.summary, {.points = 13,
                                             .weight = QFont::DemiBold,
                                             .lines = {.lineCap = 3, .wrap = TextLabel::Wrap::word}});
        summary->setObjectName(QStringLiteral("approval-summary"));
        views.push_back(summary);
    }

    ShortenedCommand shown{.text = item.displayOperation(), .place = std::nullopt};
    // Without a card there are no folders to shorten against, so the operation is shown in full
    // and place stays empty.
    if (card_) shown = shortenedCommand(shown.text, card_->workingDirectory, card_->repositoryRoot);
    const bool isShell = request.shellCommand.has_value();
    // The command stands in as title for file changes that show no summary. One changed file with
    // a summary gives false; the same file with hidden set gives true; a request without files
    // gives false either way.
    const bool asTitle = !files.empty() && (hidden || !request.summary);
    TextLabel* command = commandLabel(shown.text, item, isShell, asTitle);
    views.push_back(command);

    // Wherever v opens the reader the pane says so: a command shown whole may still be a script
    // worth reading numbered, with no explanation to lead there.
    if (canReadScript()) {
        // A click on the command and the button below both run openScript(false), which opens the
        // reader without asking for an explanation.
        command->setCursor(Qt::PointingHandCursor);
        command->installEventFilter(
            new ClickFilter(command, weakly([](SessionPaneView& pane) { pane.openScript(false); })));
        PaneButton* read =
            paneButton("View full script  v", PaneButton::Tone::neutral,
                       weakly([](SessionPaneView& pane) { pane.openScript(false); }), "approval-read-script");
        read->setPlain(true);
        views.push_back(buttonRow({read}, false));
    }

    const bool destructive = item.risk == OperationRisk::destructive;
    // A destructive item gets its label even when no finding explains it; the stretch then fills
    // the reason's place and keeps the label at the left. Other items show a line here only if
    // they have a finding.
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

    // shown.place comes from the same shortening as the command text above, so the two have to be
    // taken from one result to fit together.
    if (const std::optional<std::string> line = card_ ? placeLine(*card_, shown.place) : std::nullopt) {
        auto* place = new TextLabel(*line, {.points = 11,
                                            .colour = &palette::secondaryLabel(),
                                            .lines = {.truncation = TextLabel::Truncation::middle}});
        place->setObjectName(QStringLiteral("approval-place"));
        views.push_back(place);
    }
    // An "answer in" row from the caller rules out the "waiting in" row further down, so the two
    // never show together.
    const auto answerIn = rows.find("answer in");
    if (answerIn != rows.end()) views.push_back(factRow(answerIn->second));
    // Passing through is named first, then denying, then the session. If canPassThroughHere and
    // canApproveHere() both hold, the line reads "y is not bound — p lets the harness ask you".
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
    if (request.whereToGo && request.whereToGo->surface && answerIn == rows.end())
        views.push_back(factRow(
            {.label = "waiting in", .value = *request.whereToGo->surface, .tone = SessionCard::Tone::quiet}));
    return views;
}

// The first state that applies takes the whole footer: a rule being chosen, then a deny reason
// being written, then an approval, then a question. Testing for the approval earlier would put its
// buttons back while a reason is being written.
std::vector<QWidget*> SessionPaneView::decisionFooterViews() {
    using Tone = PaneButton::Tone;
    if (!request_) return {};
    const QueueItem& item = *request_;
    if (rule_.isChoosing()) {
        PaneButton* save =
            paneButton(rule_.isSaving() ? "Saving\u2026" : "Save rule and approve  \u23ce", Tone::approve,
                       weakly([](SessionPaneView& pane) { pane.rule_.save(); }), "rule-save");
        // While saving, the button stays in its place but cannot be clicked a second time.
        save->setEnabled(!rule_.isSaving());
        return {separatorBox(), buttonRow({save}, true),
                noteLabel("Listed in Settings \u203a Rules. Each use appears in recent answers."),
                noteLabel("1\u20132 choose \u00b7 \u23ce save and approve \u00b7 esc back to the card")};
    }
    if (denyReason_.isComposing()) return denyReason_.views();
    if (item.isApproval()) return approvalFooterViews(item);

    std::vector<QWidget*> views;
    // The filler's expanding policy lets it take the spare width, which leaves the button at the
    // start of the row.
    const auto aside = [](PaneButton* button) {
        auto* filler = new QWidget;
        filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return buttonRow({button, filler}, false);
    };
    if (item.canPassThroughHere) views.push_back(aside(passThroughButton()));
    // The request's own place comes first. The repository is offered when that button is ruled
    // out, for instance when canAnswerHere() is false, so at most one of the two shows.
    if (item.canAnswerHere() && requestOpenAction && host().openRequest) {
        views.push_back(
            aside(paneButton(requestOpenAction->title(), Tone::neutral, weakly([](SessionPaneView& pane) {
                                 if (pane.requestOpenAction && pane.host().openRequest)
                                     pane.host().openRequest(*pane.requestOpenAction);
                             }))));
    } else if (repositoryOpenAction && cardActions_.open) {
        views.push_back(
            aside(paneButton(repositoryOpenAction->title(), Tone::neutral, weakly([](SessionPaneView& pane) {
                                 if (pane.repositoryOpenAction && pane.cardActions_.open)
                                     pane.cardActions_.open(*pane.repositoryOpenAction);
                             }))));
    }
    return views;
}

std::vector<QWidget*> SessionPaneView::approvalFooterViews(const QueueItem& item) {
    using Tone = PaneButton::Tone;
    std::vector<QWidget*> views{separatorBox()};
    const bool destructive = item.risk == OperationRisk::destructive;
    // With the diff expanded, requestAreaViews() returns the diff alone and its "y is not bound"
    // line is gone, so the footer has to say it.
    if (diff_->isExpanded() && destructive) {
        TextLabel* unbound =
            smallLabel("DESTRUCTIVE \u00b7 y is not bound", palette::negative(), QFont::Medium);
        unbound->setObjectName(QStringLiteral("approval-unbound"));
        views.push_back(unbound);
    }
    std::vector<QWidget*> primary;
    // Approve and Deny have separate conditions. An item with canApproveHere() true but
    // allowsOneTapApproval() false gets Deny alone, which fits the "n denies it here" text in
    // requestAreaViews().
    if (item.allowsOneTapApproval())
        primary.push_back(paneButton("Approve  y", Tone::approve, weakly([](SessionPaneView& pane) {
                                         pane.decide({ApprovalDecision::Approve{}});
                                     }),
                                     "approval-approve"));
    if (item.canApproveHere())
        primary.push_back(paneButton(
            "Deny  n", Tone::deny, weakly([](SessionPaneView& pane) {
                // A plain deny still carries a reason, the queue's default one; the r button below
                // leads to writing another.
                pane.decide({ApprovalDecision::Deny{std::string(ApprovalQueue::defaultDenyReason)}});
            }),
            "approval-deny"));
    if (!primary.empty()) views.push_back(buttonRow(primary, true, "approval-primary"));
    if (item.canDenyWithReason() && host().denyWithReason)
        views.push_back(
            buttonRow({paneButton("Deny with reason  r", Tone::neutral,
                                  weakly([](SessionPaneView& pane) { pane.beginDenyWithReason(); }),
                                  "approval-deny-reason")},
                      true));
    if (item.offersRule() && host().alwaysAllow)
        views.push_back(buttonRow({paneButton("Always allow here  a", Tone::neutral,
                                              weakly([](SessionPaneView& pane) { pane.beginAlwaysAllow(); }),
                                              "approval-always-allow")},
                                  true));
    const bool reading = isReadingExplanation();
    if (footerExplainProvider()) {
        // A script being read outranks the stored state. Otherwise Ready and Failed change the
        // title, and a state that is neither keeps "Explain  e". The press is openScript(true)
        // whatever the title says, so telling a first run from a retry is left to explanations_.
        const ExplainState state = explanations_->state(item);
        std::string title = "Explain  e";
        std::string tip;
        if (reading)
            title = "Reading script\u2026";
        else if (std::holds_alternative<ExplainState::Ready>(state.value))
            title = "Open explanation  e";
        else if (const auto* failed = std::get_if<ExplainState::Failed>(&state.value)) {
            title = "Retry explanation  e";
            tip = failed->message;
        }
        PaneButton* explain =
            paneButton(title, Tone::explain, weakly([](SessionPaneView& pane) { pane.openScript(true); }),
                       "approval-explain");
        explain->setEnabled(!reading);
        // Qt renders a tooltip that looks like HTML as rich text, so the failure message goes
        // through plainTextToolTip() first.
        if (!tip.empty()) explain->setToolTip(plainTextToolTip(tip));
        views.push_back(buttonRow({explain}, true));
    }

    std::vector<QWidget*> secondary;
    if (item.canPassThroughHere) secondary.push_back(passThroughButton());
    // The session's actions above open the same place already, with its key.
    const bool openedAbove = opensSessionAboveFooter() && sessionOpenAction == requestOpenAction;
    if (requestOpenAction && host().openRequest && !openedAbove)
        secondary.push_back(
            paneButton(requestOpenAction->title(), Tone::neutral, weakly([](SessionPaneView& pane) {
                           if (pane.requestOpenAction && pane.host().openRequest)
                               pane.host().openRequest(*pane.requestOpenAction);
                       })));
    const std::vector<ApprovalFileChange> files = item.fileChanges();
    std::vector<std::string> legend;
    // With a preview, the secondary buttons get a row each and the legend names the diff keys;
    // without one they share a row. The f key counts files with or without a preview: three files,
    // one of them previewed, give "d full diff", "f next file" and "esc close" while the diff is
    // compact and nothing is being read.
    if (anyPreview(files)) {
        for (QWidget* button : secondary) views.push_back(buttonRow({button}, true));
        legend.push_back(diff_->isExpanded() ? "d compact diff" : "d full diff");
        if (files.size() >= 2) legend.push_back("f next file");
    } else if (!secondary.empty()) {
        views.push_back(buttonRow(secondary, true));
    }
    legend.push_back(reading ? "esc stop reading" : "esc close");
    views.push_back(legendLabel(legend, 10));
    return views;
}

TextLabel* SessionPaneView::legendLabel(const std::vector<std::string>& parts, double points) {
    std::string text;
    // The separator is added once text is no longer empty, so "d full diff" and "esc close" join
    // to "d full diff · esc close" before keyHintText() gets them.
    for (const std::string& part : parts) text += (text.empty() ? "" : " \u00b7 ") + part;
    TextLabel* label = noteLabel(keyHintText(text));
    // Starts from the note label's own style and changes the size alone, so its other settings
    // stay.
    TextLabel::Style style = label->style();
    style.points = points;
    label->setStyle(style);
    label->setObjectName(QStringLiteral("pane-legend"));
    return label;
}

// Does nothing for a question, or without a request or explanations_, so button handlers can call
// it without checks of their own.
void SessionPaneView::openScript(bool explaining) {
    if (!request_ || !request_->isApproval() || !explanations_) return;
    if (explaining)
        explanations_->explain(*request_, icons_, readerCallbacks());
    else
        explanations_->openScriptReader(*request_, icons_, readerCallbacks());
}

}  // namespace glim::app
