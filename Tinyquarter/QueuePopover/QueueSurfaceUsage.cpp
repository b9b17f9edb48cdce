#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"

#include "Tinyquarter/Keys/KeyCatcherView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/SectionCollapse.hpp"
#include "Tinyquarter/QueuePopover/SectionHeaderView.hpp"
#include "Tinyquarter/QueuePopover/UsageLimitsText.hpp"
#include "Tinyquarter/QueuePopover/UsageLimitsView.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/PlainScrollArea.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace glim::app {

void QueueSurfaceController::addUsageSection() {
    usageHeader_ =
        new SectionHeaderView("USAGE", nullptr, sectionCollapsed(setup_.defaults, "usage"), true, [this] {
            if (toggleSection(setup_.defaults, "usage")) scheduleRefresh();
        });
    usageHeader_->setObjectName(QStringLiteral("usageHeader"));
    usageHeader_->hide();
    usageLimits_ = new UsageLimitsView(UsageLimitsView::Presentation::popover);
    usageLimits_->setObjectName(QStringLiteral("usageSection"));
    usageLimits_->hide();
    sections_->addWidget(usageHeader_);
    sections_->addWidget(usageLimits_);
}

QWidget* QueueSurfaceController::makeHudUsageHeader() {
    // The HUD lists no limits itself: its header opens them in the detail, so it never folds.
    usageHeader_ = new SectionHeaderView("USAGE  \u00b7  VIEW LIMITS", nullptr, false, true,
                                         [guard = QPointer<QueueSurfaceController>(this)] {
                                             if (guard) guard->showUsageDetail();
                                         });
    usageHeader_->setObjectName(QStringLiteral("usageHeader"));
    usageHeader_->hide();
    return usageHeader_;
}

QWidget* QueueSurfaceController::makeHudContextBar() {
    hudContextBar_ = new QWidget;
    hudContextBar_->setObjectName(QStringLiteral("hudContextBar"));
    auto* bar = new QVBoxLayout(hudContextBar_);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(6);
    // It heads the entry below the list, out of the list, which cut it at its end once it scrolled.
    bar->addWidget(makeHudUsageHeader());
    hudUsageEntry_ = new PaneButton("", PaneButton::Size::regular);
    hudUsageEntry_->setObjectName(QStringLiteral("hudUsageEntry"));
    hudUsageEntry_->setFocusPolicy(Qt::NoFocus);
    // Two summaries rarely fit the HUD's width on one line: each keeps its words on a line of its own.
    hudUsageEntry_->setWrapping(true);
    hudUsageEntry_->onPress = [guard = QPointer<QueueSurfaceController>(this)] {
        if (guard) guard->showUsageDetail();
    };
    bar->addWidget(hudUsageEntry_);
    hudContextBar_->hide();
    return hudContextBar_;
}

void QueueSurfaceController::fitHudEntry(PaneButton& entry) const {
    entry.setFixedHeight(entry.heightForWidth(setup_.width - 24));
}

QWidget* QueueSurfaceController::makeUsageDetail() {
    usageDetail_ = new QWidget;
    usageDetail_->setObjectName(QStringLiteral("usageDetailContent"));
    auto* stack = new QVBoxLayout(usageDetail_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(
        new TextLabel("USAGE", {.points = 11, .weight = QFont::Bold, .colour = &palette::secondaryLabel()}));
    header->addStretch(1);
    auto* close = new PaneButton("Close", PaneButton::Size::small);
    close->setObjectName(QStringLiteral("usageDetailClose"));
    close->setFocusPolicy(Qt::NoFocus);
    close->onPress = [guard = QPointer<QueueSurfaceController>(this)] {
        if (guard) guard->returnToOverview();
    };
    header->addWidget(close);
    stack->addLayout(header);
    usageLimits_ = new UsageLimitsView(UsageLimitsView::Presentation::hud);
    usageLimits_->setObjectName(QStringLiteral("usageDetailSection"));
    // A long report scrolls inside the height the screen allows the detail.
    usageScroll_ = plainScrollArea("usageDetailScroll", usageLimits_);
    stack->addWidget(usageScroll_);
    stack->addStretch(1);
    usageDetail_->hide();
    return usageDetail_;
}

void QueueSurfaceController::renderUsage(Date now) {
    if (!usageLimits_) return;
    std::vector<HarnessStatus> harnesses;
    if (setup_.content == SurfaceContent::queue && snapshot_)
        harnesses = usage::harnessesWithLimits(*snapshot_);
    usageLimits_->setHarnesses(harnesses, now);
    if (usageHeader_) usageHeader_->setVisible(!harnesses.empty());
    if (usageHeader_ && setup_.presentation == SurfacePresentation::popover) {
        const bool collapsed = sectionCollapsed(setup_.defaults, "usage");
        usageHeader_->setCollapsed(collapsed);
        usageLimits_->setVisible(!harnesses.empty() && !collapsed);
    }
    if (hudUsageEntry_) {
        const usage::HudEntry entry = usage::hudEntry(usageLimits_->summaries());
        hudUsageEntry_->setTitle(QString::fromStdString(entry.title));
        fitHudEntry(*hudUsageEntry_);
        hudUsageEntry_->setToolTip(plainTextToolTip(entry.toolTip));
        hudUsageEntry_->setAccessibleName(QString::fromStdString(entry.title));
        hudUsageEntry_->setVisible(!entry.hidden);
    }
}

void QueueSurfaceController::showUsageDetail() {
    ++interactionRevision_;
    rail_->showUsage();
    refreshInspection();
    root_->setFocus(Qt::OtherFocusReason);
}

}  // namespace glim::app
