/*
 * Runs the first-run window, which leads from welcome through choosing and reviewing to a last
 * page, or shows the last page alone when only reporting is asked about. The answers and facts
 * live in `state_`; a change to them is followed by render(), which throws away the page and
 * footer and builds them anew. Slow work goes through `operations_` on a worker, in coroutines
 * that set a busy flag, wait, and check `closed_` before touching anything again. A tour can take
 * the window's place for a while, and rendering stops until it ends.
 */
#include "Tinyquarter/FirstRun/Window/FirstRunWindow.hpp"

#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimCore/Configuration/AppEdition.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Opening/DesktopOperations.hpp"
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimDesktop/FileManager/FileManager.hpp"
#include "GlimDesktop/Floating/CompositingManager.hpp"
#include "GlimDesktop/Screens/ActiveScreen.hpp"
#include "Tinyquarter/FirstRun/Pages/ChoosePage.hpp"
#include "Tinyquarter/FirstRun/Pages/FinishPage.hpp"
#include "Tinyquarter/FirstRun/Pages/ReviewPage.hpp"
#include "Tinyquarter/FirstRun/Pages/WelcomePage.hpp"
#include "Tinyquarter/FirstRun/Welcome/WelcomeProgress.hpp"
#include "Tinyquarter/Geometry/ScreenSpace.hpp"
#include "Tinyquarter/Keys/KeyForEvent.hpp"
#include "Tinyquarter/Keys/KeyStrokeFromQt.hpp"
#include "Tinyquarter/Palette/ControlPalette.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/Widgets/TitleBarButtons.hpp"

#include <algorithm>
#include <cmath>

#include <QCloseEvent>
#include <QCursor>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace glim::app {
namespace {

using firstRun::Row;

// The options as the page shows them: on or off, and their detail.
bool sameOptions(const std::map<HarnessID, hooks::IntegrationOption>& a,
                 const std::map<HarnessID, hooks::IntegrationOption>& b) {
    // Both maps iterate in key order, so entries pair up by harness. Passing both ends makes maps
    // of different sizes unequal instead of reading past the shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& left, const auto& right) {
        return left.first == right.first && left.second.isOn == right.second.isOn &&
               left.second.detail == right.second.detail;
    });
}

constexpr int windowWidth = 540;

}  // namespace

// The real operations. Each of the calls that need a registry fetches it itself, so nothing but
// `launch` is captured from here.
FirstRunWindow::Operations FirstRunWindow::Operations::standard(hooks::RelayExecutable launch) {
    return Operations{
        .gather =
            [launch](const Configuration& configuration) {
                const auto registry = adapters::AdapterCatalogue::registry();
                return SettingsDiagnostics::gather(configuration, launch, *registry, {});
            },
        .install =
            [](const Configuration& configuration, const sys::Url& relay, const HarnessID& harness) {
                const auto registry = adapters::AdapterCatalogue::registry();
                return SettingsDiagnostics::install(configuration, relay, harness, *registry);
            },
        .applyOptions =
            [](const std::map<HarnessID, hooks::IntegrationOption>& options,
               const std::map<HarnessID, bool>& choices) {
                return SettingsDiagnostics::applyOptionChoices(options, choices, {});
            },
        .notes =
            [](const Configuration& configuration, const std::vector<HarnessID>& harnesses) {
                const auto registry = adapters::AdapterCatalogue::registry();
                std::map<HarnessID, std::vector<std::string>> notes;
                for (const HarnessID& harness : harnesses) {
                    for (const auto& target :
                         SettingsDiagnostics::setupTargets(configuration, harness, *registry)) {
                        // The entry is created only when there is a note, so a harness without any
                        // is missing from the result.
                        if (target.note) notes[harness].push_back(*target.note);
                    }
                }
                return notes;
            },
        .reveal =
            [](const std::string& path, std::function<void()> unshown) {
                // The callback given to the manager opens the folder on a worker, since waiting
                // for another program would freeze the window. `unshown` leads back to widgets, so
                // it is posted to the main thread.
                const desktop::FileManager manager(
                    QDBusConnection::sessionBus(), [unshown](const std::string& folder) {
                        runOnWorker([folder, unshown] {
                            // xdg-open fails (status 3) where no file manager is installed.
                            if (!DesktopOperations::system()->openFolder(fileLocation(folder), {}))
                                postToMain(unshown);
                        });
                    });
                manager.reveal(path);
            },
    };
}

