/*
 * Builds a section heading from a title label alone, or from a row of title and summary. The
 * widgets are made without a parent, so the caller has to give the result an owner.
 */
#include "Tinyquarter/Team/TeamSectionHeading.hpp"

#include "Tinyquarter/Palette/Palette.hpp"

#include <QHBoxLayout>

namespace glim::app {

QWidget* makeTeamSectionHeading(const std::string& title,
                                const std::optional<std::vector<TextLabel::Run>>& summary) {
    auto* titleLabel =
        new TextLabel(title, {.points = 9, .weight = QFont::DemiBold, .colour = &palette::tertiaryLabel()});
    titleLabel->setObjectName("team-heading-title");
    if (!summary) {
        // Ignoring the width hint keeps a long title from widening its container.
        titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        return titleLabel;
    }
    auto* heading = new QWidget;
    auto* row = new QHBoxLayout(heading);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* summaryLabel = new TextLabel({}, {.points = 10, .alignment = Qt::AlignCenter});
    summaryLabel->setObjectName("team-heading-summary");
    summaryLabel->setRuns(*summary);
    titleLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    summaryLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(titleLabel, 0, Qt::AlignVCenter);
    // Both labels stay at their hinted size, so the stretch takes the spare width and pushes the
    // summary to the far end.
    row->addStretch(1);
    row->addWidget(summaryLabel, 0, Qt::AlignVCenter);
    return heading;
}

}  // namespace glim::app
