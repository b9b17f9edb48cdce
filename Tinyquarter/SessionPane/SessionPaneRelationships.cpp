/*
 * Fills the bands that place a session among its relatives: a link to its parent, the lines of its
 * team or a plain list of children, and a subagent's task record. The team lines and the record
 * each have a text key; an unchanged team only has its status texts refreshed, and an unchanged
 * record is left alone. Selecting and dismissing are passed on to the host's callbacks. The fold
 * toggles flip flags that are part of the keys and then rebuild the pane, so the affected band is
 * built again.
 */
#include "Tinyquarter/SessionPane/SessionPaneView.hpp"

#include "Tinyquarter/Activity/SessionRelationshipView.hpp"
#include "Tinyquarter/Office/PaneWatch.hpp"
#include "Tinyquarter/SessionPane/PaneRows.hpp"
#include "Tinyquarter/Team/TeamLines.hpp"
#include "Tinyquarter/Team/TeamProseView.hpp"
#include "Tinyquarter/Team/TeamSectionHeading.hpp"
#include "Tinyquarter/Team/TeamTexts.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"

#include <fmt/format.h>

#include <QPointer>
#include <QVBoxLayout>

#include <limits>

namespace glim::app {

namespace {

constexpr int foldedTaskLines = 4;

struct ParentLink {
    std::string name;
    SessionID session;
    // When false, the link still shows the parent's name but cannot be pressed.
    bool enabled = false;
};

}  // namespace

void SessionPaneView::renderRelationships(const SessionCard& card) {
    // A copy, so the badges added below do not reach team_. The member and path pointers taken
    // later point into this copy, so they are good only until the method returns.
    std::optional<TeamMember> team = team_;
    if (team && watch_) {
        const TeamMember* members = &*team_;
        team = team->withWatchBadges([this, members](const SessionID& session) -> std::optional<WatchBadge> {
            const std::optional<WatchSessionInfo> info = watch_->sessionInfo(session, members);
            return info ? info->badge : std::nullopt;
        });
    }
    // Has to follow the badge step, which assigns a new value to team and would leave earlier
    // pointers into it dangling.
    const TeamMember* member = team ? team->find(card.session) : nullptr;
    QPointer<SessionPaneView> self(this);
    const auto select = [self](const SessionID& session) {
        if (self && self->host().selectSession) self->host().selectSession(session);
    };
    const DismissMember dismiss = cardActions_.dismissSubagent
                                      ? DismissMember([self](const SessionID& session) {
                                            if (self && self->cardActions_.dismissSubagent)
                                                self->cardActions_.dismissSubagent(session);
                                        })
                                      : DismissMember();
    // Handed over only when it comes or goes, since the view builds again on every hand-over.
    if (static_cast<bool>(dismiss) != relationshipsDismiss_) {
        relationshipsDismiss_ = static_cast<bool>(dismiss);
        relationships_->setOnDismissSession(dismiss);
    }

    std::optional<ParentLink> parent;
    const std::optional<std::vector<const TeamMember*>> path = team ? team->path(card.session) : std::nullopt;
    // A session that is missing from the team or has no path above it falls back to the parent
    // named on its card.
    if (path && !path->empty()) {
        const TeamMember& lead = *path->back();
        const std::optional<std::vector<const TeamMember*>> toLead = team->path(lead.id);
        // An inactive lead can still be opened if it has a parent of its own in the team. One that
        // is inactive and at the top gives a disabled link.
        parent = ParentLink{lead.name, lead.id, isActive(lead.standing) || (toLead && !toLead->empty())};
    } else if (card.parent) {
        parent = ParentLink{card.parent->name, card.parent->session, card.parent->isAvailable};
    }
    std::vector<QWidget*> parentViews;
    if (parent && !parent->name.empty()) {
        auto* link =
            new PaneButton(QString::fromStdString("Subagent of " + parent->name), PaneButton::Size::regular);
        link->setPlain(true);
        link->setObjectName(QString::fromStdString("relationship-parent-" + parent->session.native));
        link->setEnabled(parent->enabled);
        // The id is copied into the handler, because parent is a local that is gone by the time of
        // a press.
        link->onPress = [select, session = parent->session] { select(session); };
        parentViews.push_back(link);
    }
    fillBand(parentBand_, parentViews);

    if (member) {
        // Besides the team's own layout, the key covers the fold state, the renderer's address and
        // whether dismissing is offered, since each affects the lines built below.
        const std::string key =
            fmt::format("{}|{}|{}|{}", member->layoutKey(), finishedExpanded_,
                        static_cast<const void*>(icons_), static_cast<bool>(cardActions_.dismissSubagent));
        const Date now = currentTime();
        if (key == teamLayoutKey_) {
            // Status text depends on the current time, so it is renewed even though the layout is
            // the same. A child without a listed label is passed over.
            for (const TeamMember& child : member->children) {
                const auto found = teamStatuses_.find(child.id);
                if (found != teamStatuses_.end() && found->second)
                    found->second->setText(statusText(child, now));
            }
        } else {
            teamLayoutKey_ = key;
            // Emptied before makeTeamLines runs, which lists the new labels again through the
            // callback it is given.
            teamStatuses_.clear();
            // The plain relationship view is kept for sessions without a team.
            relationshipBand_.layout->removeWidget(relationships_);
            relationships_->hide();
            // Moved under the pane so that it is no longer a child of the band whose contents
            // fillBand is about to replace.
            relationships_->setParent(this);
            std::vector<QWidget*> lines = makeTeamLines(
                *member, sharedIcons(), now, select,
                [select](const std::optional<SessionID>& session) {
                    if (session) select(*session);
                },
                [self](const SessionID& session, TextLabel* status) {
                    if (self) self->teamStatuses_[session] = status;
                },
                finishedExpanded_ ? std::numeric_limits<std::size_t>::max() : 0,
                [self] {
                    if (!self) return;
                    self->finishedExpanded_ = !self->finishedExpanded_;
                    self->rebuildKeepingScroll();
                },
                dismiss, timers_);
            fillBand(relationshipBand_, lines);
        }
    } else {
        // The band is about to hold the plain view, so a later team with the same key must not be
        // taken for already built.
        teamLayoutKey_.reset();
        teamStatuses_.clear();
        // The pane links the parent itself; a copy of the whole card would copy all its output.
        SessionCard childrenOnly;
        childrenOnly.children = card.children;
        // The view is moved in only when it is not there yet; later calls just give it the new
        // children.
        if (relationships_->parentWidget() != relationshipBand_.view) {
            fillBand(relationshipBand_, {});
            relationshipBand_.layout->addWidget(relationships_);
        }
        relationships_->showCard(childrenOnly);
        relationshipBand_.view->setVisible(!card.children.empty());
    }
    renderRecord(card, member, path && !path->empty());
}

void SessionPaneView::renderRecord(const SessionCard& card, const TeamMember* member, bool hasTeamParent) {
    // A session without a member is keyed with standing -1. The final reply counts although its
    // text is not shown here, because its arrival removes the note about a missing last message.
    const std::string key = fmt::format(
        "{}|{}|{}|{}|{}", card.session.description(), member ? rawValue(member->standing) : -1, taskExpanded_,
        member ? member->task.value_or("") : "", member ? member->finalReply.value_or("") : "");
    if (key == recordLayoutKey_) return;
    recordLayoutKey_ = key;
    std::vector<QWidget*> views;
    // Without a parent in the team, views stays empty and the band is cleared. The notes are for
    // subagents that are no longer active, while the task is listed for active ones too.
    if (member && hasTeamParent) {
        if (!isActive(member->standing)) {
            views.push_back(noteLabel("Read from the harness's record. This subagent is no longer running."));
            if (!member->finalReply) views.push_back(noteLabel("No last message was recorded."));
        }
        if (member->task) {
            views.push_back(makeTeamSectionHeading("ITS TASK", std::nullopt));
            QPointer<SessionPaneView> self(this);
            views.push_back(new TeamProseView(QString::fromStdString(*member->task), taskExpanded_, true,
                                              foldedTaskLines, false, [self] {
                                                  if (!self) return;
                                                  self->taskExpanded_ = !self->taskExpanded_;
                                                  self->rebuildKeepingScroll();
                                              }));
        }
    }
    fillBand(recordBand_, views);
}

}  // namespace glim::app
