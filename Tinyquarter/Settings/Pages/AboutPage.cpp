/*
 * Builds the About page afresh on each render: the product intro, a group of rows about this
 * build, then the credits. The version and maker come from values fixed at compile time, where an
 * unset one shortens or drops its row. The update and report rows depend instead on callbacks
 * found in the owner's context, so a page without an owner still draws, just with fewer rows.
 */
#include "Tinyquarter/Settings/Pages/AboutPage.hpp"

#include "GlimCore/Configuration/AppEdition.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Settings/Form/SettingsForm.hpp"
#include "Tinyquarter/Settings/Form/SettingsPageOwner.hpp"
#include "Tinyquarter/Settings/Pages/PageLinks.hpp"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace glim::app {
namespace {

// Null, empty and "0" all count as not set, so callers test one optional instead of three
// spellings.
std::optional<std::string> configured(const char* value) {
    if (value == nullptr || value[0] == '\0' || std::string(value) == "0") return std::nullopt;
    return std::string(value);
}

// The style takes the address of the colour rather than a copy. Width is fixed at 440 before
// fitting, so long text wraps at that width.
TextLabel* centred(const std::string& text, double points, QFont::Weight weight, const Colour& colour) {
    TextLabel::Style style;
    style.points = points;
    style.weight = weight;
    style.colour = &colour;
    style.lines.lineCap = 0;
    style.alignment = Qt::AlignHCenter;
    auto* label = new TextLabel(text, style);
    label->setFixedWidth(440);
    return settingsForm::fitted(label, 440);
}

QWidget* intro() {
    auto* block = new QWidget;
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 18, 0, 10);
    stack->setSpacing(6);
    // Without a window icon both the image and its extra gap are left out, and the name moves up
    // to the top.
    if (const QIcon icon = QApplication::windowIcon(); !icon.isNull()) {
        auto* image = new QLabel;
        image->setPixmap(icon.pixmap(96, 96));
        stack->addWidget(image, 0, Qt::AlignHCenter);
        stack->addSpacing(6);
    }
    stack->addWidget(
        centred(std::string(displayName(currentAppEdition())), 22, QFont::Bold, palette::label()), 0,
        Qt::AlignHCenter);
    stack->addWidget(
        centred("A pixel office for your coding agents.", 13, QFont::Normal, palette::secondaryLabel()), 0,
        Qt::AlignHCenter);
    stack->addSpacing(8);
    stack->addWidget(
        centred(
            "Built for those little moments when an agent needs permission and you are off doing something "
            "else. Every session becomes a character in your tiny pixel office, happily working at its desk, "
            "then trotting over when it needs you. One quick glance shows who is waiting, so you can help "
            "without hunting down the right terminal.",
            12, QFont::Normal, palette::secondaryLabel()),
        0, Qt::AlignHCenter);
    return block;
}

QPushButton* smallButton(const char* title) {
    auto* button = new QPushButton(title);
    button->setFont(QFont(button->font().family(), 11));
    return button;
}

}  // namespace

// Past the first line a version implies a build that differs from it, so reading *build there
// cannot hit an empty optional. Version "1.4" with build "1.4" gives "1.4", with build "212" it
// gives "1.4 (212)".
std::string versionText(const std::optional<std::string>& version, const std::optional<std::string>& build) {
    if (version && (!build || *build == *version)) return *version;
    if (version) return *version + " (" + *build + ")";
    if (build) return "build " + *build;
    return "development build";
}

AboutPage::AboutPage(QWidget* parent) : SettingsPage(parent) {}

void AboutPage::render(const SettingsConfigStore::Reading& reading) {
    // Comes before any installContent call, since it replaces what the last render put up;
    // measureContent closes the sequence once everything is in place.
    replaceContent(reading.failure);
    installContent(intro());
    auto* group = new settingsForm::Group;
    group->addRow(settingsForm::row(
                      "Version", "",
                      settingsForm::monospacedLabel(
                          versionText(configured(GLIM_APP_VERSION), configured(GLIM_APP_BUILD_NUMBER)), 12))
                      .view);
    // Two conditions guard the row: the context must offer the callback, and the callback must
    // return a status.
    if (owner && owner->context().updateStatus) {
        // No updater runs on this platform: the row says how this build is updated, and offers no
        // button that could never act.
        if (const std::optional<UpdateStatus> status = owner->context().updateStatus())
            group->addRow(settingsForm::row("Updates", status->settingsText()).view);
    }
    if (owner && owner->context().onReportProblem) {
        QPushButton* report = smallButton("Report a Problem\u2026");
        connect(report, &QPushButton::clicked, this, [this] {
            // Owner and callback are looked up again at the click, which may come long after the
            // render that tested them.
            if (owner && owner->context().onReportProblem) owner->context().onReportProblem();
        });
        group->addRow(
            settingsForm::row("Problems", "Shows exactly what would be sent before anything is.", report)
                .view);
    }
    // A maker's address without a name shows nothing; a name without an address becomes plain
    // text.
    if (const auto name = configured(GLIM_MADE_BY_NAME)) {
        const auto url = configured(GLIM_MADE_BY_URL);
        // The two branches have unrelated pointer types, so one is cast to QWidget* and the other
        // then converts to it.
        QWidget* madeBy = url ? static_cast<QWidget*>(linkButton(*name, *url, true))
                              : settingsForm::monospacedLabel(*name, 12);
        group->addRow(settingsForm::row("Made by", "", madeBy).view);
    }
    installContent(group);
    installContent(settingsForm::sectionLabel("CREDITS"));
    auto* credits = new settingsForm::Group;
    // Each row needs a caption of its own, as a widget can sit under only one parent.
    for (const char* title : {"Art", "Colours"}) {
        TextLabel* drawn = settingsForm::caption("Drawn for Glimagents");
        credits->addRow(settingsForm::row(title, "", drawn).view);
    }
    installContent(credits);
    measureContent();
}

}  // namespace glim::app
