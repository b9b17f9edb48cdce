/*
 * Runs a settings page whose five controls are made once in the constructor and moved into fresh
 * rows at each rebuild. render keeps the configuration it is given and either refreshes in place
 * or rebuilds. The status picked in the selector, selected_, decides which texts the two fields
 * show and under which status a committed text is saved. A commit goes to the owner's writers,
 * then the store is read again and the result announced. A render leaves the status control on
 * segment 0, so syncState has to follow it to show another status.
 */
#include "Tinyquarter/Settings/Approvals/ApprovalsPage.hpp"

#include "Tinyquarter/Settings/Approvals/StandingInstructionField.hpp"
#include "Tinyquarter/Settings/Form/SettingsForm.hpp"
#include "Tinyquarter/Settings/Form/SettingsPageOwner.hpp"
#include "Tinyquarter/Widgets/SegmentedControl.hpp"

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace glim::app {
namespace {

// Indexed by the selector's segment, so the order has to follow its labels: segment 2, "Off",
// gives off.
constexpr OwnerStatus standingStatuses[] = {OwnerStatus::busy, OwnerStatus::away, OwnerStatus::off};

// Shifts the first letter by the distance between the cases, 'b' to 'B', which holds only for a
// lower-case ASCII letter; an empty name comes back empty.
std::string capitalised(std::string_view raw) {
    std::string name(raw);
    if (!name.empty()) name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

}  // namespace

ApprovalsPage::ApprovalsPage(QWidget* parent)
    : SettingsPage(parent),
      status_(new SegmentedControl({"Available", "Busy", "Away", "Off"}, "Status", this)),
      selector_(new SegmentedControl({"Busy", "Away", "Off"}, "Standing instructions for", this)),
      approval_(new StandingInstructionField(RequestKind::approval, "")),
      question_(new StandingInstructionField(RequestKind::question, "")),
      clearHistory_(new QPushButton("Clear answered history", this)) {
    for (QWidget* kept : {static_cast<QWidget*>(approval_), static_cast<QWidget*>(question_)}) {
        kept->setParent(this);
        kept->hide();
    }
    status_->hide();
    selector_->hide();
    clearHistory_->hide();
    // Segment 1 is away, the initial value of selected_. Both are set by hand and must agree, or
    // the selector would name one status while the fields edit another.
    selector_->setSelectedSegment(1);
    status_->onChange = [this](int segment) { statusChanged(segment); };
    selector_->onChange = [this](int segment) { standingSelectorChanged(segment); };
    connect(clearHistory_, &QPushButton::clicked, this, [this] { clearAnsweredHistory(); });
    for (StandingInstructionField* field : {approval_, question_}) {
        field->onCommit = [this, field](const std::string& text) { saveStandingText(text, field->kind()); };
        field->onReset = [this, field] { saveStandingText("", field->kind()); };
    }
    approval_->onBeginEditing = [] {};
}

// builtFor_ has two levels: the outer optional is empty until the first build, the inner one holds
// the failure text or none. So a first render without a failure still builds, and a later one
// rebuilds only when the failure appears, changes or goes.
void ApprovalsPage::render(const SettingsConfigStore::Reading& reading) {
    configuration_ = reading.configuration;
    clearHistory_->setEnabled(owner && owner->context().onClearOutcomeHistory);
    // A commit rebuilds the pages while focus moves on, maybe into the other field: the blocks
    // stay as long as the file's state does, so nothing focused is hidden under the owner's hand.
    if (builtFor_ && *builtFor_ == reading.failure) {
        showStandingInstructions();
        status_->setSelectedSegment(0);
        return measureContent();
    }
    builtFor_ = reading.failure;
    for (QWidget* kept :
         std::initializer_list<QWidget*>{status_, selector_, approval_, question_, clearHistory_}) {
        // Qt deletes children with their parent, so the lasting controls return to the page before
        // the old content is replaced and cannot be destroyed along with a row.
        kept->setParent(this);
        kept->hide();
    }
    replaceContent(reading.failure);

    auto* history = new settingsForm::Group;
    history->addRow(settingsForm::row("Answered history",
                                      "Headlines and timings only. Kept on this computer for up to 30 days.",
                                      clearHistory_)
                        .view);
    installContent(history);
    auto* status = new settingsForm::Group;
    status->addRow(
        settingsForm::row("Status",
                          "Global across every repository. The same control as the popover, the menu and "
                          "the owner in the office.",
                          status_)
            .view);
    installContent(status);
    installContent(settingsForm::note(
        "Available and Busy hold every approval and question for you. Away and Off answer immediately \u2014 "
        "deny, "
        "decline \u2014 and say the words below in your name. No status ever approves or picks an option."));
    installContent(settingsForm::sectionLabel("STANDING INSTRUCTIONS", selector_));
    auto* fields = new settingsForm::Group;
    fields->addRow(settingsForm::inset(approval_, 14));
    // Each rebuild makes a new inset, so the pointer is renewed before showStandingInstructions
    // uses it to show or hide the row.
    questionRow_ = settingsForm::inset(question_, 14);
    fields->addRow(questionRow_);
    installContent(fields);
    installContent(
        settingsForm::note("Away and Off show their built-in defaults; edit to override, blank to restore. "
                           "Busy holds like Available "
                           "\u2014 its text has no default and is spoken only when you press n yourself; "
                           "blank keeps the queue\u2019s "
                           "generic reason. Editing never changes your status. Available has no field: it "
                           "holds and notifies, so "
                           "nothing stands to be said."));
    // A widget hidden explicitly stays hidden when its parent is shown, so each control has to be
    // shown again once placed.
    for (QWidget* kept :
         std::initializer_list<QWidget*>{status_, selector_, approval_, question_, clearHistory_})
        kept->show();
    showStandingInstructions();
    status_->setSelectedSegment(0);
    measureContent();
}

// Relies on a status's numeric value being its segment index, while statusChanged goes the other
// way through allOwnerStatuses: labels, enum and array have to keep one order.
void ApprovalsPage::syncState(OwnerStatus latest) {
    status_->setSelectedSegment(static_cast<int>(latest));
}

void ApprovalsPage::showStandingInstructions() {
    const std::string name = capitalised(toString(selected_));
    approval_->setTitle(selected_ == OwnerStatus::busy ? "When you deny an approval by hand"
                                                       : "When " + name + " denies an approval");
    question_->setTitle("When " + name + " declines a question");
    questionShown_ = selected_ != OwnerStatus::busy;
    if (questionRow_) questionRow_->setVisible(questionShown_);
    for (StandingInstructionField* field : {approval_, question_}) {
        // A focused field may hold text not yet committed, so it keeps that text while its title
        // still follows the status.
        if (field->textView().hasFocus()) continue;
        const auto shown = configuration_.displayedStandingInstruction(selected_, field->kind());
        field->show(shown.text, shown.isDefault);
    }
}

// Saves under the status selected at the moment of the call, so a pending commit has to run before
// selected_ changes. If reading back fails, nothing is announced.
void ApprovalsPage::saveStandingText(const std::string& text, RequestKind kind) {
    if (!owner) return;
    owner->writers().saveStandingInstruction(text, selected_, kind);
    // The application answers with what the file now holds, never with a text that failed to save.
    const SettingsConfigStore::Reading now = owner->context().store.read();
    if (!now.failure && owner->context().onStandingInstructionsChanged)
        owner->context().onStandingInstructionsChanged(now.configuration.standingInstructions);
}

void ApprovalsPage::statusChanged(int segment) {
    if (!owner || segment < 0 || segment >= static_cast<int>(allOwnerStatuses.size())) return;
    if (owner->context().onSetOwnerStatus)
        owner->context().onSetOwnerStatus(allOwnerStatuses[static_cast<std::size_t>(segment)]);
}

void ApprovalsPage::standingSelectorChanged(int segment) {
    // Clearing the focus makes a field being edited commit while selected_ still holds the old
    // status: moving from Away to Off saves the typed text for Away. It also leaves neither field
    // focused, so showStandingInstructions can refill both.
    if (QWidget* focused = window()->focusWidget()) focused->clearFocus();
    if (segment < 0 || segment >= static_cast<int>(std::size(standingStatuses))) return;
    selected_ = standingStatuses[segment];
    selector_->setSelectedSegment(segment);
    showStandingInstructions();
    measureContent();
}

void ApprovalsPage::clearAnsweredHistory() {
    if (!owner || !owner->context().onClearOutcomeHistory) return;
    // The answer may come after the page is gone: the QPointer is then null and the callback does
    // nothing. It also stays silent when the owner is unset or the window hidden.
    owner->context().onClearOutcomeHistory([page = QPointer<ApprovalsPage>(this)](bool cleared) {
        if (!page || !page->owner || !page->window()->isVisible()) return;
        if (cleared)
            page->owner->alert("Answered history cleared",
                               "Currently waiting requests will still record their eventual outcomes.");
        else
            page->owner->alert(
                "History could not be cleared from disk",
                "Live approvals still work. Check access to the state directory and try again.");
    });
}

}  // namespace glim::app
