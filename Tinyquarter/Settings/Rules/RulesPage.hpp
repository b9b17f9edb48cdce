#pragma once

#include "GlimCore/Rules/ApprovalRulesSnapshot.hpp"
#include "GlimSystem/Time/DateTimeFormatter.hpp"
#include "Tinyquarter/Settings/Form/SettingsPage.hpp"
#include "Tinyquarter/Settings/Rules/ApprovalRuleListing.hpp"
#include "Tinyquarter/SettingsStore/SettingsContext.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QAbstractButton;
class QLineEdit;
class QVBoxLayout;

namespace glim::app {

class RuleRow;

// "Rules": the always-allow rules, one group per repository, read and removed through the
// context and never through the file itself. Open rows and closed groups outlive every rebuild.
class RulesPage : public SettingsPage {
    Q_OBJECT

public:
    static constexpr int filterShownAbove = 8;

    explicit RulesPage(SettingsContext context, QWidget* parent = nullptr);

    // Forgets what is listed ("Reading rules…") and reads the rules again.
    void render(const SettingsConfigStore::Reading& reading) override;
    // One read at a time; a reload asked during a read runs once that read has ended, so the
    // list never stays behind a removal.
    void reloadRules();

    QLineEdit& filterField() const { return *filter_; }
    // Hidden up to filterShownAbove rules while nothing is typed.
    bool filterShown() const { return filterShown_; }
    const std::optional<ApprovalRulesSnapshot>& displayed() const { return displayed_; }
    // The row of a rule on show, null when it is not listed.
    RuleRow* row(const UUID& rule) const;
    // The notes above and in place of the list, in order.
    std::vector<std::string> notes() const;

private:
    void receiveRules(ApprovalRulesSnapshot snapshot);
    void renderRules();
    void appendToList(QWidget* view);
    QWidget* makeGroupSection(const ApprovalRuleListing::Group& group, bool filtering);
    void removeRule(const UUID& rule, QAbstractButton* button);

    SettingsContext context_;
    DateTimeFormatter formatter_;
    std::string home_;
    bool reading_ = false;
    bool reloadPending_ = false;
    bool filterShown_ = false;
    std::optional<ApprovalRulesSnapshot> displayed_;
    std::map<UUID, RuleRow*> rows_;
    std::set<std::string> collapsed_;
    std::set<UUID> expanded_;
    QLineEdit* filter_;
    QWidget* filterContainer_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listStack_ = nullptr;
    std::vector<std::string> notes_;
};

}  // namespace glim::app
