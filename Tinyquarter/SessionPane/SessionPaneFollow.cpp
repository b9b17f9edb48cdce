#include "Tinyquarter/SessionPane/SessionPaneView.hpp"

#include "Tinyquarter/Activity/FollowLogView.hpp"
#include "Tinyquarter/Activity/TurnCardView.hpp"
#include "Tinyquarter/Activity/TurnStripView.hpp"
#include "Tinyquarter/AgentIcon/AgentAvatarView.hpp"
#include "Tinyquarter/AgentIcon/PixelImageView.hpp"
#include "Tinyquarter/Pane/PinnedSpeechView.hpp"
#include "Tinyquarter/Widgets/ReplacedRows.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/SessionCard/SpeechBubbleText.hpp"
#include "Tinyquarter/SessionPane/ContextPressure.hpp"
#include "Tinyquarter/SessionPane/PillView.hpp"
#include "Tinyquarter/SessionPane/StatusText.hpp"
#include "Tinyquarter/SessionPane/ToneColour.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/PixelBarView.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <fmt/format.h>

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace glim::app {

namespace {

constexpr int bubbleHead = 32;

QHBoxLayout* row(QWidget* owner, int spacing) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

void setAlpha(QWidget& view, double opacity) {
    if (opacity >= 1) return;
    auto* effect = new QGraphicsOpacityEffect(&view);
    effect->setOpacity(opacity);
    view.setGraphicsEffect(effect);
}

std::string watchKey(const std::optional<WatchSessionInfo>& info) {
    if (!info) return "none";
    if (!info->badge) return info->stateLine();
    return fmt::format("{}/{}/{}/{}", info->stateLine(), info->badge->name, info->badge->variant.rawValue,
                       info->badge->isAtPost);
}

std::string modelKey(const std::optional<ModelIdentity>& model) {
    return model ? model->provider.value_or("-") + "/" + model->model.value_or("-") : "none";
}

}  // namespace

void SessionPaneView::setupFollowViews() {
    QPointer<SessionPaneView> self(this);
    FollowViews& views = follow_;

    views.header = new QWidget;
    views.header->setObjectName(QStringLiteral("followHeader"));
    QHBoxLayout* header = row(views.header, 8);
    views.avatar = new QWidget;
    views.avatar->setObjectName(QStringLiteral("followAvatar"));
    views.avatarLayout = row(views.avatar, 0);
    views.avatar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    views.name = new TextLabel("", {.points = 13, .weight = QFont::DemiBold});
    views.name->setObjectName(QStringLiteral("followName"));
    views.name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    views.pill = new PillView;
    views.pill->setObjectName(QStringLiteral("followPill"));
    QHBoxLayout* pill = row(views.pill, 0);
    pill->setContentsMargins(6, 2, 4, 2);
    views.pillLabel = new TextLabel("", {.points = 9, .weight = QFont::DemiBold});
    pill->addWidget(views.pillLabel);
    views.pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    views.cardButton = new PaneButton(QStringLiteral("Card  l"), PaneButton::Size::regular);
    views.cardButton->setObjectName(QStringLiteral("follow-card"));
    views.cardButton->setAccessibleName(QStringLiteral("Show the card"));
    views.cardButton->onPress = [self] {
        if (self) self->setFollowing(false);
    };
    header->addWidget(views.avatar, 0, Qt::AlignVCenter);
    header->addWidget(views.name, 1, Qt::AlignVCenter);
    header->addWidget(views.pill, 0, Qt::AlignVCenter);
    header->addStretch(0);
    header->addWidget(views.cardButton, 0, Qt::AlignVCenter);

    views.watch = new TextLabel("", {.points = 10.5, .weight = QFont::Medium, .colour = &palette::secondaryLabel()});
    views.watch->setObjectName(QStringLiteral("followWatch"));

    views.context = new QWidget;
    views.context->setObjectName(QStringLiteral("followContext"));
    QHBoxLayout* context = row(views.context, 8);
    views.bar = new PixelBarView({.frame = 2, .fill = 6}, timers_);
    views.bar->setObjectName(QStringLiteral("followBar"));
    views.bar->setCapacity(1.0);
    views.left = new TextLabel("", {.points = 11, .colour = &palette::secondaryLabel()});
    views.left->setObjectName(QStringLiteral("followLeft"));
    context->addWidget(views.bar, 1, Qt::AlignVCenter);
    context->addWidget(views.left, 0, Qt::AlignVCenter);

    views.bubbleBand = new QWidget;
    views.bubbleBand->setObjectName(QStringLiteral("followBubbleBand"));
    views.bubbleLayout = new QVBoxLayout(views.bubbleBand);
    views.bubbleLayout->setContentsMargins(0, 0, 0, 0);
    views.bubbleLayout->setAlignment(Qt::AlignLeft);

    views.stripLine = new QWidget;
    views.stripLine->setObjectName(QStringLiteral("followStripLine"));
    QHBoxLayout* strip = row(views.stripLine, 7);
    views.stripLabel = new TextLabel("THIS TURN", {.points = 9, .weight = QFont::Bold, .colour = &palette::caution()});
    views.strip = new TurnStripView(12);
    views.strip->setObjectName(QStringLiteral("followStrip"));
    views.stripFailed = new TextLabel("", {.points = 10, .colour = &palette::negative()});
    views.stripFailed->setObjectName(QStringLiteral("followStripFailed"));
    strip->addWidget(views.stripLabel, 0, Qt::AlignVCenter);
    strip->addWidget(views.strip, 1, Qt::AlignVCenter);
    strip->addWidget(views.stripFailed, 0, Qt::AlignVCenter);

    views.log = new FollowLogView(LogStyle::pane);
    views.log->setObjectName(QStringLiteral("followLog"));
    views.log->setMinimumHeight(40);

    views.strip->onSelect = [self](const SessionLog::Strip::Block& block) {
        if (self) self->follow_.log->selectLine(block.row);
    };
    views.log->onCursorChanged = [self](const std::optional<SessionLog::Key>& key) {
        if (!self || !self->card_ || !self->logProvider) return;
        const std::optional<SessionLog> log = self->logProvider(self->card_->session);
        if (const std::optional<SessionLog::Strip> latest = log ? log->latestStrip() : std::nullopt)
            self->follow_.strip->showStrip(*latest, {}, key);
    };
    turnCard_->setOnSelect([self](const SessionLog::Strip::Block& block) {
        if (self) self->followTarget(block.row);
    });
    views.log->onToggle = [self](const SessionLog::Row& row) {
        if (self) self->toggleActivity(row);
    };
    views.log->onFollowingChanged = [self] {
        if (self) self->updateJumpControl();
    };

    const int at = column_->indexOf(bodyScroll_);
    QWidget* const inOrder[] = {views.header, views.watch, views.context, views.bubbleBand, views.stripLine, views.log};
    for (int index = 0; index < static_cast<int>(std::size(inOrder)); ++index) {
        QWidget* view = inOrder[index];
        column_->insertWidget(at + index, view, view == views.log ? 1 : 0);
        view->hide();
    }
}

bool SessionPaneView::canFollow() const {
    return logProvider && card_ && !card_->isRecorded && !request_ && !isDiffExpanded_;
}

void SessionPaneView::setFollowing(bool following) {
    if (following == isFollowing_) return;
    isFollowing_ = following;
    closeMenu();
    rebuild();
    if (isFollowViewShown()) {
        follow_.log->scrollToBottom();
        follow_.log->setFollowing(true);
        updateJumpControl();
    }
}

void SessionPaneView::followTarget(const SessionLog::Key& key) {
    if (!canFollow()) return;
    pendingFollowTarget_ = key;
    if (isFollowViewShown()) rebuild();
    else setFollowing(true);
}

void SessionPaneView::toggleActivity(const SessionLog::Row& row) {
    tailReading_.toggle(row);
    rebuildKeepingScroll();
}

void SessionPaneView::showFollowView(bool shown) {
    follow_.header->setVisible(shown);
    follow_.log->setVisible(shown);
    if (shown) {
        for (QWidget* each : {static_cast<QWidget*>(turnCard_), parentBand_.view, portraitBand_, identityBand_.view,
                              static_cast<QWidget*>(bodyScroll_), circlesFooterBand_.view})
            each->hide();
        return;
    }
    for (QWidget* each : {follow_.stripLine, static_cast<QWidget*>(follow_.watch), follow_.context, follow_.bubbleBand})
        each->hide();
    removeRows(*follow_.avatarLayout);
    follow_.avatar->hide();
    followAvatarKey_.reset();
    // The hidden bubble is built again when the follow view comes back.
    followBubbleKey_.reset();
    identityBand_.view->show();
    bodyScroll_->show();
}

void SessionPaneView::renderFollowView(const SessionCard& card, const RowsByLabel& rows) {
    showFollowView(true);
    column_->setSpacing(10);
    const Date now = currentTime();

    const std::optional<WatchSessionInfo> info = watchInfo();
    if (info) {
        const std::string text = info->stateLine() + " \u00b7 " + info->usageLine(now);
        follow_.watch->setText(text);
        follow_.watch->setToolTipText(text);
        follow_.watch->setColour(info->badge ? palette::accent() : palette::secondaryLabel());
    }
    follow_.watch->setVisible(info.has_value());

    fillFollowAvatar(card, info);

    const auto title = rows.find("title");
    follow_.name->setText(title != rows.end() ? title->second.value : card.harnessName);

    if (const auto state = rows.find("state"); state != rows.end()) {
        const std::string word = splitStatusText(state->second.value).first;
        follow_.pillLabel->setText(QString::fromStdString(word).toUpper().toStdString());
        follow_.pillLabel->setColour(toneColour(state->second.tone));
        follow_.pill->setStroke(toneColour(state->second.tone));
        follow_.pill->setToolTip(QString::fromStdString(state->second.value));
        follow_.pill->show();
    } else {
        follow_.pill->hide();
    }

    if (card.contextFraction && card.contextLeft) {
        const double fraction = *card.contextFraction;
        follow_.bar->setFraction(1 - fraction, contextPressureColour(fraction).in(this));
        follow_.bar->setAccessibleName(
            QStringLiteral("Context left, %1 percent").arg(std::lround(100 * (1 - fraction))));
        follow_.left->setText(*card.contextLeft);
        follow_.context->show();
    } else {
        follow_.context->hide();
    }

    spokenText_ = density_.pinsSpeech ? speechBubbleText(card, nullptr) : std::nullopt;
    fillFollowBubble(card, info);

    const std::optional<SessionLog> log = logProvider(card.session);
    renderFollowStrip(log);

    follow_.log->quietColour = &secondaryTextColour();
    const std::optional<PixelImage> head = logHeadImage(card);
    if (head != followHead_) {
        followHead_ = head;
        follow_.log->setHeadImage(head);
    }
    follow_.log->showLog(log, spokenText_, tailReading_, now);

    if (pendingFollowTarget_) {
        const SessionLog::Key target = *pendingFollowTarget_;
        pendingFollowTarget_.reset();
        column_->activate();
        follow_.log->selectLine(target);
    }

    fillBand(answerBand_, {});
    fillBand(sessionActionsBand_, {});
    fillBand(actionBand_, actionsRowViews());
}

void SessionPaneView::fillFollowAvatar(const SessionCard& card, const std::optional<WatchSessionInfo>& info) {
    if (!icons_) {
        followAvatarKey_.reset();
        removeRows(*follow_.avatarLayout);
        follow_.avatar->hide();
        return;
    }
    const std::string key = fmt::format("{}|{}|{}|{}|{}|{}|{}", card.variant.rawValue, modelKey(card.model), card.sleeping,
                                        static_cast<int>(card.glyph), card.characterOpacity, watchKey(info),
                                        static_cast<const void*>(icons_));
    if (key == followAvatarKey_) return;
    followAvatarKey_ = key;
    ++followAvatarBuildCount_;
    removeRows(*follow_.avatarLayout);
    auto* avatar = new AgentAvatarView(*icons_, {.variant = card.variant,
                                                 .model = card.model,
                                                 .state = card.glyph,
                                                 .sleeping = card.sleeping,
                                                 .watch = info ? info->badge : std::nullopt,
                                                 .recovery = std::nullopt},
                                       timers_);
    avatar->setObjectName(QStringLiteral("followAvatarView"));
    setAlpha(*avatar, card.characterOpacity);
    follow_.avatarLayout->addWidget(avatar);
    follow_.avatar->show();
}

void SessionPaneView::fillFollowBubble(const SessionCard& card, const std::optional<WatchSessionInfo>& info) {
    const std::string key = fmt::format("{}|{}|{}|{}|{}|{}|{}|{}", card.session.description(), spokenText_.value_or(""),
                                        bubbleExpanded_, card.variant.rawValue, modelKey(card.model),
                                        card.characterOpacity, watchKey(info), static_cast<const void*>(icons_));
    if (key == followBubbleKey_) return;
    followBubbleKey_ = key;
    ++followBubbleBuildCount_;
    removeRows(*follow_.bubbleLayout);
    if (!spokenText_) {
        follow_.bubbleBand->hide();
        return;
    }
    QPointer<SessionPaneView> self(this);
    auto* bubble = new PinnedSpeechView(QString::fromStdString(*spokenText_), bubbleExpanded_, [self] {
        if (!self) return;
        self->bubbleExpanded_ = !self->bubbleExpanded_;
        self->rebuildKeepingScroll();
    });
    bubble->setObjectName(QStringLiteral("followBubble"));
    QWidget* shown = bubble;
    if (const std::optional<PixelImage> head = logHeadImage(card)) {
        shown = new QWidget;
        QHBoxLayout* line = row(shown, 6);
        auto* image = new PixelImageView;
        image->setObjectName(QStringLiteral("follow-bubble-head"));
        image->setFixedSize(bubbleHead, bubbleHead);
        image->setImage(head);
        image->setOpacity(card.characterOpacity);
        line->addWidget(image, 0, Qt::AlignTop);
        line->addWidget(bubble, 1, Qt::AlignTop);
    }
    follow_.bubbleLayout->addWidget(shown);
    follow_.bubbleBand->show();
}

void SessionPaneView::renderFollowStrip(const std::optional<SessionLog>& log) {
    const std::optional<SessionLog::Strip> strip = density_.pinsSpeech && log ? log->latestStrip() : std::nullopt;
    if (!strip) {
        follow_.stripLine->hide();
        return;
    }
    follow_.strip->showStrip(*strip, {}, follow_.log->cursor());
    follow_.strip->setVisible(strip->calls > 0);
    if (strip->calls == 0) {
        follow_.stripFailed->setText("no calls yet \u00b7 since " + follow_.log->clock.format(strip->start.at));
        follow_.stripFailed->setColour(secondaryTextColour());
    } else {
        follow_.stripFailed->setText(strip->failed >= 1 ? fmt::format("{} \u2717", strip->failed) : "");
        follow_.stripFailed->setColour(palette::negative());
    }
    follow_.stripFailed->setVisible(!follow_.stripFailed->text().isEmpty());
    follow_.stripLine->show();
}

void SessionPaneView::updateJumpControl() {
    if (!actionTrailingSlot_) return;
    QLayout& slot = *actionTrailingSlot_->layout();
    removeRows(slot);
    // An answerable question's own legend already says that esc closes.
    if (!isFollowViewShown() && request_ && request_->canAnswerHere() && currentQuestion()) return;
    QWidget* control = nullptr;
    if (!isFollowViewShown() || follow_.log->isFollowing()) {
        control = isFollowViewShown()
                      ? new TextLabel("\u25bc following", {.points = 10.5, .colour = &palette::positive()})
                      : new TextLabel("esc close", {.points = 10.5, .colour = &secondaryTextColour()});
        control->setObjectName(QStringLiteral("follow-state"));
    } else {
        const int count = follow_.log->newCount();
        auto* jump = new PaneButton(count == 0 ? QStringLiteral("Newest  \u25bc")
                                               : QString::fromStdString(fmt::format("{} new  \u25bc", count)),
                                    PaneButton::Size::regular);
        jump->setPlain(true);
        jump->setAccessibleName(count == 0 ? QStringLiteral("Jump to the newest")
                                           : QString::fromStdString(fmt::format("{} new, jump to the newest", count)));
        QPointer<SessionPaneView> self(this);
        jump->onPress = [self] {
            if (!self) return;
            self->follow_.log->scrollToBottom();
            self->follow_.log->setFollowing(true);
        };
        jump->setObjectName(QStringLiteral("follow-jump"));
        control = jump;
    }
    slot.addWidget(control);
}

}  // namespace glim::app
