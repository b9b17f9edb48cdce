/*
 * Builds and refreshes the detail of one session: a fixed header and tab bar above a scrolling
 * body with the card, activity, team parts, context meter and action buttons. render() fills it
 * from a card, showTeam() adds the team state or a reported member, and renderActivity() feeds the
 * log views. Changes of tab, team or card go through fillTabs() and then updateVisibility(), which
 * reads the tab list the first has settled. The view does not choose its own scroll height: it
 * calls onDidResize, and its owner sets the height through fitScroll().
 */
#include "Tinyquarter/QueuePopover/Detail/SessionDetailView.hpp"

#include "Tinyquarter/QueuePopover/Common/DetailPanelFrame.hpp"

#include "GlimCore/Text/EscapeControlCharacters.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/AgentIcon/PixelImageView.hpp"
#include "Tinyquarter/Keys/KeyHintText.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/SessionPane/ContextMeterView.hpp"
#include "Tinyquarter/Team/TeamChartView.hpp"
#include "Tinyquarter/Widgets/FittingHeight.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/PlainScrollArea.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace glim::app {
namespace {

constexpr const char* placeholder = "Hover a character, or press ⇥, to inspect its session.";

PaneButton* smallButton(const std::string& title, const char* name) {
    auto* button = new PaneButton(QString::fromStdString(keyHintText(title)), PaneButton::Size::small);
    button->setObjectName(QString::fromUtf8(name));
    return button;
}

// A hidden stack the queue surface fills.
QVBoxLayout* teamArea(QWidget*& host, const char* name, int spacing) {
    host = new QWidget;
    host->setObjectName(QString::fromUtf8(name));
    auto* stack = new QVBoxLayout(host);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    host->hide();
    return stack;
}

// The lambda refers to the caller's std::function instead of copying it, so a callback assigned
// after the view is built is the one that runs, and an empty one does nothing. The function passed
// in must therefore outlive the button.
void press(PaneButton* button, const std::function<void()>& action) {
    QObject::connect(button, &PaneButton::clicked, button, [&action] {
        if (action) action();
    });
}

}  // namespace

