#pragma once

#include "GlimDesktop/Timers/UiTimers.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/Team/TeamMember.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace glim::app {

class Colour;

// What the team views report to their owner. Every click reaches the owner on the next turn of
// the event loop, so an owner may rebuild, and delete, the very view that was clicked.
using OpenMember = std::function<void(const SessionID&)>;
using OpenTeam = std::function<void(const std::optional<SessionID>&)>;  // at a member, or the top
using RegisterStatus = std::function<void(const SessionID&, TextLabel*)>;
using DismissMember = std::function<void(const SessionID&)>;

// Runs `action` once the event loop turns again.
void postToNextTurn(std::function<void()> action);

// The section a lead's (or a member's) direct children are listed in: a "TEAM" heading with the
// team's summary, a line per active child and per shown finished child, and either a row that
// stands for the folded finished children or a button that hides them again. Nothing when the
// root has no children. `shownDone` finished children are shown; `onToggleDone`, when given,
// folds and unfolds them in place of opening the Team chart; `onDismiss`, when given, puts a
// Dismiss button on errored members.
std::vector<QWidget*> makeTeamLines(const TeamMember& root,
                                    const std::shared_ptr<AgentIconRenderer>& renderer, Date now,
                                    OpenMember onOpen, OpenTeam onOpenTeam, RegisterStatus registerStatus,
                                    std::size_t shownDone, std::function<void()> onToggleDone,
                                    DismissMember onDismiss,
                                    desktop::UiTimers& timers = desktop::UiTimers::system());

QWidget* makeTeamLine(const TeamMember& member, const std::shared_ptr<AgentIconRenderer>& renderer, Date now,
                      const OpenMember& onOpen, const OpenTeam& onOpenTeam,
                      const RegisterStatus& registerStatus, const DismissMember& onDismiss,
                      desktop::UiTimers& timers = desktop::UiTimers::system());

// "2 need you · 1 working · 3 done · all watched" over every member below the root, each part
// in its colour; empty when nothing is counted.
std::vector<TextLabel::Run> makeTeamSummary(const TeamMember& root);

// Up to five overlapping heads, the most urgent first; none without a renderer or members.
QWidget* makeAvatarCluster(const std::vector<const TeamMember*>& members,
                           const std::shared_ptr<AgentIconRenderer>& renderer,
                           desktop::UiTimers& timers = desktop::UiTimers::system());

// A small head and the member's name in `colour`.
QWidget* makeMemberChip(const TeamMember& member, const std::shared_ptr<AgentIconRenderer>& renderer,
                        const Colour& colour, desktop::UiTimers& timers = desktop::UiTimers::system());
// Key and value rows, the keys right-aligned in a 56-point column.
QWidget* makeFactList(const std::vector<std::pair<std::string, std::string>>& facts);
QWidget* makeFactRow(const std::string& key, const std::string& value);
// Text in the label colour, wrapped at words over as many lines as it needs.
TextLabel* makeWrappingLabel(const std::string& text, double points);

}  // namespace glim::app
