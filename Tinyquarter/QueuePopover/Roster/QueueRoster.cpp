/*
 * Keeps the owed and floor sections of the queue surface in step with a snapshot. Each render()
 * throws the rows away and builds them anew, and add() records their characters in order_ and
 * characters_, from which next() and showInspection() work until the following render. The chosen
 * floor in floor_ is shared by the filter menu, sessionsOnFloor() and render(). For a new snapshot
 * rebuildFloorFilter() belongs before render(): it forgets a floor that is gone, whereas render()
 * would filter by it and hide the whole FLOORS section.
 */
#include "Tinyquarter/QueuePopover/Roster/QueueRoster.hpp"

#include "GlimCore/Text/EscapeControlCharacters.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/Common/SectionCollapse.hpp"
#include "Tinyquarter/QueuePopover/Common/SectionHeaderView.hpp"
#include "Tinyquarter/QueuePopover/Roster/FloorRows.hpp"
#include "Tinyquarter/QueuePopover/Roster/OwedRows.hpp"
#include "Tinyquarter/QueuePopover/Roster/RosterCharacterView.hpp"
#include "Tinyquarter/QueuePopover/Roster/RosterCycle.hpp"
#include "Tinyquarter/Widgets/ReplacedRows.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <algorithm>
#include <filesystem>

#include <QComboBox>
#include <QPointer>
#include <QVBoxLayout>