SessionDetailView::SessionDetailView(SurfacePresentation presentation, const SessionDetailViews& views,
                                     AgentIconRenderer* icons, desktop::UiTimers& timers, QWidget* parent)
    : QWidget(parent), presentation_(presentation), icons_(icons) {
    setObjectName(QStringLiteral("sessionDetailContent"));
    const bool hud = presentation == SurfacePresentation::hud;
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    avatar_ = new PixelImageView;
    avatar_->setObjectName(QStringLiteral("sessionHeaderAvatar"));
    avatar_->setFixedSize(18, 18);
    avatar_->hide();
    header->addWidget(avatar_, 0, Qt::AlignVCenter);
    title_ = new TextLabel("SESSION", {.points = hud ? 14.0 : 11.0,
                                       .weight = QFont::DemiBold,
                                       .colour = hud ? &palette::label() : &palette::secondaryLabel()});
    title_->setObjectName(QStringLiteral("sessionDetailTitle"));
    // Ignored keeps the text's own width out of the layout, so a long title cannot force the
    // detail wider. The subtitle and the watch status do the same, and their tooltips carry the
    // full text.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(title_, 1, Qt::AlignVCenter);
    auto* close = smallButton("Close", "sessionDetailClose");
    press(close, onClose);
    header->addWidget(close, 0, Qt::AlignVCenter);
    stack->addLayout(header);
    subtitle_ = new TextLabel("", {.points = 11, .colour = &palette::secondaryLabel()});
    subtitle_->setObjectName(QStringLiteral("sessionDetailSubtitle"));
    subtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    subtitle_->hide();
    stack->addWidget(subtitle_);
    TextLabel::Style watchStyle{.points = 11, .weight = QFont::Medium, .colour = &palette::accent()};
    watchStyle.lines = {
        .lineCap = 2, .wrap = TextLabel::Wrap::word, .truncation = TextLabel::Truncation::tail};
    watchStatus_ = new TextLabel("", watchStyle);
    watchStatus_->setObjectName(QStringLiteral("sessionWatchStatus"));
    watchStatus_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    watchStatus_->hide();
    stack->addWidget(watchStatus_);
    // The popover builds no crumbs, team lines, rail, facts, chart or report, which is why later
    // methods test those pointers before using them.
    if (hud) {
        teamCrumbs_ = teamArea(teamCrumbsHost_, "teamCrumbsHost", 0);
        stack->addWidget(teamCrumbsHost_);
    }

    tabBar_ = new QWidget;
    tabBar_->setObjectName(QStringLiteral("sessionTabs"));
    tabButtons_ = new QHBoxLayout(tabBar_);
    tabButtons_->setContentsMargins(0, 0, 0, 0);
    tabButtons_->setSpacing(0);
    tabGroup_ = new QButtonGroup(tabBar_);
    tabGroup_->setExclusive(true);
    connect(tabGroup_, &QButtonGroup::idClicked, this, [this](int index) {
        // Button ids are positions in tabList_, so an id outside the list has no tab to select.
        if (index < 0 || static_cast<std::size_t>(index) >= tabList_.size()) return;
        selectTab(tabList_[index]);
        // Called after selectTab, so the listener gets the tab that was really selected, with the
        // visibility already brought up to date.
        if (onTabChanged) onTabChanged(selectedTab_);
    });
    stack->addWidget(tabBar_);

    // Below the tabs the detail scrolls, inside the height the surface's screen allows it.
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("sessionDetailSection"));
    scroll_ = plainScrollArea("sessionDetailScroll", body);
    // A starting height only; fitScroll replaces it once the width and the cap are known.
    scroll_->setFixedHeight(80);
    auto* section = new QVBoxLayout(body);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(8);

    // A missing factory leaves its part out and the rest of the detail still works. The card
    // factory can serve twice: here for the short card and, in the HUD, again below for the facts
    // on the Details tab.
    if (views.cards) {
        card_ = views.cards(hud ? SessionCardView::Style::hud : SessionCardView::Style::teaser, placeholder);
        card_->widget()->setObjectName(QStringLiteral("sessionCard"));
        section->addWidget(card_->widget());
    }
    if (views.activity) {
        activity_ = views.activity();
        activity_->widget()->setObjectName(QStringLiteral("sessionActivity"));
        section->addWidget(activity_->widget());
    }
    if (hud) {
        teamLines_ = teamArea(teamLinesSection_, "teamOverviewSection", 4);
        section->addWidget(teamLinesSection_);
    }
    // The popover shows the short detail: no inspector behind tabs.
    if (views.rail && hud) {
        rail_ = views.rail();
        rail_->widget()->setObjectName(QStringLiteral("sessionRailActivity"));
        rail_->widget()->setMinimumHeight(360);
        section->addWidget(rail_->widget());
    }
    if (views.cards && hud) {
        facts_ = views.cards(SessionCardView::Style::inspector, "");
        facts_->widget()->setObjectName(QStringLiteral("sessionFacts"));
        section->addWidget(facts_->widget());
    }
    if (hud) {
        teamChart_ = new TeamChartView(timers);
        teamChart_->setObjectName(QStringLiteral("teamChart"));
        teamChart_->hide();
        section->addWidget(teamChart_);
        subagentReport_ = teamArea(subagentReportSection_, "subagentReportSection", 4);
        section->addWidget(subagentReportSection_);
    }

    auto* footer = new QVBoxLayout;
    footer->setSpacing(12);
    meter_ = new ContextMeterView;
    meter_->setObjectName(QStringLiteral("sessionContextMeter"));
    footer->addWidget(meter_);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    open_ = smallButton("Open folder  ⌘⏎", "sessionDetailOpen");
    press(open_, onOpen);
    copyResume_ = smallButton("Copy resume  c", "sessionDetailCopyResume");
    press(copyResume_, onCopyResume);
    copyID_ = smallButton("Copy ID  i", "sessionDetailCopyID");
    press(copyID_, onCopyIdentifier);
    actions->addWidget(open_);
    actions->addWidget(copyResume_);
    actions->addWidget(copyID_);
    actions->addStretch(1);
    footer->addLayout(actions);
    // The footer belongs to the scrolled section, so the meter and the buttons move with the
    // content instead of staying at the bottom edge.
    section->addLayout(footer);
    section->addStretch(1);

    // Rows built during a render are measured only once laid out: the height is fitted again then.
    body->installEventFilter(this);
    stack->addWidget(scroll_);
    stack->addStretch(1);

    // The tab list is still empty here, and updateVisibility() needs its length and a resolved
    // tab.
    fillTabs();
    updateVisibility();
}

SessionDetailView::~SessionDetailView() = default;

