/*
 * Builds the integrations page from state_ and carries out what its controls ask for. render()
 * takes in a new configuration, and draw() throws the old controls away and makes new ones from
 * content::build(). Controls save through the owner's writers or go through perform(), which
 * starts set-ups, option changes and repairs. That work runs off the main thread on copies, then
 * changes state_ back on the main thread and gathers the facts again. refreshDiagnostics() numbers
 * each gathering, so an overtaken one drops its result.
 */
#include "Tinyquarter/Settings/Harnesses/HarnessesPage.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Paths/AbbreviateHome.hpp"
#include "GlimHookTransport/Setup/IntegrationRepairs.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Settings/Form/SettingsForm.hpp"
#include "Tinyquarter/Settings/Form/SettingsPageOwner.hpp"
#include "Tinyquarter/Settings/Harnesses/HarnessHeadView.hpp"

namespace glim::app {

namespace {

namespace content = integrationsContent;
using content::Action;
using content::Dot;

const Colour& dotColour(Dot dot) {
    switch (dot) {
        case Dot::success:
            return palette::positive();
        case Dot::failure:
            return palette::negative();
        case Dot::warning:
            return palette::caution();
        case Dot::neutral:
            // Shares the colour below with any value outside the enumeration.
            break;
    }
    return palette::tertiaryLabel();
}

QWidget* statusText(const content::StatusLine& line) {
    return new settingsForm::StatusText(line.text, dotColour(line.dot), 11);
}

// The status line in the place of a row's subtitle.
void replaceSubtitle(const settingsForm::Row& row, QWidget* status) {
    // Searches the row for the column of texts that holds the subtitle, puts the status at the
    // same position and hides the subtitle, which stays owned by the row. Items that are widgets
    // have no layout and are passed over.
    auto* line = row.view->layout();
    for (int index = 0; index < line->count(); ++index) {
        auto* texts = qobject_cast<QVBoxLayout*>(line->itemAt(index)->layout());
        if (!texts) continue;
        const int at = texts->indexOf(row.subtitle);
        if (at < 0) continue;
        texts->insertWidget(at, status, 0, Qt::AlignLeft);
        row.subtitle->hide();
        row.view->setMinimumHeight(settingsForm::rowHeightWithSubtitle);
        return;
    }
}

}  // namespace

HarnessesPage::Diagnostics HarnessesPage::Diagnostics::standard(hooks::RelayExecutable launch) {
    return Diagnostics{
        .gather =
            [launch](const Configuration& configuration, std::stop_token stop) {
                // The registry is asked for when the closure runs, on the worker, and not when the
                // page is made. The same goes for the three closures below.
                const auto registry = adapters::AdapterCatalogue::registry();
                return SettingsDiagnostics::gather(configuration, launch, *registry, stop);
            },
        .diagnoseRepairs =
            [](const Configuration& configuration, std::stop_token stop) {
                const auto registry = adapters::AdapterCatalogue::registry();
                return SettingsDiagnostics::diagnoseRepair(configuration, *registry, stop);
            },
        .setupTargets =
            [](const Configuration& configuration, std::optional<HarnessID> only) {
                const auto registry = adapters::AdapterCatalogue::registry();
                return SettingsDiagnostics::setupTargets(configuration, only, *registry);
            },
        .install =
            [](const Configuration& configuration, const sys::Url& relay, std::optional<HarnessID> only) {
                const auto registry = adapters::AdapterCatalogue::registry();
                return SettingsDiagnostics::install(configuration, relay, only, *registry);
            },
    };
}

HarnessesPage::HarnessesPage(Diagnostics diagnostics, hooks::RelayExecutable currentLaunch, QWidget* parent)
    : SettingsPage(parent),
      diagnostics_(std::move(diagnostics)),
      currentLaunch_(std::move(currentLaunch)),
      dwell_(new SteppedNumberField(0, 3600, QStringLiteral("Notification dwell"), this)),
      knock_(new SteppedNumberField(0, 3600, QStringLiteral("Knock escalation"), this)),
      stall_(new SteppedNumberField(0, 3600, QStringLiteral("Stall threshold"), this)) {
    const std::pair<SteppedNumberField*, double Configuration::*> fields[] = {
        {dwell_, &Configuration::notificationDwellSeconds},
        {knock_, &Configuration::knockEscalationSeconds},
        {stall_, &Configuration::stallThresholdSeconds}};
    // The fields are made once and outlive the redraws; they stay hidden until drawTimes() puts
    // them in a row. The member pointer lets one handler save any of the three settings, and
    // without an owner a commit is dropped.
    for (const auto& [field, key] : fields) {
        field->hide();
        field->onCommit = [this, key](double value) {
            if (owner) owner->writers().saveNumber(value, key);
        };
    }
}

void HarnessesPage::render(const SettingsConfigStore::Reading& reading) {
    state_.configuration = reading.configuration;
    // Outcomes of a set-up belong to the reading they were shown with. The facts are kept, so the
    // page can be drawn at once and not wait for a gathering.
    state_.outcomes.reset();
    readFailure_ = reading.failure;
    draw();
    // The facts were gathered for other harness switches (a switch on this page, or a hand edit of
    // the file): a harness switched on would read "Checking…" until the next gathering.
    if (refreshedSwitches_ && *refreshedSwitches_ != HarnessSwitches::of(reading.configuration))
        refreshDiagnostics();
}

void HarnessesPage::clearTransientState() {
    // Leaves fixing and setupInProgress alone, as they stand for work that may still be running.
    // Nothing is redrawn here.
    state_.fixErrors.clear();
    state_.optionErrors.clear();
    state_.toggledThisRender = false;
}

// Finds the widget drawn for an equal action, or null if the last draw made none. The pointer is
// good until the next draw().
QWidget* HarnessesPage::control(const Action& action) const {
    for (const auto& [drawn, widget] : controls_) {
        if (drawn == action) return widget;
    }
    return nullptr;
}

std::optional<PixelImage> HarnessesPage::headImage(const SpriteVariantID& variant) const {
    if (!owner || !owner->context().iconRenderer) return std::nullopt;
    return owner->context().iconRenderer->character(variant, AgentIconRenderer::Style::head, false,
                                                    std::nullopt);
}

void HarnessesPage::draw() {
    // The redraw deletes the control that has the keyboard: the one drawn for its action takes it,
    // else the stop drawn in its place. The window's own focus widget counts, which a confirmation
    // over it leaves alone; a control disabled while its set-up runs holds the place until it ends.
    std::optional<KeyboardPlace> keyboard;
    QWidget* focused = window()->focusWidget();
    for (const auto& [drawn, widget] : controls_) {
        if (widget != focused) continue;
        const std::vector<QWidget*> stops = tabStops();
        keyboard =
            KeyboardPlace{drawn, static_cast<std::size_t>(std::ranges::find(stops, focused) - stops.begin())};
    }
    if (!keyboard && isVisible() && (focused == nullptr || !isAncestorOf(focused))) keyboard = heldKeyboard_;
    // A held place serves one redraw; giveKeyboardBack() holds it again if its control is still
    // disabled.
    heldKeyboard_.reset();
    // Takes the number fields out of the old content before it is replaced, or they would be
    // deleted along with it.
    for (SteppedNumberField* kept : {dwell_, knock_, stall_}) {
        kept->setParent(this);
        kept->hide();
    }
    replaceContent(readFailure_);
    // The pointers belong to the content just replaced, so they must go before new ones are added.
    // The search for the focused control above has to come earlier for the same reason.
    controls_.clear();
    // Three states: empty when no guide can be opened, otherwise whether it is pending, which is
    // false without a callback to ask.
    state_.setupGuidePending = std::nullopt;
    if (owner && owner->context().onOpenSetupGuide) {
        const auto& pending = owner->context().setupPending;
        state_.setupGuidePending = pending && pending();
    }
    state_.now = owner ? owner->context().clock->now() : Clock::system()->now();
    content_ = content::build(state_, currentLaunch_);
    for (const content::Group& group : content_.groups) {
        auto* box = new settingsForm::Group;
        for (const content::Row& row : group.rows) {
            auto* trailing = new QWidget;
            auto* line = new QHBoxLayout(trailing);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(6);
            if (row.monospaced) line->addWidget(settingsForm::monospacedLabel(*row.monospaced, 12));
            if (row.status) line->addWidget(statusText(*row.status));
            if (row.command) {
                auto* command = settingsForm::monospacedLabel(*row.command, 11);
                command->setFixedWidth(200);
                line->addWidget(command);
            }
            if (row.choice) {
                auto* model = new QStandardItemModel;
                for (const std::string& title : row.choice->titles)
                    model->appendRow(new QStandardItem(QString::fromStdString(title)));
                auto* popUp = new QComboBox;
                // The combo box does not own a model it is given, so the model is made its child
                // and goes when it goes.
                model->setParent(popUp);
                popUp->setModel(model);
                popUp->setCurrentIndex(row.choice->selected);
                popUp->setAccessibleName(QStringLiteral("Hold"));
                const HarnessID harness = row.choice->action.harness;
                // activated comes from the user's choice and not from setCurrentIndex(), so
                // drawing saves nothing. The scopes are looked up afresh because the facts may
                // have changed since the draw, hence the range check: with two scopes, index 2 is
                // ignored.
                connect(popUp, &QComboBox::activated, this, [this, harness](int index) {
                    const auto optIn = approvalOptIn(harness);
                    if (!optIn || index < 0 || index >= static_cast<int>(optIn->scopes.size())) return;
                    saveOptIn(harness, optIn->scopeKey, optIn->scopes[static_cast<std::size_t>(index)].value);
                });
                controls_.emplace_back(row.choice->action, popUp);
                line->addWidget(popUp);
            }
            if (row.entry) {
                auto* field = new QLineEdit(QString::fromStdString(row.entry->text));
                field->setPlaceholderText(QString::fromStdString(row.entry->placeholder));
                field->setFixedWidth(220);
                field->setAccessibleName(QStringLiteral("Custom tools"));
                const HarnessID harness = row.entry->action.harness;
                // Fires on Return and when the field loses the keyboard, so leaving the field
                // saves too.
                connect(field, &QLineEdit::editingFinished, this, [this, harness, field] {
                    const auto optIn = approvalOptIn(harness);
                    if (!optIn) return;
                    saveOptIn(harness, optIn->customKey,
                              content::customToolsValue(*optIn, field->text().toStdString()));
                });
                controls_.emplace_back(row.entry->action, field);
                line->addWidget(field);
            }
            if (row.button) {
                auto* button = new QPushButton(QString::fromStdString(row.button->title));
                button->setEnabled(row.button->enabled);
                // A copy, since content_ is replaced by the next draw while the handler lives as
                // long as its button. The true passed on matters to the toggle kinds alone.
                const Action action = row.button->action;
                connect(button, &QPushButton::clicked, this, [this, action] { perform(action, true); });
                controls_.emplace_back(action, button);
                line->addWidget(button);
            }
            if (row.isNote) {
                // A note has no place for trailing controls, so the unused holder is deleted. The
                // width leaves 14 on either side: the text is moved in by indent + 14 and is
                // indent + 28 narrower than the block.
                delete trailing;
                box->addRow(
                    settingsForm::inset(settingsForm::fitted(settingsForm::caption(row.title),
                                                             settingsForm::blockWidth - row.indent - 28),
                                        row.indent + 14));
                continue;
            }
            QWidget* leading = nullptr;
            if (row.head)
                leading =
                    new HarnessHeadView(headImage(row.head->variant), row.head->accentHex, row.head->name);
            if (row.toggle) {
                auto* box = new QCheckBox;
                box->setChecked(row.toggle->on);
                box->setEnabled(row.toggle->enabled);
                box->setAccessibleName(QString::fromStdString(row.toggle->accessibleName));
                const Action action = row.toggle->action;
                // clicked, not toggled, so that setChecked() in code cannot start an action.
                connect(box, &QCheckBox::clicked, this, [this, action](bool on) { perform(action, on); });
                controls_.emplace_back(action, box);
                // The head takes the leading place, which sends the check box to the trailing end;
                // without a head the box leads.
                if (row.head)
                    line->addWidget(box);
                else
                    leading = box;
            }
            // Counted after the toggle, which may be the one thing in the line. An empty holder is
            // given to no row and so has to be deleted here.
            const bool hasTrailing = line->count() > 0;
            const settingsForm::Row drawn = settingsForm::row(
                row.title, row.subtitle, hasTrailing ? trailing : nullptr, leading, row.indent);
            if (!hasTrailing) delete trailing;
            if (row.subtitleStatus) replaceSubtitle(drawn, statusText(*row.subtitleStatus));
            box->addRow(drawn.view);
        }
        installContent(box);
    }
    if (!content_.footnote.empty()) installContent(settingsForm::note(content_.footnote));
    drawTimes();
    measureContent();
    // Waits until all is installed, because the new tab stops are counted there.
    if (keyboard) giveKeyboardBack(*keyboard);
    if (onRepairNotice) {
        const std::vector<std::string> names =
            state_.facts ? state_.facts->outdatedHarnessNames() : std::vector<std::string>{};
        // An empty text says there is nothing to repair, which is also sent while there are no
        // facts. One name takes "needs", several take "need".
        onRepairNotice(names.empty() ? std::string()
                                     : repairNoticeList_.format(names) +
                                           (names.size() == 1 ? " needs repair" : " need repair"));
    }
}

void HarnessesPage::giveKeyboardBack(const KeyboardPlace& place) {
    // An enabled control for the same action takes the keyboard, a disabled one has its place
    // held, and a vanished one gives way to a stop at the old position.
    QWidget* again = control(place.action);
    if (again && again->isEnabled()) {
        again->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (again) {
        // The page itself keeps the keyboard meanwhile, so it goes to none of the other controls.
        heldKeyboard_ = place;
        setFocus(Qt::OtherFocusReason);
        return;
    }
    const std::vector<QWidget*> stops = tabStops();
    // The position is cut to the last stop: place 5 among four stops becomes 3. With no stops the
    // keyboard is left where it is.
    if (!stops.empty()) stops[std::min(place.stop, stops.size() - 1)]->setFocus(Qt::OtherFocusReason);
}

void HarnessesPage::drawTimes() {
    const Configuration& configuration = state_.configuration;
    const struct {
        const char* title;
        const char* subtitle;
        SteppedNumberField* field;
        double value;
    } rows[] = {
        {"Notification dwell", "A block waits this long before it notifies you.", dwell_,
         configuration.notificationDwellSeconds},
        {"Knock escalation", "A waiting agent knocks harder after this.", knock_,
         configuration.knockEscalationSeconds},
        {"Stall threshold", "A working agent with no events is treated as stalled.", stall_,
         configuration.stallThresholdSeconds},
    };
    auto* times = new settingsForm::Group;
    for (const auto& row : rows) {
        // The values are set on each draw, so a redraw shows the configuration's numbers in the
        // fields that were kept.
        row.field->setValue(row.value);
        times->addRow(settingsForm::row(row.title, row.subtitle, row.field).view);
        // Undoes the hide() with which draw() set the field aside.
        row.field->show();
    }
    installContent(times);
    if (owner) {
        installContent(
            settingsForm::note("Saved to " + abbreviateHome(filePath(owner->context().store.url)) +
                               ". A hand edit and a pane edit are the same edit; the pane re-reads the file "
                               "when it opens."));
    }
}

void HarnessesPage::refreshDiagnostics() {
    // Read from the store and not from state_, so the facts describe what is saved now.
    const Configuration configuration = owner ? owner->context().store.load() : state_.configuration;
    // Noted before the gathering starts, so a render() in the meantime with the same switches does
    // not start another.
    refreshedSwitches_ = HarnessSwitches::of(configuration);
    runRefresh(configuration, ++generation_);
}

// Works in two rounds, each ending in a draw: first the facts, then the repairs. The configuration
// is taken by value because it must last across the waits.
MainTask HarnessesPage::runRefresh(Configuration configuration, int generation) {
    auto gathering =
        offMain(this, [gather = diagnostics_.gather, configuration] { return gather(configuration, {}); });
    SettingsDiagnostics::Facts facts = co_await gathering;
    // If gathering 4 begins while 3 is waiting, 3 finds generation_ at 4 and stops, leaving the
    // page to the newer one.
    if (generation != generation_) co_return;
    if (onIntegrationFacts) onIntegrationFacts(facts);
    // Carries the repairs already known into this first draw, so offers do not vanish while they
    // are checked again. Adapters that are switched off lose theirs. facts itself stays without
    // them, so the second round does not mix old repairs with new.
    SettingsDiagnostics::Facts shown = facts;
    if (state_.facts) {
        for (const auto& adapter : facts.adapters) {
            if (!adapter.enabled) continue;
            const HarnessID harness{adapter.id};
            if (const auto kept = state_.facts->repairs.find(harness); kept != state_.facts->repairs.end())
                shown.repairs.insert(*kept);
            if (state_.facts->repairChecksTimedOut.contains(harness))
                shown.repairChecksTimedOut.insert(harness);
        }
    }
    state_.facts = shown;
    draw();
    // A request made before there were facts is served here, after state_.facts is set, since
    // setUp() needs it. It is cleared first so it runs once. An overtaken gathering never gets
    // this far and leaves it for the next.
    if (pendingSetUp_) {
        const HarnessID harness = pendingSetUp_->first;
        pendingSetUp_.reset();
        setUp(harness);
    }

    auto checking = offMain(this, [diagnose = diagnostics_.diagnoseRepairs, configuration] {
        return diagnose(configuration, {});
    });
    SettingsDiagnostics::RepairFacts repairs = co_await checking;
    if (generation != generation_) co_return;
    facts.repairs = std::move(repairs.repairs);
    facts.repairChecksTimedOut = std::move(repairs.timedOut);
    // Must come after the new repairs are in facts and before facts is moved into state_.
    integrationsContent::keepOfferedFixErrors(state_.fixErrors, facts);
    state_.facts = std::move(facts);
    finishedGeneration_ = generation;
    draw();
}

void HarnessesPage::requestSetUp(const HarnessID& harness, const std::string& name) {
    // Without facts or while the page is hidden, the request waits for the next gathering, and a
    // later request replaces an earlier one.
    if (state_.facts && isVisible()) {
        setUp(harness);
        return;
    }
    pendingSetUp_ = std::pair(harness, name);
}

void HarnessesPage::perform(const Action& action, bool on) {
    switch (action.kind) {
        case Action::Kind::setUpAll:
            // fixing maps a repair's id to its harness. Setting up everything waits until no
            // repair runs at all, while a single harness is held back just by a repair of its own.
            if (state_.fixing.empty()) setUp(std::nullopt);
            return;
        case Action::Kind::setUpHarness:
            if (std::ranges::none_of(state_.fixing,
                                     [&](const auto& entry) { return entry.second == action.harness; }))
                setUp(action.harness);
            return;
        case Action::Kind::confirmOption:
            confirmOption(action.harness);
            return;
        case Action::Kind::copyCommand:
            QApplication::clipboard()->setText(QString::fromStdString(action.text));
            return;
        case Action::Kind::toggleAdapter:
            if (!owner) return;
            // Set before the save, because the save renders the page and the draw must already see
            // it.
            state_.toggledThisRender = true;
            // The save renders the page, which gathers the facts for the new switches.
            owner->writers().saveAdapterEnabled(action.harness.rawValue, on);
            return;
        case Action::Kind::toggleOption:
            if (!state_.facts || state_.setupInProgress) return;
            if (const auto option = state_.facts->options.find(action.harness);
                option != state_.facts->options.end())
                runOptionChange(action.harness, option->second.savePreference, on);
            return;
        case Action::Kind::toggleOptIn:
            if (const auto optIn = approvalOptIn(action.harness); optIn && owner) {
                // Recorded before the save, so a draw that the save causes already knows of the
                // toggle.
                state_.approvalsToggled.insert(action.harness);
                saveOptIn(action.harness, optIn->enabledKey, on ? "on" : "off");
                // Asked for outright, because render() gathers again only when the harness
                // switches differ.
                refreshDiagnostics();
            }
            return;
        case Action::Kind::chooseOptInScope:
        case Action::Kind::editOptInCustomTools:
            // Their controls save through their own handlers, which carry the chosen value.
            return;
        case Action::Kind::openSetupGuide:
            if (owner && owner->context().onOpenSetupGuide) owner->context().onOpenSetupGuide();
            return;
        case Action::Kind::fix:
            if (!state_.facts || state_.setupInProgress || state_.fixing.contains(action.text)) return;
            // The action carries just the repair's id, so the repair is looked up in the current
            // facts. One that is no longer offered, or cannot be performed, does nothing.
            if (const auto offered = state_.facts->repairs.find(action.harness);
                offered != state_.facts->repairs.end()) {
                for (const auto& repair : offered->second) {
                    if (repair.id == action.text && repair.isPerformable) runFix(repair, action.harness);
                }
            }
            return;
    }
}

std::optional<hooks::ApprovalOptIn> HarnessesPage::approvalOptIn(const HarnessID& harness) const {
    // Empty when there are no facts yet, when the harness is not among the adapters or when its
    // adapter has no opt-in; callers treat these alike and do nothing.
    if (!state_.facts) return std::nullopt;
    for (const auto& fact : state_.facts->adapters) {
        if (fact.id == harness.rawValue) return fact.approvalOptIn;
    }
    return std::nullopt;
}

void HarnessesPage::saveOptIn(const HarnessID& harness, const std::string& key, const std::string& value) {
    if (owner) owner->writers().saveApprovalOptIn(harness.rawValue, key, value);
}

void HarnessesPage::setUp(std::optional<HarnessID> harness) {
    // A set-up needs the facts and a relay, and gives way to one that is running or to a
    // confirmation still open.
    if (!state_.facts || !state_.facts->launch.relay || state_.setupInProgress || sheetShown_ || !owner)
        return;
    runSetUpConfirmation(owner->context().store.load(), std::move(harness));
}

// Lists what would be set up, asks, and passes the answer to runSetUp(). The arguments are values
// because a reference could dangle once the coroutine waits.
MainTask HarnessesPage::runSetUpConfirmation(Configuration configuration, std::optional<HarnessID> harness) {
    sheetShown_ = true;
    // Copied, as a gathering that ends during the wait below replaces state_.facts.
    const SettingsDiagnostics::Facts facts = *state_.facts;
    const sys::Url relay = *facts.launch.relay;
    auto listing = offMain(this, [targets = diagnostics_.setupTargets, configuration, harness] {
        return targets(configuration, harness);
    });
    const std::vector<SettingsDiagnostics::SetupTarget> targets = co_await listing;
    // The owner may have gone during the wait. sheetShown_ has to be cleared on this way out too,
    // or setUp() would refuse from then on.
    if (!owner) {
        sheetShown_ = false;
        co_return;
    }
    std::map<HarnessID, hooks::IntegrationOption> offered;
    for (const auto& [id, option] : facts.options) {
        // Offers the options that can be changed, belong to the chosen harness or to any when none
        // was chosen, and whose adapter is switched on.
        if (option.canChange && (!harness || id == *harness) && configuration.isAdapterEnabled(id.rawValue))
            offered.emplace(id, option);
    }
    const std::optional<std::string> name =
        harness ? std::optional(content::displayName(facts, *harness)) : std::nullopt;
    desktop::Dialogs::Request request;
    request.message = name ? "Set up " + *name + "?" : "Set up agent integrations?";
    request.informative = content::setUpConfirmationText(name, targets, abbreviateHome(filePath(relay)));
    request.buttons =
        targets.empty() ? std::vector<std::string>{"Cancel"} : std::vector<std::string>{"Set Up", "Cancel"};
    // Cancel is the last button in both cases: index 0 when it stands alone, 1 beside "Set Up".
    request.escapeButton = request.buttons.size() - 1;
    // The dialog owns the check boxes and may delete them before its answer; their states live here.
    auto choices = std::make_shared<std::map<HarnessID, bool>>();
    if (!offered.empty()) {
        auto* accessory = new QWidget;
        auto* stack = new QVBoxLayout(accessory);
        stack->setContentsMargins(0, 0, 0, 0);
        for (const auto& [id, option] : offered) {
            auto* box = new QCheckBox(QString::fromStdString(option.title));
            box->setChecked(option.isOn);
            stack->addWidget(box);
            stack->addWidget(settingsForm::caption(option.detail));
            (*choices)[id] = option.isOn;
            connect(box, &QCheckBox::toggled, this,
                    [choices, harness = id](bool on) { (*choices)[harness] = on; });
        }
        request.accessory = accessory;
    }
    const bool canSetUp = !targets.empty();
    // The answer may come after the page is gone, so the callback must not rely on this.
    QPointer<HarnessesPage> self(this);
    owner->ask(std::move(request),
               [self, canSetUp, choices, configuration, harness, relay, offered](std::size_t chosen) {
                   if (!self) return;
                   // Cleared for any answer, a cancel included, before the decision below.
                   self->sheetShown_ = false;
                   // Index 0 means "Set Up" just when there are targets; with none, it is the lone
                   // Cancel button.
                   if (!canSetUp || chosen != 0) return;
                   self->runSetUp(configuration, harness, relay, offered, *choices);
               });
}

MainTask HarnessesPage::runSetUp(Configuration configuration, std::optional<HarnessID> harness,
                                 sys::Url relay, std::map<HarnessID, hooks::IntegrationOption> options,
                                 std::map<HarnessID, bool> choices) {
    // The dialog was open in between, and an option change may have started meanwhile.
    if (state_.setupInProgress) co_return;
    state_.setupInProgress = true;
    // Draws with the flag set, so the page shows the set-up as running before the work begins.
    draw();
    struct Result {
        std::vector<hooks::IntegrationSetup::Outcome> outcomes;
        std::map<HarnessID, std::string> errors;
    };
    auto running =
        offMain(this, [install = diagnostics_.install, configuration, harness, relay, options, choices] {
            Result result{install(configuration, relay, harness), {}};
            // The options are applied after the installation, in the same stretch of work off the
            // main thread.
            result.errors = SettingsDiagnostics::applyOptionChoices(options, choices, {});
            return result;
        });
    Result result = co_await running;
    // choices holds all the options that were offered, so one that worked this time also loses the
    // error of an earlier attempt.
    for (const auto& [id, wanted] : choices) {
        if (const auto error = result.errors.find(id); error != result.errors.end())
            state_.optionErrors[id] = error->second;
        else
            state_.optionErrors.erase(id);
    }
    // The outcomes are reported before they are moved into state_ below.
    if (owner && owner->context().onSetupOutcomes) owner->context().onSetupOutcomes(result.outcomes);
    // Cleared before the draw, which would otherwise still show the set-up as running.
    state_.setupInProgress = false;
    state_.outcomes = std::move(result.outcomes);
    draw();
    if (owner) refreshDiagnostics();
}

void HarnessesPage::confirmOption(const HarnessID& harness) {
    if (!state_.facts || state_.setupInProgress || !owner) return;
    const auto found = state_.facts->options.find(harness);
    if (found == state_.facts->options.end()) return;
    const hooks::IntegrationOption option = found->second;
    // A missing integration is "Set Up", any other status "Repair"; the same word serves as the
    // title's verb and as the button.
    const std::string word =
        option.status == hooks::GeneratedIntegrationStatus::missing ? "Set Up" : "Repair";
    desktop::Dialogs::Request request;
    request.message = word + " " + option.installationTitle + "?";
    request.informative = option.detail;
    request.buttons = {word, "Cancel"};
    request.escapeButton = 1;
    QPointer<HarnessesPage> self(this);
    owner->ask(std::move(request), [self, harness, option](std::size_t chosen) {
        // Passes the option's own present state, so confirming writes the integration again
        // without switching it on or off.
        if (self && chosen == 0) self->runOptionChange(harness, option.setEnabled, option.isOn);
    });
}

MainTask HarnessesPage::runOptionChange(HarnessID harness, hooks::IntegrationOption::Operation operation,
                                        bool on) {
    // An empty operation is turned away before the flag is set, as calling it would throw.
    if (state_.setupInProgress || !operation) co_return;
    state_.setupInProgress = true;
    state_.optionErrors.erase(harness);
    draw();
    auto changing = offMain(this, [operation, on]() -> std::optional<std::string> {
        try {
            operation(on, {});
            return std::nullopt;
        } catch (const Error& error) {
            return error.description();
        }
    });
    const std::optional<std::string> failure = co_await changing;
    if (failure) state_.optionErrors[harness] = *failure;
    state_.setupInProgress = false;
    // There is no draw at this point; the page is redrawn when the new facts arrive, together with
    // any error.
    refreshDiagnostics();
}

MainTask HarnessesPage::runFix(hooks::IntegrationRepair repair, HarnessID harness) {
    state_.fixing[repair.id] = harness;
    // A new attempt removes the message left by the last one.
    state_.fixErrors.erase(repair.id);
    draw();
    const double deadline = owner ? owner->context().repairDeadline : 30.0;
    QPointer<HarnessesPage> self(this);
    const std::string id = repair.id;
    auto fixing = offMain(this, [repair, deadline, self, id] {
        return hooks::IntegrationRepairs::perform(repair, hooks::IntegrationRepairs::Seconds(deadline),
                                                  [self, id] {
                                                      // Nothing else takes the repair out of fixing. One
                                                      // that has passed its deadline therefore stays
                                                      // marked as running until this call comes, and
                                                      // perform() refuses to start it again. Posting keeps
                                                      // the change to state_ on the main thread, where
                                                      // self is checked.
                                                      postToMain([self, id] {
                                                          if (!self) return;
                                                          self->state_.fixing.erase(id);
                                                          self->draw();
                                                      });
                                                  });
    });
    const hooks::IntegrationRepairs::Outcome outcome = co_await fixing;
    // Timing out and failing leave a message under the repair's id; any other outcome leaves none.
    if (std::holds_alternative<hooks::IntegrationRepairs::TimedOut>(outcome)) {
        state_.fixErrors[id] = {
            harness, "Did not finish within " +
                         hooks::IntegrationRepairs::limitText(hooks::IntegrationRepairs::Seconds(deadline)) +
                         ". It may still be running."};
    } else if (const auto* failed = std::get_if<hooks::IntegrationRepairs::Failed>(&outcome)) {
        state_.fixErrors[id] = {harness, hooks::IntegrationRepairs::describe(failed->error)};
    }
    draw();
    // Gathers anew after any outcome, so the offers reflect what the repair did.
    if (owner) refreshDiagnostics();
}

}  // namespace glim::app
