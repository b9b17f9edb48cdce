#pragma once

#include "GlimCore/Queue/QueueItem.hpp"

#include <functional>
#include <string>

class QWidget;

namespace glim::app {

// What the owner is asked before a destructive command runs on their word alone: the command as
// it will run and the risk the classifier found ("Run `rm -rf scratch`? It deletes files.").
std::string approvalConfirmationQuestion(const QueueItem& item);

// The question above a Run (⏎) and a Back (esc) button; the popover's row and the HUD's pane
// show it in place of the request's buttons while the owner decides.
QWidget* makeApprovalConfirmation(const QueueItem& item, std::function<void()> run,
                                  std::function<void()> back);

}  // namespace glim::app
