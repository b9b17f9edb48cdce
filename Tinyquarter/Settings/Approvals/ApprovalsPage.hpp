#pragma once

#include "GlimCore/Model/OwnerStatus.hpp"
#include "Tinyquarter/Settings/Form/SettingsPage.hpp"

#include <optional>
#include <string>

class QPushButton;

namespace glim::app {

class SegmentedControl;
class StandingInstructionField;

// "Approvals": clearing the answered history, the owner status, and the standing instructions an
// agent receives when a status answers in the owner's name. The status whose instructions are
// edited lives in the page only (Away at first) and survives every rebuild.
class ApprovalsPage : public SettingsPage {
    Q_OBJECT

public:
    explicit ApprovalsPage(QWidget* parent = nullptr);

    void render(const SettingsConfigStore::Reading& reading) override;
    // Shows the owner's status on the status control.
    void syncState(OwnerStatus latest);

    void statusChanged(int segment);
    // A text being edited is committed first, under the status it was written for.
    void standingSelectorChanged(int segment);
    void clearAnsweredHistory();

    OwnerStatus selectedStandingStatus() const { return selected_; }
    SegmentedControl& statusControl() const { return *status_; }
    SegmentedControl& standingSelector() const { return *selector_; }
    StandingInstructionField& approvalField() const { return *approval_; }
    StandingInstructionField& questionField() const { return *question_; }
    bool questionShown() const { return questionShown_; }
    QPushButton& clearHistoryButton() const { return *clearHistory_; }

private:
    void showStandingInstructions();
    void saveStandingText(const std::string& text, RequestKind kind);

    SegmentedControl* status_;
    SegmentedControl* selector_;
    StandingInstructionField* approval_;
    StandingInstructionField* question_;
    QPushButton* clearHistory_;
    QWidget* questionRow_ = nullptr;
    bool questionShown_ = true;
    OwnerStatus selected_ = OwnerStatus::away;
    Configuration configuration_;
    // The read failure the blocks were built for; none before the first render.
    std::optional<std::optional<std::string>> builtFor_;
};

}  // namespace glim::app
