/*
 * Takes a report through gathering, review, upload and outcome. Gathering and redaction run off
 * the GUI thread, while the context and the upload's outcome come back through posted calls that
 * first check the window still exists. `report_` holds the prepared material and `final_` the body
 * fixed at review; whether `final_` is set decides if the primary button reviews or sends.
 * `sending_` holds off a second upload and `closed_` drops results that come too late to show.
 */
#include "Tinyquarter/Reporting/ProblemReportWindowController.hpp"

#include "GlimReporting/Controller/ReportingController.hpp"
#include "GlimReporting/Redaction/ReportingRedaction.hpp"
#include "GlimSystem/Text/Utf16Units.hpp"
#include "Tinyquarter/Palette/ControlPalette.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/Widgets/TitleBarButtons.hpp"
#include "Tinyquarter/Widgets/UiFont.hpp"

#include <fmt/format.h>

#include <utility>

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace glim::app {
namespace {

using reporting::ProblemReport;
using reporting::ReportingUploader;
using Outcome = ReportingUploader::Outcome;

constexpr std::string_view gathering = "Gathering glim doctor output and the app log\u2026";
constexpr std::string_view reviewed =
    "This is exactly what will be sent, byte for byte. Press Send to send it.";
constexpr std::string_view reportUnchecked =
    "The report could not be checked for private details, so it cannot be sent.";
constexpr std::string_view noteUnchecked =
    "The note could not be checked for private details. Shorten it and review again.";

// The size is passed along because a string_view need not end in a NUL.
QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The button starts without a parent; the window owns it once the row that holds it joins the
// window's layout.
QPushButton* button(std::string_view title, const char* name) {
    auto* made = new QPushButton(qt(title));
    made->setObjectName(QString::fromLatin1(name));
    return made;
}

}  // namespace

// `reporting` stays a reference, while the helper and the setup move into const members, so
// preparing, reviewing and reporting the outcome all work with the same home folder and
// destination.
ProblemReportWindowController::ProblemReportWindowController(reporting::ReportingController& reporting,
                                                             std::optional<std::string> helper, Setup setup)
    : reporting_(reporting), helper_(std::move(helper)), setup_(std::move(setup)) {
    setWindowTitle(QStringLiteral("Report a Problem"));
    useTitleBarButtons(*this, Minimisable::no);
    resize(openingSize);
    setMinimumSize(480, 420);
    buildContent();
    followControlPalette(*this);
    // Comes last: the steps that follow the gathering write to the widgets `buildContent` has
    // made.
    startGathering();
}

std::string ProblemReportWindowController::introText(std::string_view destination) {
    return fmt::format(
        "Add a note if you like, then press Review to see the exact request that would go to {}. "
        "Nothing is sent until you press Send.",
        destination);
}

// The count is in UTF-16 units after redaction, so it can differ from what the user typed: an
// emoji outside the basic plane counts as 2, and a home path replaced by ~ counts as 1.
std::string ProblemReportWindowController::noteTooLongMessage(std::size_t count) {
    return fmt::format("The note is too long: {} characters where the limit is {}.", count, maxNoteUnits);
}

std::string ProblemReportWindowController::outcomeMessage(const Outcome& outcome,
                                                          std::string_view destination) {
    switch (outcome.result) {
        case Outcome::Result::sent:
            return "Sent. Thank you.";
        case Outcome::Result::tooLarge:
            return "Not sent: the report is larger than the 2 MB limit. Nothing left this computer.";
        case Outcome::Result::encodingFailed:
            return "Not sent: the report could not be prepared. Nothing left this computer.";
        case Outcome::Result::failed:
            // The presence of a status tells a refusal from no contact: 503 gives "the server
            // refused it (status 503)", while none names the destination that could not be
            // reached.
            if (outcome.status)
                return fmt::format(
                    "Not sent: the server refused it (status {}). Nothing was kept; you can try again later.",
                    *outcome.status);
            return fmt::format(
                "Not sent: {} could not be reached. Nothing was kept; you can try again later.", destination);
    }
    // Reached only by a value without a case above; the status line is then left empty.
    return {};
}

void ProblemReportWindowController::buildContent() {
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(8);
    stack->setContentsMargins(20, 16, 20, 16);

    stack->addWidget(new TextLabel(introText(setup_.destination), {.points = 12.5, .lines = {.lineCap = 0}}));

    preview_ = new QPlainTextEdit;
    preview_->setObjectName(QStringLiteral("problem-report-preview"));
    preview_->setReadOnly(true);
    preview_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont monospaced = uiFont(11);
    monospaced.setFamilies({QStringLiteral("DejaVu Sans Mono")});
    monospaced.setStyleHint(QFont::Monospace);
    preview_->setFont(monospaced);
    // Wrapping at word boundaries takes time quadratic in the length of an unbroken run, which a
    // body of escaped bytes can be megabytes long: breaking anywhere stays linear.
    preview_->setWordWrapMode(QTextOption::WrapAnywhere);
    preview_->setMinimumHeight(220);
    preview_->setPlainText(qt(gathering));
    // The one row with a stretch factor, so extra height goes to the preview while the note keeps
    // its 72 pixels.
    stack->addWidget(preview_, 1);

    stack->addWidget(new TextLabel("What happened? (optional)", {.points = 12, .weight = QFont::DemiBold}));

    note_ = new QPlainTextEdit;
    note_->setObjectName(QStringLiteral("problem-report-note"));
    note_->setFont(uiFont(12.5));
    note_->setFixedHeight(72);
    // Return starts a new line in the note, so Tab is the way out to the buttons.
    note_->setTabChangesFocus(true);
    stack->addWidget(note_);

    stack->addWidget(new TextLabel("Your home folder is replaced by ~ in the note too.",
                                   {.points = 11, .colour = &palette::secondaryLabel()}));

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    status_ =
        new TextLabel("", {.points = 12, .colour = &palette::secondaryLabel(), .lines = {.lineCap = 0}});
    status_->setObjectName(QStringLiteral("problem-report-status"));
    status_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(status_, 1, Qt::AlignVCenter);
    cancelButton_ = button("Cancel", "problem-report-cancel");
    editButton_ = button("Edit Note", "problem-report-edit");
    editButton_->hide();
    sendButton_ = button("Review\u2026", "problem-report-primary");
    // `present` enables it once there is a checked report. When the check fails it stays disabled,
    // and so does the way to `send`.
    sendButton_->setEnabled(false);
    for (QPushButton* each : {cancelButton_, editButton_, sendButton_})
        row->addWidget(each, 0, Qt::AlignVCenter);
    stack->addLayout(row);

    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });
    connect(editButton_, &QPushButton::clicked, this, [this] { edit(); });
    connect(sendButton_, &QPushButton::clicked, this, [this] { primary(); });
    // The user can type while the gathering runs, since `review` reads the note only when it is
    // pressed.
    note_->setFocus();
}

