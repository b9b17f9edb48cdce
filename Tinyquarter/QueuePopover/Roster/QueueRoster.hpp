#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Store/Snapshot.hpp"
#include "GlimDesktop/Defaults/UserDefaults.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "Tinyquarter/QueuePopover/Common/SurfaceModes.hpp"
#include "Tinyquarter/QueuePopover/Roster/RosterRowContext.hpp"
#include "Tinyquarter/QueuePopover/Roster/SessionCharacter.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>

class QComboBox;
class QVBoxLayout;
class QWidget;

namespace glim::app {

inline constexpr const char* floorFilterKey = "PopoverFloorFilter";

class SectionHeaderView;
class TextLabel;

// The queue surface's roster below its list: the sessions that owe work since the owner left
// and the floors with the characters of their sessions, which Tab walks in the order they were
// built, and the floor filter in the FLOORS header, which narrows the list and the roster to one
// repository. The folds and the chosen floor are kept in the defaults.
class QueueRoster : public QObject {
public:
    struct Setup {
        SurfaceContent content = SurfaceContent::queue;
        // Every section expanded and every floor shown without one.
        desktop::UserDefaults* defaults = nullptr;
        // What every row is built with and reports to; the roster fills in the snapshot, the
        // pinned session, the time and the click at each render.
        RosterRowContext rows;
        // A click on a character, with the row it is in.
        std::function<void(const SessionID&, character::Row)> click;
        // The owner folded or opened a section: the surface renders again.
        std::function<void()> changed;
        // The owner chose another floor, already kept.
        std::function<void()> floorChosen;
    };

    // Adds the owed and floor sections, hidden, to `sections`.
    QueueRoster(QVBoxLayout& sections, Setup setup);

    // The floor whose requests and sessions the surface shows; none for every floor.
    const std::optional<std::string>& floorFilter() const { return floor_; }
    // The sessions working on the chosen floor; none while every floor shows, before the first
    // snapshot and about one request only.
    std::optional<std::set<SessionID>> sessionsOnFloor(const Snapshot* snapshot) const;
    // Offers the floors of `snapshot` in the filter, which shows once there are two; a chosen
    // floor no session works on any more is forgotten.
    void rebuildFloorFilter(const Snapshot* snapshot);
    // The rows of `snapshot` on the chosen floors, the session `pinned` marked so.
    void render(const Snapshot* snapshot, const std::optional<SessionID>& pinned, Date now);
    // Marks the pinned character and the one whose session the detail shows.
    void showInspection(const std::optional<SessionID>& pinned, const std::optional<SessionID>& shown);

    // The sessions of the owed and floor rows, in the order Tab walks them.
    const std::vector<SessionID>& order() const { return order_; }
    // Where Tab (+1) or Shift+Tab (-1) goes from `shown`; none while no session is listed.
    std::optional<SessionID> next(const std::optional<SessionID>& shown, int step) const;

private:
    void toggle(const char* section);
    void floorFilterChanged();
    void add(const RosterRow& row, QVBoxLayout& rows);

    Setup setup_;
    std::optional<std::string> floor_;
    std::vector<SessionID> order_;
    std::vector<RosterEntry> characters_;

    TextLabel* owedCount_;
    SectionHeaderView* owedHeader_;
    QWidget* owedSection_;
    QVBoxLayout* owedRows_;
    QComboBox* floorMenu_;
    SectionHeaderView* floorsHeader_;
    QWidget* floorsSection_;
    QVBoxLayout* floorRows_;
};

}  // namespace glim::app