FirstRunWindow::FirstRunWindow(const FirstRunRequest& request, Operations operations,
                               std::shared_ptr<AgentIconRenderer> renderer, desktop::UiTimers& timers,
                               std::function<double()> uptime, QWidget* parent)
    : QWidget(parent),
      operations_(std::move(operations)),
      configurationProblem_(request.configurationProblem),
      renderer_(renderer),
      state_{.configuration = request.configuration,
             .reportingOnly = request.reportingOnly,
             .disclosure = request.configuration.reportingDisclosureShown ? std::nullopt : request.disclosure,
             .configurationDirectory = request.configurationDirectory,
             .facts = request.facts,
             .reportingAllow =
                 request.configuration.usageStatisticsEnabled || request.configuration.crashReportsEnabled} {
    const std::string name(displayName(currentAppEdition()));
    setWindowTitle(QString::fromStdString(state_.reportingOnly ? name : "Welcome to " + name));
    useTitleBarButtons(*this, Minimisable::no);
    setAttribute(Qt::WA_OpaquePaintEvent);
    followControlPalette(*this);
    // The starting choice when nothing was saved; a saved, non-empty set replaces it below.
    for (const Row& row : state_.rows()) {
        if (row.fact.installed == true) state_.checked.insert(row.fact.id);
    }
    if (state_.reportingOnly) {
        page_ = Page::finish;
    } else if (request.pending) {
        page_ = Page::choose;
        // An empty saved set means no harness was recorded, so the installed ones stay checked and
        // the window opens on the choice page.
        if (!request.pending->empty()) {
            std::set<HarnessID> resumed;
            for (const Row& row : state_.rows()) {
                if (request.pending->count(row.fact.id) > 0) resumed.insert(row.fact.id);
            }
            state_.checked = resumed;
            const auto chosen = state_.selected();
            const bool writes = std::any_of(chosen.begin(), chosen.end(),
                                            [](const Row& row) { return row.connection.needsWriting(); });
            // Goes straight to review only if every saved harness still has a row and none needs
            // writing. With {a, b} saved and no row for b, `resumed` is {a}, and the user chooses
            // again.
            if (resumed == *request.pending && !writes) page_ = Page::review;
        }
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 18);
    layout->setSpacing(0);
    // The window takes its size from its parts, so changing the scroll area's height in layOut()
    // resizes the whole window.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (!state_.reportingOnly) {
        // The parameter can be moved from here because `renderer_` already holds its own share for
        // the choice page.
        scene_ = new WelcomeOfficeView(std::move(renderer), timers, std::move(uptime), this);
        layout->addWidget(scene_);
    }
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The page shows no focus of its own: Tab goes from control to control, which it scrolls to.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll_);
    scroll_->setFixedWidth(windowWidth);
    footer_ = new QWidget(this);
    footer_->setFixedWidth(windowWidth);
    auto* footerLayout = new QVBoxLayout(footer_);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(footer_);
    render();
    // Notes arrive later; the first page is shown without waiting for them.
    if (!state_.reportingOnly) loadNotes();
}

void FirstRunWindow::show() {
    if (closed_) return;
    if (tour_) {
        tour_->bringForward();
        return;
    }
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) screen = desktop::activeScreen();
    // Settles the page's height for the current screen, which the activation below turns into the
    // window's size.
    layOut();
    // Placed at its final size: before its layout has run the window still has the toolkit's
    // default size, and centring that would put it off the middle.
    layout()->activate();
    // The saved place is taken out as it is used, so it counts for one showing only. Otherwise a
    // hidden window is centred, and a visible one stays where the user put it.
    if (const auto origin = std::exchange(beforeTour_, std::nullopt)) {
        // The content's own place: a hidden window's frame is unknown, so a move would put the
        // content where the frame stood, one title bar higher after every tour.
        setGeometry(QRect(*origin, size()));
    } else if (screen != nullptr && !isVisible()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    QWidget::show();
    keepOnScreen();
    raise();
    activateWindow();
    // Rendered again now that the window is visible: the notice that the disclosure was shown is
    // held back until then.
    render();
}

