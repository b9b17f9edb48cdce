/*
 * Builds the widgets that list a team, as plain functions that read a TeamMember tree and return
 * parentless widgets for the caller to place. makeTeamLines splits the root's direct children by
 * team standing, has makeTeamLine draw those that are shown, and ends with a row or button for
 * folding the finished ones. No state is kept here, so folding means calling again with another
 * `shownDone`. Clicks leave through callbacks posted to a later event-loop turn, with copies of
 * the ids and functions they need, because the tree and the clicked widget may be gone by then.
 */
#include "Tinyquarter/Team/TeamLines.hpp"

#include "Tinyquarter/ActivityText/FirstLine.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Team/TeamAvatarView.hpp"
#include "Tinyquarter/Team/TeamSectionHeading.hpp"
#include "Tinyquarter/Team/TeamTexts.hpp"
#include "Tinyquarter/Widgets/ActivityRowView.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"

#include <algorithm>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace glim::app {

namespace {

using Standing = TeamMember::Standing;

// Passes the address of `colour` on in the style, so give it a long-lived colour such as a palette
// entry, not a temporary.
TextLabel* label(const std::string& text, double points, const Colour& colour,
                 TextLabel::Truncation truncation = TextLabel::Truncation::tail) {
    auto* made =
        new TextLabel(text, {.points = points, .colour = &colour, .lines = {.truncation = truncation}});
    // The ignored width keeps a long text from widening the line: the label takes what room the
    // layout leaves and truncates the rest.
    made->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    made->setMinimumWidth(0);
    return made;
}

// The singular goes with exactly 1, so 0 takes `many`: 1 gives "1 needs you", 2 gives "2 need
// you".
std::string counted(std::size_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A cluster inside its own clickable row, as lines and seats put it beside a member.
ActivityRowView* clusterRow(QWidget* cluster) {
    auto* row = new ActivityRowView;
    auto* inset = new QHBoxLayout(row);
    inset->setContentsMargins(3, 2, 3, 2);
    inset->addWidget(cluster);
    row->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return row;
}

// Stands for the finished children that have no line of their own. With `onToggleDone` a click
// unfolds them in place; without it the click opens the Team chart at the top.
QWidget* foldedRow(const std::vector<const TeamMember*>& folded,
                   const std::shared_ptr<AgentIconRenderer>& renderer, const OpenTeam& onOpenTeam,
                   const std::function<void()>& onToggleDone, desktop::UiTimers& timers) {
    auto* row = new ActivityRowView;
    row->setObjectName("team-folded-row");
    auto* content = new QHBoxLayout(row);
    content->setContentsMargins(6, 4, 6, 4);
    content->setSpacing(8);
    // makeAvatarCluster sorts these and draws at most five, so with six the least urgent is left
    // out. The min keeps the end iterator inside a shorter list.
    const std::vector<const TeamMember*> firstSix(folded.begin(),
                                                  folded.begin() + std::min<std::size_t>(6, folded.size()));
    if (auto* cluster = makeAvatarCluster(firstSix, renderer, timers)) content->addWidget(cluster);
    const std::string count = std::to_string(folded.size());
    const std::string text = count + (onToggleDone ? " done · Show" : " more done · Open Team \u203a");
    content->addWidget(label(text, 11, palette::secondaryLabel()), 1);
    // The spoken name of the second form leaves out the dot and the arrow, which are there for the
    // eye.
    row->setAccessibleName(QString::fromStdString(onToggleDone ? text : count + " more done, open Team"));
    row->onClick = [onToggleDone, onOpenTeam] {
        if (onToggleDone)
            postToNextTurn(onToggleDone);
        else if (onOpenTeam)
            postToNextTurn([onOpenTeam] { onOpenTeam(std::nullopt); });
    };
    return row;
}

}  // namespace

// The application object is the receiver, not the clicked view, so the action still runs when that
// view is deleted first. The queued connection makes it wait even when posted from the same
// thread; a QCoreApplication must exist.
void postToNextTurn(std::function<void()> action) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(action), Qt::QueuedConnection);
}

