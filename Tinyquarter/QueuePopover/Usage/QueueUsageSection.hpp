#pragma once

#include "GlimCore/Store/Snapshot.hpp"
#include "GlimDesktop/Defaults/UserDefaults.hpp"
#include "GlimSystem/Time/Clock.hpp"
#include "Tinyquarter/QueuePopover/Common/SurfaceModes.hpp"

#include <functional>

#include <QObject>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace glim::app {

class PaneButton;
class SectionHeaderView;
class UsageLimitsView;

// The harnesses' usage limits on the queue surface: the popover's "USAGE" section with its
// folding header in the list, or the HUD's header and entry below its list and the detail they
// open in the rail. The queue surface owns it and hands it what it does as closures.
class QueueUsageSection : public QObject {
public:
    struct Setup {
        SurfacePresentation presentation = SurfacePresentation::popover;
        // Only the queue's content lists limits.
        bool listsLimits = true;
        // Where the popover's section keeps whether it is folded; unfolded without one.
        desktop::UserDefaults* defaults = nullptr;
        // The popover's header folded or unfolded the section.
        std::function<void()> changed;
        // The HUD's header or entry asks for the detail; its Close button for the overview.
        std::function<void()> showDetail;
        std::function<void()> close;
        // Gives the HUD's entry the height its title takes.
        std::function<void(PaneButton&)> fitEntry;
    };

    explicit QueueUsageSection(Setup setup);

    // The popover's header and limits, added to the list's `sections`.
    void addTo(QVBoxLayout& sections);
    // The HUD's header and entry, for its context bar, and its detail, for the rail.
    QWidget* makeHudHeader();
    PaneButton* makeHudEntry();
    QWidget* makeDetail();

    void render(const Snapshot* snapshot, Date now);
    void refreshTimes(Date now);
    // There are limits for the rail's detail to show.
    bool isAvailable() const;
    // The HUD's entry is offered.
    bool isEntryShown() const;
    void setDetailVisible(bool visible);
    // The detail's scroll view to its content `width` wide, inside `cap`.
    void fitDetail(int width, int cap);

private:
    Setup setup_;
    UsageLimitsView* limits_ = nullptr;
    SectionHeaderView* header_ = nullptr;
    PaneButton* hudEntry_ = nullptr;
    QWidget* detail_ = nullptr;
    QScrollArea* scroll_ = nullptr;
};

}  // namespace glim::app
