/*
 * Builds the general settings page and carries its controls' changes to the owner's
 * SettingsContext and writers. The controls are made once and lent to fresh rows at every render,
 * while labels, previews and groups are built anew, so the pointers to those hold only until the
 * next render. Render fills the rows, then updateIslandControls and syncState settle what depends
 * on the current state. The layout, jump and sound handlers call the context and then read it
 * back, so the page shows what took effect and not what was clicked. Without an owner the handlers
 * do nothing.
 */
#include "Tinyquarter/Settings/General/GeneralPage.hpp"

#include "GlimDesktop/HotKeys/GlobalHotkey.hpp"
#include "Tinyquarter/Menu/OfficePresentation.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Settings/Form/SettingsForm.hpp"
#include "Tinyquarter/Settings/Form/SettingsPageOwner.hpp"
#include "Tinyquarter/Settings/General/AppIconPicker.hpp"
#include "Tinyquarter/Settings/General/HotkeyRecorderField.hpp"
#include "Tinyquarter/Settings/General/IslandViewPreview.hpp"
#include "Tinyquarter/Settings/General/SettingsAlertPreview.hpp"
#include "Tinyquarter/Settings/General/SettingsLayoutPreview.hpp"
#include "Tinyquarter/Widgets/SegmentedControl.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <exception>

