#include "Tinyquarter/SessionPane/SessionPaneView.hpp"

#include "GlimCore/Queue/QueueItemFiles.hpp"
#include "Tinyquarter/Activity/ActivityRow.hpp"
#include "Tinyquarter/Activity/LogLineView.hpp"
#include "Tinyquarter/Activity/LogStackView.hpp"
#include "Tinyquarter/ActivityText/ShortenedTitle.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/Office/PaneWatch.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/SessionPane/ActivityTail.hpp"
#include "Tinyquarter/SessionPane/PaneBodyView.hpp"
#include "Tinyquarter/SessionPane/PaneRows.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/ReplacedRows.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace glim::app {

namespace {

constexpr int markWidth = 26;
constexpr int leastTailHeight = 40;

// The height the body's rows take at its width; a body lower than that squeezes them together.
int neededHeight(const QWidget& body) {
    return body.hasHeightForWidth() ? body.heightForWidth(body.width()) : body.sizeHint().height();
}

}  // namespace

std::shared_ptr<AgentIconRenderer> SessionPaneView::sharedIcons() const {
    // The pane's renderer outlives the pane; the team views only borrow it.
    return icons_ ? std::shared_ptr<AgentIconRenderer>(std::shared_ptr<AgentIconRenderer>{}, icons_)
                  : nullptr;
}

std::optional<WatchSessionInfo> SessionPaneView::watchInfo() const {
    if (!watch_ || !card_) return std::nullopt;
    return watch_->sessionInfo(card_->session, team_ ? &*team_ : nullptr);
}

std::optional<PixelImage> SessionPaneView::logHeadImage(const SessionCard& card) {
    if (!icons_) return std::nullopt;
    const std::optional<WatchSessionInfo> info = watchInfo();
    return icons_->watchedHead(
        icons_->character(card.variant, AgentIconRenderer::Style::head, false, card.model),
        info ? info->badge : std::nullopt, palette::windowBackground().in(this));
}

void SessionPaneView::renderTail(std::vector<SessionCard::Activity> entries,
                                 const std::optional<SessionLog>& log, std::size_t limit,
                                 const std::optional<std::string>& note, bool live,
                                 const std::optional<PixelImage>& headImage) {
    // The log view itself is kept across rebuilds.
    tailStack_.layout->removeWidget(tailLog_);
    tailLog_->hide();
    removeRows(*tailStack_.layout);

    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("tailHeader"));
    auto* headerLine = new QHBoxLayout(header);
    headerLine->setContentsMargins(0, 0, 0, 0);
    headerLine->setSpacing(6);
    headerLine->addWidget(sectionTitle("ACTIVITY", secondaryTextColour()), 0, Qt::AlignVCenter);
    if (live) {
        auto* marker = new TextLabel("\u25cf LIVE",
                                     {.points = 9, .weight = QFont::DemiBold, .colour = &palette::caution()});
        marker->setObjectName(QStringLiteral("tailLive"));
        headerLine->addWidget(marker, 0, Qt::AlignVCenter);
    }
    headerLine->addStretch(1);
    if (canFollow()) {
        auto* follow = new PaneButton(QStringLiteral("Follow  l"), PaneButton::Size::regular);
        follow->setPlain(true);
        follow->setObjectName(QStringLiteral("follow-activity"));
        follow->setAccessibleName(QStringLiteral("Follow activity"));
        QPointer<SessionPaneView> self(this);
        follow->onPress = [self] {
            if (self) self->setFollowing(true);
        };
        headerLine->addWidget(follow, 0, Qt::AlignVCenter);
    }
    tailStack_.layout->addWidget(header);
    // Shown now, not when the layout's queued show comes: until then the header takes no room,
    // and the log and the body's height would stand 16 points short for a moment.
    header->show();

    const bool hasEntries = !entries.empty();
    if (hasEntries) {
        tailLog_->quietColour = &secondaryTextColour();
        tailLog_->headImage = headImage;
        QPointer<SessionPaneView> self(this);
        tailLog_->onToggle = [self](const SessionLog::Row& row) {
            if (self) self->toggleActivity(row);
        };
        const std::size_t shown = limit == 0 ? entries.size() : limit;
        tailLog_->showRows(SessionLog::compactRows(std::move(entries), log, spokenText_, shown),
                           tailReading_.expanded, tailReading_.closed, currentTime());
        tailStack_.layout->addWidget(tailLog_);
        tailLog_->show();
    }
    if (note || !hasEntries) {
        TextLabel* label = noteLabel(note.value_or("nothing reported yet"));
        label->setColour(secondaryTextColour());
        label->setObjectName(QStringLiteral("tailNote"));
        tailStack_.layout->addWidget(label);
        label->show();
    }
}

