/*
 * Lets the user choose which model writes a harness's Watch letters, from a list the harness
 * adapter supplies. The picker starts disabled, showing the saved choice, until `reloadModels`
 * asks the adapter off the main thread and `showChoices` rebuilds the menu from the answer. Each
 * menu row carries its model name as item data, and a row without data stands for the harness
 * default or the prompt to choose. `load_` and `loading_` tie an answer to the latest request, and
 * a user's pick leaves through `onSave_`.
 */
#include "Tinyquarter/Watch/WatchModelPicker.hpp"

#include "Tinyquarter/Handoff/AwayHandoffReader.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/PixelSymbol.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <algorithm>
#include <variant>

#include <QAbstractItemView>
#include <QComboBox>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QVBoxLayout>

namespace glim::app {
namespace {

constexpr int widest = 278;

// Shows the chosen title cut in the middle, where model names differ least.
class MiddleElidedMenu : public QComboBox {
protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect text =
            style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        // Only the style option's copy of the text is shortened, to the width left beside the
        // arrow. The item keeps its full title, which the tooltip shows.
        option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideMiddle, text.width());
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

}  // namespace

// `adapter` must not be null, as its identity is read at once. Nothing is loaded here; the owner
// or the refresh button has to call `reloadModels`.
WatchModelPicker::WatchModelPicker(std::shared_ptr<HarnessAdapter> adapter, std::optional<std::string> saved,
                                   std::function<void(const std::optional<std::string>&)> onSave,
                                   QWidget* parent)
    : QWidget(parent), adapter_(std::move(adapter)), saved_(std::move(saved)), onSave_(std::move(onSave)) {
    const std::string name = adapter_->identity().displayName;
    status_ =
        new TextLabel("", {.points = 10, .colour = &palette::secondaryLabel(), .lines = {.lineCap = 0}});
    status_->setMaximumWidth(widest);
    status_->hide();
    menu_ = new MiddleElidedMenu;
    menu_->setObjectName(QStringLiteral("watch-model-menu"));
    menu_->setAccessibleName(QString::fromStdString(name + " letter model"));
    // Sizes the menu by a minimum of 12 characters instead of its longest item, so a long model
    // name cannot force the row past its fixed width.
    menu_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    menu_->setMinimumContentsLength(12);
    menu_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    menu_->view()->setTextElideMode(Qt::ElideMiddle);
    menu_->addItem(QString::fromStdString(saved_.value_or("Harness default")));
    menu_->setEnabled(false);
    // `activated` is sent for a user's choice only, not for `setCurrentIndex`, so restoring the
    // saved model after a load does not save it again.
    connect(menu_, qOverload<int>(&QComboBox::activated), this, [this](int index) { selectModel(index); });
    refresh_ = new PaneButton(QStringLiteral("↻"), PaneButton::Size::small);
    refresh_->setObjectName(QStringLiteral("watch-model-refresh"));
    refresh_->setIcon(
        QIcon(QPixmap::fromImage(pixelSymbol::image("arrow.clockwise", palette::label().in(this)))));
    refresh_->setToolTip(plainTextToolTip("Refresh models from " + name));
    refresh_->setAccessibleName(QString::fromStdString("Refresh models from " + name));
    refresh_->onPress = [this] { reloadModels(); };
    QWidget* row = makeRowStack({menu_, refresh_});
    row->setFixedWidth(widest);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(row, 0, Qt::AlignLeft);
    layout->addWidget(status_, 0, Qt::AlignLeft);
}

WatchModelPicker::~WatchModelPicker() {
    if (loading_) loading_->request_stop();
}

void WatchModelPicker::reloadModels() {
    if (loading_) loading_->request_stop();
    // A stop source cannot be reset once stopped, so each load needs a new one. The running job
    // shares ownership, which keeps its own source alive after this member is replaced.
    loading_ = std::make_shared<std::stop_source>();
    setStatus("Loading models…");
    menu_->setEnabled(false);
    const std::uint64_t load = ++load_;
    // The values are passed as parameters because a coroutine copies those into its frame. Lambda
    // captures would stay in the temporary closure, which is gone at the end of this statement,
    // before the coroutine resumes.
    [](WatchModelPicker* self, std::uint64_t load, std::shared_ptr<HarnessAdapter> adapter,
       std::shared_ptr<std::stop_source> stop) -> MainTask {
        auto asking = offMain(self, [adapter, stop]() -> std::variant<WatchModelChoices, std::string> {
            try {
                return adapter->letterModelChoices(stop->get_token());
            } catch (const std::exception& error) {
                // A failure travels back as a text in the variant's second alternative and is
                // shown as the status. The menu then stays disabled, while the refresh button can
                // start another try.
                return std::string(error.what());
            }
        });
        const std::variant<WatchModelChoices, std::string> result = co_await asking;
        // Drops an outdated answer: if load 2 starts while load 1 is running, load 1 finds `load_`
        // at 2 and changes nothing, so its late list or cancellation message cannot replace the
        // newer state.
        if (self->load_ != load) co_return;
        if (const auto* choices = std::get_if<WatchModelChoices>(&result))
            self->showChoices(*choices);
        else
            self->setStatus(std::get<std::string>(result));
    }(this, load, adapter_, loading_);
}

void WatchModelPicker::showChoices(const WatchModelChoices& choices) {
    menu_->clear();
    auto* items = qobject_cast<QStandardItemModel*>(menu_->model());
    const auto addItem = [&](const std::string& title, const std::optional<std::string>& model,
                             bool enabled) {
        menu_->addItem(QString::fromStdString(title),
                       model ? QVariant(QString::fromStdString(*model)) : QVariant());
        if (items) items->item(menu_->count() - 1)->setEnabled(enabled);
    };
    // Row 0 has no item data in either case. With a known default it can be picked and means "no
    // model of my own"; otherwise it is a disabled prompt.
    if (choices.defaultModel)
        addItem("Harness default · " + *choices.defaultModel, std::nullopt, true);
    else
        addItem("Choose model…", std::nullopt, false);
    for (const std::string& model : choices.models) addItem(model, model, true);
    const bool savedMissing =
        saved_ && std::find(choices.models.begin(), choices.models.end(), *saved_) == choices.models.end();
    // A saved model that is no longer offered is still listed, but disabled, so the user sees what
    // was saved. With models a and b and c saved, the rows are the heading, a, b and c, and c at
    // index 3 is selected. This must come before `selectSavedModel`, which would otherwise fall
    // back to row 0.
    if (savedMissing) addItem(*saved_, saved_, false);
    selectSavedModel();
    const bool enabled = choices.defaultModel.has_value() || !choices.models.empty();
    menu_->setEnabled(enabled);
    // The missing model is reported first, even when there is nothing else to choose. When the
    // list is usable and no note is given, the status line is hidden.
    if (savedMissing) {
        std::string text = "Saved model unavailable. Choose another model.";
        if (choices.availabilityNote) text += " " + *choices.availabilityNote;
        setStatus(text);
    } else if (enabled) {
        setStatus(choices.availabilityNote);
    } else {
        setStatus("No eligible letter models are available in this harness.");
    }
}

void WatchModelPicker::selectSavedModel() {
    const int index = saved_ ? std::max(indexOfModel(*saved_), 0) : 0;
    menu_->setCurrentIndex(index);
    menu_->setToolTip(plainTextToolTip(menu_->currentText().toStdString()));
}

int WatchModelPicker::indexOfModel(const std::string& model) const {
    // The validity check keeps row 0 from matching: its missing data also converts to an empty
    // string.
    for (int index = 0; index < menu_->count(); ++index)
        if (menu_->itemData(index).toString().toStdString() == model && menu_->itemData(index).isValid())
            return index;
    return -1;
}

void WatchModelPicker::selectModel(int index) {
    menu_->setToolTip(plainTextToolTip(menu_->currentText().toStdString()));
    const auto* items = qobject_cast<QStandardItemModel*>(menu_->model());
    // Disabled rows, such as the prompt or an unavailable saved model, are not saved.
    if (index < 0 || (items && !items->item(index)->isEnabled()) || !onSave_) return;
    const QVariant model = menu_->itemData(index);
    // Row 0 carries no data and is passed on as none, which clears the saved model in favour of
    // the harness default.
    onSave_(model.isValid() ? std::optional(model.toString().toStdString()) : std::nullopt);
}

void WatchModelPicker::setStatus(const std::optional<std::string>& text) {
    status_->setText(text.value_or(""));
    status_->setVisible(text.has_value() && !text->empty());
    status_->setToolTipText(text.value_or(""));
}

}  // namespace glim::app
