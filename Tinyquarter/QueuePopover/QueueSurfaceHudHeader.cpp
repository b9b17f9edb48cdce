/*
 * Builds the HUD's top row: a title, an agent count that starts from the text for no data, and a
 * menu for the owner's status. The count label and the menu are kept in members so that they can
 * be reached after the row is built.
 */
#include "Tinyquarter/QueuePopover/QueueSurfaceController.hpp"

#include "Tinyquarter/Menu/StatusItemMenuSpec.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/HudAgentCountText.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/Widgets/UiFont.hpp"

#include <QComboBox>
#include <QHBoxLayout>

namespace glim::app {
namespace {

// The order here is the menu's order, and a chosen index is looked up in it: index 2 means away.
constexpr OwnerStatus ownerStatuses[] = {OwnerStatus::available, OwnerStatus::busy, OwnerStatus::away,
                                         OwnerStatus::off};

}  // namespace

QWidget* QueueSurfaceController::makeHudHeader() {
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("hudHeader"));
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* title = new TextLabel("Glim", {.points = 15, .weight = QFont::DemiBold});
    title->setObjectName(QStringLiteral("hudTitle"));
    hudAgentCount_ = new TextLabel(
        hudAgentCountText(nullptr),
        {.points = 10.5, .weight = QFont::Medium, .monospaced = true, .colour = &palette::secondaryLabel()});
    hudAgentCount_->setObjectName(QStringLiteral("hudAgentCount"));
    // The ignored width keeps a long count from widening the header; the label takes the space
    // that the title and the menu leave.
    hudAgentCount_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ownerStatusMenu_ = new QComboBox;
    ownerStatusMenu_->setObjectName(QStringLiteral("ownerStatusMenu"));
    // Using the menu does not take the keyboard focus from the surface.
    ownerStatusMenu_->setFocusPolicy(Qt::NoFocus);
    ownerStatusMenu_->setFont(uiFont(11, QFont::Medium));
    for (const OwnerStatus status : ownerStatuses)
        ownerStatusMenu_->addItem(QString::fromStdString(StatusItemMenuSpec::ownerStatusTitle(status)));
    // This signal comes only from a user's choice, so setting the index from code does not report
    // a status back. The bound of 4 must match the length of ownerStatuses.
    connect(ownerStatusMenu_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < 4 && onSetOwnerStatus) onSetOwnerStatus(ownerStatuses[index]);
    });
    line->addWidget(title, 0, Qt::AlignVCenter);
    line->addWidget(hudAgentCount_, 1, Qt::AlignVCenter);
    line->addWidget(ownerStatusMenu_, 0, Qt::AlignVCenter);
    return header;
}

}  // namespace glim::app
