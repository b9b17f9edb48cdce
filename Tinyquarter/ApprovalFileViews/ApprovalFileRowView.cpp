/*
 * Lays out a file name beside its change counts and lets an optional callback turn the row into
 * something that can be pressed. That callback is the single source of truth: the accessible role,
 * pressAction and the mouse handler all follow from whether it is set.
 */
#include "Tinyquarter/ApprovalFileViews/ApprovalFileRowView.hpp"

#include "Tinyquarter/ApprovalFileViews/FileChangeCountsView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QHBoxLayout>
#include <QMouseEvent>

namespace glim::app {

ApprovalFileRowView::ApprovalFileRowView(const std::string& name, const ApprovalFileChange& change,
                                         bool selected, bool flagged, QWidget* parent)
    : QWidget(parent),
      name_(new TextLabel(name, {.points = 11,
                                 .weight = selected ? QFont::Medium : QFont::Normal,
                                 .monospaced = true,
                                 .colour = flagged ? &palette::negative() : &palette::label(),
                                 .lines = {.lineCap = 1, .truncation = TextLines::Truncation::middle}})),
      counts_(new FileChangeCountsView({change}, false)) {
    // A single change without a file count: when either of its counts is missing, this view has no
    // labels and the name stands alone.
    setFocusPolicy(Qt::NoFocus);
    // The name gives up its own width and takes what the counts leave, which is where the cut in
    // the middle comes from.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(name_, 1, Qt::AlignBaseline);
    row->addWidget(counts_, 0, Qt::AlignBaseline);
    name_->setToolTipText(name);
    // Taken from the label after its text is set, so hovering beside the name shows the same tip.
    setToolTip(name_->toolTip());
    setAccessibleName(QString::fromStdString(name));
    setAccessibleRole(*this, QAccessible::StaticText);
}

void ApprovalFileRowView::setOnSelect(std::function<void()> onSelect) {
    onSelect_ = std::move(onSelect);
    // An empty function turns the row back into plain text, so assistive tools do not offer a
    // press that would do nothing.
    setAccessibleRole(*this, onSelect_ ? QAccessible::Button : QAccessible::StaticText);
}

bool ApprovalFileRowView::pressAction() {
    if (!onSelect_) return false;
    onSelect_();
    return true;
}

void ApprovalFileRowView::mousePressEvent(QMouseEvent* event) {
    if (!onSelect_) {
        // An ignored press travels on to the parent widget, which can still act on it.
        event->ignore();
        return;
    }
    event->accept();
    onSelect_();
}

}  // namespace glim::app
