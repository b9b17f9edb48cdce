/*
 * Builds the settings window, a sidebar of rows beside a stack of pages, and keeps the pages in
 * step with the configuration store. A page has the same index in the stack and in `pages_`, which
 * also holds its row. Readings reach the pages through render(): present() and the writers'
 * callback reload unconditionally, while the file watch and page selection reload only when the
 * store differs from the reading last shown. Owner status comes separately, in snapshots, and is
 * kept so that a reload can apply it again.
 */
#include "Tinyquarter/Settings/Window/SettingsWindow.hpp"
#include "GlimCore/Files/FileLocation.hpp"

#include "GlimCore/Configuration/AppEdition.hpp"
#include "GlimCore/Paths/AbbreviateHome.hpp"
#include "GlimDesktop/Screens/ActiveScreen.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "Tinyquarter/Geometry/KeptOnScreen.hpp"
#include "Tinyquarter/Geometry/WhenFramed.hpp"
#include "Tinyquarter/Palette/ControlPalette.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Recovery/RecoveryStatusWindowController.hpp"
#include "Tinyquarter/Settings/Approvals/ApprovalsPage.hpp"
#include "Tinyquarter/Settings/Explain/ExplainPage.hpp"
#include "Tinyquarter/Settings/General/GeneralPage.hpp"
#include "Tinyquarter/Settings/Pages/AboutPage.hpp"
#include "Tinyquarter/Settings/Pages/PrivacyPage.hpp"
#include "Tinyquarter/Settings/Pages/RemindersPage.hpp"
#include "Tinyquarter/Settings/Rules/RulesPage.hpp"
#include "Tinyquarter/Settings/Watch/WatchSettingsPage.hpp"
#include "Tinyquarter/Settings/Window/SidebarRow.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/Widgets/TitleBarButtons.hpp"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace glim::app {
namespace {

std::string titleFor(const std::string& label) {
    return currentAppEdition() == AppEdition::local ? "Glimagents Local \u00b7 " + label : label;
}

QWidget* groupHeading(const std::string& text, bool first) {
    auto* view = new QWidget;
    auto* line = new QHBoxLayout(view);
    line->setContentsMargins(8, first ? 0 : 10, 8, 4);
    TextLabel::Style style;
    style.points = 10;
    style.weight = QFont::Bold;
    style.colour = &palette::sidebarSecondaryText();
    line->addWidget(new TextLabel(text, style));
    return view;
}

}  // namespace

SettingsWindow::SettingsWindow(SettingsContext context, desktop::Dialogs& dialogs,
                               std::optional<HarnessesPage::Diagnostics> harnesses)
    : context_(std::move(context)),
      dialogs_(dialogs),
      writers_(
          context_,
          [this](const std::string& informative) { alert(SettingsWriters::failureMessage, informative); },
          [this] { reloadPages(); }),
      sidebar_(new QWidget(this)),
      sidebarStack_(new QVBoxLayout(sidebar_)),
      stack_(new QStackedWidget(this)),
      fileWatch_(filePath(context_.store.url), [this] { reloadPagesIfChanged(); }) {
    useTitleBarButtons(*this, Minimisable::yes);
    // Closing this window must not count as closing the last one, which would let Qt quit the
    // application.
    setAttribute(Qt::WA_QuitOnClose, false);
    followControlPalette(*this);
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    sidebar_->setFixedWidth(sidebarWidth);
    sidebarStack_->setContentsMargins(10, 16, 11, 16);
    sidebarStack_->setSpacing(2);
    sidebarStack_->setAlignment(Qt::AlignTop);
    root->addWidget(sidebar_);
    root->addWidget(stack_);

    general_ = new GeneralPage;
    addPage(general_, "General", "Choose how Glimagents looks, sounds and opens.", true);
    general_->onAppIconChanged = [this] {
        if (!isVisible()) return;
        for (const Entry& entry : pages_) {
            if (entry.label == "About") entry.page->render(context_.store.read());
        }
    };
    if (harnesses) {
        harnesses_ =
            new HarnessesPage(std::move(*harnesses),
                              hooks::RelayExecutable::current(hooks::RelayExecutable::Role::application));
        const int index = pageCount();
        addPage(harnesses_, "Harnesses", "Connect your coding agents and see what Glimagents can watch.",
                true);
        harnesses_->onRepairNotice = [this, index](const std::string& notice) {
            row(index).setRepairNotice(notice);
        };
    }
    approvals_ = new ApprovalsPage;
    addPage(approvals_, "Approvals", "Control waiting requests and what happens when you are away.", true);
    addPage(new RemindersPage, "Reminders and holds",
            "Choose when Glimagents follows up or flags repeating work.", false);
    rules_ = new RulesPage(context_);
    addPage(rules_, "Rules", "Review the commands you have chosen to always allow.", true);
    addPage(new ExplainPage, "Explain", "Choose which provider explains scripts before you answer a request.",
            true);
    if (context_.watchEnabled) {
        watch_ = new WatchSettingsPage;
        addPage(watch_, "Watch", "Choose a letter model and set how many letters a watcher can attempt.",
                true);
    }
    addPage(new PrivacyPage, "Privacy", "Choose which anonymous reports Glimagents can send.", true);
    addPage(new AboutPage, "About", "Version, updates and the people behind Glimagents.", true);
    // The window is still hidden, so this selects the first page without reading the store;
    // present() makes the first full render.
    selectPage(0);
    setFixedSize(sidebarWidth + SettingsPage::width, contentHeight_);
}

