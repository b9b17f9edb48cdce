/*
 * Builds the widgets for one member's detail and for the breadcrumb above it. memberFacts turns
 * the member into label and value pairs; makeMemberDetail makes a fact list of them and stacks the
 * source note, the task, the last message and the team lines after it. makeOpenMemberRow lays out
 * one chip per ancestor and then the member's own. Nothing is kept between calls, so a changed
 * member needs fresh widgets, and clicks leave through the callbacks passed in.
 */
#include "Tinyquarter/Team/MemberDetail.hpp"

#include "Tinyquarter/ActivityText/AgoText.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Team/TeamSectionHeading.hpp"
#include "Tinyquarter/Team/TeamTexts.hpp"
#include "Tinyquarter/Widgets/ActivityRowView.hpp"

#include <QHBoxLayout>

namespace glim::app {

namespace {

// Empty parts are skipped before the separator is added, so it only ever stands between two texts:
// "a", "" and "b" with ", " give "a, b", and all-empty parts give an empty string.
std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (const auto& part : parts) {
        if (part.empty()) continue;
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

// The ignored width lets a long note be cut to the pane instead of widening it. The style takes
// the colour's address, so pass a palette colour, not a temporary.
TextLabel* note(const std::string& text, double points, const Colour& colour) {
    auto* made = new TextLabel(text, {.points = points, .colour = &colour});
    made->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return made;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> memberFacts(const TeamMember& member, Date now) {
    std::vector<std::pair<std::string, std::string>> facts;
    std::string state = standingLabel(member.standing);
    // A duration needs both ends, so a member lacking either shows its standing alone.
    if (member.startedAt && member.endedAt)
        state += " · took " + briefDuration(member.endedAt->secondsSince(*member.startedAt));
    facts.emplace_back("state", state);
    // Joined in two steps so that the comma binds model and effort: role "scout", model "m" and
    // effort "high" give "scout · m, high", without a role "m, high". With all three missing or
    // empty the row is left out.
    const std::string model = joined({member.modelName.value_or(""), member.effort.value_or("")}, ", ");
    if (const std::string type = joined({member.role.value_or(""), model}, " · "); !type.empty())
        facts.emplace_back("type", type);
    // Tests that a count is known, not that it is above zero: a known 0 still gets its row.
    if (member.contextUsed)
        facts.emplace_back("context", compactContextCount(*member.contextUsed) + " at its last turn");
    if (member.endedAt) facts.emplace_back("ended", agoText(*member.endedAt, now));
    return facts;
}

std::vector<QWidget*> makeMemberDetail(const TeamMember& member,
                                       const std::shared_ptr<AgentIconRenderer>& renderer, Date now,
                                       OpenMember onOpen, OpenTeam onOpenTeam, desktop::UiTimers& timers) {
    std::vector<QWidget*> views{makeFactList(memberFacts(member, now))};
    auto* source = note("Read from the harness's record. This subagent is no longer running.", 10.5,
                        palette::tertiaryLabel());
    source->setObjectName("team-detail-source");
    views.push_back(source);
    if (member.task && !member.task->empty()) {
        views.push_back(makeTeamSectionHeading("ITS TASK", std::nullopt));
        auto* task = makeWrappingLabel(*member.task, 12);
        task->setObjectName("team-detail-task");
        views.push_back(task);
    }
    views.push_back(makeTeamSectionHeading("ITS LAST MESSAGE", std::nullopt));
    // A missing reply and an empty one are treated alike. Both branches use the same object name,
    // so a lookup finds the message's widget either way.
    if (member.finalReply && !member.finalReply->empty()) {
        auto* reply = makeWrappingLabel(*member.finalReply, 12.5);
        reply->setObjectName("team-detail-reply");
        views.push_back(reply);
    } else {
        auto* none = note("No message was recorded.", 11.5, palette::secondaryLabel());
        none->setObjectName("team-detail-reply");
        views.push_back(none);
    }
    // The callbacks are moved from here, so nothing after this call may use them.
    for (auto* view : makeTeamLines(member, renderer, now, std::move(onOpen), std::move(onOpenTeam), {}, 3,
                                    {}, {}, timers))
        views.push_back(view);
    return views;
}

QWidget* makeOpenMemberRow(const std::vector<const TeamMember*>& path, const TeamMember& member,
                           const std::shared_ptr<AgentIconRenderer>& renderer, OpenMember onOpen,
                           desktop::UiTimers& timers) {
    auto* row = new QWidget;
    row->setObjectName("team-breadcrumb");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    for (const auto* ancestor : path) {
        auto* crumb = new ActivityRowView;
        crumb->setObjectName(QString::fromStdString("team-crumb-" + ancestor->id.native));
        crumb->setAccessibleName(QString::fromStdString("Open " + ancestor->name));
        crumb->setToolTip(plainTextToolTip(ancestor->name));
        auto* inset = new QHBoxLayout(crumb);
        inset->setContentsMargins(3, 1, 3, 1);
        inset->addWidget(makeMemberChip(*ancestor, renderer, palette::secondaryLabel(), timers));
        // The id is copied because the path only points at members the caller owns, which may be
        // gone by the time of a click.
        const SessionID id = ancestor->id;
        crumb->onClick = [onOpen, id] {
            // Opening waits for the next turn, so the crumb's click handler has returned before
            // the callback can replace this row. The posted call holds its own copies and needs
            // nothing from the crumb.
            if (onOpen) postToNextTurn([onOpen, id] { onOpen(id); });
        };
        layout->addWidget(crumb, 0, Qt::AlignVCenter);
        layout->addWidget(new TextLabel("\u203a", {.points = 11, .colour = &palette::tertiaryLabel()}), 0,
                          Qt::AlignVCenter);
    }
    layout->addWidget(makeMemberChip(member, renderer, palette::label(), timers), 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

}  // namespace glim::app
