/*
 * Lays a session's live view into an existing column: header, watch line, context bar, pinned
 * speech, turn strip and log. The constructor builds the lasting widgets once and hides them;
 * render then fills them from a card and its log. Only the avatar and the speech bubble are
 * replaced, and only when a text key made from their inputs changes. Strip and log are wired
 * together, so picking a block selects a log line and moving the log's cursor redraws the strip.
 * show reveals just the header and the log, leaving the other bands to render.
 */
#include "Tinyquarter/SessionPane/FollowFace.hpp"

#include "Tinyquarter/Activity/FollowLogView.hpp"
#include "Tinyquarter/Activity/TurnStripView.hpp"
#include "Tinyquarter/AgentIcon/AgentAvatarView.hpp"
#include "Tinyquarter/AgentIcon/PixelImageView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Pane/PinnedSpeechView.hpp"
#include "Tinyquarter/SessionPane/ContextPressure.hpp"
#include "Tinyquarter/SessionPane/PaneRows.hpp"
#include "Tinyquarter/SessionPane/PillView.hpp"
#include "Tinyquarter/SessionPane/StatusText.hpp"
#include "Tinyquarter/SessionPane/ToneColour.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/PixelBarView.hpp"
#include "Tinyquarter/Widgets/ReplacedRows.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <fmt/format.h>

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace glim::app {

namespace {

constexpr int bubbleHead = 32;

// Full opacity returns early and installs no effect. Otherwise the view takes ownership of the new
// one.
void setAlpha(QWidget& view, double opacity) {
    if (opacity >= 1) return;
    auto* effect = new QGraphicsOpacityEffect(&view);
    effect->setOpacity(opacity);
    view.setGraphicsEffect(effect);
}

// Part of the avatar and bubble keys. The usage line is left out because it depends on the current
// time, and would force a rebuild as the clock moves on.
std::string watchKey(const std::optional<WatchSessionInfo>& info) {
    if (!info) return "none";
    if (!info->badge) return info->stateLine();
    return fmt::format("{}/{}/{}/{}", info->stateLine(), info->badge->name, info->badge->variant.rawValue,
                       info->badge->isAtPost);
}

// A dash stands for a missing half, so a provider without a model still differs from no identity
// at all, which gives "none".
std::string modelKey(const std::optional<ModelIdentity>& model) {
    return model ? model->provider.value_or("-") + "/" + model->model.value_or("-") : "none";
}

}  // namespace

FollowFace::FollowFace(QVBoxLayout& column, int at, AgentIconRenderer* icons, desktop::UiTimers& timers)
    : column_(column), icons_(icons), timers_(timers) {
    // The widgets belong to the column's parent, not to this object, so their handlers may run
    // after it is gone. Each one checks this guarded pointer first.
    QPointer<FollowFace> self(this);
    FollowViews& views = views_;

    views.header = new QWidget;
    views.header->setObjectName(QStringLiteral("followHeader"));
    QHBoxLayout* header = lineLayout(views.header, 8);
    views.avatar = new QWidget;
    views.avatar->setObjectName(QStringLiteral("followAvatar"));
    views.avatarLayout = lineLayout(views.avatar, 0);
    views.avatar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    views.name = new TextLabel("", {.points = 13, .weight = QFont::DemiBold});
    views.name->setObjectName(QStringLiteral("followName"));
    // Ignoring the name's own width keeps a long title from widening the pane; with its stretch of
    // 1 the label takes what the rest of the header leaves.
    views.name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    views.pill = new PillView;
    views.pill->setObjectName(QStringLiteral("followPill"));
    QHBoxLayout* pill = lineLayout(views.pill, 0);
    pill->setContentsMargins(6, 2, 4, 2);
    views.pillLabel = new TextLabel("", {.points = 9, .weight = QFont::DemiBold});
    pill->addWidget(views.pillLabel);
    views.pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    views.cardButton = new PaneButton(QStringLiteral("Card  l"), PaneButton::Size::regular);
    views.cardButton->setObjectName(QStringLiteral("follow-card"));
    views.cardButton->setAccessibleName(QStringLiteral("Show the card"));
    views.cardButton->onPress = [self] {
        if (self && self->onShowCard) self->onShowCard();
    };
    header->addWidget(views.avatar, 0, Qt::AlignVCenter);
    header->addWidget(views.name, 1, Qt::AlignVCenter);
    header->addWidget(views.pill, 0, Qt::AlignVCenter);
    header->addStretch(0);
    header->addWidget(views.cardButton, 0, Qt::AlignVCenter);

    views.watch =
        new TextLabel("", {.points = 10.5, .weight = QFont::Medium, .colour = &palette::secondaryLabel()});
    views.watch->setObjectName(QStringLiteral("followWatch"));

    views.context = new QWidget;
    views.context->setObjectName(QStringLiteral("followContext"));
    QHBoxLayout* context = lineLayout(views.context, 8);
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
    QHBoxLayout* strip = lineLayout(views.stripLine, 7);
    views.stripLabel =
        new TextLabel("THIS TURN", {.points = 9, .weight = QFont::Bold, .colour = &palette::caution()});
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
        if (self) self->views_.log->selectLine(block.row);
    };
    // The log is fetched from the host at each cursor move instead of being stored here, so the
    // strip is drawn from current data. Without a log, or without a strip in it, the strip stays
    // as it was.
    views.log->onCursorChanged = [self](const std::optional<SessionLog::Key>& key) {
        if (!self || !self->currentLog) return;
        const std::optional<SessionLog> log = self->currentLog();
        if (const std::optional<SessionLog::Strip> latest = log ? log->latestStrip() : std::nullopt)
            self->views_.strip->showStrip(*latest, {}, key);
    };
    views.log->onToggle = [self](const SessionLog::Row& row) {
        if (self && self->onToggleRow) self->onToggleRow(row);
    };
    views.log->onFollowingChanged = [self] {
        if (self && self->onFollowingChanged) self->onFollowingChanged();
    };

    // The order here is the order on screen. The views take six places in the column from the
    // given index, pushing later items down.
    QWidget* const inOrder[] = {views.header,     views.watch,     views.context,
                                views.bubbleBand, views.stripLine, views.log};
    for (int index = 0; index < static_cast<int>(std::size(inOrder)); ++index) {
        QWidget* view = inOrder[index];
        // Only the log stretches, so it takes the height the bands above it leave.
        column_.insertWidget(at + index, view, view == views.log ? 1 : 0);
        // Hidden explicitly, since a child that was not would appear together with its parent.
        view->hide();
    }
}

