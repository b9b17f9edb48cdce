#pragma once

#include "GlimDesktop/Dialogs/Dialogs.hpp"
#include "Tinyquarter/Recovery/RecoveryStatusWindowController.hpp"
#include "Tinyquarter/Settings/Form/SettingsPage.hpp"
#include "Tinyquarter/Settings/Form/SettingsPageOwner.hpp"
#include "Tinyquarter/Settings/Harnesses/HarnessesPage.hpp"
#include "Tinyquarter/Settings/Window/ConfigurationFileWatch.hpp"
#include "Tinyquarter/Settings/Writers/SettingsWriters.hpp"
#include "Tinyquarter/SettingsStore/SettingsContext.hpp"
#include "Tinyquarter/Surfaces/ShellSurfaces.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPoint>
#include <QPointer>
#include <QWidget>

class QStackedWidget;
class QVBoxLayout;

namespace glim::app {

class ApprovalsPage;
class RulesPage;
class GeneralPage;
class SidebarRow;
class WatchSettingsPage;

// The settings window: a sidebar of the pages in groups beside the page on show. Pages are built
// once and rebuilt from the file after every write, and, while the window is open, whenever the
// file reads differently after it changed on disk or on a page switch; the window grows to its
// tallest measured page and never shrinks. Later pages join through addPage.
class SettingsWindow : public QWidget, public SettingsSurface, public SettingsPageOwner {
    Q_OBJECT

public:
    static constexpr int sidebarWidth = 176;

    // With `harnesses`, the Harnesses page leads the sidebar over that work.
    SettingsWindow(SettingsContext context, desktop::Dialogs& dialogs,
                   std::optional<HarnessesPage::Diagnostics> harnesses = std::nullopt);

    // SettingsSurface
    void applySnapshot(const Snapshot& snapshot) override;
    void refreshGeneral() override;
    void refreshPrivacy() override;
    void show() override { present(); }
    bool isVisible() const override { return QWidget::isVisible(); }
    void setUpIntegration(const HarnessID& harness, const std::string& text) override;

    // SettingsPageOwner
    const SettingsContext& context() const override { return context_; }
    SettingsWriters& writers() override { return writers_; }
    void alert(const std::string& message, const std::string& informative) override;
    void ask(desktop::Dialogs::Request request, std::function<void(std::size_t)> done) override;
    void presentRecoveryStatus() override;
    void reloadPages() override;
    bool showsPage(const SettingsPage& page) const override;

    void present();
    // Rebuilds the pages when the file no longer reads as they show it.
    void reloadPagesIfChanged();
    void selectPage(int index);
    // None without the Harnesses page.
    HarnessesPage* harnessesPage() const { return harnesses_; }
    GeneralPage& generalPage() const { return *general_; }
    RecoveryStatusWindowController* recoveryStatusWindow() const { return recoveryStatus_; }

    OwnerStatus latestOwnerStatus() const { return latestOwnerStatus_; }
    int selectedIndex() const;
    int pageCount() const { return static_cast<int>(pages_.size()); }
    SettingsPage& page(int index) const { return *pages_.at(static_cast<std::size_t>(index)).page; }
    std::string label(int index) const { return pages_.at(static_cast<std::size_t>(index)).label; }
    SidebarRow& row(int index) const { return *pages_.at(static_cast<std::size_t>(index)).row; }
    int contentHeight() const { return contentHeight_; }

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Entry {
        SettingsPage* page;
        std::string label;
        SidebarRow* row;
        bool measured;
    };

    // The page control that has the keyboard, and its place among the page's Tab stops.
    struct KeyboardPlace {
        std::optional<int> page;
        QPointer<QWidget> control;
        std::optional<std::size_t> stop;
    };

    void addPage(SettingsPage* page, const std::string& label, const std::string& subtitle, bool measured);
    KeyboardPlace keyboardPlace() const;
    // The keyboard on the control that had it, on the one built in its place, or on the one that
    // came after it.
    void giveKeyboardBack(const KeyboardPlace& place);
    void didSelectPage(int index);
    // The page `step` rows from `from` in the sidebar, with the keyboard on its row.
    void selectPageStepping(int step, int from);
    void fitContentHeight();
    // Where it last stood while that is on a screen, else centred on the screen it was opened on.
    void place();
    // Framed on its screen: no taller or wider than that screen's available area, the page
    // scrolling what it then cannot show, and moved within it, its frame counted.
    void fitOnItsScreen();

    SettingsContext context_;
    desktop::Dialogs& dialogs_;
    SettingsWriters writers_;
    QWidget* sidebar_;
    QVBoxLayout* sidebarStack_;
    QStackedWidget* stack_;
    std::vector<Entry> pages_;
    OwnerStatus latestOwnerStatus_ = OwnerStatus::available;
    int contentHeight_ = SettingsPage::minimumHeight;
    // The most the screen it opened on holds, without the window manager's frame.
    QSize room_{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    HarnessesPage* harnesses_ = nullptr;
    ApprovalsPage* approvals_ = nullptr;
    RulesPage* rules_ = nullptr;
    GeneralPage* general_ = nullptr;
    // None without Watch.
    WatchSettingsPage* watch_ = nullptr;
    QPointer<RecoveryStatusWindowController> recoveryStatus_;
    // What the pages were last built from.
    std::optional<SettingsConfigStore::Reading> shown_;
    ConfigurationFileWatch fileWatch_;
    // Where the window stood when it was last closed.
    std::optional<QPoint> lastPlace_;
};

}  // namespace glim::app