// The lists hold pointers into `root.children`, so the tree must stay unchanged during the call.
// Children keep their display order within the active and the finished group.
std::vector<QWidget*> makeTeamLines(const TeamMember& root,
                                    const std::shared_ptr<AgentIconRenderer>& renderer, Date now,
                                    OpenMember onOpen, OpenTeam onOpenTeam, RegisterStatus registerStatus,
                                    std::size_t shownDone, std::function<void()> onToggleDone,
                                    DismissMember onDismiss, desktop::UiTimers& timers) {
    if (root.children.empty()) return {};
    std::vector<QWidget*> views{makeTeamSectionHeading("TEAM", makeTeamSummary(root))};
    std::vector<const TeamMember*> active;
    std::vector<const TeamMember*> finished;
    // Team standing decides, not the child's own: a done child with a working subagent counts as
    // active and is not folded away.
    for (const auto& child : root.children)
        (isActive(child.teamStanding()) ? active : finished).push_back(&child);
    // Capped so that the loop and the iterator below stay in range. With 5 finished, `shownDone` 3
    // gives 3 lines and a folded row for 2, while 9 gives 5 lines and no folded row.
    const std::size_t shown = std::min(shownDone, finished.size());
    for (const auto* member : active)
        views.push_back(
            makeTeamLine(*member, renderer, now, onOpen, onOpenTeam, registerStatus, onDismiss, timers));
    for (std::size_t i = 0; i < shown; ++i)
        views.push_back(
            makeTeamLine(*finished[i], renderer, now, onOpen, onOpenTeam, registerStatus, onDismiss, timers));
    const std::vector<const TeamMember*> folded(finished.begin() + static_cast<std::ptrdiff_t>(shown),
                                                finished.end());
    if (!folded.empty()) {
        views.push_back(foldedRow(folded, renderer, onOpenTeam, onToggleDone, timers));
    } else if (!finished.empty() && onToggleDone) {
        // Reached when all finished children have lines, so the button names their full count.
        // Without `onToggleDone` there is nothing to fold them with, and no button.
        auto* hide =
            new PaneButton(QString::fromStdString("Hide " + std::to_string(finished.size()) + " done"),
                           PaneButton::Size::regular);
        hide->setPlain(true);
        hide->setObjectName("team-hide-done");
        hide->onPress = [onToggleDone] { postToNextTurn(onToggleDone); };
        views.push_back(hide);
    }
    return views;
}

