/*
 * Shows the two consent switches and saves each one as it is clicked. A click goes to
 * reportingToggled, which stores the consent the writer says is in force and asks the owner to
 * reload the pages. Render then sets that consent beside the configuration it was given, and shows
 * a switch as off where the configuration says on but the consent in force says off.
 */
#include "Tinyquarter/Settings/Pages/PrivacyPage.hpp"

#include "GlimReporting/Consent/ReportingConsent.hpp"
#include "Tinyquarter/Settings/Form/SettingsForm.hpp"
#include "Tinyquarter/Settings/Form/SettingsPageOwner.hpp"
#include "Tinyquarter/Settings/Pages/PageLinks.hpp"

#include <QCheckBox>
#include <QPushButton>

namespace glim::app {
namespace {

constexpr const char* notSaved = "Not saved: off until Glimagents quits.";

}  // namespace

PrivacyPage::PrivacyPage(QWidget* parent)
    : SettingsPage(parent), usage_(new QCheckBox(this)), crash_(new QCheckBox(this)) {
    // The boxes carry no text of their own, since the row draws the title, so a screen reader
    // needs these names.
    usage_->setAccessibleName("Usage statistics");
    crash_->setAccessibleName("Crash reports");
    // The clicked signal comes from the user alone; setChecked in render does not send it, so
    // redrawing never saves.
    connect(usage_, &QCheckBox::clicked, this, [this] { reportingToggled(false); });
    connect(crash_, &QCheckBox::clicked, this, [this] { reportingToggled(true); });
}

void PrivacyPage::render(const SettingsConfigStore::Reading& reading) {
    // Both boxes outlive the rows they sit in. They must return to the page before replaceContent,
    // or they would go with the old rows and leave dangling pointers.
    for (QCheckBox* kept : {usage_, crash_}) {
        kept->setParent(this);
        kept->hide();
    }
    replaceContent(reading.failure);
    const Configuration& configuration = reading.configuration;
    const auto onDisk = reporting::ReportingConsentState::from(configuration);
    // Once the file agrees with the consent in force there is nothing to override. This has to
    // precede the two tests below, which read what is left of it.
    if (inForce_ == onDisk) inForce_.reset();
    // Example: the file says on and a switch-off was not saved. The consent in force then has
    // usage false, so this is true, the box is unchecked and the row shows the "Not saved" text.
    const bool usageHeldOff = inForce_ && configuration.usageStatisticsActive() && !inForce_->usage;
    // Crash consent is held as a start, not a flag: no crashSince means off.
    const bool crashHeldOff = inForce_ && configuration.crashReportsActive() && !inForce_->crashSince;
    usage_->setChecked(configuration.usageStatisticsActive() && !usageHeldOff);
    crash_->setChecked(configuration.crashReportsActive() && !crashHeldOff);

    installContent(settingsForm::sectionLabel("REPORTING"));
    auto* group = new settingsForm::Group;
    group->addRow(settingsForm::row("Usage statistics",
                                    usageHeldOff
                                        ? notSaved
                                        : "Counts and versions: launches, setup, daily summaries and session "
                                          "times. No prompts or code.",
                                    usage_)
                      .view);
    group->addRow(settingsForm::row("Crash reports",
                                    crashHeldOff
                                        ? notSaved
                                        : "The system crash report when Glimagents or its helper crashes, "
                                          "with your home folder shortened to ~ in every path.",
                                    crash_)
                      .view);
    const AppEdition edition = currentAppEdition();
    const std::optional<std::string> destination = reporting::ReportingConsent::destination(edition);
    const std::string privacyPage = reporting::ReportingConsent::privacyPage();
    if (!destination) {
        group->addRow(
            settingsForm::row("What is sent", "This build has no reporting service, so nothing is sent.")
                .view);
    } else {
        // Stays null when there is no privacy page address, and the row is then built without a
        // button.
        QWidget* statement = nullptr;
        if (!privacyPage.empty()) statement = linkButton("Privacy statement\u2026", privacyPage, false);
        group->addRow(settingsForm::row("What is sent",
                                        "Anonymous, and only to " + *destination +
                                            ". Switching one off stops it and deletes anything not yet sent.",
                                        statement)
                          .view);
    }
    installContent(group);
    // The hide() above was explicit, so being placed in a visible row does not bring the boxes
    // back. Layouts skip hidden widgets, hence the show before measuring.
    usage_->show();
    crash_->show();
    measureContent();
}

// Qt has already flipped the box when clicked arrives, so isChecked() is the state the user wants.
// The result is stored before the reload, because render reads it.
void PrivacyPage::reportingToggled(bool crash) {
    if (!owner) return;
    const bool on = (crash ? crash_ : usage_)->isChecked();
    inForce_ = owner->writers().saveReportingConsent(crash, on);
    owner->reloadPages();
}

}  // namespace glim::app