// The label is also a key: the group headings here and the lookups of About and Privacy elsewhere
// compare against it, so a renamed page loses them unless those comparisons change too. Stack
// widgets and entries are appended together, which keeps their indices equal. An unmeasured page
// takes no part in the window's height.
void SettingsWindow::addPage(SettingsPage* page, const std::string& label, const std::string& subtitle,
                             bool measured) {
    const int index = pageCount();
    page->pageHeading = SettingsPage::Heading{label, subtitle};
    page->owner = this;
    if (measured) page->onMeasuredContentHeightChange = [this] { fitContentHeight(); };
    if (index == 0) sidebarStack_->addWidget(groupHeading("SETUP", true));
    if (label == "Explain") sidebarStack_->addWidget(groupHeading("AGENT OVERSIGHT", false));
    if (label == "Privacy") sidebarStack_->addWidget(groupHeading("APP", false));
    auto* row = new SidebarRow(label);
    row->onMove = [this, index](int step) { selectPageStepping(step, index); };
    connect(row, &SidebarRow::clicked, this, [this, index] { selectPage(index); });
    sidebarStack_->addWidget(row);
    stack_->addWidget(page);
    pages_.push_back({page, label, row, measured});
}

int SettingsWindow::selectedIndex() const {
    return stack_->currentIndex();
}

bool SettingsWindow::showsPage(const SettingsPage& shown) const {
    const int selected = selectedIndex();
    return selected >= 0 && selected < pageCount() && &page(selected) == &shown;
}

// An index out of range is ignored, including the -1 that the stack gives for a widget it does not
// hold. Choosing the current page again still runs didSelectPage(), which sets the rows' checked
// states afresh.
void SettingsWindow::selectPage(int index) {
    if (index < 0 || index >= pageCount()) return;
    stack_->setCurrentIndex(index);
    didSelectPage(index);
}

void SettingsWindow::didSelectPage(int index) {
    setWindowTitle(QString::fromStdString(titleFor(label(index))));
    for (int other = 0; other < pageCount(); ++other) row(other).setChecked(other == index);
    if (&page(index) == rules_) rules_->reloadRules();
    if (watch_ && &page(index) == watch_) watch_->reloadModelPickers();
    if (isVisible()) reloadPagesIfChanged();
}

// Steps count from the row that was stepped from and stop at the ends instead of wrapping: from
// row 0 a step of -1 stays at 0. Focus moves along, so the next step starts at the new row.
void SettingsWindow::selectPageStepping(int step, int from) {
    const int target = std::clamp(from + step, 0, pageCount() - 1);
    selectPage(target);
    row(target).setFocus(Qt::OtherFocusReason);
}