// The other bands depend on the data, so a render is needed to bring them back after hide.
void FollowFace::show() {
    views_.header->show();
    views_.log->show();
}

void FollowFace::hide() {
    for (QWidget* each : {views_.header, static_cast<QWidget*>(views_.log), views_.stripLine,
                          static_cast<QWidget*>(views_.watch), views_.context, views_.bubbleBand})
        each->hide();
    removeRows(*views_.avatarLayout);
    views_.avatar->hide();
    // The avatar has just been removed, so its key must go too; otherwise the next render would
    // find the key unchanged and leave the avatar hidden.
    avatarKey_.reset();
    // The hidden bubble is built again when the face comes back.
    bubbleKey_.reset();
}

// Empties the log alone. The header and the other bands keep what they last showed until the next
// render or hide.
void FollowFace::clear(Date now) {
    views_.log->showLog(std::nullopt, std::nullopt, {}, now);
}

// Each optional part is both filled and shown, or else hidden, so nothing from an earlier card
// stays in sight. The log comes last, followed by any pending jump into it.
void FollowFace::render(const SessionCard& card, const RowsByLabel& rows,
                        const std::optional<SessionLog>& log, const SessionLog::Reading& reading,
                        const Shown& shown) {
    const std::optional<WatchSessionInfo>& info = shown.watch;
    if (info) {
        const std::string text = info->stateLine() + " \u00b7 " + info->usageLine(shown.now);
        views_.watch->setText(text);
        views_.watch->setToolTipText(text);
        views_.watch->setColour(info->badge ? palette::accent() : palette::secondaryLabel());
    }
    views_.watch->setVisible(info.has_value());

    fillAvatar(card, info);

    const auto title = rows.find("title");
    // Without a title row the harness name stands in, so the header is not left without a name.
    views_.name->setText(title != rows.end() ? title->second.value : card.harnessName);

    if (const auto state = rows.find("state"); state != rows.end()) {
        // The pill has room for the first part of the status only; the whole text goes into its
        // tooltip. The upper-casing goes through QString, which also handles letters outside
        // ASCII.
        const std::string word = splitStatusText(state->second.value).first;
        views_.pillLabel->setText(QString::fromStdString(word).toUpper().toStdString());
        views_.pillLabel->setColour(toneColour(state->second.tone));
        views_.pill->setStroke(toneColour(state->second.tone));
        views_.pill->setToolTip(QString::fromStdString(state->second.value));
        views_.pill->show();
    } else {
        views_.pill->hide();
    }

    // The bar needs the fraction and the label needs the text, so the band is hidden if either is
    // missing.
    if (card.contextFraction && card.contextLeft) {
        const double fraction = *card.contextFraction;
        // The bar shows the share left, but its colour is chosen by the share used. A fraction of
        // 0.85 draws 0.15 of the bar in the colour for 0.85 and is read out as 15 percent.
        views_.bar->setFraction(1 - fraction, contextPressureColour(fraction).in(views_.bar));
        views_.bar->setAccessibleName(
            QStringLiteral("Context left, %1 percent").arg(std::lround(100 * (1 - fraction))));
        views_.left->setText(*card.contextLeft);
        views_.context->show();
    } else {
        views_.context->hide();
    }

    fillBubble(card, shown);
    renderStrip(log, shown);

    views_.log->quietColour = shown.quietColour;
    // The image is handed over only when it differs from the last one, and before showLog, so the
    // log has it when it takes the new content.
    if (shown.head != head_) {
        head_ = shown.head;
        views_.log->setHeadImage(shown.head);
    }
    views_.log->showLog(log, shown.spokenText, reading, shown.now);

    // A jump asked for earlier is carried out once the log holds its new content. The target is
    // cleared first, so later renders do not pull the cursor back to it.
    if (pendingTarget_) {
        const SessionLog::Key target = *pendingTarget_;
        pendingTarget_.reset();
        // Bands may just have been shown or hidden, so the layout is settled before a line is
        // selected.
        column_.activate();
        views_.log->selectLine(target);
    }
}

