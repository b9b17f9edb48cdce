/*
 * Adds up the counts of a set of file changes and shows the results as a row of small labels.
 * Everything happens in the constructor, and the labels are not updated later, so new counts need
 * a new view.
 */
#include "Tinyquarter/ApprovalFileViews/FileChangeCountsView.hpp"

#include "Tinyquarter/ApprovalFileViews/ReadFilesSize.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include <QHBoxLayout>

namespace glim::app {

FileChangeCountsView::FileChangeCountsView(const std::vector<ApprovalFileChange>& changes,
                                           bool showsFileCount, std::optional<std::int64_t> readBytes,
                                           QWidget* parent)
    : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const auto add = [&](const std::string& text, const Colour& colour) {
        auto* label = new TextLabel(text, {.points = 11, .colour = &colour, .lines = {.lineCap = 1}});
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(label, 0, Qt::AlignBaseline);
        labels_.push_back(label);
    };
    if (showsFileCount) {
        add(std::to_string(changes.size()) + (changes.size() == 1 ? " file" : " files"), palette::label());
    }
    // all_of is true for an empty list, so without the first test no changes at all would read "+0
    // −0". One change lacking either count rules out the totals, as a partial sum would pass for
    // the whole.
    const bool counted = !changes.empty() &&
                         std::all_of(changes.begin(), changes.end(),
                                     [](const auto& change) { return change.additions && change.deletions; });
    if (counted) {
        std::int64_t additions = 0;
        std::int64_t deletions = 0;
        for (const ApprovalFileChange& change : changes) {
            // Counts of +3 −1 and +2 −0 give "+5" and "−1".
            additions += *change.additions;
            deletions += *change.deletions;
        }
        add("+" + std::to_string(additions), palette::positive());
        add("\u2212" + std::to_string(deletions), palette::negative());
    } else if (showsFileCount) {
        // A known size of zero reads "0 bytes", distinct from an unknown one. Without a file count
        // this branch is skipped and no label is made.
        add(readBytes ? fileSizeText(*readBytes) : "size unavailable", palette::secondaryLabel());
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

}  // namespace glim::app