// Takes in facts from outside or from recheck(). They are dropped during a write, because
// runSetup() brings its own at the end, and equal facts cause no render, which keeps the page
// still under the user's hands.
void FirstRunWindow::applyFacts(const SettingsDiagnostics::Facts& facts) {
    if (closed_ || state_.writing) return;
    if (facts.watches == state_.facts.watches && facts.hooks == state_.facts.hooks &&
        facts.extensions == state_.facts.extensions && sameOptions(facts.options, state_.facts.options))
        return;
    const auto pendingBefore = firstRun::firstPendingRow(state_.selected());
    const SettingsDiagnostics::Facts before = std::exchange(state_.facts, facts);
    // Only the first two pages adjust the choice to new facts. From review on, the set the user
    // agreed to stays as it is.
    if (page_ == Page::welcome || page_ == Page::choose)
        state_.checked = firstRun::checkedAfterFacts(state_.checked, before, state_.facts, state_.outcomes);
    const auto pendingAfter = firstRun::firstPendingRow(state_.selected());
    const auto harnessOf = [](const std::optional<Row>& row) {
        return row ? std::optional(row->fact.id) : std::nullopt;
    };
    // The route and the recheck result belong to the row that was first in line. If that goes from
    // a to b, or to none, they start over; if a is still first, they are kept.
    if (harnessOf(pendingBefore) != harnessOf(pendingAfter)) {
        state_.route = 0;
        state_.rechecked = false;
    }
    render();
}

// Changes the page and drops what belonged to the previous one, the recheck result and the
// expanded parts, before drawing.
void FirstRunWindow::go(Page page) {
    page_ = page;
    state_.rechecked = false;
    state_.expanded.clear();
    render();
}

void FirstRunWindow::finishLater() {
    state_.deferred = true;
    go(Page::finish);
}

void FirstRunWindow::finish() {
    // Decides what closeEvent() saves: nothing left to resume after a full run, or the checked set
    // if the user put the setup off.
    finished_ = !state_.deferred;
    close();
}

void FirstRunWindow::toggle(const HarnessID& harness) {
    // erase() returns 0 when the harness was not checked, and that is the case in which it is
    // added.
    if (!state_.checked.erase(harness)) state_.checked.insert(harness);
    render();
}

void FirstRunWindow::setUp(std::vector<HarnessID> harnesses) {
    runSetup(std::move(harnesses));
}

void FirstRunWindow::checkAgain() {
    recheck(true);
}

void FirstRunWindow::reveal(const std::string& path) {
    if (!operations_.reveal) return;
    // The callback may come after the window has been closed or deleted, so it holds a QPointer
    // and tests both before it records the path that could not be shown.
    operations_.reveal(path, [self = QPointer<FirstRunWindow>(this), path] {
        if (!self || self->closed_) return;
        self->state_.unrevealed = path;
        self->render();
    });
}

void FirstRunWindow::shareReports(bool share) {
    state_.reportingAllow = share;
    if (onReportingAnswer) onReportingAnswer(share);
}

// A set stands for progress to resume, no value for a finished setup. What `onProgress` returns is
// a problem to show; only a successful save of a set clears an earlier one.
void FirstRunWindow::saveProgress(const std::optional<std::set<HarnessID>>& chosen) {
    if (state_.reportingOnly || !onProgress) return;
    if (const auto problem = onProgress(chosen))
        state_.saveProblem = problem;
    else if (chosen)
        state_.saveProblem.reset();
}

void FirstRunWindow::closeEvent(QCloseEvent* event) {
    // Closing is refused during a write, so the window is still there to receive the outcomes.
    if (state_.writing) {
        event->ignore();
        return;
    }
    event->accept();
    if (closed_) return;
    // Set before the rest, so that a second close event, or a render caused by ending the tour,
    // does nothing.
    closed_ = true;
    endTour();
    saveProgress(finished_ ? std::nullopt : std::optional(state_.checked));
    if (onClose) onClose();
}