// Without an icon renderer there is nothing to draw with: the old avatar is removed and its key
// dropped, so a renderer supplied later leads to a fresh build.
void FollowFace::fillAvatar(const SessionCard& card, const std::optional<WatchSessionInfo>& info) {
    if (!icons_) {
        avatarKey_.reset();
        removeRows(*views_.avatarLayout);
        views_.avatar->hide();
        return;
    }
    // Names each input the avatar is built from, down to the renderer's address. A new input used
    // below has to be added here as well, or a change in it would leave the old avatar standing.
    const std::string key = fmt::format("{}|{}|{}|{}|{}|{}|{}", card.variant.rawValue, modelKey(card.model),
                                        card.sleeping, static_cast<int>(card.glyph), card.characterOpacity,
                                        watchKey(info), static_cast<const void*>(icons_));
    if (key == avatarKey_) return;
    avatarKey_ = key;
    ++avatarBuildCount_;
    removeRows(*views_.avatarLayout);
    auto* avatar = new AgentAvatarView(*icons_,
                                       {.variant = card.variant,
                                        .model = card.model,
                                        .state = card.glyph,
                                        .sleeping = card.sleeping,
                                        .watch = info ? info->badge : std::nullopt,
                                        .recovery = std::nullopt},
                                       timers_);
    avatar->setObjectName(QStringLiteral("followAvatarView"));
    setAlpha(*avatar, card.characterOpacity);
    views_.avatarLayout->addWidget(avatar);
    views_.avatar->show();
}

