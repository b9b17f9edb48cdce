/*
 * Draws the away list from ready-made lines. The constructor sets up a lasting header and, below
 * it, the rows_ layout; render empties rows_ and builds a new widget for each line, so no state is
 * carried from one row to the next. Clicks leave through onShowHandoff, with a record's identifier
 * from a row or with none from the button for earlier hand-offs.
 */
#include "Tinyquarter/QueuePopover/Handoff/AwayHandoffListView.hpp"

#include "Tinyquarter/Handoff/AwayHandoffText.hpp"
#include "Tinyquarter/Handoff/HandoffText.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/QueuePopover/Common/HexColour.hpp"
#include "Tinyquarter/QueuePopover/Common/QueueRowView.hpp"
#include "Tinyquarter/QueuePopover/Handoff/AwayHandoffOrder.hpp"
#include "Tinyquarter/Widgets/ColourDotView.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

#include <chrono>

namespace glim::app {
namespace {

// The ignored horizontal size hint keeps a long text from widening the popover: the label takes
// the width the layout gives it, on a single line.
TextLabel* oneLine(const std::string& text, double points, const Colour* colour,
                   QFont::Weight weight = QFont::Normal) {
    TextLabel::Style style{.points = points, .weight = weight, .colour = colour};
    style.lines.lineCap = 1;
    auto* label = new TextLabel(text, style);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// "Returned " and the date, abbreviated, with the time, in the desktop's local time.
std::string returnedText(Date returnedAt) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(returnedAt.systemClock().time_since_epoch());
    // Without a time zone argument this yields local time, which date() and time() below then
    // read.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds.count());
    const QLocale locale = QLocale::system();
    return "Returned " + locale.toString(local.date(), QLocale::ShortFormat).toStdString() + " " +
           locale.toString(local.time(), QLocale::ShortFormat).toStdString();
}

// Returns a reference because makeRow hands the colour's address to its labels; a copy would leave
// them pointing at a temporary.
const Colour& kindColour(int rank) {
    if (rank == 0) return palette::caution();
    if (rank == 3) return palette::accent();
    return palette::secondaryLabel();
}

}  // namespace

AwayHandoffListView::AwayHandoffListView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("awayListSection"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    auto* header = oneLine("WHILE YOU WERE AWAY", 11, &palette::secondaryLabel(), QFont::Bold);
    header->setObjectName(QStringLiteral("awayListHeader"));
    stack->addWidget(header);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(2);
    stack->addLayout(rows_);
}

void AwayHandoffListView::render(const std::vector<handoffs::ListLine>& lines, Date now) {
    // takeAt passes the layout item to the caller but does not destroy its widget, so the two are
    // disposed of separately.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // The row clicked may be running its own click.
            widget->hide();
            // Deletion waits for the event loop; hiding the widget first takes it off the screen
            // at once.
            widget->deleteLater();
        }
        delete item;
    }
    // The callbacks below hold this instead of a bare pointer: it turns null when the view is
    // destroyed, and a late click then does nothing.
    const QPointer<AwayHandoffListView> guard(this);
    for (const handoffs::ListLine& line : lines) {
        QWidget* made = nullptr;
        if (const auto* returned = std::get_if<handoffs::ReturnedLine>(&line)) {
            made = oneLine(returnedText(returned->returnedAt), 11, &palette::secondaryLabel());
            made->setObjectName(QStringLiteral("awayReturnedLine"));
        } else if (const auto* record = std::get_if<handoffs::RecordLine>(&line)) {
            made = makeRow(*record, now);
        } else {
            auto* earlier = new PaneButton("View earlier handoffs ›", PaneButton::Size::regular);
            earlier->setObjectName(QStringLiteral("awayViewEarlier"));
            // A click on the button leaves the keyboard focus where it was.
            earlier->setFocusPolicy(Qt::NoFocus);
            earlier->onPress = [guard] {
                if (guard && guard->onShowHandoff) guard->onShowHandoff(std::nullopt);
            };
            made = earlier;
        }
        rows_->addWidget(made);
        // A child added to a view already on screen is not yet visible, so it is shown here.
        made->show();
    }
}

QWidget* AwayHandoffListView::makeRow(const handoffs::RecordLine& line, Date now) {
    const AwayHandoff& record = line.record;
    auto* row = new QueueRowView(line.selected);
    row->setObjectName(QStringLiteral("awayHandoffRow"));
    const QPointer<AwayHandoffListView> guard(this);
    // The identifier is copied, since the line belongs to the caller's list and may be gone by the
    // time of the click.
    row->onClick = [guard, id = record.id] {
        if (guard && guard->onShowHandoff) guard->onShowHandoff(id);
    };
    auto* lines = new QVBoxLayout(row);
    lines->setContentsMargins(8, 6, 6, 6);
    lines->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    // A harness whose accent cannot be read as a colour gets a dot in the secondary label colour.
    const std::optional<QColor> accent = colourFromHexString(record.harness.accentHex);
    top->addWidget(accent ? new ColourDotView(*accent) : new ColourDotView(palette::secondaryLabel()), 0,
                   Qt::AlignVCenter);
    const std::string title = handoffs::recordTitle(record);
    auto* titleLabel = oneLine(title, 12, nullptr, QFont::DemiBold);
    titleLabel->setObjectName(QStringLiteral("awayHandoffRowTitle"));
    // The title asks for no width of its own, so the stretch of 1 gives it what the dot and the
    // pill leave over.
    top->addWidget(titleLabel, 1);
    const int rank = HandoffText::attentionRank(record);
    const std::string kind = handoffs::kindWord(rank);
    // Made without oneLine, so the pill keeps its natural width and a long title gives way to it.
    auto* pill = new TextLabel(kind, {.points = 10, .weight = QFont::Bold, .colour = &kindColour(rank)});
    pill->setObjectName(QStringLiteral("awayHandoffRowKind"));
    top->addWidget(pill);
    lines->addLayout(top);
    const std::string folder = handoffs::folderName(record.repository);
    // Without a folder name the middle part reads "unknown repo", so the line keeps its three
    // parts.
    auto* subtitle = oneLine(record.harness.displayName + " · " + (folder.empty() ? "unknown repo" : folder) +
                                 " · " + handoffs::agoText(record.completedAt, now),
                             10.5, &palette::secondaryLabel());
    lines->addWidget(subtitle);
    // Only rank 0 colours this line too. At rank 3 the pill is in the accent colour while the
    // state stays secondary.
    auto* state = oneLine(HandoffText::rowSummary(record), 10.5,
                          rank == 0 ? &kindColour(rank) : &palette::secondaryLabel());
    state->setObjectName(QStringLiteral("awayHandoffRowState"));
    lines->addWidget(state);
    // Names the row as a whole for assistive technology, with the kind in words because its colour
    // says nothing there.
    row->setAccessibleName(QString::fromStdString(title + ", " + kind));
    return row;
}

}  // namespace glim::app