void SettingsWindow::fitContentHeight() {
    int height = SettingsPage::minimumHeight;
    for (const Entry& entry : pages_) {
        if (entry.measured) height = std::max(height, entry.page->measuredContentHeight());
    }
    // The height only grows: after a page has needed 700, a shrink to 600 keeps 700.
    // `contentHeight_` holds the height before it is cut to `room_`; with 900 needed and room for
    // 800, the window is 800 high and 900 is remembered for a screen with more room.
    height = std::max(height, contentHeight_);
    const QSize fitted = QSize(sidebarWidth + SettingsPage::width, height).boundedTo(room_);
    if (height == contentHeight_ && size() == fitted) return;
    contentHeight_ = height;
    setFixedSize(fitted);
}

void SettingsWindow::reloadPages() {
    // Taken before the pages render, since rendering may delete the control that has the keyboard.
    // One reading serves the whole loop, so the pages are given the same settings.
    const KeyboardPlace place = keyboardPlace();
    const SettingsConfigStore::Reading reading = context_.store.read();
    for (const Entry& entry : pages_) entry.page->render(reading);
    approvals_->syncState(latestOwnerStatus_);
    shown_ = reading;
    giveKeyboardBack(place);
}

// Remembers which page holds the keyboard, on which control, and that control's position among the
// page's tab stops. The result is empty when the window is hidden or the focus is outside the
// pages, as in the sidebar; the position is missing when the control is not a tab stop.
SettingsWindow::KeyboardPlace SettingsWindow::keyboardPlace() const {
    QWidget* focused = focusWidget();
    if (focused == nullptr || !isVisible()) return {};
    for (int index = 0; index < pageCount(); ++index) {
        SettingsPage& shown = page(index);
        if (!shown.isAncestorOf(focused)) continue;
        const std::vector<QWidget*> stops = shown.tabStops();
        const auto stop = std::find(stops.begin(), stops.end(), focused);
        return {index, focused,
                stop == stops.end() ? std::nullopt
                                    : std::optional(static_cast<std::size_t>(stop - stops.begin()))};
    }
    return {};
}

void SettingsWindow::giveKeyboardBack(const KeyboardPlace& place) {
    // A rebuild hides or deletes the control that had the keyboard, which hands it to the sidebar.
    if (!place.page || (place.control && focusWidget() == place.control && place.control->isVisible()))
        return;
    // The page's own redraw already gave it to the control drawn in its place.
    if (QWidget* focused = focusWidget(); focused != nullptr && focused != place.control &&
                                          focused->isVisible() && page(*place.page).isAncestorOf(focused))
        return;
    // The old control comes first if it can still take focus, then the stop at its old position,
    // and last the page's sidebar row. With position 4 and three stops left the index is min(4, 2)
    // = 2; an unknown position counts as 0.
    QWidget* next = nullptr;
    if (place.control && place.control->isVisible() && place.control->isEnabled()) {
        next = place.control;
    } else if (const std::vector<QWidget*> stops = page(*place.page).tabStops(); !stops.empty()) {
        // The control built in its place, else the one that came after it.
        next = stops[std::min(place.stop.value_or(0), stops.size() - 1)];
    } else {
        next = &row(*place.page);
    }
    next->setFocus(Qt::OtherFocusReason);
}

void SettingsWindow::reloadPagesIfChanged() {
    // Ends here for a notification about another file in the folder, or for a change already
    // reloaded through the writers, because the content equals what is shown. Before the first
    // reload `shown_` is empty and the pages are rendered.
    if (shown_ && context_.store.read() == *shown_) return;
    reloadPages();
}