bool FirstRunWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The user may have finished the pending step in another program, so coming back checks again.
    // This runs after the base class has handled the event, and without announcing a result.
    if (event->type() == QEvent::WindowActivate && page_ == Page::review &&
        firstRun::firstPendingRow(state_.selected()))
        recheck(false);
    return handled;
}

void FirstRunWindow::keyPressEvent(QKeyEvent* event) {
    const auto key = keyForEvent(keyStrokeFor(*event));
    if (key) {
        // The first enabled button with the key's command wins. A disabled one is passed over, and
        // a key nobody takes goes on to the base class.
        for (const auto& [command, button] : keyed_) {
            if (command == key->command && button->isEnabled()) {
                button->click();
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);
}

void FirstRunWindow::paintEvent(QPaintEvent* event) {
    static const Colour background = Colour::adaptive(0xFFFDF5, 0x242427);
    QPainter painter(this);
    // WA_OpaquePaintEvent tells Qt not to clear the background, so the whole exposed area has to
    // be filled here.
    painter.fillRect(event->rect(), background.in(this));
}

// Rebuilds everything from `state_`. The order matters: remember the focus, drop the old controls,
// build the new ones, give the focus back, then measure. During a tour it does nothing, and
// tourFinished() renders afterwards.
void FirstRunWindow::render() {
    if (closed_ || tour_) return;
    // Must be read while the old controls still exist; focusControl() looks for the same name
    // among the new ones.
    const QString focused = focusedControl();
    // Both lists point at buttons that are about to be retired, so they are emptied before
    // anything can use them.
    keyed_.clear();
    footerButtons_.clear();
    // A page's own button may be what asked for this render: the old page goes once its event is over.
    retire(scroll_->takeWidget());
    firstRun::Column content;
    pageWidget_ = content.widget();
    if (configurationProblem_ && (page_ == Page::welcome || page_ == Page::choose))
        content.addNote(*configurationProblem_, &palette::warning());
    const std::vector<firstRun::FooterButton> buttons = buildPage(content);
    content.addStretch();
    scroll_->setWidget(pageWidget_);
    // The scroll area fills the page it is given; the window's warm background shows through.
    pageWidget_->setAutoFillBackground(false);

    retire(footerContent_);
    footerContent_ = new QWidget(footer_);
    footer_->layout()->addWidget(footerContent_);
    auto* column = new QVBoxLayout(footerContent_);
    column->setSpacing(18);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addStretch();
    for (const firstRun::FooterButton& button : buttons) {
        auto* made = new PaneButton(button.title, PaneButton::Size::regular, footerContent_);
        made->setTone(button.tone);
        made->setEnabled(button.enabled && !state_.busy());
        // The state is tested again at the press, since work may have started after this button
        // was made. The action is copied into the button, as `buttons` ends with this call.
        made->onPress = [this, action = button.action] {
            if (!state_.busy() && !closed_) action();
        };
        row->addWidget(made);
        footerButtons_.push_back(made);
        if (button.key) keyed_.emplace_back(*button.key, made);
    }
    row->addStretch();
    column->addLayout(row);
    if (!state_.reportingOnly)
        column->addWidget(new WelcomeProgress(static_cast<int>(page_), 5, footerContent_), 0,
                          Qt::AlignHCenter);
    footerContent_->show();
    // Every control takes the keyboard: a window of its own, it is used from Tab, Space and Return.
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        if (auto* pane = dynamic_cast<PaneButton*>(button)) pane->setTakesFocus(true);
    }
    focusControl(focused);
    updateScene();
    layOut();
    // Reported once per window, and only when the user can really see it: a render before the
    // window is shown does not count.
    if (page_ == Page::finish && state_.disclosure && !reportedDisclosure_ && isVisible()) {
        reportedDisclosure_ = true;
        if (onReportingShown) onReportingShown();
    }
}

std::vector<firstRun::FooterButton> FirstRunWindow::buildPage(firstRun::Column& column) {
    switch (page_) {
        case Page::welcome:
            return firstRun::WelcomePage(*this).build(column);
        case Page::choose:
            return firstRun::ChoosePage(state_, *this, renderer_.get()).build(column);
        case Page::review:
            return firstRun::ReviewPage(state_, *this).build(column);
        case Page::finish:
            return firstRun::FinishPage(state_, *this).build(column);
    }
    return {};
}

// Gives a control a name that survives a rebuild: its object name after "#", or else its text. The
// prefix keeps the two kinds apart, and an empty string means nothing to restore.
QString FirstRunWindow::focusedControl() const {
    const QWidget* focused = focusWidget();
    if (focused == nullptr) return {};
    if (!focused->objectName().isEmpty()) return QStringLiteral("#") + focused->objectName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(focused)) return button->text();
    return {};
}

