/*
 * Builds and drives the setup window. render() remakes the current page and footer from the
 * members: a page function adds its widgets and returns its footer buttons, whose actions change
 * members and lead to another render(). The slow work in loadNotes, runSetup and recheck goes off
 * the main thread with copies of what it needs, and stores its result on return unless closed_ is
 * set. writing_ and checking_ keep setup and rechecks apart and disable the controls meanwhile.
 * While tour_ is set render() does nothing, so a tour has to be ended before a page can change.
 */
#include "Tinyquarter/FirstRun/FirstRunWindow.hpp"

#include "GlimAdapters/Catalogue/AdapterCatalogue.hpp"
#include "GlimAdapters/Commands/SetupCommands.hpp"
#include "GlimCore/Configuration/AppEdition.hpp"
#include "GlimCore/Files/FileLocation.hpp"
#include "GlimCore/Opening/DesktopOperations.hpp"
#include "GlimCore/Paths/AbbreviateHome.hpp"
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimDesktop/FileManager/FileManager.hpp"
#include "GlimDesktop/Floating/CompositingManager.hpp"
#include "GlimDesktop/Screens/ActiveScreen.hpp"
#include "GlimReporting/Consent/ReportingConsent.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/FirstRun/SetupPreview.hpp"
#include "Tinyquarter/FirstRun/Welcome/WelcomeAgentButton.hpp"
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
#include <filesystem>

#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace glim::app {
namespace {

using Tone = PaneButton::Tone;
using firstRun::Connection;
using firstRun::Row;

// The scroll area and the footer are both fixed to this width. The widest labels are capped at
// 464, which leaves 38 on either side.
constexpr int windowWidth = 540;

// A wrapping label as wide as its text needs, at most `maxWidth`, and exactly as tall as its lines:
// the page's layout then neither squeezes nor guesses it.
void fitLabel(TextLabel& label, int maxWidth) {
    // With a limit of 464, a text whose hint is 200 wide stays 200 wide, while one whose hint is
    // 900 wide becomes 464 wide and as tall as its wrapped lines.
    const int width = std::min(maxWidth, label.sizeHint().width());
    label.setFixedSize(width, label.heightForWidth(width));
}

// Three names give "A, B and C": the loop joins all but the last. The two early returns are
// needed, because back() on an empty list is undefined and a single name would come out as " and
// A".
std::string joinedNames(const std::vector<std::string>& names) {
    if (names.empty()) return "";
    if (names.size() == 1) return names.front();
    std::string joined;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) joined += (i == 0 ? "" : ", ") + names[i];
    return joined + " and " + names.back();
}

// The branches are chosen at compile time, so value.problem is compiled only for the kinds of
// connection not named before it. Harnesses known to be absent get no row, so an install state
// other than true means unknown here.
std::string subtitle(const Row& row) {
    return std::visit(
        [&](const auto& value) -> std::string {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, Connection::Review>) return "Review required";
            else if constexpr (std::is_same_v<Case, Connection::Enable>) return "Disabled in agent";
            else if constexpr (std::is_same_v<Case, Connection::Ready>) return "Already set up";
            else if (value.problem) return "Settings can’t be read";
            else return row.fact.installed == true ? "Detected" : "Installation unknown";
        },
        row.connection.value);
}

// The options as the page shows them: on or off, and their detail.
bool sameOptions(const std::map<HarnessID, hooks::IntegrationOption>& a,
                 const std::map<HarnessID, hooks::IntegrationOption>& b) {
    // Passing both ends makes maps of different sizes unequal instead of reading past the shorter
    // one. Maps are sorted by harness, so entries can be compared in step.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& left, const auto& right) {
        return left.first == right.first && left.second.isOn == right.second.isOn &&
               left.second.detail == right.second.detail;
    });
}

// Returns the text of the harness's first failed outcome. Outcomes of other kinds are passed over,
// and nullopt lets the caller fall back to another explanation.
std::optional<std::string> failureText(const firstRun::Outcomes& outcomes, const HarnessID& harness) {
    for (const auto& outcome : outcomes) {
        if (outcome.id != harness) continue;
        if (const auto* failed = std::get_if<hooks::IntegrationSetup::Outcome::Failed>(&outcome.result))
            return failed->text;
    }
    return std::nullopt;
}

}  // namespace

// gather, install, applyOptions and notes are called from worker threads, so they take what they
// need as arguments or by copy and hold no pointer to the window.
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
            [](const std::map<HarnessID, hooks::IntegrationOption>& options, const std::map<HarnessID, bool>& choices) {
                return SettingsDiagnostics::applyOptionChoices(options, choices, {});
            },
        .notes =
            [](const Configuration& configuration, const std::vector<HarnessID>& harnesses) {
                const auto registry = adapters::AdapterCatalogue::registry();
                std::map<HarnessID, std::vector<std::string>> notes;
                for (const HarnessID& harness : harnesses) {
                    for (const auto& target : SettingsDiagnostics::setupTargets(configuration, harness, *registry)) {
                        // An entry is made only once a target has a note, so a harness without
                        // notes is missing from the map. choosePage reads a missing entry as an
                        // empty list.
                        if (target.note) notes[harness].push_back(*target.note);
                    }
                }
                return notes;
            },
        .reveal =
            [](const std::string& path, std::function<void()> unshown) {
                const desktop::FileManager manager(QDBusConnection::sessionBus(), [unshown](const std::string& folder) {
                    // Opening a folder can take a while, so it is done on a worker. The unshown
                    // callback touches the window, so it has to go back to the main thread. Both
                    // values are copied because the manager is gone when this function returns.
                    runOnWorker([folder, unshown] {
                        // xdg-open fails (status 3) where no file manager is installed.
                        if (!DesktopOperations::system()->openFolder(fileLocation(folder), {})) postToMain(unshown);
                    });
                });
                manager.reveal(path);
            },
    };
}

