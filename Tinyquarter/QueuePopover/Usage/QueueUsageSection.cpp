/*
 * Builds the usage widgets of the queue surface and fills them from a snapshot. The popover's pair
 * comes from addTo(); the HUD's header, entry and detail come from the three make methods. addTo()
 * and makeDetail() both set limits_, and addTo() and makeHudHeader() both set header_, so one
 * object serves one presentation. render() does nothing until limits_ exists, and it tests for the
 * header and the entry because either may not have been built.
 */
#include "Tinyquarter/QueuePopover/Usage/QueueUsageSection.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/Common/DetailPanelFrame.hpp"
#include "Tinyquarter/QueuePopover/Common/SectionCollapse.hpp"
#include "Tinyquarter/QueuePopover/Common/SectionHeaderView.hpp"
#include "Tinyquarter/QueuePopover/Usage/UsageLimitsText.hpp"
#include "Tinyquarter/QueuePopover/Usage/UsageLimitsView.hpp"
#include "Tinyquarter/Widgets/FittingHeight.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/PlainScrollArea.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <vector>

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace glim::app {

QueueUsageSection::QueueUsageSection(Setup setup) : setup_(std::move(setup)) {}

void QueueUsageSection::addTo(QVBoxLayout& sections) {
    header_ = new SectionHeaderView("USAGE", nullptr, sectionCollapsed(setup_.defaults, "usage"), true,
                                    [guard = QPointer<QueueUsageSection>(this)] {
                                        // The header may be clicked after this object is gone,
                                        // hence the guard. The surface is told only when
                                        // toggleSection() returns true.
                                        if (guard && toggleSection(guard->setup_.defaults, "usage"))
                                            guard->setup_.changed();
                                    });
    header_->setObjectName(QStringLiteral("usageHeader"));
    header_->hide();
    limits_ = new UsageLimitsView(UsageLimitsView::Presentation::popover);
    limits_->setObjectName(QStringLiteral("usageSection"));
    // Stays hidden until render() finds a harness with limits.
    limits_->hide();
    sections.addWidget(header_);
    sections.addWidget(limits_);
}

QWidget* QueueUsageSection::makeHudHeader() {
    // The HUD lists no limits itself: its header opens them in the detail, so it never folds.
    header_ = new SectionHeaderView("USAGE  \u00b7  VIEW LIMITS", nullptr, false, true,
                                    [guard = QPointer<QueueUsageSection>(this)] {
                                        if (guard) guard->setup_.showDetail();
                                    });
    header_->setObjectName(QStringLiteral("usageHeader"));
    header_->hide();
    return header_;
}

PaneButton* QueueUsageSection::makeHudEntry() {
    // Built without a title; render() gives it its words, tooltip and visibility.
    hudEntry_ = new PaneButton("", PaneButton::Size::regular);
    hudEntry_->setObjectName(QStringLiteral("hudUsageEntry"));
    hudEntry_->setFocusPolicy(Qt::NoFocus);
    // Two summaries rarely fit the HUD's width on one line: each keeps its words on a line of its own.
    hudEntry_->setWrapping(true);
    hudEntry_->onPress = [guard = QPointer<QueueUsageSection>(this)] {
        if (guard) guard->setup_.showDetail();
    };
    return hudEntry_;
}

QWidget* QueueUsageSection::makeDetail() {
    detail_ = new QWidget;
    detail_->setObjectName(QStringLiteral("usageDetailContent"));
    auto* stack = new QVBoxLayout(detail_);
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
    close->onPress = [guard = QPointer<QueueUsageSection>(this)] {
        if (guard) guard->setup_.close();
    };
    header->addWidget(close);
    stack->addLayout(header);
    // This is the view render() fills, whether or not the detail is open, so it is up to date when
    // shown and the HUD entry can take its summaries from it.
    limits_ = new UsageLimitsView(UsageLimitsView::Presentation::hud);
    limits_->setObjectName(QStringLiteral("usageDetailSection"));
    // A long report scrolls inside the height the screen allows the detail.
    scroll_ = plainScrollArea("usageDetailScroll", limits_);
    stack->addWidget(scroll_);
    // Takes up any height left over, which keeps a short report at the top.
    stack->addStretch(1);
    detail_->hide();
    return detail_;
}

void QueueUsageSection::render(const Snapshot* snapshot, Date now) {
    if (!limits_) return;
    std::vector<HarnessStatus> harnesses;
    // The list stays empty without a snapshot or on a surface that lists no limits. Passing it on
    // all the same clears what an earlier render left behind.
    if (setup_.listsLimits && snapshot) harnesses = usage::harnessesWithLimits(*snapshot);
    limits_->setHarnesses(harnesses, now);
    if (header_) header_->setVisible(!harnesses.empty());
    // Folding exists in the popover only. In the HUD the limits view sits inside the detail, and
    // setDetailVisible() shows or hides it there.
    if (header_ && setup_.presentation == SurfacePresentation::popover) {
        const bool collapsed = sectionCollapsed(setup_.defaults, "usage");
        header_->setCollapsed(collapsed);
        limits_->setVisible(!harnesses.empty() && !collapsed);
    }
    if (hudEntry_) {
        // Read from the limits view, so setHarnesses() has to come first; otherwise the entry
        // would sum up the previous snapshot.
        const usage::HudEntry entry = usage::hudEntry(limits_->summaries());
        hudEntry_->setTitle(QString::fromStdString(entry.title));
        // Called after the title is set, so that the entry is fitted to its new words.
        setup_.fitEntry(*hudEntry_);
        hudEntry_->setToolTip(plainTextToolTip(entry.toolTip));
        hudEntry_->setAccessibleName(QString::fromStdString(entry.title));
        hudEntry_->setVisible(!entry.hidden);
    }
}

void QueueUsageSection::refreshTimes(Date now) {
    if (limits_) limits_->refreshTimes(now);
}

bool QueueUsageSection::isAvailable() const {
    // Answers for the harnesses of the last render(), and is false before the view is built.
    return limits_ && !limits_->isEmpty();
}

bool QueueUsageSection::isEntryShown() const {
    // isHidden() asks whether the entry itself was hidden, so the answer does not depend on the
    // window being on screen, as isVisible() would.
    return hudEntry_ && !hudEntry_->isHidden();
}

void QueueUsageSection::setDetailVisible(bool visible) {
    if (detail_) detail_->setVisible(visible);
}

void QueueUsageSection::fitDetail(int width, int cap) {
    // makeDetail() creates scroll_ around limits_, so testing the one covers the other. In the
    // popover there is no scroll area and nothing happens. The height depends on the width because
    // the text wraps, so a new width calls for another fit.
    if (scroll_) scroll_->setFixedHeight(detailScrollHeight(fittingHeight(*limits_, width), cap));
}

}  // namespace glim::app
