#pragma once

#include "GlimCore/Adapters/HarnessAdapter.hpp"
#include "GlimCore/Watch/WatchLedger.hpp"
#include "Tinyquarter/Settings/Form/SettingsPage.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace glim::app {

class TextLabel;
class WatchBudgetBar;
class WatchModelPicker;

// "Watch": which harnesses may watch and with which letter model, the letter attempt budgets, the
// same-harness switch, and the standing permissions of the Watch ledger (repository rules and
// allowed pairs), changed in the ledger itself. The budget fields keep what was typed until
// "Save budgets"; every render replaces the rest. Nothing here blocks the GUI thread: model
// lists, spent counts and ledger changes run on workers, the newest render's alone applying.
class WatchSettingsPage : public SettingsPage {
    Q_OBJECT

public:
    static constexpr const char* invalidBudget = "Enter a whole number of attempts of zero or more.";
    static constexpr const char* selectionsNotCleared =
        "The watcher was switched off. Its current assignments could not be cleared.";
    static constexpr const char* revokeFailed = "The Watch permission could not be revoked.";
    static constexpr const char* removeFailed = "The Watch repository rule could not be removed.";

    // One watcher's row and, when it is available, its spent-today line.
    struct WatcherRow {
        std::string harness;
        bool available = false;
        QCheckBox* enabled = nullptr;
        QWidget* head = nullptr;
        TextLabel* name = nullptr;
        // A picker when the harness runs its own command line, else the label in its place.
        WatchModelPicker* picker = nullptr;
        TextLabel* letter = nullptr;
        TextLabel* budget = nullptr;
        // None for an unavailable watcher.
        TextLabel* spent = nullptr;
        WatchBudgetBar* bar = nullptr;
    };

    // A repository rule or an allowed pair as listed; no button on a "none" or "could not be read" row.
    struct ListedRow {
        std::string title;
        std::string subtitle;
        QPushButton* button = nullptr;
    };

    explicit WatchSettingsPage(QWidget* parent = nullptr);

    void render(const SettingsConfigStore::Reading& reading) override;
    // Every picker loads its models again; the window calls it when the page is selected.
    void reloadModelPickers();

    QLineEdit& sessionCalls() const { return *sessionCalls_; }
    QLineEdit& dailyCalls() const { return *dailyCalls_; }
    QCheckBox& sameHarness() const { return *sameHarness_; }
    QPushButton* saveBudgetsButton() const { return saveBudgets_; }
    const std::vector<WatcherRow>& watchers() const { return watchers_; }
    const std::vector<WatchModelPicker*>& modelPickers() const { return modelPickers_; }
    const std::vector<ListedRow>& ruleRows() const { return ruleRows_; }
    const std::vector<ListedRow>& pairRows() const { return pairRows_; }
    // A ledger change is under way; the page's buttons are disabled meanwhile.
    bool changingLedger() const { return changing_; }

    void saveBudgets();
    void changeSameHarness();
    void changeWatcher(int adapterIndex, bool on);
    void revoke(int pairIndex);
    void removeRepositoryRule(int ruleIndex);

private:
    struct Watcher {
        HarnessIdentity identity;
        std::shared_ptr<HarnessAdapter> adapter;
        int adapterIndex = -1;
    };

    std::vector<Watcher> watcherList() const;
    QWidget* makeWatcherRow(const Watcher& watcher, const WatchPreferences& preferences);
    QWidget* makeSpentLine(const Watcher& watcher);
    QWidget* makeLeftColumn(const std::vector<QWidget*>& spentLines);
    QWidget* makeRightColumn();
    void listRepositoryRules(const std::map<std::string, std::string>& names);
    void listPairs(const std::map<std::string, std::string>& names);
    MainTask readSpentToday(std::int64_t perDay);
    // Runs `change` on the ledger off the GUI thread, then alerts `failure` when it threw; the page
    // is rendered again after success, and after a failure too when `renderAfterFailure`.
    MainTask changeLedger(std::function<void(const WatchLedger&)> change, std::string failure,
                          bool renderAfterFailure);
    void setChanging(bool changing);
    void renderAgain();
    bool isSelectedPage() const;

    QLineEdit* sessionCalls_;
    QLineEdit* dailyCalls_;
    QCheckBox* sameHarness_;
    QPushButton* saveBudgets_ = nullptr;
    std::optional<WatchLedger> ledger_;
    std::vector<std::shared_ptr<HarnessAdapter>> adapters_;
    std::vector<HarnessIdentity> identities_;
    std::vector<WatchLedger::Pair> pairs_;
    std::vector<WatchLedger::RepositoryRule> repositoryRules_;
    std::vector<WatcherRow> watchers_;
    std::vector<WatchModelPicker*> modelPickers_;
    std::vector<ListedRow> ruleRows_;
    std::vector<ListedRow> pairRows_;
    // Bumped by every render, so a spent count read for an older one is dropped.
    std::uint64_t render_ = 0;
    bool changing_ = false;
};

}  // namespace glim::app
