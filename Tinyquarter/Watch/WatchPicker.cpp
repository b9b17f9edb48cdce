#include "Tinyquarter/Watch/WatchPicker.hpp"

#include "Tinyquarter/Handoff/AwayHandoffReader.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Watch/WatchLayout.hpp"
#include "Tinyquarter/Watch/WatchPickerRow.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>

#include <algorithm>

namespace glim::app {
namespace {

QString confirmTitle(const std::string& watcher) {
    return QString::fromStdString("Watch with " + watcher + "  ↩");
}

}  // namespace

WatchPicker::WatchPicker(const Content& content, AgentIconRenderer* renderer, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("watch-picker"));
    std::string subtitle = content.source.displayName;
    if (content.repository) subtitle += " · " + *content.repository;
    QWidget* head = makeWatcherHeadView(content.source, renderer, true, 31);
    QWidget* labels =
        makeFullWidthColumn({makeWrappingLabel(content.sessionTitle.value_or(content.source.displayName), 13,
                                               QFont::DemiBold, palette::label(), 2),
                             makeWrappingLabel(subtitle, 11, QFont::Normal, palette::secondaryLabel())},
                            4);
    labels->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QWidget* header = makeRowStack({head, labels});
    auto* faded = new QGraphicsOpacityEffect(header);
    faded->setOpacity(0.68);
    header->setGraphicsEffect(faded);

    confirm_ = new PaneButton(QStringLiteral("Watch"), PaneButton::Size::regular);
    confirm_->setObjectName(QStringLiteral("watch-picker-confirm"));
    confirm_->setTone(PaneButton::Tone::watch);
    confirm_->setEnabled(false);
    cancel_ = new PaneButton(QStringLiteral("Cancel  esc"), PaneButton::Size::regular);
    cancel_->setObjectName(QStringLiteral("watch-picker-cancel"));

    std::vector<QWidget*> rowViews;
    for (std::size_t index = 0; index < content.rows.size(); ++index) {
        const Row& row = content.rows[index];
        auto* view = new WatchPickerRow(row.identity, renderer, static_cast<int>(index) + 1, row.remaining,
                                        content.dailyLimit, row.reason);
        view->onSelect = [this, index] { select(index); };
        rows_.push_back(view);
        names_.push_back(row.identity.displayName);
        rowViews.push_back(view);
    }
    // The sheet is sized once, so the button keeps the width of the longest title a choice gives it.
    int widest = confirm_->sizeHint().width();
    for (const std::string& name : names_) {
        confirm_->setTitle(confirmTitle(name));
        widest = std::max(widest, confirm_->sizeHint().width());
    }
    confirm_->setTitle(QStringLiteral("Watch"));
    confirm_->setMinimumWidth(widest);
    QWidget* list = makeVerticalScrollView(makeFullWidthColumn(rowViews, 8));
    list->setFixedHeight(content.listHeight);

    std::vector<QWidget*> body{
        makeWrappingLabel(title(content.source), 14, QFont::DemiBold, palette::label()),
        makeWrappingLabel("A watcher reads this session and leaves an advisory letter. It never "
                          "answers, stops or writes to the session.",
                          11, QFont::Normal, palette::secondaryLabel()),
        list};
    if (content.repository) {
        alwaysWatch_ = new QCheckBox(QString::fromStdString("Always watch " + *content.repository));
        alwaysWatch_->setObjectName(QStringLiteral("watch-picker-always"));
        body.push_back(alwaysWatch_);
    }
    body.push_back(makeEqualButtonRow({confirm_, cancel_}));
    QWidget* box = makeTintedBox(makeFullWidthColumn(body, 8), watchColours::white(), 0.035,
                                 &watchColours::white(), 0.15, 10);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(header);
    layout->addWidget(box);
}

bool WatchPicker::select(std::size_t index) {
    if (index >= rows_.size() || !rows_[index]->isAvailable()) return false;
    selected_ = index;
    for (std::size_t row = 0; row < rows_.size(); ++row) rows_[row]->setSelected(row == index);
    confirm_->setTitle(confirmTitle(names_[index]));
    confirm_->setEnabled(true);
    return true;
}

}  // namespace glim::app