void FollowFace::fillBubble(const SessionCard& card, const Shown& shown) {
    // The session is part of the key, so the same words spoken in another session still get a new
    // bubble.
    const std::string key =
        fmt::format("{}|{}|{}|{}|{}|{}|{}|{}", card.session.description(), shown.spokenText.value_or(""),
                    shown.bubbleExpanded, card.variant.rawValue, modelKey(card.model), card.characterOpacity,
                    watchKey(shown.watch), static_cast<const void*>(icons_));
    if (key == bubbleKey_) return;
    bubbleKey_ = key;
    ++bubbleBuildCount_;
    removeRows(*views_.bubbleLayout);
    // The old bubble is already removed and the key stored, so further renders without speech
    // return early with the band still hidden.
    if (!shown.spokenText) {
        views_.bubbleBand->hide();
        return;
    }
    QPointer<FollowFace> self(this);
    // A press only reports to the host. The bubble changes size when a later render brings the
    // other bubbleExpanded value, which alters the key and builds it anew.
    auto* bubble =
        new PinnedSpeechView(QString::fromStdString(*shown.spokenText), shown.bubbleExpanded, [self] {
            if (self && self->onToggleBubble) self->onToggleBubble();
        });
    bubble->setObjectName(QStringLiteral("followBubble"));
    QWidget* placed = bubble;
    // With a head image the bubble moves into a line beside it. Both are aligned to the top, so
    // the head stays level with the start of the speech however tall the bubble grows.
    if (shown.head) {
        placed = new QWidget;
        QHBoxLayout* line = lineLayout(placed, 6);
        auto* image = new PixelImageView;
        image->setObjectName(QStringLiteral("follow-bubble-head"));
        image->setFixedSize(bubbleHead, bubbleHead);
        image->setImage(shown.head);
        image->setOpacity(card.characterOpacity);
        line->addWidget(image, 0, Qt::AlignTop);
        line->addWidget(bubble, 1, Qt::AlignTop);
    }
    views_.bubbleLayout->addWidget(placed);
    views_.bubbleBand->show();
}

// The strip needs pinned speech, a log and a latest strip in that log; lacking any of them, the
// whole line is hidden.
void FollowFace::renderStrip(const std::optional<SessionLog>& log, const Shown& shown) {
    const std::optional<SessionLog::Strip> strip =
        shown.pinsSpeech && log ? log->latestStrip() : std::nullopt;
    if (!strip) {
        views_.stripLine->hide();
        return;
    }
    views_.strip->showStrip(*strip, {}, views_.log->cursor());
    views_.strip->setVisible(strip->calls > 0);
    // With no calls the blocks are hidden and the failure label carries the "no calls yet" text
    // instead. As the label serves both cases, each branch sets its colour again. quietColour is
    // dereferenced here and must not be null.
    if (strip->calls == 0) {
        views_.stripFailed->setText("no calls yet \u00b7 since " + views_.log->clock.format(strip->start.at));
        views_.stripFailed->setColour(*shown.quietColour);
    } else {
        // Two failures read as 2 and a cross; none leaves the text empty, which hides the label
        // below.
        views_.stripFailed->setText(strip->failed >= 1 ? fmt::format("{} \u2717", strip->failed) : "");
        views_.stripFailed->setColour(palette::negative());
    }
    views_.stripFailed->setVisible(!views_.stripFailed->text().isEmpty());
    views_.stripLine->show();
}

// Turning following on also makes the next jumpControl return the plain label instead of the
// button.
void FollowFace::followNewest() {
    views_.log->scrollToBottom();
    views_.log->setFollowing(true);
}

// Each call makes a new widget without a parent, fixed to the log's state at that moment. The
// caller has to place it, and ask again when following or the number of new rows changes.
QWidget* FollowFace::jumpControl() {
    if (views_.log->isFollowing()) {
        auto* following = new TextLabel("\u25bc following", {.points = 10.5, .colour = &palette::positive()});
        following->setObjectName(QStringLiteral("follow-state"));
        return following;
    }
    // A count of 0 gives "Newest" and 3 gives "3 new", both with an arrow. The accessible name
    // leaves the arrow out and says what a press does.
    const int count = views_.log->newCount();
    auto* jump = new PaneButton(count == 0 ? QStringLiteral("Newest  \u25bc")
                                           : QString::fromStdString(fmt::format("{} new  \u25bc", count)),
                                PaneButton::Size::regular);
    jump->setPlain(true);
    jump->setAccessibleName(count == 0
                                ? QStringLiteral("Jump to the newest")
                                : QString::fromStdString(fmt::format("{} new, jump to the newest", count)));
    // The button belongs to whoever places it and may outlive this object.
    QPointer<FollowFace> self(this);
    jump->onPress = [self] {
        if (self) self->followNewest();
    };
    jump->setObjectName(QStringLiteral("follow-jump"));
    return jump;
}

}  // namespace glim::app