// The helper is copied into the job, which then needs nothing of the window while it runs on
// another thread.
MainTask ProblemReportWindowController::startGathering() {
    // Blocks for up to the doctor's time limit; a window closed meanwhile is never resumed.
    auto gatheringReport = offMain(this, [helper = helper_] { return ProblemReport::gather(helper); });
    ProblemReport::Gathered gathered = co_await gatheringReport;
    // The QPointer turns null when the window is destroyed, so a late context is dropped. A window
    // that is closed but still exists goes on to `present`, which stops there.
    reporting_.withContext(
        [guard = QPointer(this), gathered = std::move(gathered)](const ReportingContext& context) {
            postToMain([guard, gathered, context] {
                if (guard) guard->prepare(context, gathered);
            });
        });
}

// Both arguments are taken by value and moved into the job, and the home folder and budget are
// copied, so the redaction never reads the window's members from its own thread.
MainTask ProblemReportWindowController::prepare(ReportingContext context, ProblemReport::Gathered gathered) {
    // Redacting megabytes of doctor output takes a while: not on the GUI thread.
    auto making = offMain(this, [context = std::move(context), gathered = std::move(gathered),
                                 home = setup_.home, budget = setup_.redactionBudget] {
        return ProblemReport::make(context, gathered, home, ProblemReport::buildRevision(), budget);
    });
    std::optional<ProblemReport> report = co_await making;
    present(std::move(report));
}

// Without a report `report_` stays empty, which also makes `review` and `edit` return at once.
// With one, the preview shows the report alone; the note joins it in `review`.
void ProblemReportWindowController::present(std::optional<ProblemReport> report) {
    if (closed_) return;
    if (!report) {
        preview_->clear();
        showStatus(reportUnchecked, palette::warning());
        return;
    }
    report_ = std::move(report);
    preview_->setPlainText(qt(report_->previewText()));
    sendButton_->setEnabled(true);
}

// A fixed body means the user has been shown what will go out, so only then does a press upload.
// The first press can do no more than review.
void ProblemReportWindowController::primary() {
    if (!final_)
        review();
    else
        send();
}