void SessionPaneView::fitTailLog() {
    if (!tailStack_.view->isVisible() || tailStack_.layout->indexOf(tailLog_) < 0 ||
        !bodyScroll_->isVisible())
        return;
    // Until the scroll view has grown the body to its rows they stand higher than they will, and
    // a room measured from there would change again with the next layout.
    if (body_->height() < neededHeight(*body_)) return;
    // The stack's layout first: it places the log under the header and hands the stack's new
    // height to the body's layout, which then places the stack.
    tailStack_.layout->activate();
    body_->layout()->activate();
    // Measured in the body, not the viewport: how far the body is scrolled changes nothing.
    const int top = tailLog_->mapTo(body_, QPoint(0, 0)).y();
    // The activity note under the log stays in sight too.
    const int below = tailStack_.view->height() - tailLog_->geometry().bottom() - 1;
    const int room = std::max(leastTailHeight, bodyScroll_->viewport()->height() - top - below);
    if (tailLog_->maximumHeight() == room) return;
    tailLog_->setMaximumHeight(room);
    body_->layout()->activate();
}

std::vector<QWidget*> SessionPaneView::leadUpViews() {
    if (request_ && request_->isApproval() && hidesFileValues(request_->files.fileRiskFindings))
        return {noteLabel("Lead-up is hidden while reviewing a secrets file.")};
    if (!card_) return {};
    const LeadUp leadUp = LeadUp::of(*card_, spokenText_);
    if (leadUp.empty()) return {};

    std::vector<QWidget*> views{sectionTitle("LEADING UP TO THIS", secondaryTextColour())};
    QPointer<SessionPaneView> self(this);
    const auto row = [&](const SessionCard::Activity& activity) -> QWidget* {
        const bool full =
            activity.echo || SessionLog::failed(activity) ||
            (activity.outcome && std::holds_alternative<ToolOutcome::Cancelled>(activity.outcome->value));
        if (full) {
            const std::int64_t id = activity.id;
            return makeActivityRow(
                activity, tailReading_.expanded.contains(id), secondaryTextColour(),
                [self, id] {
                    if (!self) return;
                    if (!self->tailReading_.expanded.erase(id)) self->tailReading_.expanded.insert(id);
                    self->rebuildKeepingScroll();
                },
                currentTime());
        }
        const bool said = activity.kind == SessionCard::Activity::Kind::said;
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("leadUpLine"));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        TextLabel* mark = sectionTitle(said ? "said" : "ran", secondaryTextColour());
        mark->setFixedWidth(markWidth);
        const std::string words = said ? activity.text : LeadUp::commandText(activity);
        auto* text = new TextLabel(
            said ? words : shortenedTitle(words),
            {.points = 11,
             .monospaced = !said,
             .lines = said ? TextLines::Options{.lineCap = 3}
                           : TextLines::Options{.lineCap = 1, .truncation = TextLines::Truncation::middle}});
        text->setToolTipText(words);
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(mark, 0, Qt::AlignTop);
        layout->addWidget(text, 1, Qt::AlignTop);
        return line;
    };
    if (leadUp.lastWords) views.push_back(row(*leadUp.lastWords));
    for (const SessionCard::Activity& command : leadUp.commands) views.push_back(row(command));
    return views;
}

}  // namespace glim::app