// Picks the ticks and the first page, then builds scene, scroll area and footer, and renders last
// because render() uses all of them. The renderer is copied into its member, not moved, since the
// scene is still to be given it. One switch covers both kinds of report and starts on if either is
// on.
FirstRunWindow::FirstRunWindow(const FirstRunRequest& request, Operations operations,
                               std::shared_ptr<AgentIconRenderer> renderer, desktop::UiTimers& timers,
                               std::function<double()> uptime, QWidget* parent)
    : QWidget(parent),
      operations_(std::move(operations)),
      configuration_(request.configuration),
      reportingOnly_(request.reportingOnly),
      disclosure_(request.configuration.reportingDisclosureShown ? std::nullopt : request.disclosure),
      configurationProblem_(request.configurationProblem),
      configurationDirectory_(request.configurationDirectory),
      facts_(request.facts),
      renderer_(renderer),
      reportingAllow_(request.configuration.usageStatisticsEnabled || request.configuration.crashReportsEnabled) {
    const std::string name(displayName(currentAppEdition()));
    setWindowTitle(QString::fromStdString(reportingOnly_ ? name : "Welcome to " + name));
    useTitleBarButtons(*this, Minimisable::no);
    // Qt no longer clears the background before painting, so paintEvent has to fill the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    followControlPalette(*this);
    // Harnesses known to be installed start ticked. Those whose installation is unknown are
    // offered unticked.
    for (const Row& row : rows()) {
        if (row.fact.installed == true) checked_.insert(row.fact.id);
    }
    if (reportingOnly_) {
        page_ = Page::finish;
    } else if (request.pending) {
        // An empty pending set opens the choose page with the ticks made above. A set with members
        // replaces those ticks with the ones of its harnesses that are still offered.
        page_ = Page::choose;
        if (!request.pending->empty()) {
            std::set<HarnessID> resumed;
            for (const Row& row : rows()) {
                if (request.pending->count(row.fact.id) > 0) resumed.insert(row.fact.id);
            }
            checked_ = resumed;
            // This has to follow the change of checked_, which selected() filters by.
            const auto chosen = selected();
            const bool writes = std::any_of(chosen.begin(), chosen.end(),
                                            [](const Row& row) { return row.connection.needsWriting(); });
            // Review is the right place only if no harness was lost and none needs writing. With
            // {A, B} pending and only A still offered, resumed is {A}, so the choose page stays.
            if (resumed == *request.pending && !writes) page_ = Page::review;
        }
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 18);
    layout->setSpacing(0);
    // The window keeps to its layout's size hint. The user can't resize it, and the fixed sizes
    // given to the parts decide how large it is.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Without a scene, scene_ has to be tested before use, as layOut, updateScene, startTour and
    // endTour do.
    if (!reportingOnly_) {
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
    // The first page doesn't wait for the notes. They are filled in when they arrive, with a new
    // render if the choose page is showing.
    if (!reportingOnly_) loadNotes();
}

// The list is worked out afresh on each call, so code that needs one consistent view keeps it in a
// local.
std::vector<Row> FirstRunWindow::rows() const { return firstRun::rows(facts_, outcomes_); }

// checked_ can name a harness that is no longer offered. It gets no row here, and reviewPage
// notices that by comparing the two sizes.
std::vector<Row> FirstRunWindow::selected() const { return firstRun::selectedRows(rows(), checked_); }

// With no value the choose page's button is disabled when there are files to write, Retry is
// disabled, and runSetup returns before writing.
std::optional<sys::Url> FirstRunWindow::relay() const { return adapters::SetupCommands::vouchedRelay(facts_.launch); }

// Brings the tour forward instead if one is running. Otherwise it places the window if it isn't on
// screen yet, shows it and renders again.
void FirstRunWindow::show() {
    if (closed_) return;
    if (tour_) {
        tour_->bringForward();
        return;
    }
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) screen = desktop::activeScreen();
    // The page's height is chosen before the window is placed, because the window's size is built
    // from it.
    layOut();
    // The exchange empties beforeTour_, so the saved place is used for one return and later calls
    // leave the window where the user put it.
    if (const auto origin = std::exchange(beforeTour_, std::nullopt)) {
        // The content's own place: a hidden window's frame is unknown, so a move would put the
        // content where the frame stood, one title bar higher after every tour.
        setGeometry(QRect(*origin, size()));
    } else if (screen != nullptr && !isVisible()) {
        const QRect area = screen->availableGeometry();
        // Centres the window: on an area 1920 wide that starts at 0, a window 540 wide goes to x =
        // (1920 - 540) / 2 = 690.
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    QWidget::show();
    keepOnScreen();
    raise();
    activateWindow();
    // Rendering again once the window is visible matters for the disclosure: render() reports it
    // as shown only when isVisible() holds, which it doesn't in the constructor.
    render();
}

// Takes in newer facts. They are ignored while setup is writing, because runSetup gathers its own
// facts after the writes and stores those.
void FirstRunWindow::applyFacts(const SettingsDiagnostics::Facts& facts) {
    if (closed_ || writing_) return;
    // Equal facts return before render(), so a repeated report doesn't rebuild the page under the
    // user's hands.
    if (facts.watches == facts_.watches && facts.hooks == facts_.hooks && facts.extensions == facts_.extensions &&
        sameOptions(facts.options, facts_.options))
        return;
    // This has to be read before facts_ is replaced, since the rows are derived from it.
    const auto pendingBefore = firstRun::firstPendingRow(selected());
    const SettingsDiagnostics::Facts before = std::exchange(facts_, facts);
    // From the review page on the ticks stay as the user set them, and newly found harnesses
    // aren't added.
    if (page_ == Page::welcome || page_ == Page::choose)
        checked_ = firstRun::checkedAfterFacts(checked_, before, facts_, outcomes_);
    const auto pendingAfter = firstRun::firstPendingRow(selected());
    const auto harnessOf = [](const std::optional<Row>& row) { return row ? std::optional(row->fact.id) : std::nullopt; };
    // The chosen route and the "couldn't verify" note belong to one pending harness, so both are
    // reset when another takes its place. Ids are compared, not rows, because a row's details may
    // change while the same harness is still pending.
    if (harnessOf(pendingBefore) != harnessOf(pendingAfter)) {
        route_ = 0;
        rechecked_ = false;
    }
    render();
}

// expanded_ serves the previews on the choose page and the list of changes on the review page.
// Left filled, it would open the one because the other had been open.
void FirstRunWindow::go(Page page) {
    page_ = page;
    rechecked_ = false;
    expanded_.clear();
    render();
}

// The flag is set before go(), whose render picks the finish page's wording by it.
void FirstRunWindow::finishLater() {
    deferred_ = true;
    go(Page::finish);
}

// After a deferral finished_ stays false, so closeEvent saves the ticks to resume from instead of
// marking setup as done.
void FirstRunWindow::finish() {
    finished_ = !deferred_;
    close();
}

// erase() returns how many entries it removed. Zero means the harness wasn't ticked, so it is
// added.
void FirstRunWindow::toggle(const HarnessID& harness) {
    if (!checked_.erase(harness)) checked_.insert(harness);
    render();
}

// A set is what to resume with, and nullopt says that setup is finished. A failure is kept for the
// finish page, and a later successful save of a set clears it.
void FirstRunWindow::saveProgress(const std::optional<std::set<HarnessID>>& chosen) {
    if (reportingOnly_ || !onProgress) return;
    if (const auto problem = onProgress(chosen)) saveProblem_ = problem;
    else if (chosen) saveProblem_.reset();
}

// Closing is refused while setup writes, so its outcomes still reach the window and its callbacks.
void FirstRunWindow::closeEvent(QCloseEvent* event) {
    if (writing_) {
        event->ignore();
        return;
    }
    event->accept();
    // A second close event stops here, so the progress is saved and onClose called once. closed_
    // is set before the calls below, so a render or a returning task does nothing from then on.
    if (closed_) return;
    closed_ = true;
    endTour();
    saveProgress(finished_ ? std::nullopt : std::optional(checked_));
    if (onClose) onClose();
}

bool FirstRunWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The user may be coming back from approving hooks in the agent, so the state is checked again
    // at once. Passing false keeps the "couldn't verify" note away, as nobody asked for this
    // check.
    if (event->type() == QEvent::WindowActivate && page_ == Page::review && firstRun::firstPendingRow(selected()))
        recheck(false);
    return handled;
}