namespace glim::app {
namespace {

constexpr const char* paused = "Paused \u2014 resume to change.";
constexpr const char* arrivalText = "Play a soft tap when an agent reaches your desk.";
constexpr const char* takenByAnother = "Taken by another program \u2014 choose another.";

// Passes the length along, since a string_view need not end in a null.
QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const char* layoutSubtitleFor(OfficePresentation layout) {
    switch (layout) {
        case OfficePresentation::floatingOffice:
            return "Keep the bar and office above other apps.";
        case OfficePresentation::floatingBar:
            return "Keep just the bar above other apps.";
        case OfficePresentation::windowed:
            return "Use a resizable office window with a taskbar entry.";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

constexpr const char* floatingNeedsTray =
    "Floating Office and Floating Bar need a system tray, which this desktop does not have.";

const char* officeHotkeySubtitleFor(OfficePresentation layout) {
    return layout == OfficePresentation::windowed ? "Brings the office window forward from any app."
                                                  : "Switches between Floating Office and Floating Bar.";
}

const char* modeSubtitle(IslandPreferences::Mode mode) {
    switch (mode) {
        case IslandPreferences::Mode::automatic:
            return "Show these alerts when the office is out of view.";
        case IslandPreferences::Mode::always:
            return "Show these alerts even when the office is visible.";
        case IslandPreferences::Mode::off:
            return "Agent alerts are off.";
    }
    return "";
}

// The way back from the text render puts in the list: the raw value is both what is shown and what
// is looked up. An empty list, as before the first render, gives nullopt.
std::optional<IslandPreferences::Mode> modeTitled(const QString& title) {
    for (const IslandPreferences::Mode mode : allIslandModes) {
        if (qt(rawValue(mode)) == title) return mode;
    }
    return std::nullopt;
}

QCheckBox* switchNamed(const char* name, QWidget* page) {
    auto* box = new QCheckBox(page);
    box->setAccessibleName(name);
    return box;
}

// The style takes the address of `colour`, so it must not be a temporary. The label comes without
// a parent: the caller gives it one or puts it in a layout.
TextLabel* wrapping(const std::string& text, double points, const Colour& colour) {
    TextLabel::Style style;
    style.points = points;
    style.colour = &colour;
    style.lines.lineCap = 0;
    return new TextLabel(text, style);
}

// Text that does not parse is shown as it stands, so an odd value in the configuration stays
// visible to the user.
std::string shownHotkey(const std::string& text) {
    const std::optional<desktop::HotkeySpec> spec = desktop::HotkeySpec::parse(text);
    return spec ? spec->display : text;
}

// Compares the parsed key and modifiers and not the text, so two spellings of one combination
// count as the same.
bool sameCombination(const desktop::HotkeySpec& one, const desktop::HotkeySpec& other) {
    return one.keysym == other.keysym && one.modifiers == other.modifiers;
}

}  // namespace

// Makes the controls that last as long as the page and wires them up. Their values come later,
// from render.
GeneralPage::GeneralPage(QWidget* parent)
    : SettingsPage(parent),
      layoutPicker_(new QComboBox(this)),
      jumpSwitch_(switchNamed("Jump between spots", this)),
      arrivalSwitch_(switchNamed("Sound on Arrival", this)),
      islandMode_(new QComboBox(this)),
      presentation_(new SegmentedControl({"Agent Glim", "Live Activities"}, "Presentation", this)),
      animationLabel_(wrapping("Animation", 11, palette::secondaryLabel())),
      islandAnimation_(new SegmentedControl({std::string(rawValue(IslandPreferences::Animation::landing)),
                                             std::string(rawValue(IslandPreferences::Animation::walking))},
                                            "Agent Glim animation", this)),
      presentationHelp_(wrapping("", 11, palette::secondaryLabel())),
      islandEvents_{},
      recoverySwitch_(switchNamed("Retry interrupted sessions", this)),
      recoveryKeepAwakeSwitch_(switchNamed("Keep Awake", this)),
      hotkeyField_(new HotkeyRecorderField(this)),
      officeHotkeyField_(new HotkeyRecorderField(this)) {
    // wrapping() gives labels without a parent; the page owns them like the other controls until a
    // row borrows them.
    animationLabel_->setParent(this);
    presentationHelp_->setParent(this);
    for (const OfficePresentation layout : allOfficePresentations)
        layoutPicker_->addItem(qt(toString(layout)));
    layoutPicker_->setAccessibleName("Layout");
    islandMode_->setAccessibleName("Show alerts");
    // Boxes stand in the order of allIslandEvents; render and islandChanged pair the two by index.
    for (std::size_t index = 0; index < islandEvents_.size(); ++index) {
        islandEvents_[index] = new QCheckBox(this);
        islandEvents_[index]->setAccessibleName(qt(title(allIslandEvents[index])));
        connect(islandEvents_[index], &QCheckBox::clicked, this, [this] { islandChanged(false); });
    }
    hotkeyField_->setAccessibleName("HUD hotkey");
    officeHotkeyField_->setAccessibleName("Office hotkey");
    // activated and clicked come from the user's action, not from setCurrentText or setChecked.
    // That lets render and syncState fill the controls without running these handlers and saving
    // what was just read.
    connect(layoutPicker_, &QComboBox::activated, this, [this] { layoutChanged(); });
    connect(jumpSwitch_, &QCheckBox::clicked, this, [this] { jumpToggled(); });
    connect(arrivalSwitch_, &QCheckBox::clicked, this, [this] { arrivalToggled(); });
    connect(islandMode_, &QComboBox::activated, this, [this] { islandChanged(false); });
    // A new presentation or animation asks the preview to replay; a change of mode or events does
    // not.
    presentation_->onChange = [this](int) { islandChanged(true); };
    islandAnimation_->onChange = [this](int) { islandChanged(true); };
    connect(recoverySwitch_, &QCheckBox::clicked, this, [this] { recoveryToggled(false); });
    connect(recoveryKeepAwakeSwitch_, &QCheckBox::clicked, this, [this] { recoveryToggled(true); });
    hotkeyField_->onCommit = [this](const std::string& text) { commitHotkey(Shortcut::hud, text); };
    officeHotkeyField_->onCommit = [this](const std::string& text) { commitHotkey(Shortcut::office, text); };
    hotkeyField_->onRecordingChanged = [this](bool recording) { recordingChanged(recording); };
    officeHotkeyField_->onRecordingChanged = [this](bool recording) { recordingChanged(recording); };
    // Hides the controls, which would otherwise lie loose on the page until render puts them in
    // rows.
    keepControls();
}

// With no display there is nothing to register with, so the key counts as free. Otherwise a trial
// registration with an empty handler answers by whether it succeeds.
bool GeneralPage::probeWithGrab(const desktop::HotkeySpec& spec) {
    if (!desktop::GlobalHotkey::displayAvailable()) return true;
    return desktop::GlobalHotkey::registerKey(spec, [] {}) != nullptr;
}

// The controls outlive every rebuild: lent to the new rows, taken back before the old rows go.
void GeneralPage::keepControls() {
    // A control lent to a row must be in this list, or it is deleted with that row and its member
    // is left pointing at nothing.
    std::vector<QWidget*> kept{
        layoutPicker_,   jumpSwitch_,       arrivalSwitch_,    islandMode_,     presentation_,
        animationLabel_, islandAnimation_,  presentationHelp_, recoverySwitch_, recoveryKeepAwakeSwitch_,
        hotkeyField_,    officeHotkeyField_};
    kept.insert(kept.end(), islandEvents_.begin(), islandEvents_.end());
    for (QWidget* control : kept) {
        // Hidden explicitly, so it does not appear by itself with its next row; render shows those
        // it has placed.
        control->hide();
        control->setParent(this);
    }
}

void GeneralPage::render(const SettingsConfigStore::Reading& reading) {
    // Before replaceContent, which schedules the old blocks for deletion along with the children
    // they still hold.
    keepControls();
    configuration_ = reading.configuration;
    replaceContent(reading.failure);
    // These labels and previews belonged to the old blocks. Null also tells syncState and
    // updateIslandControls that a part is not on the page, which is how they skip it.
    layoutSubtitle_ = officeHotkeySubtitle_ = hudHotkeySubtitle_ = jumpSubtitle_ = arrivalSubtitle_ =
        glimSubtitle_ = nullptr;
    layoutPreview_ = nullptr;
    alertPreview_ = nullptr;
    showsAlerts_ = showsAppIcons_ = false;
    // Without an owner there is no context to read, so the page ends here with just its heading
    // and the read failure note.
    if (!owner) return;
    const SettingsContext& context = owner->context();

    auto* presentationGroup = new settingsForm::Group;
    if (context.iconRenderer) {
        layoutPreview_ = new SettingsLayoutPreview(
            context.iconRenderer, context.layout ? context.layout() : OfficePresentation::floatingOffice,
            context.previewRoom ? context.previewRoom() : nullptr);
    }
    // The blank is a placeholder until syncState sets the text. An empty string would hide the
    // subtitle and make the row 36 high instead of 48, and setting the text later would not undo
    // that.
    const settingsForm::Row layoutRow = settingsForm::row("Layout", " ", layoutPicker_, layoutPreview_);
    layoutSubtitle_ = layoutRow.subtitle;
    presentationGroup->addRow(layoutRow.view);
    if (context.appIcons) {
        auto* picker = new AppIconPicker(
            context.appIcons,
            [this] {
                if (onAppIconChanged) onAppIconChanged();
            },
            [this](const AppIconSelection::Failure& failure) {
                if (owner) owner->alert(failure.message, failure.informative);
            });
        const settingsForm::Row iconRow =
            settingsForm::row("App icon", "On Glimagents' windows and in the application menu.", picker);
        // The 44-high icon buttons plus the row's margins of 7 above and below.
        iconRow.view->setMinimumHeight(58);
        presentationGroup->addRow(iconRow.view);
        showsAppIcons_ = true;
    }
    installContent(presentationGroup);

    auto* movementGroup = new settingsForm::Group;
    const settingsForm::Row jumpRow = settingsForm::row("Jump between spots", " ", jumpSwitch_);
    jumpSubtitle_ = jumpRow.subtitle;
    movementGroup->addRow(jumpRow.view);
    const settingsForm::Row arrivalRow = settingsForm::row("Sound on Arrival", arrivalText, arrivalSwitch_);
    arrivalSubtitle_ = arrivalRow.subtitle;
    movementGroup->addRow(arrivalRow.view);
    installContent(movementGroup);

    // The island's own choices, only where the shell has an island to give them to.
    if (context.islandPreferences) {
        const IslandPreferences preferences = context.islandPreferences();
        islandMode_->clear();
        for (const IslandPreferences::Mode mode : allIslandModes) islandMode_->addItem(qt(rawValue(mode)));
        // Matched by text against the items just added, so both must come from rawValue.
        islandMode_->setCurrentText(qt(rawValue(preferences.mode)));
        auto* alerts = new settingsForm::Group;
        const settingsForm::Row modeRow =
            settingsForm::row("Show alerts", modeSubtitle(preferences.mode), islandMode_);
        glimSubtitle_ = modeRow.subtitle;
        alerts->addRow(modeRow.view);
        // The presentation block shares the group with the mode above it and the events below it,
        // so separators fall between them.
        alerts->addRow(alertSection(preferences));
        for (std::size_t index = 0; index < islandEvents_.size(); ++index) {
            const IslandEvent event = allIslandEvents[index];
            // Stays null when there is no renderer or no badge for this event; the row then starts
            // with its title.
            QWidget* badge = nullptr;
            if (context.iconRenderer) {
                if (const std::optional<PixelImage> image = context.iconRenderer->eventBadge(event)) {
                    auto* view = new QLabel;
                    view->setPixmap(QPixmap::fromImage(image->rendered(image->size())));
                    view->setFixedSize(image->size());
                    badge = view;
                }
            }
            QCheckBox* box = islandEvents_[index];
            box->setChecked(preferences.events.contains(event));
            // With alerts off the boxes keep their ticks and are merely disabled, so the choice of
            // events stays in sight.
            box->setEnabled(preferences.mode != IslandPreferences::Mode::off);
            // Indented by 12 under the mode row; having no subtitle, it takes the lower height of
            // 36.
            alerts->addRow(settingsForm::row(std::string(title(event)), "", box, badge, 12).view);
        }
        installContent(alerts);
        showsAlerts_ = true;
    }

    auto* recovery = new settingsForm::Group;
    // The entries refer to functions inside the context and do not copy them, so the table is for
    // use within this call.
    const struct {
        QCheckBox* box;
        const std::function<std::optional<bool>()>& read;
        const char* title;
        const char* subtitle;
    } switches[] = {
        {recoverySwitch_, context.recoveryEnabled, "Retry interrupted sessions",
         "Usage limits wait for reset. Temporary API errors retry with backoff."},
        {recoveryKeepAwakeSwitch_, context.recoveryKeepAwakeEnabled, "Keep Awake",
         "On mains power, keeps this computer awake only while failed sessions are waiting to retry. When "
         "off, "
         "retries may wait until this computer wakes."},
    };
    for (const auto& entry : switches) {
        // No value means that nothing can tell the state: the box is unticked and disabled. A
        // value of false is unticked too, but can be clicked.
        const std::optional<bool> value = entry.read ? entry.read() : std::nullopt;
        entry.box->setChecked(value.value_or(false));
        entry.box->setEnabled(value.has_value());
        recovery->addRow(settingsForm::row(entry.title, entry.subtitle, entry.box).view);
    }
    auto* status = new QPushButton("View recovery status\u2026");
    connect(status, &QPushButton::clicked, this, [this] {
        if (owner) owner->presentRecoveryStatus();
    });
    recovery->addRow(
        settingsForm::row("Recovery status",
                          "Up to three attempts per session per day. Off status pauses recovery.", status)
            .view);
    installContent(recovery);
    installContent(settingsForm::note("Supports " + context.recoveryHarnesses +
                                      " local sessions with a messaging connection."));

    auto* hotkeys = new settingsForm::Group;
    hotkeyField_->setDisplay(shownHotkey(configuration_.globalHotkey));
    officeHotkeyField_->setDisplay(shownHotkey(configuration_.officeHotkey));
    // Taken only when the context can tell and says the key is not registered; with no such
    // function the usual subtitle stays.
    const bool hudTaken = context.hotkeyRegistered && !context.hotkeyRegistered(Shortcut::hud);
    const settingsForm::Row hudRow = settingsForm::row(
        "HUD hotkey", hudTaken ? takenByAnother : "Shows and hides the HUD over any app. Esc also closes it.",
        hotkeyField_);
    hudHotkeySubtitle_ = hudRow.subtitle;
    hotkeys->addRow(hudRow.view);
    const settingsForm::Row officeRow = settingsForm::row("Office hotkey", " ", officeHotkeyField_);
    officeHotkeySubtitle_ = officeRow.subtitle;
    hotkeys->addRow(officeRow.view);
    installContent(hotkeys);

    // The animation label and its control are left out on purpose: updateIslandControls decides
    // whether they show. When there is no alerts group, its controls stay hidden on the page.
    std::vector<QWidget*> shown{
        layoutPicker_, jumpSwitch_,       arrivalSwitch_, recoverySwitch_, recoveryKeepAwakeSwitch_,
        hotkeyField_,  officeHotkeyField_};
    if (showsAlerts_) {
        shown.insert(shown.end(), {islandMode_, presentation_, presentationHelp_});
        shown.insert(shown.end(), islandEvents_.begin(), islandEvents_.end());
    }
    for (QWidget* control : shown) control->show();
    // After the loop above, because this may hide the help text that the loop has just shown.
    if (showsAlerts_) updateIslandControls(context.islandPreferences(), false);
    // Fills the blank subtitles and refits them, so it must come before the measurement or the
    // page's height would miss their extra lines.
    syncState();
    measureContent();
}

// Sets the two segmented controls from `preferences` and lends them to a new block, beside a
// preview when icons can be drawn. Needs an owner, which render has checked. Visibility is left to
// updateIslandControls.
QWidget* GeneralPage::alertSection(const IslandPreferences& preferences) {
    const SettingsContext& context = owner->context();
    const bool supported = context.supportsLiveActivities;
    // Segment 1 is Live Activities. Where they are not supported, a saved wish for them shows as
    // segment 0, and the saved value itself is not touched here.
    presentation_->setSelectedSegment(supported && preferences.useLiveActivities ? 1 : 0);
    presentation_->setSegmentEnabled(1, supported);
    islandAnimation_->setSelectedSegment(preferences.animation == IslandPreferences::Animation::walking ? 1
                                                                                                        : 0);
    // The same width updateIslandControls fits the text to; a change to one needs the other.
    presentationHelp_->setFixedWidth(266);

    auto* block = new QWidget;
    auto* line = new QHBoxLayout(block);
    line->setContentsMargins(14, 12, 14, 12);
    line->setSpacing(18);
    if (context.iconRenderer) {
        alertPreview_ = new SettingsAlertPreview(
            context.iconRenderer, std::make_unique<IslandViewPreview>(context.iconRenderer, context.clock),
            *previewTimers, context.clock);
        line->addWidget(alertPreview_, 0, Qt::AlignVCenter);
        // 24 is the block's margins of 12 above and below the preview.
        block->setMinimumHeight(alertPreview_->height() + 24);
    }
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    // This label is made for the block and goes with it, unlike the four below, which are lent.
    column->addWidget(wrapping("Presentation", 11, palette::label()));
    column->addWidget(presentation_);
    column->addWidget(animationLabel_);
    column->addWidget(islandAnimation_);
    column->addWidget(presentationHelp_);
    line->addLayout(column);
    line->addStretch(1);
    return block;
}

// Shows what goes with the chosen presentation: the animation choice for Agent Glim, the help for
// Live Activities. `live` needs both the support and the wish, so an unsupported wish still shows
// the animation choice, with the help saying why.
void GeneralPage::updateIslandControls(const IslandPreferences& preferences, bool replay) {
    const bool supported = owner && owner->context().supportsLiveActivities;
    const bool live = supported && preferences.useLiveActivities;
    const bool on = preferences.mode != IslandPreferences::Mode::off;
    presentation_->setEnabled(on);
    animationLabel_->setVisible(!live);
    islandAnimation_->setVisible(!live);
    islandAnimation_->setEnabled(on && !live);
    // Hidden in one case: Live Activities are supported and Agent Glim is chosen instead.
    presentationHelp_->setVisible(!(supported && !preferences.useLiveActivities));
    // A live activity on this desktop is a notification that the server updates in place.
    std::string help = supported
                           ? "Alerts appear as a desktop notification that updates in place. If unavailable, "
                             "Agent Glim takes over."
                           : "Live Activities need a notification server that shows buttons.";
    presentationHelp_->setText(help);
    // The two help texts may wrap to different numbers of lines, so the height is worked out again
    // after each change.
    settingsForm::fitted(presentationHelp_, 266);
    // Set even while the help label is hidden, so a screen reader gets a description for either
    // choice.
    presentation_->setAccessibleDescription(qt(
        supported && !preferences.useLiveActivities ? "Agents glim in from the top of the screen." : help));
    if (alertPreview_) alertPreview_->configure(live, preferences.animation, on, replay);
}

// Reads the state again from the context and sets the controls and texts that depend on it,
// without building rows. A function the context lacks gets a fallback: the floating office for the
// layout, a paused switch for jump and sound.
void GeneralPage::syncState() {
    if (!owner) return;
    const SettingsContext& context = owner->context();
    const OfficePresentation layout = context.layout ? context.layout() : OfficePresentation::floatingOffice;
    layoutPicker_->setCurrentText(qt(toString(layout)));
    // With no function to ask, floating layouts count as available.
    const bool floating = !context.floatingLayoutsAvailable || context.floatingLayoutsAvailable();
    if (auto* items = qobject_cast<QStandardItemModel*>(layoutPicker_->model())) {
        for (int row = 0; row < items->rowCount(); ++row) {
            // The item's text is parsed back into a layout, so this does not depend on the order
            // of the list. The windowed layout is passed over and remains a choice without a tray.
            const auto choice = parseOfficePresentation(items->item(row)->text().toStdString());
            if (choice && *choice != OfficePresentation::windowed) items->item(row)->setEnabled(floating);
        }
    }
    layoutPicker_->setToolTip(floating ? QString() : qt(floatingNeedsTray));
    if (layoutPreview_) layoutPreview_->setChoice(layout);
    if (layoutSubtitle_) layoutSubtitle_->setText(floating ? layoutSubtitleFor(layout) : floatingNeedsTray);
    if (officeHotkeySubtitle_) {
        const bool taken = context.hotkeyRegistered && !context.hotkeyRegistered(Shortcut::office);
        officeHotkeySubtitle_->setText(taken ? takenByAnother : officeHotkeySubtitleFor(layout));
    }

    const std::optional<OfficeJumpState> jump = context.jumpState ? context.jumpState() : std::nullopt;
    // Three cases: no state gives an unticked, disabled switch; forced by the system gives a
    // ticked, disabled one; otherwise it can be clicked and shows what is in effect.
    jumpSwitch_->setEnabled(jump && !jump->forcedBySystem);
    jumpSwitch_->setChecked(jump && (jump->forcedBySystem || jump->effective));
    if (jumpSubtitle_) {
        jumpSubtitle_->setText(
            !jump ? paused
            : jump->forcedBySystem
                ? "Reduce Motion is on, so agents jump between spots. Let them walk from the "
                  "desktop settings."
                : "Agents hop to their next spot instead of walking.");
    }

    const std::optional<bool> arrival = context.arrivalSound ? context.arrivalSound() : std::nullopt;
    arrivalSwitch_->setEnabled(arrival.has_value());
    arrivalSwitch_->setChecked(arrival.value_or(false));
    if (arrivalSubtitle_) {
        // Without a function to ask, the office counts as not showing, so the text says the sound
        // is silent.
        const bool visible = context.officeVisible && context.officeVisible();
        arrivalSubtitle_->setText(!arrival  ? paused
                                  : visible ? arrivalText
                                            : std::string(arrivalText) +
                                                  " Silent while the office is not showing.");
    }
    // The texts just set may need more lines than those they replace, so their heights follow. 40
    // is the row's two margins of 14 and the gap of 12 before the control: beside one 120 wide,
    // the text is fitted at 600 - 40 - 120 = 440.
    const std::pair<TextLabel*, QWidget*> changed[] = {{layoutSubtitle_, layoutPicker_},
                                                       {officeHotkeySubtitle_, officeHotkeyField_},
                                                       {jumpSubtitle_, jumpSwitch_},
                                                       {arrivalSubtitle_, arrivalSwitch_}};
    for (const auto& [subtitle, control] : changed) {
        if (subtitle)
            settingsForm::fitted(subtitle, settingsForm::blockWidth - 40 - control->sizeHint().width());
    }
}

void GeneralPage::layoutChanged() {
    if (!owner) return;
    const std::optional<OfficePresentation> layout =
        parseOfficePresentation(layoutPicker_->currentText().toStdString());
    if (!layout) return;
    if (owner->context().onSetLayout) owner->context().onSetLayout(*layout);
    // If the layout was not taken up, this puts the list back on the one in force.
    syncState();
}

void GeneralPage::jumpToggled() {
    if (!owner) return;
    // The call only says "toggle" and carries no value. The box has already flipped itself, and
    // syncState then sets it to the state that resulted.
    if (owner->context().onToggleJump) owner->context().onToggleJump();
    syncState();
}

void GeneralPage::arrivalToggled() {
    if (!owner) return;
    // Works as in jumpToggled: the box's own new state is not passed on, and is replaced by what
    // is read back.
    if (owner->context().onToggleArrivalSound) owner->context().onToggleArrivalSound();
    syncState();
}

// Gathers the alert controls into one set of preferences and saves it whole. `replay` goes no
// further than the preview.
void GeneralPage::islandChanged(bool replay) {
    if (!owner || !owner->context().islandPreferences) return;
    const SettingsContext& context = owner->context();
    const std::optional<IslandPreferences::Mode> mode = modeTitled(islandMode_->currentText());
    // No known mode in the list means the controls have not been filled, so nothing is saved from
    // them.
    if (!mode) return;
    const IslandPreferences current = context.islandPreferences();
    // Starts from what is held now, so anything the controls do not set below is saved as it was.
    IslandPreferences chosen = current;
    chosen.mode = *mode;
    if (glimSubtitle_) glimSubtitle_->setText(modeSubtitle(*mode));
    const int animation = islandAnimation_->selectedSegment();
    // The segment is -1 when none is selected, and the animation then stays as it was. Segments
    // and allIslandAnimations must keep the same order.
    if (animation == 0 || animation == 1)
        chosen.animation = allIslandAnimations[static_cast<std::size_t>(animation)];
    // Unsupported, the control stands on segment 0 whatever was saved; reading it then would wipe
    // a wish for Live Activities.
    if (context.supportsLiveActivities) chosen.useLiveActivities = presentation_->selectedSegment() == 1;
    updateIslandControls(chosen, replay);
    // Built anew from the ticks, disabled boxes included: switching alerts off with two events
    // ticked saves both, and they are there when alerts come on again.
    chosen.events.clear();
    for (std::size_t index = 0; index < islandEvents_.size(); ++index) {
        if (islandEvents_[index]->isChecked()) chosen.events.insert(allIslandEvents[index]);
        islandEvents_[index]->setEnabled(*mode != IslandPreferences::Mode::off);
    }
    if (context.onSaveIslandPreferences) context.onSaveIslandPreferences(chosen);
}

// Serves both recovery switches; `keepAwake` picks the box and the matching pair of functions. A
// setter reports failure by throwing, and whatever gets past the try block is that failure.
void GeneralPage::recoveryToggled(bool keepAwake) {
    if (!owner) return;
    const SettingsContext& context = owner->context();
    QCheckBox* box = keepAwake ? recoveryKeepAwakeSwitch_ : recoverySwitch_;
    const auto& set = keepAwake ? context.onSetRecoveryKeepAwakeEnabled : context.onSetRecoveryEnabled;
    const auto& read = keepAwake ? context.recoveryKeepAwakeEnabled : context.recoveryEnabled;
    std::string failure;
    try {
        if (set) set(box->isChecked());
        return;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // The box already shows the refused choice, so it goes back to the value read now, or to
    // unticked if none can be read.
    box->setChecked(read ? read().value_or(false) : false);
    owner->alert("Recovery setting could not be saved", failure);
}

// Puts the field back on the key from the last render's configuration, then says why the new one
// was refused. Calls the owner unchecked, so the caller must have made sure there is one.
void GeneralPage::showHotkeyRefusal(Shortcut which, const std::string& message) {
    HotkeyRecorderField* field = which == Shortcut::hud ? hotkeyField_ : officeHotkeyField_;
    field->setDisplay(
        shownHotkey(which == Shortcut::hud ? configuration_.globalHotkey : configuration_.officeHotkey));
    owner->alert(message, "Choose another shortcut.");
}

// Refuses or saves a newly recorded key. Text that does not parse is dropped without an alert, and
// a refused key never reaches the writers.
void GeneralPage::commitHotkey(Shortcut which, const std::string& text) {
    if (!owner) return;
    const std::optional<desktop::HotkeySpec> spec = desktop::HotkeySpec::parse(text);
    if (!spec) return;
    const bool hud = which == Shortcut::hud;
    // One grab per combination in this program: the other key would lose its own.
    const std::optional<desktop::HotkeySpec> other =
        desktop::HotkeySpec::parse(hud ? configuration_.officeHotkey : configuration_.globalHotkey);
    // Comes before the probe, so a clash between the two hotkeys is named as such and not blamed
    // on another program. A hotkey that is unset or does not parse clashes with nothing.
    if (other && sameCombination(*spec, *other)) {
        showHotkeyRefusal(which, spec->display + " is already the " + (hud ? "office" : "HUD") + " hotkey.");
        return;
    }
    // Optional: with no probe set, the key goes straight to saving.
    if (probe && !probe(*spec)) {
        showHotkeyRefusal(which,
                          spec->display + " is already used by another program, often the window manager.");
        return;
    }
    if (hud)
        owner->writers().saveGlobalHotkey(text);
    else
        owner->writers().saveOfficeHotkey(text);
    // The program takes what the file now holds, never a key a failed save left out.
    const SettingsConfigStore::Reading saved = owner->context().store.read();
    // The file cannot be read back, so the callback is not run and no new key is announced.
    if (saved.failure) return;
    // Passes on the text read from the file, not `text`: after a save that left the old key in
    // place, the old key is what gets announced.
    const auto& changed = hud ? owner->context().onHotkeyChanged : owner->context().onOfficeHotkeyChanged;
    if (changed) changed(hud ? saved.configuration.globalHotkey : saved.configuration.officeHotkey);
}

// Both fields report here, at the start and at the end of a recording, and the context is not told
// which field it was.
void GeneralPage::recordingChanged(bool recording) {
    if (owner && owner->context().onHotkeyRecording) owner->context().onHotkeyRecording(recording);
}

}  // namespace glim::app