QWidget* makeTeamLine(const TeamMember& member, const std::shared_ptr<AgentIconRenderer>& renderer, Date now,
                      const OpenMember& onOpen, const OpenTeam& onOpenTeam,
                      const RegisterStatus& registerStatus, const DismissMember& onDismiss,
                      desktop::UiTimers& timers) {
    auto* line = new ActivityRowView;
    line->setObjectName(QString::fromStdString("team-line-" + member.id.native));
    line->setAccessibleName(QString::fromStdString(member.name));
    if (member.task) line->setToolTip(plainTextToolTip(firstLine(*member.task)));
    line->setMinimumHeight(38);
    // Copied because the click handlers outlive the `member` reference.
    const SessionID id = member.id;
    line->onClick = [onOpen, id] {
        if (onOpen) postToNextTurn([onOpen, id] { onOpen(id); });
    };

    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(0);
    QWidget* avatar = renderer ? static_cast<QWidget*>(new TeamAvatarView(
                                     *renderer, member, TeamAvatarView::Style::head, 2, timers))
                               : new QWidget;
    // Without a renderer a blank square holds the avatar's place.
    if (!renderer) avatar->setFixedSize(32, 32);
    row->addWidget(avatar, 0, Qt::AlignVCenter);
    row->addSpacing(8);

    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    // The member's own standing greys the name, unlike the split in makeTeamLines, so a done
    // member with a working team sits among the active lines with a grey name.
    const bool finished = rawValue(member.standing) >= rawValue(Standing::done);
    auto* name = label(member.name, 12.5, finished ? palette::secondaryLabel() : palette::label());
    name->setObjectName("team-line-name");
    column->addWidget(name);
    if (member.doing) {
        auto* doing =
            label(firstLine(*member.doing), 10.5, palette::secondaryLabel(), TextLabel::Truncation::middle);
        // Sets the whole style again to add the monospaced face; size, colour and middle
        // truncation are repeated because this replaces the style given at construction.
        doing->setStyle({.points = 10.5,
                         .monospaced = true,
                         .colour = &palette::secondaryLabel(),
                         .lines = {.truncation = TextLabel::Truncation::middle}});
        doing->setObjectName("team-line-doing");
        column->addWidget(doing);
    } else if (member.standing == Standing::ended) {
        // Shown when an ended member has no `doing` text. It shares that label's object name, so a
        // lookup by name finds whichever of the two is there.
        auto* note = label("no finish recorded", 10.5, palette::tertiaryLabel());
        note->setObjectName("team-line-doing");
        column->addWidget(note);
    }
    // A badge that is not at its post adds no text here, though makeTeamSummary still counts it as
    // watched.
    if (member.watchBadge && member.watchBadge->isAtPost) {
        auto* here = label(member.watchBadge->name + " is here", 10, palette::accent());
        here->setObjectName("team-line-watcher");
        column->addWidget(here);
    }
    row->addLayout(column, 1);
    row->addSpacing(8);

    if (!member.children.empty()) {
        std::vector<const TeamMember*> children;
        for (const auto& child : member.children) children.push_back(&child);
        // Null without a renderer, and then the line has no click target for the member's team.
        // The heads are direct children, but the count covers all levels: two children with one
        // subagent each show 2 heads and "4 subagents".
        if (auto* cluster = makeAvatarCluster(children, renderer, timers)) {
            auto* team = clusterRow(cluster);
            team->setObjectName("team-line-cluster");
            const std::size_t count = member.descendantCount();
            team->setAccessibleName(
                QString::fromStdString("team of " + std::to_string(count) + " under " + member.name));
            team->setToolTip(
                plainTextToolTip(counted(count, "subagent", "subagents") + " \u2014 open in Team"));
            team->onClick = [onOpenTeam, id] {
                if (onOpenTeam) postToNextTurn([onOpenTeam, id] { onOpenTeam(id); });
            };
            row->addWidget(team, 0, Qt::AlignVCenter);
            row->addSpacing(6);
        }
    }

    auto* status =
        new TextLabel(statusText(member, now), {.points = 10.5, .colour = &standingColour(member.standing)});
    status->setObjectName("team-line-status");
    // Fixed, so a narrow line shortens the name column and leaves the status whole.
    status->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(status, 0, Qt::AlignVCenter);
    // Called before the line is returned. The layout makes the label a child of the line and it is
    // deleted with it, so the owner must drop the pointer when the line goes.
    if (registerStatus) registerStatus(id, status);

    // An errored member's team standing is errored or more urgent, so makeTeamLines lists it as
    // active and this button is not hidden by folding.
    if (member.standing == Standing::errored && onDismiss) {
        row->addSpacing(4);
        auto* dismiss = new PaneButton(QStringLiteral("Dismiss"), PaneButton::Size::regular);
        dismiss->setPlain(true);
        dismiss->setObjectName(QString::fromStdString("dismiss-subagent-" + member.id.native));
        dismiss->onPress = [onDismiss, id] { postToNextTurn([onDismiss, id] { onDismiss(id); }); };
        row->addWidget(dismiss, 0, Qt::AlignVCenter);
    }
    return line;
}

// Counts each descendant once by its own standing, leaving the root out. Needs-you, errored, done
// and ended members together give "1 needs you · 2 done".
std::vector<TextLabel::Run> makeTeamSummary(const TeamMember& root) {
    std::size_t needs = 0, working = 0, idle = 0, done = 0, watched = 0;
    const auto members = root.allDescendants();
    for (const auto* member : members) {
        switch (member->standing) {
            case Standing::needsYou:
                ++needs;
                break;
            case Standing::working:
                ++working;
                break;
            case Standing::idle:
                ++idle;
                break;
            case Standing::done:
            case Standing::stopped:
            case Standing::ended:
                ++done;
                break;
            // Errored and unknown members get no part of their own, yet they still count towards
            // "all watched".
            default:
                break;
        }
        if (member->watchBadge) ++watched;
    }
    std::vector<TextLabel::Run> runs;
    auto part = [&](std::size_t count, std::string text, const Colour& colour) {
        // Skipping zero counts before the separator is added keeps the dots strictly between
        // parts.
        if (count == 0) return;
        if (!runs.empty()) runs.push_back({" · ", &palette::tertiaryLabel(), QFont::Normal});
        runs.push_back({std::move(text), &colour, QFont::Medium});
    };
    part(needs, counted(needs, "needs you", "need you"), palette::negative());
    part(working, counted(working, "working", "working"), palette::caution());
    part(idle, counted(idle, "idle", "idle"), palette::secondaryLabel());
    part(done, counted(done, "done", "done"), palette::tertiaryLabel());
    // With no descendants both numbers are 0 and the text would be "all watched", but `part` drops
    // it for its zero count.
    part(watched, watched == members.size() ? "all watched" : std::to_string(watched) + " watched",
         palette::accent());
    return runs;
}