void FirstRunWindow::keyPressEvent(QKeyEvent* event) {
    const auto key = keyForEvent(keyStrokeFor(*event));
    if (key) {
        for (const auto& [command, button] : keyed_) {
            if (command == key->command && button->isEnabled()) {
                // The press may lead to render(), which clears keyed_, so the loop must not go on
                // after it.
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
    painter.fillRect(event->rect(), background.in(this));
}

// Adds a centred label at the end of the page being built, so the order of calls is the order on
// screen. It uses pageWidget_ and pageLayout_, which render() has to have made first.
void FirstRunWindow::addLabel(const std::string& text, double points, QFont::Weight weight, const Colour* colour,
                              int width) {
    TextLabel::Style style{.points = points, .weight = weight, .colour = colour};
    style.lines.lineCap = 0;
    style.alignment = Qt::AlignHCenter;
    auto* label = new TextLabel(text, style, pageWidget_);
    fitLabel(*label, width);
    pageLayout_->addWidget(label, 0, Qt::AlignHCenter);
}

void FirstRunWindow::addTitle(const std::string& text) { addLabel(text, 24, QFont::Bold, nullptr, 464); }

void FirstRunWindow::addBody(const std::string& text, bool strong) {
    addLabel(text, 14, strong ? QFont::DemiBold : QFont::Normal, strong ? nullptr : &palette::secondaryLabel(), 414);
}

void FirstRunWindow::addNote(const std::string& text, const Colour* colour) {
    addLabel(text, 12, QFont::Normal, colour ? colour : &palette::secondaryLabel(), 464);
}

// Explains, for each chosen harness whose approvals this program doesn't answer, where they are
// answered. A harness called A that has the opt-in gives "A's approvals stay in A unless you turn
// them on in Settings › Harnesses."; without it the sentence ends after the name.
void FirstRunWindow::addApprovalNotes(const std::vector<Row>& chosen) {
    for (const Row& row : chosen) {
        if (row.fact.resolvesApprovals) continue;
        addNote(row.fact.name + "'s approvals stay in " + row.fact.name +
                (row.fact.offersApprovalOptIn ? " unless you turn them on in Settings › Harnesses." : "."));
    }
}

// Rebuilds page and footer from the members. The order counts: remember the focus, drop the old
// widgets, build the new ones, then restore the focus and measure.
void FirstRunWindow::render() {
    if (closed_ || tour_) return;
    const QString focused = focusedControl();
    // Both lists hold plain pointers to footer buttons that are retired below, so they are emptied
    // first.
    keyed_.clear();
    footerButtons_.clear();
    // A page's own button may be what asked for this render: the old page goes once its event is over.
    retire(scroll_->takeWidget());
    // The page is made without a parent, as setWidget() below takes ownership of it.
    pageWidget_ = new QWidget;
    pageWidget_->setAutoFillBackground(false);
    pageLayout_ = new QVBoxLayout(pageWidget_);
    pageLayout_->setContentsMargins(0, 22, 0, 15);
    pageLayout_->setSpacing(11);
    pageLayout_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    if (configurationProblem_ && (page_ == Page::welcome || page_ == Page::choose))
        addNote(*configurationProblem_, &palette::warning());
    std::vector<Footer> buttons;
    switch (page_) {
    case Page::welcome: buttons = welcomePage(); break;
    case Page::choose: buttons = choosePage(); break;
    case Page::review: buttons = reviewPage(); break;
    case Page::finish: buttons = finishPage(); break;
    }
    pageLayout_->addStretch();
    // Qt wants the page's layout in place before this call. The old page was taken out earlier,
    // because setWidget() would delete it on the spot.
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
    for (const Footer& button : buttons) {
        auto* made = new PaneButton(button.title, PaneButton::Size::regular, footerContent_);
        made->setTone(button.tone);
        made->setEnabled(button.enabled && !writing_ && !checking_);
        // The flags are tested again at the press, as they may have changed since the button was
        // made. The action is copied into the handler because the list of footers ends with this
        // function.
        made->onPress = [this, action = button.action] {
            if (!writing_ && !checking_ && !closed_) action();
        };
        row->addWidget(made);
        footerButtons_.push_back(made);
        if (button.key) keyed_.emplace_back(*button.key, made);
    }
    row->addStretch();
    column->addLayout(row);
    if (!reportingOnly_) column->addWidget(new WelcomeProgress(static_cast<int>(page_), 5, footerContent_), 0, Qt::AlignHCenter);
    // Qt keeps a child hidden if it is made after its parent was shown, so the footer is shown
    // here before the focus is put back.
    footerContent_->show();
    // Every control takes the keyboard: a window of its own, it is used from Tab, Space and Return.
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        if (auto* pane = dynamic_cast<PaneButton*>(button)) pane->setTakesFocus(true);
    }
    // The remembered control may be on the page or in the footer, so both have to exist by now.
    focusControl(focused);
    updateScene();
    layOut();
    // The disclosure counts as shown when the finish page is drawn in a visible window. The flag
    // is set before the callback, so a render started from it can't report a second time.
    if (page_ == Page::finish && disclosure_ && !reportedDisclosure_ && isVisible()) {
        reportedDisclosure_ = true;
        if (onReportingShown) onReportingShown();
    }
}

// Names the focused control in a way that survives a rebuild. An object name is preferred because
// a text can change: "whatChanges" keeps the focus while its label turns from "What changes? ▾"
// into "Hide changes ▴". The "#" keeps such names apart from button texts.
QString FirstRunWindow::focusedControl() const {
    const QWidget* focused = focusWidget();
    if (focused == nullptr) return {};
    if (!focused->objectName().isEmpty()) return QStringLiteral("#") + focused->objectName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(focused)) return button->text();
    return {};
}

// Gives the focus to the enabled button with that name. An empty name must match nothing, or a
// button without text would take the keyboard.
void FirstRunWindow::focusControl(const QString& control) {
    for (QAbstractButton* candidate : findChildren<QAbstractButton*>()) {
        const QString name = candidate->objectName().isEmpty() ? candidate->text() : "#" + candidate->objectName();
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

// Takes a widget out of the window now and deletes it later. Once it has no parent, findChildren()
// and the layouts no longer see it beside its replacement. Null is accepted, since there is
// nothing to retire on the first render.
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
    // Stands in for the screen's height when there is no screen to ask.
    double available = 800;
    QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) available = ScreenSpace::current().visibleFrame(*screen).size.height;
    const int fitting = pageWidget_->layout()->sizeHint().height();
    // Limits the page to between 110 and 390. With 800 available, a scene of 200 and a footer of
    // 80, 440 would be left, so the bound is 390: a page needing 300 gets 300, and one needing 600
    // gets 390 and scrolls. With 400 available only 40 would be left, so the bound rises to 110.
    const double bound = std::min(std::max(available - sceneHeight - footerHeight - 80, 110.0), 390.0);
    scroll_->setFixedHeight(static_cast<int>(std::min(bound, static_cast<double>(std::max(fitting, 110)))));
    if (isVisible()) keepOnScreen();
}

// Moves the window up if its lower edge has passed the usable area, as can happen when a taller
// page is laid out. A window that fits is left where it is.
void FirstRunWindow::keepOnScreen() {
    QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    // Applies a pending change of size now, so the heights read below belong to the new page.
    layout()->activate();
    const ScreenSpace space = ScreenSpace::current();
    const QRectF visible = space.qt(space.visibleFrame(*screen));
    // Rounding the top up and the bottom down keeps the result inside the visible area when its
    // edges are fractional.
    const int top = static_cast<int>(std::ceil(visible.top()));
    const int bottom = static_cast<int>(std::floor(visible.top() + visible.height()));
    const QRect frame = frameGeometry().isValid() ? frameGeometry() : geometry();
    const int frameHeight = std::max(frame.height(), height());
    if (frame.y() + frameHeight <= bottom) return;
    // With the bottom at 1040 and a frame 400 high at y = 700, the window moves to 640. If it is
    // taller than the area the top wins, so the title bar stays in reach.
    move(pos().x(), std::max(top, bottom - frameHeight));
}

// Chooses who appears in the scene and in what mood. The welcome page shows up to three enabled
// harnesses, whether chosen or not, while the other pages show the chosen ones.
void FirstRunWindow::updateScene() {
    if (!scene_) return;
    using Mood = WelcomeOfficeView::Mood;
    std::vector<SpriteVariantID> cast;
    Mood mood = Mood::heart;
    const auto chosen = selected();
    if (page_ == Page::welcome) {
        for (const auto& fact : facts_.watches) {
            if (fact.enabled && cast.size() < 3) cast.push_back(fact.variant);
        }
    } else if (page_ == Page::review) {
        const auto pending = firstRun::firstPendingRow(chosen);
        // The pending harness goes first, and the loop below skips it by id so that it doesn't
        // appear twice.
        if (pending) cast.push_back(pending->fact.variant);
        for (const Row& row : chosen) {
            if (!pending || row.fact.id != pending->fact.id) cast.push_back(row.fact.variant);
        }
        if (!pending) mood = Mood::yes;
        else mood = pending->connection.needsWriting() ? Mood::no : Mood::key;
    } else {
        for (const Row& row : chosen) cast.push_back(row.fact.variant);
    }
    scene_->update(cast, mood, page_ == Page::finish && !deferred_);
}

// The pointers are good until the next render(), which retires these buttons.
std::vector<PaneButton*> FirstRunWindow::footerButtons() const { return footerButtons_; }

// Covers the labels and buttons of the current page. The footer isn't part of pageWidget_, so its
// titles are left out.
std::vector<std::string> FirstRunWindow::pageTexts() const {
    std::vector<std::string> texts;
    for (const QWidget* widget : pageWidget_->findChildren<QWidget*>()) {
        if (const auto* label = qobject_cast<const TextLabel*>(widget)) texts.push_back(label->text().toStdString());
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts.push_back(button->text().toStdString());
    }
    return texts;
}

std::vector<FirstRunWindow::Footer> FirstRunWindow::welcomePage() {
    addTitle("Welcome to Glimagents!");
    addBody("Your coding agents live in the panel. When they need your OK, you can answer without switching windows.");
    return {{"Get started", Tone::approve, KeyCommand::commit, [this] { go(Page::choose); }}};
}

// Offers the agents, their options and a view of what setup would write. Nothing is written here:
// the primary button hands the list to runSetup().
std::vector<FirstRunWindow::Footer> FirstRunWindow::choosePage() {
    const auto all = rows();
    const Footer later{"Set up later", Tone::neutral, KeyCommand::close, [this] { finishLater(); }};
    if (all.empty()) {
        addTitle("No agents found yet");
        addBody("Open your coding agent once, then scan again. You can also finish later in Settings → Harnesses.");
        // Appears once a scan the user asked for has come back and there are still no rows.
        if (rechecked_) addNote("No new agents were detected.");
        return {later, {checking_ ? "Scanning…" : "Scan again", Tone::approve, KeyCommand::commit, [this] { recheck(true); }}};
    }
    addTitle("Who’s joining you?");
    addBody("Choose the coding agents you’d like to see in Glimagents.");
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Row& row = all[i];
        std::optional<PixelImage> portrait;
        if (renderer_) portrait = renderer_->character(row.fact.variant, AgentIconRenderer::Style::head, false, std::nullopt);
        auto* button = new WelcomeAgentButton(row.fact.name, subtitle(row), std::move(portrait),
                                              checked_.count(row.fact.id) > 0, pageWidget_);
        button->setEnabled(!writing_ && !checking_);
        // The id is copied into the handler, because the rows are locals that are gone by the time
        // of the click.
        connect(button, &QAbstractButton::clicked, this, [this, id = row.fact.id] { toggle(id); });
        // Fills two columns from left to right: the fourth agent, i = 3, goes to row 1, column 1.
        grid->addWidget(button, static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    pageLayout_->addLayout(grid);
    pageLayout_->setAlignment(grid, Qt::AlignHCenter);
    // Problems are shown for all offered agents, so the user can read why one has trouble before
    // ticking it.
    for (const Row& row : all) {
        if (const auto problem = row.connection.problem()) addNote(*problem, &palette::warning());
    }

    const auto chosen = selected();
    addOptions(chosen);
    std::vector<Row> writes;
    std::copy_if(chosen.begin(), chosen.end(), std::back_inserter(writes),
                 [](const Row& row) { return row.connection.needsWriting(); });
    if (!writes.empty()) {
        // The note about backups is added only if a file to be written already exists. Extensions
        // and plugins don't count. The overload with an error code doesn't throw, and a path that
        // can't be examined counts as missing.
        const bool existing = std::any_of(writes.begin(), writes.end(), [](const Row& row) {
            return std::any_of(row.targets.begin(), row.targets.end(), [](const firstRun::TargetInfo& target) {
                std::error_code error;
                return !target.isExtension && !target.isPlugin && std::filesystem::exists(target.path, error);
            });
        });
        if (existing) addNote(firstRun::backupNote);
        for (const Row& row : writes) {
            const auto found = notes_.find(row.fact.id);
            const std::vector<std::string> notes = found == notes_.end() ? std::vector<std::string>{} : found->second;
            // The guide's summary is left out if the loaded notes already hold the same sentence,
            // so it isn't shown twice.
            if (row.guide && !row.guide->summary.empty() &&
                std::find(notes.begin(), notes.end(), row.guide->summary) == notes.end())
                addNote(row.guide->summary);
            for (const std::string& note : notes) addNote(note);
        }
        // One button serves all the previews: it counts as open if any is expanded, then closes
        // all of them, and otherwise opens one for each agent to be written.
        const bool open = std::any_of(writes.begin(), writes.end(),
                                      [&](const Row& row) { return expanded_.count(row.fact.id) > 0; });
        auto* details = new PaneButton(open ? "Hide changes ▴" : "What changes? ▾", PaneButton::Size::small, pageWidget_);
        details->setObjectName(QStringLiteral("whatChanges"));
        details->setPlain(true);
        details->onPress = [this, open, writes] {
            if (open) expanded_.clear();
            else for (const Row& row : writes) expanded_.insert(row.fact.id);
            render();
        };
        pageLayout_->addWidget(details, 0, Qt::AlignHCenter);
        for (const Row& row : writes) {
            if (expanded_.count(row.fact.id) == 0) continue;
            addNote(row.fact.name);
            addPreview(row);
        }
    }
    addApprovalNotes(chosen);
    if (!writes.empty() && !relay()) {
        // Looks at the helper that was found or, failing that, at the place where it is expected,
        // to say what is wrong with it. The general sentence is used when there is no such place
        // or no reason is given.
        const auto helper = facts_.launch.relay ? facts_.launch.relay : facts_.launch.expectedHelper();
        const auto distrust = helper ? hooks::RelayExecutable::helperDistrust(filePath(*helper)) : std::nullopt;
        addNote("Setup needs the glim helper installed with Glimagents: " +
                    distrust.value_or("this copy of Glimagents has no helper beside it"),
                &palette::warning());
    }
    std::vector<HarnessID> toWrite;
    for (const Row& row : writes) toWrite.push_back(row.fact.id);
    Footer primary{QString::fromStdString(firstRun::primaryTitle(chosen, writing_)), Tone::approve, KeyCommand::commit,
                   [this, toWrite] { runSetup(toWrite); }};
    // Files can't be written without the helper, but agents that need no writing can go on without
    // it. With nothing chosen the button stays disabled.
    primary.enabled = !chosen.empty() && (writes.empty() || relay().has_value());
    return {later, primary};
}

// Adds a table of what setup would do for one agent, with titles in the first column and the value
// and note in the second.
void FirstRunWindow::addPreview(const Row& row) {
    std::string backups;
    try {
        backups = filePath(hooks::IntegrationSetup::backupsFolder(configuration_));
    } catch (const Error&) {
        // Finding the folder can throw. The preview only needs a path to show, so it falls back to
        // one built from the configuration.
        backups = configuration_.stateDirectoryPath + "/backups";
    }
    auto* box = new QWidget(pageWidget_);
    // The width is the sum of its parts: margins of 10 + 10, a title of 70, a gap of 12 and a cell
    // of 334 make 436.
    box->setFixedWidth(436);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    int line = 0;
    for (const firstRun::PreviewRow& preview : firstRun::changesPreview(row, backups, relay())) {
        TextLabel::Style titleStyle{.points = 11, .weight = QFont::Medium};
        titleStyle.colour = &palette::secondaryLabel();
        auto* title = new TextLabel(preview.title, titleStyle, box);
        title->setFixedWidth(70);
        grid->addWidget(title, line, 0, Qt::AlignTop);
        auto* cell = new QVBoxLayout;
        cell->setSpacing(2);
        if (preview.value) {
            TextLabel::Style valueStyle{.points = 11, .monospaced = true};
            valueStyle.lines.lineCap = 0;
            // Paths and commands can be long without a space, so they may break at any character.
            valueStyle.lines.wrap = TextLabel::Wrap::character;
            auto* value = new TextLabel(*preview.value, valueStyle, box);
            fitLabel(*value, 334);
            cell->addWidget(value);
        }
        TextLabel::Style noteStyle{.points = 11};
        noteStyle.colour = &palette::secondaryLabel();
        noteStyle.lines.lineCap = 0;
        auto* note = new TextLabel(preview.note, noteStyle, box);
        fitLabel(*note, 334);
        cell->addWidget(note);
        grid->addLayout(cell, line, 1, Qt::AlignTop);
        ++line;
    }
    pageLayout_->addWidget(box, 0, Qt::AlignHCenter);
}

// Lists what setup wrote in this window, once there are outcomes. Whether the list is open is told
// by expanded_ not being empty; which harnesses it holds doesn't matter here.
void FirstRunWindow::addChangedList() {
    if (outcomes_.empty()) return;
    auto* toggleButton =
        new PaneButton(expanded_.empty() ? "What changed? ▾" : "Hide changes ▴", PaneButton::Size::small, pageWidget_);
    toggleButton->setObjectName(QStringLiteral("whatChanged"));
    toggleButton->setPlain(true);
    toggleButton->onPress = [this] {
        if (expanded_.empty()) expanded_ = checked_;
        else expanded_.clear();
        render();
    };
    pageLayout_->addWidget(toggleButton, 0, Qt::AlignHCenter);
    if (expanded_.empty()) return;
    for (const auto& outcome : outcomes_) {
        const auto* installed = std::get_if<hooks::IntegrationSetup::Outcome::Installed>(&outcome.result);
        // Failed installs and agents that are no longer ticked are left out.
        if (installed == nullptr || checked_.count(outcome.id) == 0) continue;
        addNote(outcome.name + " · " + firstRun::outcomeSummary(outcome));
        auto* reveal = new PaneButton("Show in File Manager", PaneButton::Size::small, pageWidget_);
        reveal->setPlain(true);
        // Points to the backup if one was made, and otherwise to the file that was written.
        const std::string target = installed->backup.value_or(installed->path);
        reveal->onPress = [this, target] {
            if (!operations_.reveal) return;
            // The answer can come after the window was closed or destroyed, so the handler holds a
            // guarded pointer and tests both.
            operations_.reveal(target, [self = QPointer<FirstRunWindow>(this), target] {
                if (!self || self->closed_) return;
                self->unrevealed_ = target;
                self->render();
            });
        };
        pageLayout_->addWidget(reveal, 0, Qt::AlignHCenter);
        if (unrevealed_ == target) addUnrevealedPath(target);
    }
}

void FirstRunWindow::addUnrevealedPath(const std::string& path) {
    addNote(unrevealedNote);
    TextLabel::Style style{.points = 12, .monospaced = true};
    style.lines = {.lineCap = 0, .wrap = TextLabel::Wrap::character};
    style.alignment = Qt::AlignHCenter;
    auto* shown = new TextLabel(path, style, pageWidget_);
    shown->setObjectName(QStringLiteral("unrevealedPath"));
    shown->setSelectable(true);
    fitLabel(*shown, 464);
    pageLayout_->addWidget(shown, 0, Qt::AlignHCenter);
}

// Deals with one agent at a time, the first that isn't ready. In turn it handles a lost agent,
// everything being ready, files that need writing, hooks awaiting review, and an integration that
// is switched off.
std::vector<FirstRunWindow::Footer> FirstRunWindow::reviewPage() {
    const Footer later{"Finish later", Tone::neutral, KeyCommand::close, [this] { finishLater(); }};
    const Footer choose{"Choose agents", Tone::neutral, std::nullopt, [this] { go(Page::choose); }};
    const auto all = rows();
    const auto chosen = selected();
    // A ticked harness without a row makes chosen smaller than checked_. The page then asks for a
    // new choice instead of calling the rest complete.
    if (chosen.empty() || chosen.size() != checked_.size()) {
        addTitle("Check your agents");
        addBody("An agent is no longer available. Choose which agents you want to set up.");
        return {later, choose};
    }
    for (const Row& row : chosen) {
        // An option that couldn't be changed shows its error in place of its detail.
        if (const auto error = optionErrors_.find(row.fact.id); error != optionErrors_.end()) {
            addNote(row.fact.name + " · " + error->second, &palette::warning());
        } else if (const auto option = facts_.options.find(row.fact.id);
                   option != facts_.options.end() && option->second.isOn) {
            addNote(option->second.detail);
        }
    }
    const auto pending = firstRun::firstPendingRow(chosen);
    if (!pending) {
        // An option's failure doesn't hold up the hooks, but the wording then vouches for the
        // hooks alone.
        addNote(optionErrors_.empty() ? "✓  Setup verified" : "Agent hooks verified", &palette::success());
        addTitle("Start a fresh session");
        std::vector<std::string> names;
        for (const Row& row : chosen) names.push_back(row.fact.name);
        addBody("Open a new session in " + joinedNames(names) +
                " to use the integration. Existing sessions keep their own prompts.");
        addChangedList();
        // The tutorial needs both a factory and a chosen agent whose approvals are answered here.
        // Without them the page leads straight to the finish.
        if (!tourFactory_ || !firstRun::tourRow(chosen)) {
            addApprovalNotes(chosen);
            return {choose, {"Continue", Tone::approve, KeyCommand::commit, [this] { go(Page::finish); }}};
        }
        return {choose,
                {"Try tutorial", Tone::approve, KeyCommand::commit, [this] { startTour(); }},
                {"Skip tutorial", Tone::neutral, std::nullopt, [this] { go(Page::finish); }}};
    }
    const std::string& name = pending->fact.name;
    if (pending->connection.needsWriting()) {
        addTitle("Couldn’t set up " + name);
        // The explanation is the error from the last install if there was one, then the problem
        // found in the settings, then a general sentence.
        addBody(abbreviateHomeInText(
            failureText(outcomes_, pending->fact.id)
                .value_or(pending->connection.problem().value_or(
                    "The integration was not found. Check the file locations and try again."))));
        if (!pending->targets.empty()) addPreview(*pending);
        // Retries this agent alone. runSetup() keeps the outcomes of the other ticked agents.
        Footer retry{writing_ ? "Retrying…" : QString::fromStdString("Retry " + name), Tone::caution, std::nullopt,
                     [this, id = pending->fact.id] { runSetup({id}); }};
        retry.enabled = relay().has_value();
        return {later, choose, retry};
    }
    if (const auto* review = std::get_if<Connection::Review>(&pending->connection.value)) {
        addTitle("One quick stop in " + name);
        if (pending->guide && !pending->guide->routes.empty()) {
            addBody("Your hooks are installed. Check that " + name + " has permission to run them.");
            const auto& routes = pending->guide->routes;
            // route_ may be past the end of this guide's list. With two routes and route_ at 2,
            // the first is shown.
            const std::size_t chosenRoute = route_ < routes.size() ? route_ : 0;
            if (routes.size() > 1) {
                auto* routeRow = new QHBoxLayout;
                routeRow->setSpacing(8);
                for (std::size_t i = 0; i < routes.size(); ++i) {
                    auto* button = new PaneButton(QString::fromStdString(routes[i].title), PaneButton::Size::small,
                                                  pageWidget_);
                    button->setTone(i == chosenRoute ? Tone::watch : Tone::neutral);
                    button->onPress = [this, i] {
                        route_ = i;
                        render();
                    };
                    routeRow->addWidget(button);
                }
                pageLayout_->addLayout(routeRow);
                pageLayout_->setAlignment(routeRow, Qt::AlignHCenter);
            }
            // The steps are copied because a closing step is added. A route of three steps is
            // shown with four, the last one leading back here.
            std::vector<std::string> steps = routes[chosenRoute].steps;
            steps.push_back("Return here and choose Check again.");
            for (std::size_t i = 0; i < steps.size(); ++i) {
                TextLabel::Style style{.points = 13};
                style.lines.lineCap = 0;
                auto* step = new TextLabel(pageWidget_);
                step->setStyle(style);
                step->setRuns({{std::to_string(i + 1) + ".  ", &palette::success(), QFont::Bold}, {steps[i]}});
                // All steps get the same width, so their numbers line up although each label is
                // centred on the page.
                step->setFixedSize(415, step->heightForWidth(415));
                pageLayout_->addWidget(step, 0, Qt::AlignHCenter);
            }
        } else {
            addBody(review->text);
        }
    } else {
        addTitle("Enable Glimagents in " + name);
        // std::get throws if the kind is wrong. It holds here because a pending row isn't ready,
        // and the kinds that need writing or review were handled above. A new kind of connection
        // would need its own branch before this one.
        addBody(std::get<Connection::Enable>(pending->connection.value).text);
    }
    if (chosen.size() > 1) {
        std::string status;
        // Sums up the other agents in one line, such as "B ✓     C · pending".
        for (const Row& row : chosen) {
            if (row.fact.name == name) continue;
            if (!status.empty()) status += "     ";
            status += row.fact.name + (row.connection.isReady() ? " ✓" : " · pending");
        }
        addNote(status);
    }
    // Shown only after a check the user asked for. Once the pending harness changes, rechecked_ is
    // cleared and the note goes.
    if (rechecked_ && !checking_)
        addNote("We couldn’t verify " + name + " yet. Review the steps above and try again.", &palette::warning());
    return {later, {checking_ ? "Checking…" : "Check again", Tone::approve, KeyCommand::commit, [this] { recheck(true); }}};
}

std::vector<FirstRunWindow::Footer> FirstRunWindow::finishPage() {
    if (!reportingOnly_) {
        if (deferred_) {
            addTitle("Come back anytime");
            addBody("Choose Resume Setup… in Settings → Harnesses to pick up where you left off.");
        } else {
            addTitle("Your office is ready!");
            // The keys are named only if the last tour had both of them. Otherwise the text
            // doesn't depend on shortcuts.
            if (tourShortcuts_ && tourShortcuts_->officeShortcut && tourShortcuts_->hudShortcut) {
                addBody("Press " + tourShortcuts_->hudShortcut->display + " to toggle the HUD. Use " +
                        tourShortcuts_->officeShortcut->display + " to show or hide the room.");
            } else {
                addBody("Look for your little teammates in the panel. Click an agent to see what needs your attention.");
            }
        }
        if (saveProblem_) {
            addNote("Glimagents could not save to " + configurationDirectory_ + " (" + *saveProblem_ +
                        "), so this window opens again at the next start.",
                    &palette::warning());
        }
        if (disclosure_) addBody("Share anonymous usage and crash reports?", true);
    } else {
        addTitle("Share anonymous usage and crash reports?");
    }
    // Without a disclosure there is no switch, so the question isn't put without its explanation.
    if (disclosure_) {
        addNote(*disclosure_);
        auto* shareRow = new QHBoxLayout;
        shareRow->setSpacing(12);
        TextLabel::Style shareStyle{.points = 13};
        auto* shareLabel = new TextLabel("Share reports", shareStyle, pageWidget_);
        fitLabel(*shareLabel, 150);
        shareRow->addWidget(shareLabel);
        auto* share = new QCheckBox(pageWidget_);
        share->setObjectName(QStringLiteral("shareReports"));
        // Set before the signal is connected, so showing the present state isn't taken for an
        // answer.
        share->setChecked(reportingAllow_);
        share->setAccessibleName(QStringLiteral("Share anonymous usage and crash reports?"));
        connect(share, &QCheckBox::toggled, this, [this](bool on) {
            reportingAllow_ = on;
            if (onReportingAnswer) onReportingAnswer(on);
        });
        shareRow->addWidget(share);
        pageLayout_->addLayout(shareRow);
        pageLayout_->setAlignment(shareRow, Qt::AlignHCenter);
        const std::string page = reporting::ReportingConsent::privacyPage();
        // rfind() with position 0 tests for a prefix. If the page's address starts in any other
        // way, the button is left out.
        if (page.rfind("https://", 0) == 0) {
            auto* sent = new PaneButton("What is sent", PaneButton::Size::small, pageWidget_);
            sent->setPlain(true);
            sent->onPress = [page] { QDesktopServices::openUrl(QUrl(QString::fromStdString(page))); };
            pageLayout_->addWidget(sent, 0, Qt::AlignHCenter);
        }
    }
    const bool done = reportingOnly_ || deferred_;
    std::vector<Footer> buttons;
    // Replay is offered once a tour has been started from this window, and only while a chosen
    // agent can still guide it.
    if (tourShortcuts_ && tourFactory_ && firstRun::tourRow(selected()))
        buttons.push_back({"Replay tour", Tone::neutral, std::nullopt, [this] { startTour(); }});
    buttons.push_back({done ? "Done" : "Start using Glimagents", Tone::approve, KeyCommand::commit, [this] { finish(); }});
    return buttons;
}

void FirstRunWindow::setTourFactory(OfficeTourFactory factory) {
    tourFactory_ = std::move(factory);
    // The constructor has already rendered without a factory, and the tour buttons depend on
    // having one.
    render();
}

void FirstRunWindow::tourShortcutPressed(Shortcut shortcut) {
    // A key press can arrive when no tour is running, and is then ignored.
    if (!tour_) return;
    if (shortcut == Shortcut::office) tour_->officeShortcutPressed();
    else tour_->hudShortcutPressed();
}

// Finds the key the tour can teach. An unreadable setting falls back to the built-in default, and
// nullopt means the tour has to do without that key.
std::optional<desktop::HotkeySpec> FirstRunWindow::tourShortcut(Shortcut shortcut) {
    const bool office = shortcut == Shortcut::office;
    auto spec = desktop::HotkeySpec::parse(office ? configuration_.officeHotkey : configuration_.globalHotkey);
    if (!spec) spec = desktop::HotkeySpec::parse(office ? Configuration{}.officeHotkey : Configuration{}.globalHotkey);
    if (!spec) return std::nullopt;
    // A key that is registered already isn't registered again. Otherwise one is registered for the
    // tour alone and held in temporaryHotkeys_ until endTour() releases it.
    if (alreadyRegistered && alreadyRegistered(shortcut)) return spec;
    if (!isVisible()) return std::nullopt;
    auto hotkey = desktop::GlobalHotkey::registerKey(*spec, [this, shortcut] { tourShortcutPressed(shortcut); });
    if (!hotkey) return std::nullopt;
    temporaryHotkeys_.push_back(std::move(hotkey));
    return spec;
}

void FirstRunWindow::startTour() {
    if (closed_ || checking_ || writing_ || tour_ || !tourFactory_ || !isVisible()) return;
    if (page_ != Page::review && page_ != Page::finish) return;
    const auto chosen = selected();
    const auto guide = firstRun::tourRow(chosen);
    // On the review page every chosen agent has to be ready first. On the finish page a guide is
    // enough.
    if (!guide || (page_ == Page::review && firstRun::firstPendingRow(chosen))) return;
    OfficeTourSetup setup;
    const auto member = [](const Row& row) {
        // The prefix gives the tour's characters ids of their own, apart from those of the real
        // harnesses.
        return HarnessIdentity{HarnessID{"office-tour-" + row.fact.id.rawValue}, row.fact.name, row.fact.variant,
                               "#469C79"};
    };
    // The guide is put first in the cast, and the loop below leaves it out.
    setup.cast.push_back(member(*guide));
    for (const Row& row : chosen) {
        if (row.fact.id != guide->fact.id) setup.cast.push_back(member(row));
    }
    setup.officeShortcut = tourShortcut(Shortcut::office);
    setup.hudShortcut = tourShortcut(Shortcut::hud);
    tourShortcuts_ = setup;
    tour_ = tourFactory_(setup);
    if (!tour_) {
        // Without a tour nothing would use the keys just registered, so they are released.
        temporaryHotkeys_.clear();
        return;
    }
    tour_->onFinish = [this] { tourFinished(); };
    int departing = 0;
    if (scene_) {
        const auto& cast = scene_->variants();
        const auto found = std::find(cast.begin(), cast.end(), guide->fact.variant);
        // The guide leaves from its own place in the scene, or from the first place if its variant
        // isn't among those shown.
        departing = found == cast.end() ? 0 : static_cast<int>(found - cast.begin());
        scene_->setGuideAway(true, departing);
    }
    // The place is saved while the window is still on screen, for show() to return to.
    beforeTour_ = geometry().topLeft();
    tour_->start(scene_ ? scene_->globalPoint(departing) : geometry().center());
    // The window is hidden at once if the user wants less motion. The same is done without a
    // compositing manager, as changing the opacity would have no effect.
    if (desktop::Appearance::shared().options().reduceMotion || !desktop::compositingManagerRunning()) {
        hide();
        return;
    }
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(380);
    fade->setEndValue(0.0);
    // Only compared, not dereferenced. If this tour ends during the fade, tour_ no longer matches
    // and the window isn't hidden again.
    OfficeTour* fading = tour_.get();
    connect(fade, &QPropertyAnimation::finished, this, [this, fading] {
        if (tour_.get() == fading) hide();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Also called on closing when no tour runs, so each step has to work without one. It releases the
// keys, brings the guide back to the scene and undoes the fade.
void FirstRunWindow::endTour() {
    if (tour_) {
        // The tour may be ending from its own finish handler: it goes once that has returned.
        std::shared_ptr<OfficeTour> ending(std::move(tour_));
        // tour_ is already empty here, so a finish call made from within stop() returns at the
        // first test in tourFinished().
        ending->stop();
        // The empty handler is there for its capture, which holds the last reference until control
        // is back in the event loop.
        QTimer::singleShot(0, [ending] {});
    }
    temporaryHotkeys_.clear();
    if (scene_) scene_->setGuideAway(false);
    setWindowOpacity(1);
}

// endTour() has to come first: while tour_ is set, render() does nothing and show() would bring
// the tour forward instead of this window.
void FirstRunWindow::tourFinished() {
    if (!tour_ || closed_) return;
    endTour();
    go(Page::finish);
    show();
}

// Adds a check box for each chosen agent that has an option. A choice made earlier outranks the
// state on disk, so ticks survive a rebuild. They are only remembered here, and runSetup() applies
// them.
void FirstRunWindow::addOptions(const std::vector<Row>& chosen) {
    for (const Row& row : chosen) {
        const auto found = facts_.options.find(row.fact.id);
        if (found == facts_.options.end()) continue;
        const hooks::IntegrationOption& option = found->second;
        const auto choice = optionChoices_.find(row.fact.id);
        auto* box = new QCheckBox(QString::fromStdString(option.title), pageWidget_);
        // Set before the signal is connected, so the starting state isn't recorded as the user's
        // choice.
        box->setChecked(choice != optionChoices_.end() ? choice->second : option.isOn);
        box->setEnabled(option.canChange && !writing_ && !checking_);
        connect(box, &QCheckBox::toggled, this, [this, id = row.fact.id](bool on) { optionChoices_[id] = on; });
        pageLayout_->addWidget(box, 0, Qt::AlignHCenter);
        if (!option.detail.empty()) addNote(option.detail);
    }
}

MainTask FirstRunWindow::loadNotes() {
    std::vector<HarnessID> harnesses;
    for (const Row& row : rows()) harnesses.push_back(row.fact.id);
    if (harnesses.empty() || !operations_.notes) co_return;
    // The worker gets copies, so it doesn't touch the window's members from another thread.
    auto loading = offMain(this, [notes = operations_.notes, configuration = configuration_, harnesses] {
        return notes(configuration, harnesses);
    });
    auto loaded = co_await loading;
    if (closed_) co_return;
    notes_ = std::move(loaded);
    // The choose page alone shows notes. If another page is up they wait in notes_.
    if (page_ == Page::choose) render();
}

// Writes the given harnesses, applies the option choices and moves on to the review page. The list
// may be empty if there are only options to apply or nothing to do.
MainTask FirstRunWindow::runSetup(std::vector<HarnessID> harnesses) {
    if (writing_ || checking_ || closed_ || checked_.empty()) co_return;
    std::map<HarnessID, bool> choices;
    // Options are taken from the choose page, where their check boxes are. A retry on the review
    // page leaves them alone.
    if (page_ == Page::choose) {
        for (const Row& row : selected()) {
            const auto option = facts_.options.find(row.fact.id);
            if (option == facts_.options.end() || !option->second.canChange) continue;
            const auto choice = optionChoices_.find(row.fact.id);
            // An option the user didn't touch is passed on with its present state, so a changeable
            // option on a chosen agent always leads to a run.
            choices[row.fact.id] = choice != optionChoices_.end() ? choice->second : option->second.isOn;
        }
    }
    if (harnesses.empty() && choices.empty()) {
        go(Page::review);
        co_return;
    }
    const auto helper = relay();
    // The helper is needed for writing files, but not for options alone. This also makes the
    // dereference of relay in the worker valid, since its loop runs only when there are harnesses.
    if (!harnesses.empty() && !helper) co_return;
    writing_ = true;
    // The ticks are saved before anything is written, so setup can be resumed if the program stops
    // halfway.
    saveProgress(checked_);
    render();
    struct Result {
        firstRun::Outcomes outcomes;
        std::map<HarnessID, std::string> optionErrors;
        SettingsDiagnostics::Facts facts;
    };
    auto running = offMain(this, [operations = operations_, configuration = configuration_, relay = helper, harnesses,
                                  options = facts_.options, choices] {
        Result result;
        for (const HarnessID& harness : harnesses) {
            // Each harness is installed on its own, so an error becomes that harness's failed
            // outcome and the next one still gets its turn.
            try {
                auto outcomes = operations.install(configuration, *relay, harness);
                result.outcomes.insert(result.outcomes.end(), outcomes.begin(), outcomes.end());
            } catch (const std::exception& error) {
                result.outcomes.push_back({harness, harness.rawValue, hooks::IntegrationSetup::Outcome::Failed{error.what()}});
            }
        }
        if (!choices.empty() && operations.applyOptions) result.optionErrors = operations.applyOptions(options, choices);
        // Gathered last, so the facts include both the installs and the changed options.
        result.facts = operations.gather(configuration);
        return result;
    });
    Result result = co_await running;
    if (closed_) co_return;
    writing_ = false;
    // An option that was tried gets its new error or loses the old one. The remembered choice is
    // dropped either way, so the box shows the state in the new facts again.
    for (const auto& [harness, wanted] : choices) {
        if (const auto error = result.optionErrors.find(harness); error != result.optionErrors.end())
            optionErrors_[harness] = error->second;
        else
            optionErrors_.erase(harness);
        optionChoices_.erase(harness);
    }
    if (!result.outcomes.empty() && onSetupOutcomes) onSetupOutcomes(result.outcomes);
    const std::set<HarnessID> written(harnesses.begin(), harnesses.end());
    firstRun::Outcomes kept;
    for (const auto& outcome : outcomes_) {
        // Keeps earlier outcomes of ticked harnesses that weren't written this time. If A failed
        // and B was installed, a retry of A replaces A's outcome and keeps B's.
        if (written.count(outcome.id) == 0 && checked_.count(outcome.id) > 0) kept.push_back(outcome);
    }
    kept.insert(kept.end(), result.outcomes.begin(), result.outcomes.end());
    outcomes_ = std::move(kept);
    // Assigned directly, since applyFacts() would return early on equal facts and could alter the
    // ticks while the page is still the choose page.
    facts_ = std::move(result.facts);
    saveProgress(checked_);
    route_ = 0;
    go(Page::review);
    // Called last, when the window's own state and page are already up to date.
    if (onFacts) onFacts(facts_);
}

// Gathers the facts again. showResult says whether the user asked, and so whether a failure to
// verify should be mentioned.
MainTask FirstRunWindow::recheck(bool showResult) {
    if (checking_ || writing_ || closed_) co_return;
    checking_ = true;
    // Shows "Checking…" or "Scanning…" and disables the controls until the facts are in.
    render();
    auto gathering = offMain(this, [gather = operations_.gather, configuration = configuration_] {
        return gather(configuration);
    });
    SettingsDiagnostics::Facts facts = co_await gathering;
    if (closed_) co_return;
    checking_ = false;
    // Set before applyFacts(), which clears it again if another harness is now the pending one.
    rechecked_ = showResult;
    applyFacts(facts);
    if (onFacts) onFacts(facts);
    // applyFacts() returns without rendering when nothing changed, which would leave the button at
    // "Checking…", so the page is rendered here in any case.
    render();
}

}  // namespace glim::app