// Brings the tab buttons in line with what the session offers and checks the selected one. Buttons
// are rebuilt only when the list changes, since their ids are list positions: when a session gains
// a team, Team takes position 1 and Activity moves from 1 to 2.
void SessionDetailView::fillTabs() {
    const bool hud = presentation_ == SurfacePresentation::hud;
    // The popover's list has the overview alone, and a single tab keeps the tab bar hidden. In the
    // HUD the team view counts as present because the constructor makes the chart there itself.
    const std::vector<SessionTab> tabs =
        hud ? sessionTabList(
                  hasTeam_,
                  {.team = true, .activity = static_cast<bool>(rail_), .details = static_cast<bool>(facts_)})
            : std::vector<SessionTab>{SessionTab::overview};
    if (tabs != tabList_) {
        tabList_ = tabs;
        for (QAbstractButton* button : tabGroup_->buttons()) {
            tabGroup_->removeButton(button);
            // Deletion waits for the event loop because this can run inside a button's own click,
            // through idClicked and selectTab. Leaving the group at once frees the ids for the new
            // buttons.
            button->deleteLater();
        }
        for (std::size_t index = 0; index < tabList_.size(); ++index) {
            auto* button = new QToolButton;
            button->setText(QString::fromStdString(sessionTabLabel(tabList_[index])));
            button->setCheckable(true);
            button->setFocusPolicy(Qt::NoFocus);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            tabButtons_->addWidget(button);
            tabGroup_->addButton(button, static_cast<int>(index));
        }
    }
    // Writes the fallback back: if Team is selected and the team goes, the overview is selected,
    // and it stays so when a team returns.
    selectedTab_ = effectiveSessionTab(selectedTab_, tabList_);
    for (std::size_t index = 0; index < tabList_.size(); ++index) {
        if (tabList_[index] == selectedTab_) tabGroup_->button(static_cast<int>(index))->setChecked(true);
    }
}

void SessionDetailView::selectTab(SessionTab tab) {
    selectedTab_ = effectiveSessionTab(tab, tabList_);
    fillTabs();
    updateVisibility();
    // The new tab's content starts at its top; the old offset belonged to another tab's content.
    scroll_->verticalScrollBar()->setValue(0);
    if (onDidResize) onDidResize();
}

bool SessionDetailView::eventFilter(QObject* watched, QEvent* event) {
    // Only reports the change; the event itself goes on to the body, which still has to lay itself
    // out.
    if (watched == scroll_->widget() && event->type() == QEvent::LayoutRequest && onDidResize) onDidResize();
    return QWidget::eventFilter(watched, event);
}

void SessionDetailView::fitScroll(int width, int contentCap) {
    // Measures the body and not the scroll area, whose height is fixed and would not tell how tall
    // the content has become.
    scroll_->setFixedHeight(detailScrollHeight(fittingHeight(*scroll_->widget(), width), contentCap));
}

// Applies the flags from sessionDetailVisibility to the parts that exist. Nothing here watches the
// team stacks, so rows put into them show up only when this runs again, by way of render, showTeam
// or selectTab.
void SessionDetailView::updateVisibility() {
    const SessionDetailVisibility shown =
        sessionDetailVisibility(selectedTab_, tabList_.size(), contextAvailable_, reported_);
    tabBar_->setVisible(shown.tabs);
    if (card_) card_->widget()->setVisible(shown.overview);
    if (activity_) activity_->widget()->setVisible(shown.overview);
    if (facts_) facts_->widget()->setVisible(shown.facts);
    if (rail_) rail_->widget()->setVisible(shown.activity);
    meter_->setVisible(shown.contextMeter);
    // An empty stack stays hidden, as it would otherwise still take the section's spacing.
    if (teamLinesSection_) teamLinesSection_->setVisible(shown.overview && teamLines_->count() > 0);
    if (teamChart_) teamChart_->setVisible(shown.chart);
    if (subagentReportSection_) subagentReportSection_->setVisible(shown.report);
    // Crumbs depend on neither the tab nor the report, so the path stays in sight while a member's
    // report is open.
    if (teamCrumbsHost_) teamCrumbsHost_->setVisible(teamCrumbs_->count() > 0);
    // The actions are about the session, so a reported member has none of them; Close in the
    // header remains.
    copyResume_->setVisible(resumeAvailable_ && !reported_);
    open_->setVisible(!reported_);
    copyID_->setVisible(!reported_);
}

void SessionDetailView::setCardActions(const SessionCardActions& actions) {
    if (card_) card_->setActions(actions);
    if (facts_) facts_->setActions(actions);
}

void SessionDetailView::showCardFamily(bool shows) {
    if (card_) card_->setShowsFamily(shows);
}

// Takes the team state and, for a reported member, puts that member's name and head in the header.
// render() writes the same title and avatar from the card, so this has to come after it for the
// member's header to stand. Without a member the header is left as it is, and the next render()
// restores the session's.
void SessionDetailView::showTeam(bool hasTeam, const std::optional<ReportedMember>& reported) {
    hasTeam_ = hasTeam;
    reported_ = reported.has_value();
    if (reported) {
        title_->setText(reported->name);
        title_->setToolTipText(reported->name);
        avatar_->setImage(reported->head);
        avatar_->setOpacity(1.0);
        avatar_->setVisible(reported->head.has_value());
    }
    fillTabs();
    updateVisibility();
    if (onDidResize) onDidResize();
}