QWidget* makeAvatarCluster(const std::vector<const TeamMember*>& members,
                           const std::shared_ptr<AgentIconRenderer>& renderer, desktop::UiTimers& timers) {
    if (!renderer || members.empty()) return nullptr;
    std::vector<const TeamMember*> sorted = members;
    // Team standing puts a head with urgent work below it first; the stable sort keeps display
    // order among equals.
    std::ranges::stable_sort(sorted, [](const TeamMember* a, const TeamMember* b) {
        return a->teamStanding() < b->teamStanding();
    });
    // Layouts read a negative spacing as the style's own, so the heads are placed by hand, each
    // overlapping the one before by 5 points.
    auto* cluster = new QWidget;
    cluster->setObjectName("team-cluster");
    const std::size_t count = std::min<std::size_t>(5, sorted.size());
    int x = 0;
    int height = 0;
    for (std::size_t i = 0; i < count; ++i) {
        auto* avatar =
            new TeamAvatarView(*renderer, *sorted[i], TeamAvatarView::Style::head, 1, timers, cluster);
        avatar->move(x, 0);
        // Reads the width straight after construction, so the avatar must have its size by then.
        x += avatar->width() - 5;
        height = std::max(height, avatar->height());
    }
    // Gives back the overlap taken off after the last head: three heads 16 wide leave x at 33, and
    // 38 is their true extent. The cluster has no layout to work out its size.
    cluster->setFixedSize(x + 5, height);
    cluster->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return cluster;
}

// Without a renderer the chip is the name alone.
QWidget* makeMemberChip(const TeamMember& member, const std::shared_ptr<AgentIconRenderer>& renderer,
                        const Colour& colour, desktop::UiTimers& timers) {
    auto* chip = new QWidget;
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    if (renderer)
        row->addWidget(new TeamAvatarView(*renderer, member, TeamAvatarView::Style::head, 1, timers));
    auto* name = new TextLabel(member.name, {.points = 11, .colour = &colour});
    name->setObjectName("team-chip-name");
    row->addWidget(name);
    return chip;
}

QWidget* makeFactList(const std::vector<std::pair<std::string, std::string>>& facts) {
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    for (const auto& [key, value] : facts) column->addWidget(makeFactRow(key, value));
    return list;
}

QWidget* makeFactRow(const std::string& key, const std::string& value) {
    auto* row = new QWidget;
    row->setObjectName(QString::fromStdString("team-fact-" + key));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* keyLabel =
        new TextLabel(key, {.points = 12, .colour = &palette::tertiaryLabel(), .alignment = Qt::AlignRight});
    // One width for the keys makes the values of separate rows start at the same place.
    keyLabel->setFixedWidth(56);
    auto* valueLabel = new TextLabel(value, {.points = 12, .lines = {.lineCap = 2}});
    valueLabel->setObjectName("team-fact-value");
    // A long value wraps within the given width, up to two lines, and does not widen the list.
    valueLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(keyLabel, 0, Qt::AlignTop);
    layout->addWidget(valueLabel, 1, Qt::AlignTop);
    return row;
}

TextLabel* makeWrappingLabel(const std::string& text, double points) {
    // A cap of 0 means no limit on lines.
    auto* made = new TextLabel(text, {.points = points, .lines = {.lineCap = 0}});
    made->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return made;
}

}  // namespace glim::app