namespace glim::app {
namespace {

QVBoxLayout* stackIn(QWidget& section, const char* name, int spacing) {
    section.setObjectName(QString::fromUtf8(name));
    auto* layout = new QVBoxLayout(&section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

QueueRoster::QueueRoster(QVBoxLayout& sections, Setup setup) : setup_(std::move(setup)) {
    if (setup_.defaults) floor_ = setup_.defaults->text(floorFilterKey);
    // The headers outlive the roster in a window that adopted the surface.
    const auto toggle = [guard = QPointer<QueueRoster>(this)](const char* section) {
        // The section name is kept as a bare pointer, which holds because the names passed in are
        // string literals.
        return [guard, section] {
            if (guard) guard->toggle(section);
        };
    };
    owedCount_ = new TextLabel("", {.points = 11, .weight = QFont::Medium, .colour = &palette::caution()});
    owedHeader_ = new SectionHeaderView("OWED SINCE YOU LEFT", owedCount_,
                                        sectionCollapsed(setup_.defaults, "owed"), true, toggle("owed"));
    owedHeader_->setObjectName(QStringLiteral("owedHeader"));
    owedSection_ = new QWidget;
    owedRows_ = stackIn(*owedSection_, "owedSection", 8);

    floorMenu_ = new QComboBox;
    floorMenu_->setObjectName(QStringLiteral("floorFilter"));
    floorMenu_->setFocusPolicy(Qt::NoFocus);
    QFont small = floorMenu_->font();
    small.setPointSizeF(10.5);
    floorMenu_->setFont(small);
    floorMenu_->hide();
    // activated is emitted when the user picks an entry, not when code changes the menu, so
    // rebuildFloorFilter() can clear and refill it without landing in floorFilterChanged().
    connect(floorMenu_, &QComboBox::activated, this, [this] { floorFilterChanged(); });
    floorsHeader_ = new SectionHeaderView("FLOORS", floorMenu_, sectionCollapsed(setup_.defaults, "floors"),
                                          true, toggle("floors"));
    floorsHeader_->setObjectName(QStringLiteral("floorsHeader"));
    floorsSection_ = new QWidget;
    floorRows_ = stackIn(*floorsSection_, "floorsSection", 4);
    // The casts give the list one element type. All four views start hidden, and render() decides
    // which of them show.
    for (QWidget* view : {static_cast<QWidget*>(owedHeader_), owedSection_,
                          static_cast<QWidget*>(floorsHeader_), floorsSection_}) {
        view->hide();
        sections.addWidget(view);
    }
}

void QueueRoster::toggle(const char* section) {
    // changed() is called without a test for an empty function, so Setup has to supply it; the
    // same goes for floorChosen().
    if (toggleSection(setup_.defaults, section)) setup_.changed();
}

// No value means no narrowing at all, while an empty set means that no session is on the chosen
// floor.
std::optional<std::set<SessionID>> QueueRoster::sessionsOnFloor(const Snapshot* snapshot) const {
    if (setup_.content != SurfaceContent::queue || !floor_ || !snapshot) return std::nullopt;
    std::set<SessionID> sessions;
    for (const Agent& agent : snapshot->agentsInProject(*floor_)) sessions.insert(agent.id);
    return sessions;
}

void QueueRoster::rebuildFloorFilter(const Snapshot* snapshot) {
    std::vector<std::string> projectPaths;
    if (setup_.content == SurfaceContent::queue && snapshot) projectPaths = snapshot->projectPaths();
    if (floor_ && std::find(projectPaths.begin(), projectPaths.end(), *floor_) == projectPaths.end()) {
        floor_.reset();
        if (setup_.defaults) setup_.defaults->remove(floorFilterKey);
    }
    floorMenu_->clear();
    // This entry carries no data, and floorFilterChanged() reads the invalid QVariant as every
    // floor.
    floorMenu_->addItem(QStringLiteral("all repos"));
    int selected = 0;
    for (const std::string& path : projectPaths) {
        const std::string name = escapeControlCharacters(std::filesystem::path(path).filename().string(),
                                                         TabsAndLineFeeds::escape);
        // The label is just the last part of the path and the full path travels as the item's
        // data, so two repositories with the same folder name stay distinct choices.
        floorMenu_->addItem(QString::fromStdString(name), QString::fromStdString(path));
        // The item just added is the last one. With floors /a/web and /b/api and /b/api chosen,
        // the count is 3 when it matches, so index 2 is selected; index 0 is "all repos".
        if (floor_ == path) selected = floorMenu_->count() - 1;
    }
    floorMenu_->setCurrentIndex(selected);
    floorMenu_->setVisible(projectPaths.size() >= 2);
}

// The choice is stored in floor_ and the defaults before floorChosen() runs, so whoever it tells
// already reads the new filter. Rendering again is left to that callback.
void QueueRoster::floorFilterChanged() {
    const QVariant path = floorMenu_->currentData();
    floor_.reset();
    if (path.isValid()) floor_ = path.toString().toStdString();
    if (setup_.defaults) {
        if (floor_)
            setup_.defaults->setText(floorFilterKey, *floor_);
        else
            setup_.defaults->remove(floorFilterKey);
    }
    setup_.floorChosen();
}

void QueueRoster::add(const RosterRow& row, QVBoxLayout& rows) {
    rows.addWidget(row.row);
    // The row has its parent by now; shown without one it would open as a window of its own.
    // Showing it here also spares it the wait for the event loop, which is when Qt shows a widget
    // added to a visible parent's layout.
    row.row->show();
    for (const RosterEntry& entry : row.characters) {
        order_.push_back(entry.session);
        characters_.push_back(entry);
    }
}

void QueueRoster::render(const Snapshot* snapshot, const std::optional<SessionID>& pinned, Date now) {
    // The entries point at views inside the old rows, so both lists are emptied along with them;
    // showInspection() must not reach a character that has been removed.
    order_.clear();
    characters_.clear();
    removeRows(*owedRows_);
    removeRows(*floorRows_);

    const bool queueMode = setup_.content == SurfaceContent::queue;
    RosterRowContext context = setup_.rows;
    context.snapshot = snapshot;
    context.pinnedSession = pinned;
    context.now = now;
    // The rows may outlive the roster: they hold the click they report to.
    const auto clickIn = [&click = setup_.click](character::Row row) {
        // The outer lambda only refers to setup_.click, while this one takes a copy of it, and
        // adds the kind of row, which the character does not pass itself.
        return [click, row](const SessionID& session) { click(session, row); };
    };

    std::vector<SharedValue<Agent>> owed;
    // Owed work is listed only while the owner status is available; the floors below have no such
    // condition.
    if (queueMode && snapshot && snapshot->ownerStatus == OwnerStatus::available)
        owed = snapshot->agentsWithOwedWork();
    RosterRowContext owedContext = context;
    owedContext.click = clickIn(character::Row::owed);
    // Rows are built even while the section is folded, since folding merely hides the section
    // widget. The owed rows come before the floor rows, which fixes their order in order_.
    for (const Agent& agent : owed) add(owed::row(agent, owedContext), *owedRows_);
    const bool owedCollapsed = sectionCollapsed(setup_.defaults, "owed");
    owedCount_->setText(std::to_string(owed.size()));
    owedHeader_->setCollapsed(owedCollapsed);
    owedHeader_->setVisible(!owed.empty());
    owedSection_->setVisible(!owed.empty() && !owedCollapsed);

    std::vector<std::string> floors;
    if (queueMode && snapshot) floors = snapshot->projectPaths();
    // With a floor chosen, at most that one path is left.
    if (floor_) std::erase_if(floors, [&](const std::string& path) { return path != *floor_; });
    RosterRowContext floorContext = context;
    floorContext.click = clickIn(character::Row::floor);
    for (const std::string& floor : floors) add(floors::row(floor, floorContext), *floorRows_);
    const bool floorsCollapsed = sectionCollapsed(setup_.defaults, "floors");
    floorsHeader_->setCollapsed(floorsCollapsed);
    floorsHeader_->setVisible(!floors.empty());
    floorsSection_->setVisible(!floors.empty() && !floorsCollapsed);
}

void QueueRoster::showInspection(const std::optional<SessionID>& pinned,
                                 const std::optional<SessionID>& shown) {
    for (const RosterEntry& entry : characters_) {
        // An empty optional equals no session, so passing none clears the mark from every
        // character. A session listed in both sections is marked in both.
        entry.view->setPinned(entry.session == pinned);
        entry.view->setPreviewed(entry.session == shown);
    }
}

std::optional<SessionID> QueueRoster::next(const std::optional<SessionID>& shown, int step) const {
    // nextRosterIndex() needs at least one session, as it divides by the count.
    if (order_.empty()) return std::nullopt;
    std::optional<std::size_t> current;
    if (shown) {
        const auto found = std::find(order_.begin(), order_.end(), *shown);
        // A session that is not listed leaves `current` empty, and the step then starts from an
        // end. Among three sessions, +1 from index 2 gives 0 and -1 from index 0 gives 2.
        if (found != order_.end()) current = static_cast<std::size_t>(found - order_.begin());
    }
    return order_[nextRosterIndex(current, order_.size(), step)];
}

}  // namespace glim::app
