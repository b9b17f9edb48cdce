/*
 * Lays out one first-run page as a vertical column of centred labels and blocks. The text methods
 * differ only in size, weight, colour and width, and all go through addLabel, which fixes the
 * label's size with fitLabel before adding it. The changes preview is a grid inside a ReadingBlock
 * that is added like any other block. Blocks appear in the order of the calls.
 */
#include "Tinyquarter/FirstRun/FirstRunColumn.hpp"

#include "GlimCore/Files/FileLocation.hpp"
#include "GlimHookTransport/Setup/IntegrationSetup.hpp"
#include "GlimSystem/Core/Error.hpp"
#include "Tinyquarter/FirstRun/SetupPreview.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/ReadingBlock.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <algorithm>

#include <QGridLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace glim::app::firstRun {

// The layout is built on page_, so page_ must stay declared before layout_. The page has no parent
// and Column does not delete it: whoever takes widget() becomes responsible for it.
Column::Column() : page_(new QWidget), layout_(new QVBoxLayout(page_)) {
    page_->setAutoFillBackground(false);
    layout_->setContentsMargins(0, 22, 0, 15);
    layout_->setSpacing(11);
    layout_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
}

void Column::fitLabel(TextLabel& label, int maxWidth) {
    // With a maximum of 414, a text that asks for 600 becomes 414 wide and as tall as its wrapped
    // lines need, while one that asks for 200 stays 200. Height depends on width, so the width is
    // settled first.
    const int width = std::min(maxWidth, label.sizeHint().width());
    label.setFixedSize(width, label.heightForWidth(width));
}

void Column::addLabel(const std::string& text, double points, QFont::Weight weight, const Colour* colour,
                      int width) {
    TextLabel::Style style{.points = points, .weight = weight, .colour = colour};
    style.lines.lineCap = 0;
    style.alignment = Qt::AlignHCenter;
    auto* label = new TextLabel(text, style, page_);
    fitLabel(*label, width);
    layout_->addWidget(label, 0, Qt::AlignHCenter);
}

void Column::addTitle(const std::string& text) {
    addLabel(text, 24, QFont::Bold, nullptr, 464);
}

void Column::addBody(const std::string& text, bool strong) {
    // Strong text passes no colour and keeps the label's own; in addNote, by contrast, a null
    // colour means the secondary one.
    addLabel(text, 14, strong ? QFont::DemiBold : QFont::Normal,
             strong ? nullptr : &palette::secondaryLabel(), 414);
}

void Column::addNote(const std::string& text, const Colour* colour) {
    addLabel(text, 12, QFont::Normal, colour ? colour : &palette::secondaryLabel(), 464);
}

void Column::add(QWidget* block) {
    layout_->addWidget(block, 0, Qt::AlignHCenter);
}

void Column::add(QLayout* block) {
    layout_->addLayout(block);
    // addLayout takes no alignment, unlike addWidget, so it is set afterwards, once the layout is
    // in the column.
    layout_->setAlignment(block, Qt::AlignHCenter);
}

void Column::addStretch() {
    layout_->addStretch();
}

void Column::addChangesPreview(const Row& row, const Configuration& configuration,
                               const std::optional<sys::Url>& relay) {
    std::string backups;
    try {
        // Finding the backups folder can throw. The preview is still shown then, with the folder's
        // path put together from the state directory.
        backups = filePath(hooks::IntegrationSetup::backupsFolder(configuration));
    } catch (const Error&) {
        backups = configuration.stateDirectoryPath + "/backups";
    }
    // Longer than the page can show: Tab stops on it, which scrolls it into view, and the arrow
    // and page keys then read on to its end.
    auto* box = new ReadingBlock(page_);
    box->setAccessibleName(QString::fromStdString("Changes in " + row.fact.name));
    // The widths add up: 70 for the title, 12 of spacing and 334 for the text make 416, and the
    // two margins of 10 bring it to 436. Change one and the others must follow.
    box->setFixedWidth(436);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    int line = 0;
    for (const PreviewRow& preview : changesPreview(row, backups, relay)) {
        TextLabel::Style titleStyle{.points = 11, .weight = QFont::Medium};
        titleStyle.colour = &palette::secondaryLabel();
        auto* title = new TextLabel(preview.title, titleStyle, box);
        title->setFixedWidth(70);
        grid->addWidget(title, line, 0, Qt::AlignTop);
        auto* cell = new QVBoxLayout;
        cell->setSpacing(2);
        if (preview.value) {
            TextLabel::Style valueStyle{.points = 11, .monospaced = true};
            valueStyle.lines.lineCap = 0;
            // Breaking at any character keeps a long value without spaces inside the 334 pixels.
            valueStyle.lines.wrap = TextLabel::Wrap::character;
            auto* value = new TextLabel(*preview.value, valueStyle, box);
            fitLabel(*value, 334);
            cell->addWidget(value);
        }
        TextLabel::Style noteStyle{.points = 11};
        noteStyle.colour = &palette::secondaryLabel();
        noteStyle.lines.lineCap = 0;
        auto* note = new TextLabel(preview.note, noteStyle, box);
        fitLabel(*note, 334);
        cell->addWidget(note);
        grid->addLayout(cell, line, 1, Qt::AlignTop);
        ++line;
    }
    add(box);
}

void Column::addApprovalNotes(const std::vector<Row>& chosen) {
    for (const Row& row : chosen) {
        // Harnesses whose approvals are resolved here get no note; the others are told where
        // approvals stay, and about the setting only if they offer the opt-in.
        if (row.fact.resolvesApprovals) continue;
        addNote(row.fact.name + "'s approvals stay in " + row.fact.name +
                (row.fact.offersApprovalOptIn ? " unless you turn them on in Settings › Harnesses." : "."));
    }
}

}  // namespace glim::app::firstRun