void SettingsWindow::present() {
    // Watching starts before the store is read, so a change made between the two still brings a
    // notification.
    fileWatch_.start();
    reloadPages();
    if (harnesses_) {
        harnesses_->clearTransientState();
        harnesses_->refreshDiagnostics();
    }
    const bool opening = !isVisible();
    if (opening) place();
    QWidget::show();
    if (opening) whenFramed(*this, [this] { fitOnItsScreen(); });
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

// Gives a starting position before the window is shown; fitOnItsScreen() corrects it once the
// frame is known. Centring on an area 1920 wide from x = 0, a window 800 wide goes to x = 560.
void SettingsWindow::place() {
    if (lastPlace_) {
        const QRect frame(*lastPlace_, frameGeometry().size().expandedTo(size()));
        // The screens may have changed since it was left there.
        if (const std::optional<QRect> area = landingArea(frame, availableAreas())) {
            move(movedInto(frame, *area).topLeft());
            return;
        }
    }
    // Opened from a window, the screen that window is on; from the tray, the pointer's.
    const QScreen* screen = desktop::activeScreen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void SettingsWindow::fitOnItsScreen() {
    const QMargins margins = windowHandle()->frameMargins();
    const std::optional<QRect> area = landingArea(geometry().marginsAdded(margins), availableAreas());
    if (!area) return;
    // The room for content is the screen area without the frame: 1000 high with a 30 title bar
    // leaves 970. The height is fitted first, as the move below uses the resulting geometry.
    room_ = area->size().shrunkBy(margins);
    fitContentHeight();
    move(movedInto(geometry().marginsAdded(margins), *area).topLeft());
}

void SettingsWindow::applySnapshot(const Snapshot& snapshot) {
    latestOwnerStatus_ = snapshot.ownerStatus;
    approvals_->syncState(latestOwnerStatus_);
    if (isVisible() && selectedIndex() >= 0 && &page(selectedIndex()) == rules_) rules_->reloadRules();
}

void SettingsWindow::refreshGeneral() {
    general_->syncState();
}

void SettingsWindow::presentRecoveryStatus() {
    const std::string text = context_.recoveryStatus ? context_.recoveryStatus() : std::string();
    // One status window is reused while open. It deletes itself on closing, so the pointer is
    // cleared in onClose and the next call builds a new one.
    if (recoveryStatus_) {
        recoveryStatus_->setHistory(text);
    } else {
        recoveryStatus_ = new RecoveryStatusWindowController(text);
        recoveryStatus_->setAttribute(Qt::WA_DeleteOnClose);
        recoveryStatus_->onClose = [this] { recoveryStatus_.clear(); };
    }
    recoveryStatus_->present(this);
}

void SettingsWindow::refreshPrivacy() {
    // `shown_` is left alone, since the other pages have not been given this reading; a changed
    // store still leads to a full reload later.
    const SettingsConfigStore::Reading reading = context_.store.read();
    for (const Entry& entry : pages_) {
        if (entry.label == "Privacy") entry.page->render(reading);
    }
    // The setup guide closed: Harnesses offers to resume it or open it afresh, as the menu does.
    if (harnesses_) {
        harnesses_->render(reading);
        harnesses_->refreshDiagnostics();
    }
}

void SettingsWindow::setUpIntegration(const HarnessID& harness, const std::string& text) {
    // present() clears the Harnesses page's transient state, so the set-up request has to come
    // after it.
    present();
    if (!harnesses_) return;
    selectPage(stack_->indexOf(harnesses_));
    harnesses_->requestSetUp(harness, text);
}

void SettingsWindow::ask(desktop::Dialogs::Request request, std::function<void(std::size_t)> done) {
    dialogs_.show(this, std::move(request), std::move(done));
}

void SettingsWindow::alert(const std::string& message, const std::string& informative) {
    desktop::Dialogs::Request request;
    request.message = message;
    request.informative = abbreviateHomeInText(informative);
    dialogs_.show(this, std::move(request), [](std::size_t) {});
}

void SettingsWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        for (const Entry& entry : pages_) entry.row->update();
    }
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    // A text being edited is committed before the window goes.
    if (QWidget* focused = focusWidget()) focused->clearFocus();
    lastPlace_ = pos();
    QWidget::closeEvent(event);
    // A change still waiting in the watch is dropped with it; the next present() reads the store
    // anyway.
    fileWatch_.stop();
    if (recoveryStatus_) recoveryStatus_->dismiss();
    if (context_.onClose) context_.onClose();
}

void SettingsWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette::settingsBackground().in(this));
    painter.fillRect(QRect(0, 0, sidebarWidth, height()), palette::settingsSidebarFill().in(this));
    // Painted last, over the sidebar's own last column of pixels, so the line is not covered by
    // the two fills.
    painter.fillRect(QRect(sidebarWidth - 1, 0, 1, height()), palette::settingsGroupBorder().in(this));
}

}  // namespace glim::app
