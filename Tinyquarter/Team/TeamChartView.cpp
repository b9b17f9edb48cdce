/*
 * Shows a team as a chart: the lead on top, then a box of seats for its members, with a nested box
 * below a row for each open member that has a team. updateChart takes a new root, compares the
 * shape it would give with the one last built, and either refreshes texts in place or rebuilds the
 * widgets. Which teams are open comes from the choices in opened_ and folded_, or else from
 * activity below the member. toggle and reveal only change those sets, so the chart follows at the
 * next updateChart, which toggle asks for through onDidChange.
 */
#include "Tinyquarter/Team/TeamChartView.hpp"

#include "Tinyquarter/ActivityText/FirstLine.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Team/TeamAvatarView.hpp"
#include "Tinyquarter/Team/TeamSectionHeading.hpp"
#include "Tinyquarter/Team/TeamTexts.hpp"
#include "Tinyquarter/Widgets/ActivityRowView.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/Widgets/TintedBox.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace glim::app {

namespace {

constexpr std::size_t seatsPerRow = 4;

// The short vertical line from the lead down to its team box.
class ConnectorLine : public QWidget {
public:
    ConnectorLine() { setFixedSize(1, 10); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The colour is looked up at each paint instead of being stored, so a repaint picks up a
        // changed palette.
        painter.fillRect(rect(), palette::separator().in(this));
    }
};

std::string seatToolTip(const TeamMember& member) {
    return member.task ? firstLine(*member.task) : member.name;
}

// The ignored width keeps a long name or status from widening its seat; the row's equal stretch
// alone decides how wide seats are.
TextLabel* centred(const std::string& text, const TextLabel::Style& style) {
    auto* label = new TextLabel(text, style);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

}  // namespace

TeamChartView::TeamChartView(desktop::UiTimers& timers, QWidget* parent)
    : QWidget(parent), timers_(timers), stack_(new QVBoxLayout(this)) {
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(6);
    stack_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
}

// An explicit choice wins over activity. Without one, a team is open while its descendants'
// standing counts as active, and so folds by itself at an update after that ends.
bool TeamChartView::isOpen(const TeamMember& member) const {
    if (folded_.contains(member.id)) return false;
    if (opened_.contains(member.id)) return true;
    const auto below = member.descendantStanding();
    return below && isActive(*below);
}

// Holds what calls for new widgets when it changes. The open state is part of it, so a toggle
// changes the shape and forces a rebuild; status texts and tool tips are left out because refresh
// can set them in place.
TeamChartView::Layout TeamChartView::layoutOf(const TeamMember& member) const {
    Layout layout{member.id, member.name, member.standing, member.variant, member.model, isOpen(member), {}};
    for (const auto& child : member.children) layout.children.push_back(layoutOf(child));
    return layout;
}

void TeamChartView::updateChart(const std::optional<TeamMember>& root,
                                const std::shared_ptr<AgentIconRenderer>& renderer, Date now) {
    const std::optional<SessionID> id = root ? std::optional(root->id) : std::nullopt;
    // Another root, or none, drops the choices made for the old one. This has to come before
    // layoutOf, which reads both sets through isOpen.
    if (id != rootID_) {
        opened_.clear();
        folded_.clear();
        rootID_ = id;
    }
    root_ = root;
    const auto previous = std::exchange(renderer_, renderer);
    const std::optional<Layout> shape = root ? std::optional(layoutOf(*root)) : std::nullopt;
    // The avatars are made with the renderer, so a different one needs a rebuild even when the
    // shape is the same. Without a root this test fails and rebuild empties the chart, because
    // refresh needs a root to read.
    if (root && shape == builtLayout_ && previous == renderer_) {
        refresh(now);
        return;
    }
    builtLayout_ = shape;
    rebuild(now);
}

// Marks a member and its ancestors as open, so that its seat is in the chart after the next
// update. An id that is not in the team changes nothing.
void TeamChartView::reveal(const SessionID& id) {
    if (!root_) return;
    const auto* member = root_->find(id);
    if (!member) return;
    for (const auto* ancestor : root_->path(id).value_or(std::vector<const TeamMember*>{})) {
        folded_.erase(ancestor->id);
        opened_.insert(ancestor->id);
    }
    folded_.erase(id);
    opened_.insert(id);
}

// Call only while root_ is set. The lead has no seat, and neither have members inside folded
// teams, so they are missing from both maps and are passed over.
void TeamChartView::refresh(Date now) {
    std::vector<const TeamMember*> members{&*root_};
    for (const auto* member : root_->allDescendants()) members.push_back(member);
    for (const auto* member : members) {
        if (const auto label = statusLabels_.find(member->id); label != statusLabels_.end())
            label->second->setText(statusText(*member, now));
        if (const auto seat = seats_.find(member->id); seat != seats_.end())
            seat->second->setToolTip(plainTextToolTip(seatToolTip(*member)));
    }
}

void TeamChartView::rebuild(Date now) {
    // Both maps point at widgets that are about to go, so they are emptied before anything else.
    statusLabels_.clear();
    seats_.clear();
    // A rebuild may run while a press inside the chart is still being handled: the old views
    // go once the event loop turns.
    while (auto* item = stack_->takeAt(0)) {
        if (auto* view = item->widget()) {
            view->hide();
            // Detached at once, so that while it waits for deletion the old view neither shows nor
            // turns up in a child lookup beside the new ones.
            view->setParent(nullptr);
            view->deleteLater();
        }
        // takeAt hands over the layout item, and deleting it leaves the widget itself alone.
        delete item;
    }
    if (!root_) return;
    stack_->addWidget(leadHeader(*root_), 0, Qt::AlignHCenter);
    stack_->addWidget(new ConnectorLine, 0, Qt::AlignHCenter);
    stack_->addWidget(teamBox(*root_, 1, "ITS TEAM", now));
}

// The standing written here is not refreshed in place; it is part of the layout, so a change to it
// brings a rebuild. Without a renderer the header is text only.
QWidget* TeamChartView::leadHeader(const TeamMember& lead) {
    auto* header = new QWidget;
    header->setObjectName("team-chart-lead");
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    if (renderer_)
        column->addWidget(new TeamAvatarView(*renderer_, lead, TeamAvatarView::Style::body, 3, timers_), 0,
                          Qt::AlignHCenter);
    auto* name =
        new TextLabel(lead.name, {.points = 12.5, .weight = QFont::DemiBold, .alignment = Qt::AlignCenter});
    name->setObjectName("team-chart-lead-name");
    column->addWidget(name, 0, Qt::AlignHCenter);
    auto* standing =
        new TextLabel("lead · " + standingLabel(lead.standing),
                      {.points = 10.5, .colour = &palette::tertiaryLabel(), .alignment = Qt::AlignCenter});
    standing->setObjectName("team-chart-lead-standing");
    column->addWidget(standing, 0, Qt::AlignHCenter);
    return header;
}

// Draws one team and calls itself for the open teams inside it. The outermost box, at depth 1, has
// a section title and no tint; a nested box has no title and names its member in a header row
// instead.
QWidget* TeamChartView::teamBox(const TeamMember& member, int depth, const std::optional<std::string>& title,
                                Date now) {
    auto* box = new TintedBox(depth == 1 ? nullptr : &palette::label(), 0.03, &palette::separator());
    box->setObjectName(QString::fromStdString("team-box-" + member.id.native));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(6, 8, 6, 6);
    column->setSpacing(4);
    if (title) {
        column->addWidget(makeTeamSectionHeading(*title, makeTeamSummary(member)));
    } else {
        auto* header = new QWidget;
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        if (renderer_)
            row->addWidget(new TeamAvatarView(*renderer_, member, TeamAvatarView::Style::head, 1, timers_));
        row->addWidget(new TextLabel(member.name, {.points = 11, .weight = QFont::DemiBold}));
        row->addWidget(new TextLabel("· its team", {.points = 11, .colour = &palette::tertiaryLabel()}));
        row->addStretch(1);
        column->addWidget(header);
    }
    // A seat's character is 32 by 64 points in the outer box and 24 by 48 in nested ones.
    const double scale = depth == 1 ? 2 : 1.5;
    for (std::size_t first = 0; first < member.children.size(); first += seatsPerRow) {
        auto* rowView = new QWidget;
        rowView->setObjectName("team-seat-row");
        auto* row = new QHBoxLayout(rowView);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        // The last row may be short: six members give seats 0 to 3, then seats 4 and 5.
        const std::size_t end = std::min(first + seatsPerRow, member.children.size());
        for (std::size_t i = first; i < end; ++i)
            row->addWidget(seat(member.children[i], scale, now), 1, Qt::AlignTop);
        // Empty fillers take the remaining places with the same stretch as a seat, so the seats of
        // a short row are as wide as those of a full one.
        for (std::size_t i = end; i < first + seatsPerRow; ++i) {
            auto* filler = new QWidget;
            filler->setObjectName("team-seat-filler");
            filler->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            row->addWidget(filler, 1);
        }
        column->addWidget(rowView);
        // Open teams go right below the row that holds their members, before the next row starts.
        // A member without children gets no box even if it is marked open, which also ends the
        // recursion.
        for (std::size_t i = first; i < end; ++i) {
            const TeamMember& child = member.children[i];
            if (!child.children.empty() && isOpen(child))
                column->addWidget(teamBox(child, depth + 1, std::nullopt, now));
        }
    }
    column->addStretch(1);
    return box;
}

// Builds one member's seat and enters its widget and status label in the maps that refresh uses. A
// rebuild has to empty those maps first, as their pointers do not follow the widgets' lifetime.
QWidget* TeamChartView::seat(const TeamMember& member, double scale, Date now) {
    auto* seat = new ActivityRowView;
    seat->setObjectName(QString::fromStdString("team-seat-" + member.id.native));
    seat->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    seat->setAccessibleName(QString::fromStdString(member.name + ", " + standingLabel(member.standing)));
    seat->setToolTip(plainTextToolTip(seatToolTip(member)));
    // The handlers keep a copy of the id, since the member belongs to root_ and the next
    // updateChart replaces that.
    const SessionID id = member.id;
    QPointer<TeamChartView> chart(this);
    seat->onClick = [chart, id] {
        // The chart may be destroyed between the click and the next turn; the guarded pointer is
        // then null and nothing is called. onOpen is read when the call runs, so it may be set
        // after the seat was built.
        postToNextTurn([chart, id] {
            if (chart && chart->onOpen) chart->onOpen(id);
        });
    };
    seats_.insert_or_assign(id, seat);

    auto* column = new QVBoxLayout(seat);
    column->setContentsMargins(2, 6, 2, 6);
    column->setSpacing(2);
    if (renderer_)
        column->addWidget(new TeamAvatarView(*renderer_, member, TeamAvatarView::Style::body, scale, timers_),
                          0, Qt::AlignHCenter);
    const bool finished = !isActive(member.standing);
    auto* name = centred(member.name, {.points = 11,
                                       .colour = finished ? &palette::secondaryLabel() : &palette::label(),
                                       .lines = {.lineCap = 2},
                                       .alignment = Qt::AlignHCenter});
    name->setObjectName("team-seat-name");
    column->addWidget(name);
    auto* status =
        centred(statusText(member, now),
                {.points = 10, .colour = &standingColour(member.standing), .alignment = Qt::AlignHCenter});
    status->setObjectName("team-seat-status");
    column->addWidget(status);
    statusLabels_.insert_or_assign(id, status);

    if (!member.children.empty()) {
        // The state as drawn is captured for the toggle. A team open through activity alone is in
        // neither set, so the sets could not tell what the user saw when pressing.
        const bool open = isOpen(member);
        const std::string count = std::to_string(member.descendantCount());
        std::vector<const TeamMember*> children;
        for (const auto& child : member.children) children.push_back(&child);
        auto toggleTeam = [chart, id, open] {
            if (chart) chart->toggle(id, open);
        };
        // There may be no cluster; the button below is added regardless, so the team can still be
        // folded and unfolded.
        if (auto* cluster = makeAvatarCluster(children, renderer_, timers_)) {
            auto* clusterRow = new ActivityRowView;
            clusterRow->setObjectName("team-seat-cluster");
            auto* inset = new QHBoxLayout(clusterRow);
            inset->setContentsMargins(3, 2, 3, 2);
            inset->addWidget(cluster);
            clusterRow->setAccessibleName(QString::fromStdString(std::string(open ? "Fold" : "Unfold") +
                                                                 " the team under " + member.name));
            clusterRow->onClick = toggleTeam;
            column->addWidget(clusterRow, 0, Qt::AlignHCenter);
        }
        auto* button = new PaneButton(
            QString::fromStdString(std::string(open ? "\u25be" : "\u25b8") + " team of " + count),
            PaneButton::Size::regular);
        button->setObjectName("team-seat-toggle");
        button->onPress = toggleTeam;
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return seat;
}

// Takes the id out of one set as it enters the other, so it is never in both. A team folded by
// hand stays folded while its members work, until it is toggled or revealed or the root changes.
void TeamChartView::toggle(const SessionID& id, bool wasOpen) {
    if (wasOpen) {
        folded_.insert(id);
        opened_.erase(id);
    } else {
        opened_.insert(id);
        folded_.erase(id);
    }
    // The owner's update rebuilds the chart; the pressed control must outlive its handler.
    QPointer<TeamChartView> chart(this);
    postToNextTurn([chart] {
        if (chart && chart->onDidChange) chart->onDidChange();
    });
}

}  // namespace glim::app