void FirstRunWindow::focusControl(const QString& control) {
    for (QAbstractButton* candidate : findChildren<QAbstractButton*>()) {
        const QString name =
            candidate->objectName().isEmpty() ? candidate->text() : "#" + candidate->objectName();
        // The first enabled match takes the focus, so where two buttons share a text and have no
        // object name, the earlier one gets it.
        if (!control.isEmpty() && name == control && candidate->isEnabled()) {
            candidate->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // The control went with its page, or none had the keyboard: the window itself keeps it, so
    // keys and Tab start here, with no ring on a control nobody chose.
    const QWidget* focused = focusWidget();
    if (focused == nullptr || !focused->isVisible()) setFocus(Qt::OtherFocusReason);
}

// Taking the parent away removes the widget from findChildren() at once, though it is deleted
// later, so render() then meets only new controls. Null is accepted, as takeWidget() returns it
// while the scroll area is empty.
void FirstRunWindow::retire(QWidget* widget) {
    if (widget == nullptr) return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

void FirstRunWindow::layOut() {
    // The window's own layout fixes its size from the parts; only the page's share is chosen here.
    const int footerHeight = footer_->layout()->sizeHint().height() + 22;
    const int sceneHeight = scene_ ? scene_->height() : 0;
    double available = 800;
    QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) available = ScreenSpace::current().visibleFrame(*screen).size.height;
    const int fitting = pageWidget_->layout()->sizeHint().height();
    // The page gets what the screen leaves, between 110 and 390. With 1000 available, a scene of
    // 183 and a footer of 60, 677 is left and the limit is 390, so a page of 300 gets 300. With
    // 400 available, 77 is left, the limit is 110, and the page scrolls.
    const double bound = std::min(std::max(available - sceneHeight - footerHeight - 80, 110.0), 390.0);
    scroll_->setFixedHeight(static_cast<int>(std::min(bound, static_cast<double>(std::max(fitting, 110)))));
    if (isVisible()) keepOnScreen();
}

void FirstRunWindow::keepOnScreen() {
    QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    // Applies pending size changes first, so that the height tested below is the new one.
    layout()->activate();
    const ScreenSpace space = ScreenSpace::current();
    const QRectF visible = space.qt(space.visibleFrame(*screen));
    // Rounded inwards on both sides, so a fractional edge doesn't count a pixel that is partly
    // covered.
    const int top = static_cast<int>(std::ceil(visible.top()));
    const int bottom = static_cast<int>(std::floor(visible.top() + visible.height()));
    const QRect frame = frameGeometry().isValid() ? frameGeometry() : geometry();
    const int frameHeight = std::max(frame.height(), height());
    if (frame.y() + frameHeight <= bottom) return;
    // Only moves the window up. With the bottom at 1000, a frame 600 high at y = 500 goes to 400.
    // If it is taller than the area, the top edge wins and the title bar stays reachable.
    move(pos().x(), std::max(top, bottom - frameHeight));
}

// Chooses who stands in the scene and how the guide feels. The order of `cast` matters, because
// the first character is the guide.
void FirstRunWindow::updateScene() {
    if (!scene_) return;
    using Mood = WelcomeOfficeView::Mood;
    std::vector<SpriteVariantID> cast;
    Mood mood = Mood::heart;
    const auto chosen = state_.selected();
    if (page_ == Page::welcome) {
        for (const auto& fact : state_.facts.watches) {
            // No more than three characters on the welcome page, taken from the enabled harnesses
            // in the order of the facts.
            if (fact.enabled && cast.size() < 3) cast.push_back(fact.variant);
        }
    } else if (page_ == Page::review) {
        // The harness to be dealt with next goes first and is skipped in the loop, so it appears
        // once. With a, b, c chosen and b pending, the cast is b, a, c.
        const auto pending = firstRun::firstPendingRow(chosen);
        if (pending) cast.push_back(pending->fact.variant);
        for (const Row& row : chosen) {
            if (!pending || row.fact.id != pending->fact.id) cast.push_back(row.fact.variant);
        }
        if (!pending)
            mood = Mood::yes;
        else
            mood = pending->connection.needsWriting() ? Mood::no : Mood::key;
    } else {
        for (const Row& row : chosen) cast.push_back(row.fact.variant);
    }
    // Confetti is for a completed setup; putting it off reaches the same page without it.
    scene_->update(cast, mood, page_ == Page::finish && !state_.deferred);
}

std::vector<PaneButton*> FirstRunWindow::footerButtons() const {
    return footerButtons_;
}

std::vector<std::string> FirstRunWindow::pageTexts() const {
    std::vector<std::string> texts;
    for (const QWidget* widget : pageWidget_->findChildren<QWidget*>()) {
        if (const auto* label = qobject_cast<const TextLabel*>(widget))
            texts.push_back(label->text().toStdString());
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts.push_back(button->text().toStdString());
    }
    return texts;
}

void FirstRunWindow::setTourFactory(OfficeTourFactory factory) {
    tourFactory_ = std::move(factory);
    render();
}

void FirstRunWindow::tourShortcutPressed(Shortcut shortcut) {
    if (!tour_) return;
    if (shortcut == Shortcut::office)
        tour_->officeShortcutPressed();
    else
        tour_->hudShortcutPressed();
}

// Finds a shortcut the tour can use, falling back to the default if the configured text does not
// parse. No value means that pressing it would not reach the tour.
std::optional<desktop::HotkeySpec> FirstRunWindow::tourShortcut(Shortcut shortcut) {
    const bool office = shortcut == Shortcut::office;
    auto spec = desktop::HotkeySpec::parse(office ? state_.configuration.officeHotkey
                                                  : state_.configuration.globalHotkey);
    if (!spec)
        spec =
            desktop::HotkeySpec::parse(office ? Configuration{}.officeHotkey : Configuration{}.globalHotkey);
    if (!spec) return std::nullopt;
    // A shortcut the application already holds is not registered a second time; its owner can pass
    // presses on through tourShortcutPressed().
    if (alreadyRegistered && alreadyRegistered(shortcut)) return spec;
    if (!isVisible()) return std::nullopt;
    auto hotkey =
        desktop::GlobalHotkey::registerKey(*spec, [this, shortcut] { tourShortcutPressed(shortcut); });
    if (!hotkey) return std::nullopt;
    // Kept here to hold the registration for as long as the tour lasts; endTour() lets it go.
    temporaryHotkeys_.push_back(std::move(hotkey));
    return spec;
}

void FirstRunWindow::startTour() {
    // A tour needs a visible window with no work under way, since it starts from a character's
    // place on the screen and stops rendering.
    if (closed_ || state_.checking || state_.writing || tour_ || !tourFactory_ || !isVisible()) return;
    if (page_ != Page::review && page_ != Page::finish) return;
    const auto chosen = state_.selected();
    const auto guide = firstRun::tourRow(chosen);
    if (!guide || (page_ == Page::review && firstRun::firstPendingRow(chosen))) return;
    OfficeTourSetup setup;
    const auto member = [](const Row& row) {
        // The prefix gives the tour's characters ids of their own, apart from those of the real
        // harnesses.
        return HarnessIdentity{HarnessID{"office-tour-" + row.fact.id.rawValue}, row.fact.name,
                               row.fact.variant, "#469C79"};
    };
    setup.cast.push_back(member(*guide));
    for (const Row& row : chosen) {
        if (row.fact.id != guide->fact.id) setup.cast.push_back(member(row));
    }
    setup.officeShortcut = tourShortcut(Shortcut::office);
    setup.hudShortcut = tourShortcut(Shortcut::hud);
    state_.tourShortcuts = setup;
    tour_ = tourFactory_(setup);
    // Without a tour the shortcuts just registered have no use, so they are released and the
    // window stays as it was.
    if (!tour_) {
        temporaryHotkeys_.clear();
        return;
    }
    tour_->onFinish = [this] { tourFinished(); };
    int departing = 0;
    if (scene_) {
        // The scene may list its characters in another order than the tour, so the guide is looked
        // up by variant; if it isn't found, the first one leaves.
        const auto& cast = scene_->variants();
        const auto found = std::find(cast.begin(), cast.end(), guide->fact.variant);
        departing = found == cast.end() ? 0 : static_cast<int>(found - cast.begin());
        scene_->setGuideAway(true, departing);
    }
    // The content's position, noted before hiding, which show() uses to bring the window back to
    // the same place.
    beforeTour_ = geometry().topLeft();
    tour_->start(scene_ ? scene_->globalPoint(departing) : geometry().center());
    // Opacity has no effect without a compositing manager, and a fade is motion, so in both cases
    // the window just disappears.
    if (desktop::Appearance::shared().options().reduceMotion || !desktop::compositingManagerRunning()) {
        hide();
        return;
    }
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(380);
    fade->setEndValue(0.0);
    OfficeTour* fading = tour_.get();
    // The tour may end before the fade does. `fading` is only compared, not followed, so a tour
    // that is gone leaves the window shown.
    connect(fade, &QPropertyAnimation::finished, this, [this, fading] {
        if (tour_.get() == fading) hide();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Puts back what startTour() changed. It also runs on closing with no tour at all, so each step
// must do no harm then.
void FirstRunWindow::endTour() {
    if (tour_) {
        // The tour may be ending from its own finish handler: it goes once that has returned.
        std::shared_ptr<OfficeTour> ending(std::move(tour_));
        ending->stop();
        QTimer::singleShot(0, [ending] {});
    }
    temporaryHotkeys_.clear();
    if (scene_) scene_->setGuideAway(false);
    setWindowOpacity(1);
}

void FirstRunWindow::tourFinished() {
    if (!tour_ || closed_) return;
    // Has to come first: render() and show() both turn back while `tour_` is set.
    endTour();
    go(Page::finish);
    show();
}

// Fetches the setup notes once, in the background. They are stored whatever page is showing, but
// only the choice page is redrawn for them.
MainTask FirstRunWindow::loadNotes() {
    std::vector<HarnessID> harnesses;
    for (const Row& row : state_.rows()) harnesses.push_back(row.fact.id);
    if (harnesses.empty() || !operations_.notes) co_return;
    // The worker gets copies, so it doesn't read `state_` while the main thread may be changing
    // it.
    auto loading = offMain(this, [notes = operations_.notes, configuration = state_.configuration,
                                  harnesses] { return notes(configuration, harnesses); });
    auto loaded = co_await loading;
    if (closed_) co_return;
    state_.notes = std::move(loaded);
    if (page_ == Page::choose) render();
}

// Writes the given harnesses and the option choices on a worker, then moves to review with fresh
// facts. An empty list is valid and applies the options alone.
MainTask FirstRunWindow::runSetup(std::vector<HarnessID> harnesses) {
    // Writing and checking shut each other out, here and in recheck(), so one can't replace the
    // other's facts halfway.
    if (state_.writing || state_.checking || closed_ || state_.checked.empty()) co_return;
    std::map<HarnessID, bool> choices;
    if (page_ == Page::choose) {
        for (const Row& row : state_.selected()) {
            const auto option = state_.facts.options.find(row.fact.id);
            // Options that can't be changed are left out. For the others the user's choice counts,
            // or the present setting if there was none, so an untouched option that is on is
            // passed as on.
            if (option == state_.facts.options.end() || !option->second.canChange) continue;
            const auto choice = state_.optionChoices.find(row.fact.id);
            choices[row.fact.id] =
                choice != state_.optionChoices.end() ? choice->second : option->second.isOn;
        }
    }
    if (harnesses.empty() && choices.empty()) {
        go(Page::review);
        co_return;
    }
    const auto helper = state_.relay();
    // The relay is needed only to install. Because of this test, the worker may dereference it
    // inside its loop, which does not run for an empty list.
    if (!harnesses.empty() && !helper) co_return;
    // Set before the save and the render, so that the window can't be closed and the footer is
    // drawn as busy. Saving now also records the choice before any file is touched.
    state_.writing = true;
    saveProgress(state_.checked);
    render();
    struct Result {
        firstRun::Outcomes outcomes;
        std::map<HarnessID, std::string> optionErrors;
        SettingsDiagnostics::Facts facts;
    };
    auto running = offMain(this, [operations = operations_, configuration = state_.configuration,
                                  relay = helper, harnesses, options = state_.facts.options, choices] {
        Result result;
        for (const HarnessID& harness : harnesses) {
            // Caught for each harness, so one failure becomes a Failed outcome under its name and
            // the remaining ones are still installed.
            try {
                auto outcomes = operations.install(configuration, *relay, harness);
                result.outcomes.insert(result.outcomes.end(), outcomes.begin(), outcomes.end());
            } catch (const std::exception& error) {
                result.outcomes.push_back(
                    {harness, harness.rawValue, hooks::IntegrationSetup::Outcome::Failed{error.what()}});
            }
        }
        if (!choices.empty() && operations.applyOptions)
            result.optionErrors = operations.applyOptions(options, choices);
        // Gathered after the writes, so the review page shows their effect.
        result.facts = operations.gather(configuration);
        return result;
    });
    Result result = co_await running;
    if (closed_) co_return;
    state_.writing = false;
    for (const auto& [harness, wanted] : choices) {
        if (const auto error = result.optionErrors.find(harness); error != result.optionErrors.end())
            state_.optionErrors[harness] = error->second;
        else
            state_.optionErrors.erase(harness);
        // The choice is dropped whether or not it was applied; from here on the new facts say how
        // the option stands, and an error is shown beside it.
        state_.optionChoices.erase(harness);
    }
    if (!result.outcomes.empty() && onSetupOutcomes) onSetupOutcomes(result.outcomes);
    const std::set<HarnessID> written(harnesses.begin(), harnesses.end());
    firstRun::Outcomes kept;
    for (const auto& outcome : state_.outcomes) {
        // An earlier outcome survives only if its harness was not written now and is still
        // checked. With a and b checked, an old result for a, and b just written, the list is a's
        // old result, then b's new one.
        if (written.count(outcome.id) == 0 && state_.checked.count(outcome.id) > 0) kept.push_back(outcome);
    }
    kept.insert(kept.end(), result.outcomes.begin(), result.outcomes.end());
    state_.outcomes = std::move(kept);
    state_.facts = std::move(result.facts);
    saveProgress(state_.checked);
    state_.route = 0;
    go(Page::review);
    // Told last, when the window already holds the same facts and has moved on.
    if (onFacts) onFacts(state_.facts);
}

// Gathers the facts again. `showResult` is true when the user asked for it, and false when the
// window merely became active.
MainTask FirstRunWindow::recheck(bool showResult) {
    if (state_.checking || state_.writing || closed_) co_return;
    state_.checking = true;
    render();
    auto gathering = offMain(this, [gather = operations_.gather, configuration = state_.configuration] {
        return gather(configuration);
    });
    SettingsDiagnostics::Facts facts = co_await gathering;
    if (closed_) co_return;
    state_.checking = false;
    // Set before applyFacts(), which clears it again if another harness has become first in line:
    // the result would then speak of the wrong one.
    state_.rechecked = showResult;
    applyFacts(facts);
    if (onFacts) onFacts(facts);
    // applyFacts() returns without drawing when nothing changed, so this render is what takes the
    // checking state off the page.
    render();
}

}  // namespace glim::app