void SessionDetailView::renderActivity(const Agent* agent, const std::optional<SessionCard>& card,
                                       const std::optional<WatchBadge>& watch) {
    // The HUD speaks with the character's head; both read the log on the overview.
    std::optional<PixelImage> head;
    // The popover gets no head, and neither does a session without a card or a view without a
    // renderer.
    if (presentation_ == SurfacePresentation::hud && card && icons_)
        head = icons_->character(card->variant, AgentIconRenderer::Style::head, false, card->model);
    if (activity_) {
        activity_->setHeadImage(head);
        // selectTab does not pass the agent on, so after a change of tab this method has to run
        // again for the activity view to gain or lose it. In the popover the overview is always
        // the selected tab.
        activity_->setAgent(selectedTab_ == SessionTab::overview ? agent : nullptr);
    }
    if (rail_)
        rail_->update(agent, card,
                      icons_ ? icons_->watchedHead(head, watch, palette::windowBackground().in(this)) : head);
}

bool SessionDetailView::isRailActivityActive() const {
    // The tab alone is not enough: while a report shows, Activity can still be selected with the
    // rail hidden. isHidden() looks at the widget's own state, so the answer does not depend on
    // the window being on screen.
    return rail_ && selectedTab_ == SessionTab::activity && !rail_->widget()->isHidden();
}

bool SessionDetailView::handleRailKey(const Key& key) {
    // The key reaches the rail only while it is active; otherwise the result is false and the key
    // is left to the caller.
    return isRailActivityActive() && rail_->handleKey(key);
}

// Fills the header, cards, meter and actions from one card, or sets them back when there is none.
// The availability flags are stored before updateVisibility() reads them, and onDidResize comes
// last, when the new content is in place. reported_ is not touched, so a report that is open stays
// open.
void SessionDetailView::render(const std::optional<SessionCard>& card,
                               const std::optional<std::string>& badge,
                               const std::optional<SessionOpener::Action>& open,
                               const std::optional<std::string>& watch) {
    watchStatus_->setText(watch.value_or(""));
    watchStatus_->setToolTipText(watch.value_or(""));
    watchStatus_->setVisible(watch.has_value());
    if (card_) card_->update(card, badge);
    if (activity_) activity_->update(card);
    if (facts_) facts_->update(card, badge);

    std::optional<PixelImage> head;
    if (card && icons_)
        head = icons_->icon(card->variant, card->glyph, AgentIconRenderer::Style::head, card->model);
    avatar_->setImage(head);
    avatar_->setOpacity(card ? card->characterOpacity : 1.0);
    avatar_->setVisible(head.has_value());

    // Which session this is, whatever views stand below: its title, harness and repository.
    const std::string title =
        card || presentation_ == SurfacePresentation::hud ? sessionDetailTitle(card) : "SESSION";
    title_->setText(title);
    title_->setToolTipText(title);
    // A badge is used only together with a card: harness "H" with badge "main" gives "H · main",
    // without a badge "H", and without a card the line is empty and hidden.
    const std::string subtitle = card ? card->harnessName + (badge ? " · " + *badge : "") : "";
    subtitle_->setText(subtitle);
    subtitle_->setToolTipText(subtitle);
    subtitle_->setVisible(!subtitle.empty());

    // Tests that a fraction is there, not its size: a fraction of 0 still shows an empty meter,
    // while a missing one hides it.
    contextAvailable_ = card && card->contextFraction;
    meter_->setFraction(card ? card->contextFraction.value_or(0) : 0);
    meter_->setSummary(card ? card->contextLeft.value_or("") : "");
    const std::optional<std::string> summary = card ? card->contextSummary : std::nullopt;
    // Qt tooltips take text that looks like markup as rich text; the conversion makes the summary
    // appear literally. The open button's tooltip below does the same.
    meter_->setToolTip(summary ? Qt::convertFromPlainText(QString::fromStdString(*summary + " in context"))
                               : QString());

    resumeAvailable_ = card && card->resume;
    // Tabs and line feeds are escaped along with the other control characters, so the opener's
    // title stays on one line. The button adds the key hint to it, the tooltip does not.
    const std::string openTitle =
        open ? escapeControlCharacters(open->title(), TabsAndLineFeeds::escape) : "Open folder";
    open_->setTitle(QString::fromStdString(keyHintText(openTitle + "  ⌘⏎")));
    open_->setToolTip(Qt::convertFromPlainText(QString::fromStdString(openTitle)));
    fillTabs();
    updateVisibility();
    if (onDidResize) onDidResize();
}

}  // namespace glim::app
