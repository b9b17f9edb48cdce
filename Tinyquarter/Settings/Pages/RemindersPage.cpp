/*
 * Edits the follow-up reminders and the thresholds for runs that may be going in circles. The five
 * input controls are made once and lent to the rows of each render, while the rows and Save
 * buttons are built anew. Input is saved by a button or the Enter key, and the reminder switch by
 * a click. Text is parsed and checked first; a bad entry raises an alert and leaves the stored
 * values alone.
 */
#include "Tinyquarter/Settings/Pages/RemindersPage.hpp"

#include "Tinyquarter/Settings/Form/SettingsForm.hpp"
#include "Tinyquarter/Settings/Form/SettingsPageOwner.hpp"
#include "Tinyquarter/Settings/Pages/SettingsNumbers.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <string>

namespace glim::app {
namespace {

// Has no parent yet; the constructor hands each field to the page through keep.
QLineEdit* field(int width, const char* accessible) {
    auto* edit = new QLineEdit;
    edit->setFixedWidth(width);
    edit->setAccessibleName(accessible);
    return edit;
}

// Controls the page keeps are lent to each rebuilt row, and taken back before the old rows go.
void keep(QWidget* control, QWidget* page) {
    control->setParent(page);
    control->hide();
}

}  // namespace

RemindersPage::RemindersPage(QWidget* parent)
    : SettingsPage(parent),
      enabled_(new QCheckBox(this)),
      minutes_(field(96, "Reminder times in minutes")),
      failedRuns_(field(60, "Failed runs of the same command")),
      repeatedCalls_(field(60, "Repeated tool calls")),
      minutesWithoutFiles_(field(60, "Minutes without a reported file path")) {
    // The row draws the visible title, so the bare checkbox needs a name for assistive tools.
    enabled_->setAccessibleName("Follow-up reminders");
    minutes_->setPlaceholderText("2, 5, 15");
    for (QLineEdit* kept : {minutes_, failedRuns_, repeatedCalls_, minutesWithoutFiles_}) keep(kept, this);
    keep(enabled_, this);
    // Reacts to clicked, not to a change of state, so the setChecked in render does not write the
    // setting back.
    connect(enabled_, &QCheckBox::clicked, this, [this] { toggleReminders(); });
    connect(minutes_, &QLineEdit::returnPressed, this, [this] { saveMinutes(); });
    // Enter in one of these fields saves all three thresholds together, as the button does.
    for (QLineEdit* threshold : {failedRuns_, repeatedCalls_, minutesWithoutFiles_})
        connect(threshold, &QLineEdit::returnPressed, this, [this] { saveThresholds(); });
}

void RemindersPage::render(const SettingsConfigStore::Reading& reading) {
    // Has to run before replaceContent: a control still inside an old row would be destroyed with
    // it, while the page goes on using its pointer.
    for (QWidget* kept : std::initializer_list<QWidget*>{enabled_, minutes_, failedRuns_, repeatedCalls_,
                                                         minutesWithoutFiles_})
        keep(kept, this);
    replaceContent(reading.failure);
    const Configuration& configuration = reading.configuration;
    enabled_->setChecked(configuration.approvalReminders.enabled);
    // Minutes 2, 5 and 15 become "2, 5, 15". parseReminderMinutes reads this form back, since the
    // space after each comma is trimmed from its piece.
    std::string typed;
    for (const std::int64_t minute : configuration.approvalReminders.minutes)
        typed += (typed.empty() ? "" : ", ") + std::to_string(minute);
    minutes_->setText(QString::fromStdString(typed));

    auto* save = new QPushButton("Save");
    connect(save, &QPushButton::clicked, this, [this] { saveMinutes(); });
    auto* minutesControl = new QWidget;
    auto* line = new QHBoxLayout(minutesControl);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(minutes_);
    line->addWidget(save);

    auto* reminders = new settingsForm::Group;
    reminders->addRow(
        settingsForm::row("Follow-up reminders", "Only while your status is Available.", enabled_).view);
    reminders->addRow(settingsForm::row("Minutes after the request",
                                        "Enter increasing whole minutes, separated by commas.",
                                        minutesControl)
                          .view);
    installContent(reminders);
    // Stored times that break the rule are still shown in the field above, so the user can correct
    // them rather than start over.
    if (!configuration.approvalReminders.hasValidMinutes())
        installContent(settingsForm::note("Reminders are paused until you save valid times."));

    installContent(settingsForm::caption("Might be going in circles"));
    const CirclesThresholds& circles = configuration.circles;
    auto* thresholds = new settingsForm::Group;
    // Ties each field to its stored value in one place, so the loop below fills and lays out the
    // three rows alike.
    const struct {
        const char* title;
        const char* subtitle;
        QLineEdit* field;
        std::int64_t value;
    } rows[] = {
        {"Failed runs of the same command", "In a single turn.", failedRuns_, circles.failedRuns},
        {"Repeated tool calls", "With the same arguments in a single turn.", repeatedCalls_,
         circles.repeatedCalls},
        {"Minutes without a reported file path", "Only for harnesses that report file paths.",
         minutesWithoutFiles_, circles.minutesWithoutFiles},
    };
    for (const auto& row : rows) {
        // Shows the stored number even when the set is invalid; the note further down then says
        // that the defaults are in use.
        row.field->setText(QString::number(row.value));
        thresholds->addRow(settingsForm::row(row.title, row.subtitle, row.field).view);
    }
    installContent(thresholds);
    auto* saveThresholdsButton = new QPushButton("Save thresholds");
    connect(saveThresholdsButton, &QPushButton::clicked, this, [this] { saveThresholds(); });
    // The wrapper gives the button a line of its own, where left alignment keeps it at its natural
    // width instead of stretched.
    auto* buttonLine = new QWidget;
    auto* buttonLayout = new QHBoxLayout(buttonLine);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->addWidget(saveThresholdsButton, 0, Qt::AlignLeft);
    installContent(buttonLine);
    if (!circles.isValid()) installContent(settingsForm::note("Glimagents is using the default thresholds."));
    // Undoes the explicit hide in keep, which a new parent would not undo, and does so before the
    // content is measured.
    for (QWidget* kept : std::initializer_list<QWidget*>{enabled_, minutes_, failedRuns_, repeatedCalls_,
                                                         minutesWithoutFiles_})
        kept->show();
    measureContent();
}

void RemindersPage::toggleReminders() {
    if (owner) owner->writers().saveRemindersEnabled(enabled_->isChecked());
}

// On a bad list the typed text stays in the field and nothing is written, so one wrong piece such
// as "2, x" rejects the whole entry.
void RemindersPage::saveMinutes() {
    const auto minutes = parseReminderMinutes(minutes_->text().toStdString());
    if (!minutes) {
        if (owner)
            owner->alert("Enter increasing whole minutes",
                         "Separate positive numbers with commas. For example, 2, 5, 15.");
        return;
    }
    if (owner) owner->writers().saveReminderMinutes(*minutes);
}

void RemindersPage::saveThresholds() {
    // Text that is no whole number reads as 0, which lies below both ranges named in the alert.
    // Unreadable and out-of-range input thus share one check and one message.
    const auto read = [](const QLineEdit* edit) {
        return parseWholeNumber(edit->text().toStdString()).value_or(0);
    };
    // Filled by position, so the order must match the fields of CirclesThresholds: failed runs,
    // repeated calls, minutes without files.
    const CirclesThresholds circles{read(failedRuns_), read(repeatedCalls_), read(minutesWithoutFiles_)};
    if (!circles.isValid()) {
        if (owner)
            owner->alert("Enter valid thresholds", "Use 2\u2013300 for counts and 1\u20131440 for minutes.");
        return;
    }
    if (owner)
        owner->writers().saveCircleThresholds(circles.failedRuns, circles.repeatedCalls,
                                              circles.minutesWithoutFiles);
}

}  // namespace glim::app