// Each early return leaves `final_` empty and the note editable, so the user can change the note
// and press Review again.
void ProblemReportWindowController::review() {
    if (!report_) return;
    const auto note = reporting::ReportingRedaction::redact(note_->toPlainText().toStdString(), setup_.home,
                                                            setup_.redactionBudget);
    if (!note) {
        showStatus(noteUnchecked, palette::warning());
        return;
    }
    // Measured after redaction, because the redacted text is what is sent: a note of 4010 units
    // holding a 12-unit home path shrinks to 3999 and passes. Exactly 4000 passes too.
    if (const std::size_t units = sys::utf16Length(*note); units > maxNoteUnits) {
        showStatus(noteTooLongMessage(units), palette::warning());
        return;
    }
    // Setting `final_` is what turns the next press into a send, so it happens only after both
    // checks on the note.
    final_ = reporting::FinalProblemReport{
        ReportingUploader::problemBody(report_->context, *note, report_->doctor, report_->log)};
    // Invalid UTF-8 shows as U+FFFD on screen only; the bytes kept are untouched.
    preview_->setPlainText(qt(final_->body));
    // Read-only it shows no caret, so it is no Tab stop either: the keyboard goes to what can act.
    note_->setReadOnly(true);
    note_->setFocusPolicy(Qt::NoFocus);
    editButton_->show();
    sendButton_->setText(QStringLiteral("Send"));
    showStatus(reviewed, palette::secondaryLabel());
}

// While `sending_` is set, `edit` refuses as well, so `final_` stays in place until `finish` has
// run.
void ProblemReportWindowController::send() {
    if (!final_ || sending_) return;
    // Set, and the buttons disabled, before the upload starts: a refused body may complete within
    // that call, and `finish` undoes both.
    sending_ = true;
    sendButton_->setEnabled(false);
    editButton_->setEnabled(false);
    showStatus("Sending\u2026", palette::secondaryLabel());
    // Completes on the HTTP client's thread, or at once for a refused body.
    reporting_.uploader().upload(ReportingUploader::Kind::problem, final_->body,
                                 [guard = QPointer(this)](Outcome outcome) {
                                     // The pointer is tested inside the posted call, on the main
                                     // thread, and not on the thread that completes the upload.
                                     postToMain([guard, outcome] {
                                         if (guard) guard->finish(outcome);
                                     });
                                 });
}

// After a result other than sent, `final_` is kept: Try Again uploads the same bytes, and Edit
// Note is the way to drop them.
void ProblemReportWindowController::finish(Outcome outcome) {
    sending_ = false;
    if (closed_) return;
    if (outcome.result == Outcome::Result::sent) {
        editButton_->hide();
        sendButton_->setEnabled(false);
        sendButton_->hide();
        showStatus(outcomeMessage(outcome, setup_.destination), palette::success());
        cancelButton_->setText(QStringLiteral("Close"));
        cancelButton_->setFocus();
        return;
    }
    showStatus(outcomeMessage(outcome, setup_.destination), palette::warning());
    editButton_->setEnabled(true);
    sendButton_->setEnabled(true);
    sendButton_->setText(QStringLiteral("Try Again"));
    // Disabled while sending, the button had passed the keyboard to the read-only body.
    if (!cancelButton_->hasFocus()) sendButton_->setFocus(Qt::OtherFocusReason);
}

// Dropping `final_` sends the next press back through `review`, so a changed note cannot go out
// without being shown first.
void ProblemReportWindowController::edit() {
    if (sending_ || !report_) return;
    final_.reset();
    preview_->setPlainText(qt(report_->previewText()));
    note_->setReadOnly(false);
    note_->setFocusPolicy(Qt::StrongFocus);
    editButton_->hide();
    sendButton_->setText(QStringLiteral("Review\u2026"));
    sendButton_->setEnabled(true);
    showStatus("", palette::secondaryLabel());
}

// Ends in `closeEvent`, which marks the window closed and tells the owner.
void ProblemReportWindowController::cancel() {
    close();
}

void ProblemReportWindowController::showStatus(std::string_view text, const Colour& colour) {
    status_->setColour(colour);
    status_->setText(text);
}

void ProblemReportWindowController::show() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    // `screenAt` gives null when no screen holds the pointer. With no primary screen either, the
    // window is shown wherever it is.
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QWidget::show();
    raise();
    activateWindow();
}

void ProblemReportWindowController::keyPressEvent(QKeyEvent* event) {
    // The note takes Return for a new line; here it arrives from everywhere else.
    const bool unmodified = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Keypad Enter carries the keypad flag, so that flag is masked out above and does not count as
    // a modifier.
    if (unmodified && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // `click` does nothing on a disabled button, so Return is swallowed while gathering or
        // sending. Once the report is sent the button is hidden, and Return is swallowed then too.
        if (!sendButton_->isHidden()) sendButton_->click();
        return;
    }
    if (unmodified && event->key() == Qt::Key_Escape) {
        // Cancel is not disabled at any stage, so Escape closes the window during gathering and
        // sending as well.
        cancelButton_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ProblemReportWindowController::closeEvent(QCloseEvent* event) {
    // Set at once, not in the queued call, so a result that arrives between the two is already
    // dropped.
    closed_ = true;
    QWidget::closeEvent(event);
    // The owner forgets the window in onClose; it must not go while its own close is running.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (onClose) onClose();
        },
        Qt::QueuedConnection);
}

}  // namespace glim::app
