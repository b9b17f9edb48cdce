#pragma once

#include "GlimCore/Model/Identifiers.hpp"
#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "GlimCore/Queue/QueueItem.hpp"

#include <optional>
#include <set>
#include <string>

namespace glim::app {

// The office's session pane as decisions come back to it: its notice line, the request it shows
// and the two editors the popover can ask it to open.
class OfficePane {
public:
    virtual ~OfficePane() = default;
    // None clears the notice line.
    virtual void showNotice(const std::optional<std::string>& text, bool warning) = 0;
    // None shows no request. `answered` holds the question identifiers with a choice or a text.
    virtual void showApproval(const std::optional<QueueItem>& item, const std::set<std::string>& answered,
                              const ApprovalQueue::Selections& selections,
                              const ApprovalQueue::FreeText& freeText) = 0;
    virtual void revealDenyReason(const QueueItem& item) = 0;
    virtual void revealAlwaysAllow(const QueueItem& item) = 0;
    virtual std::optional<SessionID> selectedSession() const = 0;
    virtual std::optional<QueueItem> selectedItem() const = 0;
};

}  // namespace glim::app
