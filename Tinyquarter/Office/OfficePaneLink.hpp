#pragma once

#include "Tinyquarter/Decisions/OfficePane.hpp"

#include <memory>

namespace glim::app {

class OfficePanelController;

// The office's pane as the shell's decision routing reaches it. A task that outlives the office
// finds nothing selected and shows nothing.
class OfficePaneLink final : public OfficePane {
public:
    OfficePaneLink(OfficePanelController& office, std::weak_ptr<bool> alive)
        : office_(office), alive_(std::move(alive)) {}

    void showNotice(const std::optional<std::string>& text, bool warning) override;
    void showApproval(const std::optional<QueueItem>& item, const std::set<std::string>& answered,
                      const ApprovalQueue::Selections& selections,
                      const ApprovalQueue::FreeText& freeText) override;
    void revealDenyReason(const QueueItem& item) override;
    void revealAlwaysAllow(const QueueItem& item) override;
    std::optional<SessionID> selectedSession() const override;
    std::optional<QueueItem> selectedItem() const override;

private:
    OfficePanelController* office() const { return alive_.expired() ? nullptr : &office_; }

    OfficePanelController& office_;
    std::weak_ptr<bool> alive_;
};

}  // namespace glim::app
