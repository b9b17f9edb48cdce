#pragma once

#include "Tinyquarter/Team/TeamLines.hpp"

#include <vector>

class QWidget;

namespace glim::app {

// The body of one member's detail, to stack in order: its facts, where they come from, its
// task, its last message and its own team.
std::vector<QWidget*> makeMemberDetail(const TeamMember& member,
                                       const std::shared_ptr<AgentIconRenderer>& renderer, Date now,
                                       OpenMember onOpen, OpenTeam onOpenTeam,
                                       desktop::UiTimers& timers = desktop::UiTimers::system());

// The breadcrumb above it: a clickable crumb per ancestor (root first), "›" between them, and
// the member itself last.
QWidget* makeOpenMemberRow(const std::vector<const TeamMember*>& path, const TeamMember& member,
                           const std::shared_ptr<AgentIconRenderer>& renderer, OpenMember onOpen,
                           desktop::UiTimers& timers = desktop::UiTimers::system());

// The facts the detail lists: "state" always, "type", "context" and "ended" when known.
std::vector<std::pair<std::string, std::string>> memberFacts(const TeamMember& member, Date now);

}  // namespace glim::app
