/*
 * Rebuilds the Watch page on each render from the configuration, the connected harnesses and the
 * Watch ledger. render first fills watchers_, ruleRows_ and pairRows_, then lays them out, and
 * finally starts a read of today's counts away from the main thread. Settings are saved through
 * the owner's writers, while changes to the ledger go through changeLedger. Buttons remember
 * indexes into the lists of their own render, so lists and buttons must be replaced together.
 * render_ numbers the renders, letting a late result see that its widgets are gone, and changing_
 * refuses a second ledger change meanwhile.
 */
#include "Tinyquarter/Settings/Watch/WatchSettingsPage.hpp"

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Paths/AbbreviateHome.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Settings/Form/SettingsForm.hpp"
#include "Tinyquarter/Settings/Form/SettingsPageOwner.hpp"
#include "Tinyquarter/Settings/Form/SingleLine.hpp"
#include "Tinyquarter/Settings/Watch/AttemptBudget.hpp"
#include "Tinyquarter/Watch/WatchBudgetBar.hpp"
#include "Tinyquarter/Watch/WatchLayout.hpp"
#include "Tinyquarter/Watch/WatchModelPicker.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/Widgets/TintedBox.hpp"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace glim::app {
namespace {

const sys::Log log("settings");

constexpr int nameColumn = 129;
constexpr int letterColumn = 286;
constexpr int budgetColumn = 60;
constexpr int columnSpacing = 14;
// Two columns and the gap between them fill the block.
constexpr int columnWidth = (settingsForm::blockWidth - columnSpacing) / 2;
constexpr int budgetFieldWidth = 76;
// Outside text shown on one line: names, endpoints, recipients and paths from the ledger.
constexpr std::size_t shownLimit = 200;

TextLabel* wrapping(const std::string& text, double points, QFont::Weight weight, const Colour& colour) {
    return makeWrappingLabel(text, points, weight, colour);
}

QWidget* columnHeading(const std::string& text) {
    return wrapping(text, 9.5, QFont::DemiBold, palette::secondaryLabel());
}

// Three columns of fixed widths, 8 apart and centred; the space after the third stays empty.
QWidget* tableRow(QWidget* first, QWidget* second, QWidget* third) {
    // The columns and gaps take 129 + 8 + 286 + 8 + 60 = 491 of the row's width.
    auto* row = new QWidget;
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setColumnMinimumWidth(0, nameColumn);
    grid->setColumnMinimumWidth(1, letterColumn);
    grid->setColumnMinimumWidth(2, budgetColumn);
    grid->setColumnStretch(3, 1);
    first->setFixedWidth(nameColumn);
    // A maximum, not a fixed width: short content keeps its own size at the left of the column.
    second->setMaximumWidth(letterColumn);
    third->setFixedWidth(budgetColumn);
    grid->addWidget(first, 0, 0, Qt::AlignVCenter);
    grid->addWidget(second, 0, 1, Qt::AlignVCenter | Qt::AlignLeft);
    grid->addWidget(third, 0, 2, Qt::AlignVCenter);
    return row;
}

QWidget* tintedRow(QWidget* content, int inset) {
    return makeTintedBox(content, palette::settingsGroupFill(), 1, &palette::settingsGroupBorder(), 1, inset);
}

// Rows 1 point apart in a box of the group's fill and border.
QWidget* listBox(const std::vector<QWidget*>& rows) {
    return tintedRow(makeFullWidthColumn(rows, 1), 0);
}

// A form row fitted to a half column, its title and subtitle wrapped at that width: a pair's title
// ends with the watcher's name, which says what its button acts on.
QWidget* columnRow(const std::string& title, const std::string& subtitle, QWidget* trailing) {
    const settingsForm::Row row = settingsForm::row(title, subtitle, trailing);
    // The control's hint is clamped between its minimum and maximum. A budget field is fixed at
    // 76, so its hint is ignored and the text gets columnWidth - 28 - 76 - 12 = columnWidth - 116.
    int textWidth = columnWidth - 28;
    // What the row gives the control: a field of a fixed width takes that, whatever it hints.
    if (trailing)
        textWidth -= trailing->sizeHint()
                         .boundedTo(trailing->maximumSize())
                         .expandedTo(trailing->minimumSize())
                         .width() +
                     12;
    // The title's line cap is lifted before it is fitted, so that its height is measured for all
    // its wrapped lines.
    TextLabel::Style wrapping = row.title->style();
    wrapping.lines.lineCap = 0;
    row.title->setStyle(wrapping);
    // At the width its height is measured for: the row holds it to the left at its own width.
    row.title->setFixedWidth(textWidth);
    settingsForm::fitted(row.title, textWidth);
    settingsForm::fitted(row.subtitle, textWidth);
    return row.view;
}

// A rule or pair can name a harness that is not among the identities; its raw id then stands in
// for the name.
std::string nameFor(const std::map<std::string, std::string>& names, const HarnessID& harness) {
    const auto found = names.find(harness.rawValue);
    return singleLine(found == names.end() ? harness.rawValue : found->second, shownLimit);
}

// "/home/me/app/" gives "app", and text without a slash comes back whole. "/" stays "/", since
// cutting after its slash would leave nothing to show.
std::string lastPathComponent(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.ends_with('/')) trimmed.pop_back();
    const auto slash = trimmed.rfind('/');
    return slash == std::string::npos || trimmed.size() == 1 ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace

// The two budget fields and the checkbox live as long as the page; each render moves them into the
// new content. They stay hidden until they have a place there.
WatchSettingsPage::WatchSettingsPage(QWidget* parent)
    : SettingsPage(parent),
      sessionCalls_(new QLineEdit(this)),
      dailyCalls_(new QLineEdit(this)),
      sameHarness_(new QCheckBox(this)) {
    sessionCalls_->setAccessibleName("Letter attempts per session");
    dailyCalls_->setAccessibleName("Letter attempts per watcher per day");
    for (QLineEdit* field : {sessionCalls_, dailyCalls_}) {
        field->setAlignment(Qt::AlignRight);
        field->setFixedWidth(budgetFieldWidth);
        field->hide();
    }
    sameHarness_->setAccessibleName("Let a harness watch its own sessions");
    sameHarness_->hide();
    // clicked is emitted for the user's clicks but not for setChecked, so filling in the box
    // during a render saves nothing.
    connect(sameHarness_, &QCheckBox::clicked, this, [this] { changeSameHarness(); });
}

void WatchSettingsPage::render(const SettingsConfigStore::Reading& reading) {
    // Counted up first: whatever still waits on an earlier render will find a different number and
    // leave the new widgets alone.
    ++render_;
    for (QWidget* kept : std::initializer_list<QWidget*>{sessionCalls_, dailyCalls_, sameHarness_}) {
        // Taken back before replaceContent, so these inputs are not part of the content being
        // replaced.
        kept->setParent(this);
        kept->hide();
    }
    const Configuration& configuration = reading.configuration;
    const WatchPreferences& preferences = configuration.watch;
    // Without an owner the page still renders, with no adapters or identities and the state
    // directory from the configuration.
    const SettingsContext* context = owner ? &owner->context() : nullptr;
    adapters_ = context && context->watchAdapters ? context->watchAdapters()
                                                  : std::vector<std::shared_ptr<HarnessAdapter>>{};
    identities_ =
        context && context->watchIdentities ? context->watchIdentities() : std::vector<HarnessIdentity>{};
    // These lists hold plain pointers to the previous render's widgets, so they are emptied before
    // that content goes.
    watchers_.clear();
    modelPickers_.clear();
    ruleRows_.clear();
    pairRows_.clear();
    saveBudgets_ = nullptr;
    changing_ = false;
    replaceContent(reading.failure);
    installContent(
        settingsForm::caption("Another harness reads a session you choose and leaves a letter. Watchers "
                              "never answer, stop or write to the "
                              "session."));
    std::optional<std::string> stateDirectory =
        context && context->watchStateDirectory ? context->watchStateDirectory() : std::nullopt;
    // The context's state directory comes first, the configuration's is the fallback. The ledger
    // object is made anew each time, so a changed directory takes effect with the next render.
    ledger_.emplace(WatchLedger::filePath(stateDirectory.value_or(filePath(configuration.stateDirectory()))));

    std::map<std::string, std::string> names;
    // emplace keeps the first name if an id comes twice.
    for (const HarnessIdentity& identity : identities_)
        names.emplace(identity.id.rawValue, identity.displayName);

    const std::vector<Watcher> watchers = watcherList();
    std::vector<QWidget*> table{settingsForm::inset(
        tableRow(columnHeading("WATCHER"), columnHeading("THE LETTER"), columnHeading("BUDGET IN")), 10)};
    std::vector<QWidget*> spentLines;
    for (const Watcher& watcher : watchers) {
        table.push_back(makeWatcherRow(watcher, preferences));
        // makeSpentLine works on watchers_.back(), so it must directly follow the makeWatcherRow
        // call that added this watcher. Watchers that are not available get no line.
        if (watchers_.back().available) spentLines.push_back(makeSpentLine(watcher));
    }
    if (watchers.empty())
        table.push_back(settingsForm::inset(
            wrapping("No harnesses connected", 11, QFont::Normal, palette::secondaryLabel()), 10));
    QWidget* tableColumn = makeFullWidthColumn(table, 5);
    tableColumn->setFixedWidth(settingsForm::blockWidth);
    installContent(tableColumn);

    sessionCalls_->setText(QString::number(preferences.callsPerSession));
    dailyCalls_->setText(QString::number(preferences.callsPerDay));
    sameHarness_->setChecked(preferences.allowsSameHarness);
    auto* sameGroup = new settingsForm::Group;
    sameGroup->addRow(
        settingsForm::row("Let a harness watch its own sessions", "Less independent", sameHarness_).view);
    installContent(sameGroup);
    sameHarness_->show();

    // Both lists must be filled before makeRightColumn, which builds its rows from them.
    listRepositoryRules(names);
    listPairs(names);
    auto* columns = new QWidget;
    auto* line = new QHBoxLayout(columns);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(columnSpacing);
    line->addWidget(makeLeftColumn(spentLines), 1, Qt::AlignTop);
    line->addWidget(makeRightColumn(), 1, Qt::AlignTop);
    installContent(columns);
    measureContent();

    // Started last, since it picks its watchers by the spent labels made above. It returns at its
    // first wait, and the counts are filled in later.
    readSpentToday(preferences.callsPerDay);
    if (isSelectedPage()) reloadModelPickers();
}

// Identities come first, in their own order, each with its adapter or with null and -1; adapters
// without an identity follow. Identities A and B with adapters B and C give A (-1), B (0) and C
// (1).
std::vector<WatchSettingsPage::Watcher> WatchSettingsPage::watcherList() const {
    const auto adapterFor = [&](const HarnessID& id) -> std::pair<std::shared_ptr<HarnessAdapter>, int> {
        for (std::size_t index = 0; index < adapters_.size(); ++index)
            if (adapters_[index]->identity().id == id) return {adapters_[index], static_cast<int>(index)};
        return {nullptr, -1};
    };
    std::vector<Watcher> list;
    for (const HarnessIdentity& identity : identities_) {
        auto [adapter, index] = adapterFor(identity.id);
        list.push_back({identity, std::move(adapter), index});
    }
    for (std::size_t index = 0; index < adapters_.size(); ++index) {
        const HarnessIdentity identity = adapters_[index]->identity();
        const bool listed = std::ranges::any_of(
            identities_, [&](const HarnessIdentity& one) { return one.id == identity.id; });
        if (!listed) list.push_back({identity, adapters_[index], static_cast<int>(index)});
    }
    return list;
}

// Adds one WatcherRow to watchers_ and returns its view. A watcher is available when its adapter
// has a selected letter model or a command line. With a command line the middle column is a model
// picker, otherwise a text.
QWidget* WatchSettingsPage::makeWatcherRow(const Watcher& watcher, const WatchPreferences& preferences) {
    const std::string& id = watcher.identity.id.rawValue;
    const std::string name = singleLine(watcher.identity.displayName, shownLimit);
    const std::optional<std::string> model =
        watcher.adapter ? watcher.adapter->selectedLetterModel(preferences) : std::nullopt;
    const bool commandLine = watcher.adapter && watcher.adapter->commandLineAvailable();
    const bool available = watcher.adapter && (model || commandLine);
    WatcherRow row{.harness = id, .available = available};

    row.enabled = new QCheckBox;
    row.enabled->setEnabled(available);
    // An unavailable watcher shows as off whatever the preferences say; the stored choice is not
    // touched.
    row.enabled->setChecked(available && !preferences.disabledWatchers.contains(id));
    row.enabled->setAccessibleName(QString::fromStdString("Enable " + name + " as a watcher"));
    // The index points into adapters_ and is -1 without an adapter, which changeWatcher turns
    // away.
    connect(row.enabled, &QCheckBox::clicked, this,
            [this, index = watcher.adapterIndex](bool on) { changeWatcher(index, on); });
    AgentIconRenderer* renderer = owner ? owner->context().iconRenderer.get() : nullptr;
    row.head = makeWatcherHeadView(watcher.identity, renderer, false, 16);
    if (!available) {
        auto* faded = new QGraphicsOpacityEffect(row.head);
        // Fades the icon alone; the name is dimmed through its colour below.
        faded->setOpacity(0.42);
        row.head->setGraphicsEffect(faded);
    }
    row.name = wrapping(name, 11, QFont::Medium, available ? palette::label() : palette::secondaryLabel());
    auto* first = new QWidget;
    auto* firstLine = new QHBoxLayout(first);
    firstLine->setContentsMargins(0, 0, 0, 0);
    firstLine->setSpacing(5);
    firstLine->addWidget(row.enabled, 0, Qt::AlignVCenter);
    firstLine->addWidget(row.head, 0, Qt::AlignVCenter);
    firstLine->addWidget(row.name, 1, Qt::AlignVCenter);

    QWidget* second = nullptr;
    if (commandLine) {
        // The picker's callback may come when the page is gone, so it holds the page weakly and
        // checks the owner too.
        const QPointer<WatchSettingsPage> page(this);
        row.picker = new WatchModelPicker(watcher.adapter, preferences.letterModel(id),
                                          [page, id](const std::optional<std::string>& chosen) {
                                              if (page && page->owner)
                                                  page->owner->writers().saveWatchLetterModel(id, chosen);
                                          });
        modelPickers_.push_back(row.picker);
        second = row.picker;
    } else {
        // Three cases: the selected model's name, an adapter without a model, or no adapter at
        // all.
        row.letter = wrapping(model             ? singleLine(*model, shownLimit)
                              : watcher.adapter ? "No verified Watch model."
                                                : "Harness unavailable or turned off.",
                              11, QFont::Normal, palette::secondaryLabel());
        second = row.letter;
    }
    row.budget = wrapping(available ? "attempts" : "\u2014", 10.5, QFont::Normal, palette::secondaryLabel());
    // The row is stored as a copy, so fields set on the local one after this would be lost.
    watchers_.push_back(row);
    return tintedRow(tableRow(first, second, row.budget), 10);
}

// Expects the watcher's row to be the last in watchers_ and completes it with the bar and the
// spent label. A set spent label is also what later tells readSpentToday to count this watcher.
QWidget* WatchSettingsPage::makeSpentLine(const Watcher& watcher) {
    // Good until the next push_back, which may move the rows.
    WatcherRow& row = watchers_.back();
    AgentIconRenderer* renderer = owner ? owner->context().iconRenderer.get() : nullptr;
    row.bar = new WatchBudgetBar;
    // Hidden until a count is known: an empty bar would look like nothing spent.
    row.bar->hide();
    row.spent = new TextLabel("\u2026", {.points = 10, .colour = &palette::secondaryLabel()});
    row.spent->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(makeWatcherHeadView(watcher.identity, renderer, false, 15), 0, Qt::AlignVCenter);
    layout->addWidget(row.bar, 1, Qt::AlignVCenter);
    layout->addStretch(0);
    layout->addWidget(row.spent, 0, Qt::AlignVCenter);
    line->setAccessibleName(QString::fromStdString(singleLine(watcher.identity.displayName, shownLimit) +
                                                   ", \u2026 spent today"));
    return line;
}

// Moves the budget fields into their rows and shows them again after render hid them. The part
// with today's counts is left out when no watcher is available.
QWidget* WatchSettingsPage::makeLeftColumn(const std::vector<QWidget*>& spentLines) {
    saveBudgets_ = new QPushButton("Save budgets");
    connect(saveBudgets_, &QPushButton::clicked, this, [this] { saveBudgets(); });
    std::vector<QWidget*> parts{settingsForm::sectionLabel("BUDGETS"),
                                listBox({columnRow("Each session", "Letter attempts", sessionCalls_),
                                         columnRow("Each watcher, per day", "Letter attempts", dailyCalls_),
                                         columnRow("Save letter attempt limits", "", saveBudgets_)})};
    sessionCalls_->show();
    dailyCalls_->show();
    if (!spentLines.empty()) {
        std::vector<QWidget*> spent{columnHeading("SPENT TODAY")};
        spent.insert(spent.end(), spentLines.begin(), spentLines.end());
        parts.push_back(settingsForm::inset(makeFullWidthColumn(spent, 7), 14));
    }
    parts.push_back(settingsForm::inset(
        settingsForm::fitted(
            wrapping("Each letter attempt counts, including failures. An attempt can use more than one "
                     "provider request. At a cap, the watcher leaves its post.",
                     11, QFont::Normal, palette::secondaryLabel()),
            columnWidth - 28),
        14));
    return makeFullWidthColumn(parts, 8);
}

QWidget* WatchSettingsPage::makeRightColumn() {
    std::vector<QWidget*> rules;
    std::vector<QWidget*> pairs;
    for (std::size_t index = 0; index < ruleRows_.size(); ++index) {
        QWidget* view = columnRow(ruleRows_[index].title, ruleRows_[index].subtitle, ruleRows_[index].button);
        // Rows and rules match by index when there are rules. A row that only says why the list is
        // empty has no button, and so gets no path.
        if (ruleRows_[index].button && index < repositoryRules_.size()) {
            const std::string path = sys::pathFromFileURL(repositoryRules_[index].repository)
                                         .value_or(repositoryRules_[index].repository);
            // The row shows an abbreviated path and the tip the full one. Qt would take a tip that
            // looks like markup for rich text, hence the plain-text form.
            view->setToolTip(plainTextToolTip(path));
        }
        rules.push_back(view);
    }
    for (const ListedRow& row : pairRows_) pairs.push_back(columnRow(row.title, row.subtitle, row.button));
    return makeFullWidthColumn({settingsForm::sectionLabel("ALWAYS WATCH HERE"), listBox(rules),
                                settingsForm::sectionLabel("PAIRS YOU\u2019VE ALLOWED"), listBox(pairs)},
                               8);
}

namespace {

// Fills `items` from the ledger; when there is nothing to list, `rows` gets the one row saying why.
template <class Item, class Read>
bool readListed(std::vector<Item>& items, Read read, const std::string& what,
                std::vector<WatchSettingsPage::ListedRow>& rows, WatchSettingsPage::ListedRow unreadable,
                WatchSettingsPage::ListedRow none) {
    // Emptied first, so a failed read leaves no items from the previous render that an index could
    // still reach.
    items.clear();
    try {
        items = read();
    } catch (const std::exception& error) {
        // A read failure is logged and shown as a row of its own, distinct from an empty list, and
        // the rest of the page still renders.
        log.warning("the Watch ledger's {} could not be read: {}", what, error.what());
        rows.push_back(std::move(unreadable));
        return false;
    }
    if (items.empty()) rows.push_back(std::move(none));
    // True tells the caller to add one row per item; on false the single explaining row is already
    // in place.
    return !items.empty();
}

}  // namespace

void WatchSettingsPage::listRepositoryRules(const std::map<std::string, std::string>& names) {
    if (!readListed(repositoryRules_, [&] { return ledger_->repositoryRules(); }, "repository rules",
                    ruleRows_, {"Repository rules could not be read", ""},
                    {"No repository rules",
                     "Choose a repository rule when you assign a watcher to one of its sessions."}))
        return;
    for (std::size_t index = 0; index < repositoryRules_.size(); ++index) {
        const WatchLedger::RepositoryRule& rule = repositoryRules_[index];
        const std::string path = sys::pathFromFileURL(rule.repository).value_or(rule.repository);
        auto* button = new QPushButton("Remove");
        // The index holds while this render lasts. One row is added per rule in the same order,
        // which makeRightColumn relies on as well.
        connect(button, &QPushButton::clicked, this,
                [this, index] { removeRepositoryRule(static_cast<int>(index)); });
        // For "/home/me/app" the title reads "app · watched by" and the watcher's name, while the
        // subtitle carries the whole path with the home directory abbreviated.
        const std::string title = singleLine(lastPathComponent(path), shownLimit) + " \u00b7 watched by " +
                                  nameFor(names, rule.provider.harness);
        // The button's accessible name carries the title, since "Remove" alone would sound the
        // same in every row.
        button->setAccessibleName(QString::fromStdString("Remove " + title));
        ruleRows_.push_back({title, singleLine(abbreviateHome(path), shownLimit), button});
    }
}

void WatchSettingsPage::listPairs(const std::map<std::string, std::string>& names) {
    if (!readListed(pairs_, [&] { return ledger_->pairs(); }, "pairs", pairRows_,
                    {"Watch permissions could not be read", ""},
                    {"No pairs allowed", "Select a live session and press W to choose and allow a watcher."}))
        return;
    for (std::size_t index = 0; index < pairs_.size(); ++index) {
        const WatchLedger::Pair& pair = pairs_[index];
        auto* button = new QPushButton("Revoke");
        connect(button, &QPushButton::clicked, this, [this, index] { revoke(static_cast<int>(index)); });
        const std::string title =
            nameFor(names, pair.source) + " \u00b7 watched by " + nameFor(names, pair.watcher);
        button->setAccessibleName(QString::fromStdString("Revoke " + title));
        // The endpoint is shown when the pair has one, the recipient otherwise.
        pairRows_.push_back({title, singleLine(pair.endpoint.value_or(pair.recipient), shownLimit), button});
    }
}

// Runs within render up to the co_await and finishes later on. It asks for the counts of the rows
// that have a spent label and writes them back by position.
MainTask WatchSettingsPage::readSpentToday(std::int64_t perDay) {
    std::vector<HarnessID> available;
    for (const WatcherRow& row : watchers_)
        if (row.spent) available.push_back(HarnessID{row.harness});
    if (available.empty() || !owner) co_return;
    const std::uint64_t render = render_;
    // The work gets its own copies of the ledger, the ids and the time, and touches no member of
    // the page from the other thread.
    auto reading = offMain(this, [ledger = *ledger_, available, now = owner->context().clock->now()] {
        std::vector<std::optional<std::int64_t>> spent;
        for (const HarnessID& watcher : available) {
            try {
                spent.emplace_back(ledger.callsToday(watcher, now));
            } catch (const std::exception& error) {
                log.warning("the Watch ledger's spent count could not be read: {}", error.what());
                // A failed count still takes its place in the result. Skipping it would shift the
                // later counts to the wrong watchers.
                spent.emplace_back(std::nullopt);
            }
        }
        return spent;
    });
    const std::vector<std::optional<std::int64_t>> spent = co_await reading;
    // Another render while waiting has replaced the labels; it started a read of its own.
    if (render != render_) co_return;
    std::size_t next = 0;
    for (WatcherRow& row : watchers_) {
        // next moves on only for rows with a spent label: with labels on the first and third row,
        // the second result goes to the third row.
        if (!row.spent || next >= spent.size()) continue;
        const std::optional<std::int64_t>& count = spent[next++];
        const std::string text = count ? spentAttemptsText(*count, perDay) : "Unavailable";
        row.spent->setText(text);
        // An unreadable count shows "Unavailable" and no bar.
        row.bar->setVisible(count.has_value());
        if (count) {
            row.bar->setLimit(perDay);
            row.bar->setAmount(*count);
        }
        // The label's parent is the line made by makeSpentLine. Its accessible name still holds
        // the placeholder and must follow the text.
        if (QWidget* line = row.spent->parentWidget())
            line->setAccessibleName(row.name->text() + QString::fromStdString(", " + text + " spent today"));
    }
}

void WatchSettingsPage::reloadModelPickers() {
    for (WatchModelPicker* picker : modelPickers_) picker->reloadModels();
}

bool WatchSettingsPage::isSelectedPage() const {
    return owner && owner->showsPage(*this);
}

// Both fields are checked before anything is saved, and both go out in one call: "12" beside "x"
// raises the alert and saves neither, and the typed text stays.
void WatchSettingsPage::saveBudgets() {
    const std::optional<std::int64_t> session = parseAttemptBudget(sessionCalls_->text().toStdString());
    const std::optional<std::int64_t> daily = parseAttemptBudget(dailyCalls_->text().toStdString());
    if (!owner) return;
    if (!session || !daily) return owner->alert(invalidBudget, "");
    owner->writers().saveWatchBudgets(*session, *daily);
}

void WatchSettingsPage::changeSameHarness() {
    // The click has already flipped the box, so its state is the new choice.
    if (owner) owner->writers().saveSameHarnessWatch(sameHarness_->isChecked());
}

// Saves the switch, and when a watcher was turned off also removes its selections from the ledger.
void WatchSettingsPage::changeWatcher(int adapterIndex, bool on) {
    if (adapterIndex < 0 || static_cast<std::size_t>(adapterIndex) >= adapters_.size() || !owner || changing_)
        return;
    // Copied before the save, because the render that follows it refills adapters_ and the index
    // may then mean another harness.
    const HarnessID watcher = adapters_[static_cast<std::size_t>(adapterIndex)]->identity().id;
    owner->writers().saveWatcherEnabled(on, watcher.rawValue);
    // The save rendered the page again, from the file as it now is.
    if (on || !owner || !ledger_) return;
    // Reads the stored settings back: if they do not list the watcher as disabled, its selections
    // must stay.
    if (!owner->context().store.load().watch.disabledWatchers.contains(watcher.rawValue)) return;
    // The last argument leaves the page as it is after a failure; the switch itself was saved and
    // is already on show.
    changeLedger([watcher](const WatchLedger& ledger) { ledger.removeWatcherSelections(watcher); },
                 selectionsNotCleared, false);
}

void WatchSettingsPage::revoke(int pairIndex) {
    if (pairIndex < 0 || static_cast<std::size_t>(pairIndex) >= pairs_.size() || !ledger_ || !owner ||
        changing_)
        return;
    // A copy, since a render during the change refills pairs_.
    const WatchLedger::Pair pair = pairs_[static_cast<std::size_t>(pairIndex)];
    // Renders again even after a failure, so the list shows what the ledger really holds.
    changeLedger([pair](const WatchLedger& ledger) { ledger.revokePair(pair.source, pair.watcher); },
                 revokeFailed, true);
}

void WatchSettingsPage::removeRepositoryRule(int ruleIndex) {
    if (ruleIndex < 0 || static_cast<std::size_t>(ruleIndex) >= repositoryRules_.size() || !ledger_ ||
        !owner || changing_)
        return;
    // The id names the rule for the ledger; its place in the list may be out of date by the time
    // the change runs.
    const UUID rule = repositoryRules_[static_cast<std::size_t>(ruleIndex)].id;
    changeLedger([rule](const WatchLedger& ledger) { ledger.removeRepositoryRule(rule); }, removeFailed,
                 false);
}

// Runs one ledger change away from the main thread and then shows the outcome. The parameters are
// taken by value, because the coroutine goes on after the caller has returned and its temporaries
// are gone.
MainTask WatchSettingsPage::changeLedger(std::function<void(const WatchLedger&)> change, std::string failure,
                                         bool renderAfterFailure) {
    // Set before the wait, so that clicks arriving meanwhile are refused by the checks on
    // changing_.
    setChanging(true);
    const std::uint64_t render = render_;
    // A std::exception is caught inside the work and becomes false; the text goes to the log and
    // the user sees the failure message passed in.
    auto changing = offMain(this, [ledger = *ledger_, change = std::move(change)] {
        try {
            change(ledger);
            return true;
        } catch (const std::exception& error) {
            log.warning("the Watch ledger could not be changed: {}", error.what());
            return false;
        }
    });
    const bool changed = co_await changing;
    // A render in the meantime has made new rows and reset changing_ itself.
    if (render == render_) setChanging(false);
    // The owner can go away during the wait, and both the alert and the new render need it.
    if (!owner) co_return;
    if (!changed) owner->alert(failure, "");
    if (changed || renderAfterFailure) renderAgain();
}

void WatchSettingsPage::setChanging(bool changing) {
    changing_ = changing;
    // When the change ends, an unavailable watcher's box stays disabled.
    for (const WatcherRow& row : watchers_) row.enabled->setEnabled(!changing && row.available);
    for (const auto* rows : {&ruleRows_, &pairRows_})
        for (const ListedRow& row : *rows)
            if (row.button) row.button->setEnabled(!changing);
    // Null from the start of a render until makeLeftColumn makes the button.
    if (saveBudgets_) saveBudgets_->setEnabled(!changing);
    sameHarness_->setEnabled(!changing);
}

void WatchSettingsPage::renderAgain() {
    // Reads the store afresh, so the page shows the saved settings along with the changed ledger.
    if (owner) render(owner->context().store.read());
}

}  // namespace glim::app
