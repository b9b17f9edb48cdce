/*
 * Builds one row for each harness in the context, with a pop-up of the providers that may explain
 * its scripts. render drops the old rows and derives each new one from the providers on offer and
 * the override stored for that harness, if there is one. Each item carries a provider's harness id
 * under providerRole, and providerChanged reads it back to save the choice. The signal handlers
 * know their row by its index in rows_, so render has to append the rows in the order it counted
 * them.
 */
#include "Tinyquarter/Settings/Explain/ExplainPage.hpp"

#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Settings/Form/ElidingComboBox.hpp"
#include "Tinyquarter/Settings/Form/SettingsForm.hpp"
#include "Tinyquarter/Settings/Form/SettingsPageOwner.hpp"
#include "Tinyquarter/Settings/Harnesses/HarnessHeadView.hpp"
#include "Tinyquarter/SettingsStore/SettingsContext.hpp"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

namespace glim::app {
namespace {

constexpr int providerRole = Qt::UserRole + 1;
constexpr int controlWidth = 220;

// The pointer refers into the given vector and is valid only while that vector stands unchanged;
// null means that no entry has this id.
const HarnessIdentity* identity(const std::vector<HarnessIdentity>& identities, const std::string& harness) {
    const auto found = std::ranges::find_if(
        identities, [&](const HarnessIdentity& one) { return one.id.rawValue == harness; });
    return found == identities.end() ? nullptr : &*found;
}

// The new item has no owner until a model's appendRow takes it.
QStandardItem* item(const std::string& title, const std::string& provider, bool enabled,
                    const std::optional<QPixmap>& icon) {
    auto* made = new QStandardItem(QString::fromStdString(title));
    // The box is narrower than the longest entries: the whole entry shows on hover.
    made->setToolTip(QString::fromStdString(title));
    made->setData(QString::fromStdString(provider), providerRole);
    made->setEnabled(enabled);
    if (icon) made->setIcon(QIcon(*icon));
    return made;
}

// An override outranks the harness's own provider, since it decides where the scripts go. With
// neither, the advice to choose an explainer appears only if there is a provider to choose.
std::string subtitleFor(bool overridden, const std::optional<std::string>& ownLabel,
                        const std::string& displayName, bool anyProvider) {
    if (overridden)
        return "Using another harness sends this harness\u2019s commands and included script files to that "
               "harness\u2019s provider.";
    if (ownLabel) return "Uses your existing " + *ownLabel + " login. Scripts stay with the same provider.";
    return displayName + " cannot currently provide explanations in Glimagents. " +
           (anyProvider ? "Choose an available explainer."
                        : "No explanation provider is currently available.");
}

}  // namespace

ExplainPage::ExplainPage(QWidget* parent) : SettingsPage(parent) {}

// Gives no picture when there is no renderer or it returns no head; the item then shows its text
// alone.
std::optional<QPixmap> ExplainPage::providerIcon(const std::string& harness, const SettingsContext& context,
                                                 bool available) {
    if (!context.iconRenderer) return std::nullopt;
    const HarnessIdentity* found = identity(context.explainHarnesses, harness);
    const SpriteVariantID variant = found ? found->spriteVariant : SpriteVariantID::neutral();
    std::optional<PixelImage> head =
        context.iconRenderer->character(variant, AgentIconRenderer::Style::head, false, std::nullopt);
    if (!head) return std::nullopt;
    if (!available) head = context.iconRenderer->greyscale(*head);
    // Drawn at twice the size, so the pixels stay square on a doubled screen too.
    QPixmap picture(40, 32);
    picture.setDevicePixelRatio(2);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Painting is in logical units: 40 by 32 pixels at ratio 2 make 20 by 16, so the square leaves
    // 4 units free between the head and the text.
    head->draw(painter, QRectF(0, 0, 16, 16));
    return picture;
}

void ExplainPage::render(const SettingsConfigStore::Reading& reading) {
    replaceContent(reading.failure);
    // The rows hold raw pointers to pop-ups of the replaced content, so they go with it; after the
    // early returns below the list stays empty.
    rows_.clear();
    installContent(settingsForm::caption(
        "Explanations are kept in memory only. By default, each harness uses its own provider. Choosing "
        "another "
        "harness opts in to sending the command and included script files to that provider."));
    if (!owner) return measureContent();
    const SettingsContext& context = owner->context();
    if (context.explainHarnesses.empty()) {
        installContent(settingsForm::note("No harnesses are available for explanation yet."));
        return measureContent();
    }
    const auto& overrides = reading.configuration.explainHarnessOverrides;
    auto* group = new settingsForm::Group;
    for (const HarnessIdentity& harness : context.explainHarnesses) {
        // Taken before the row is appended, so it is the position the row gets at the end of this
        // pass.
        const std::size_t index = rows_.size();
        const std::string& id = harness.id.rawValue;
        const auto own = std::ranges::find_if(context.explainProviders, [&](const ExplainProvider& provider) {
            return provider.harness == harness.id;
        });
        const bool hasOwn = own != context.explainProviders.end();
        const std::optional<std::string> ownLabel = hasOwn ? std::optional(own->name) : std::nullopt;
        const auto stored = overrides.find(id);
        const std::optional<std::string> override =
            stored == overrides.end() ? std::nullopt : std::optional(stored->second);
        // An override naming the harness itself counts as the default: with "a" stored for "a",
        // the first item is selected and the subtitle does not warn of another provider. "Use
        // default" still appears, because it depends on the stored entry alone.
        const bool overridden = override && *override != id;

        auto* model = new QStandardItemModel;
        // Added even when the harness has no provider of its own, then disabled and marked
        // unavailable, so that row 0 stands for the default in each pop-up.
        model->appendRow(item(ownLabel ? *ownLabel + " (default)" : harness.displayName + unavailableSuffix,
                              "", hasOwn, providerIcon(id, context, hasOwn)));
        for (const ExplainProvider& provider : context.explainProviders) {
            if (provider.harness == harness.id) continue;
            model->appendRow(item(provider.name, provider.harness.rawValue, true,
                                  providerIcon(provider.harness.rawValue, context, true)));
        }
        auto* popUp = new ElidingComboBox;
        popUp->setModel(model);
        // setModel takes no ownership; as a child of the pop-up, the model is deleted with it.
        model->setParent(popUp);
        popUp->setIconSize(QSize(20, 16));
        popUp->setAccessibleName(
            QString::fromStdString("Explain requests from " + harness.displayName + " using"));
        // Set even for the first item: the box would otherwise skip a disabled one.
        int selected = 0;
        if (overridden) {
            selected = -1;
            for (int row = 0; row < model->rowCount(); ++row) {
                if (model->item(row)->data(providerRole).toString().toStdString() == *override)
                    selected = row;
            }
            // The stored provider is not on offer. A disabled entry is added for it, so the box
            // shows what is stored and not the default: after rows 0 to 2 it becomes row 3 and is
            // selected.
            if (selected < 0) {
                const HarnessIdentity* named = identity(context.explainHarnesses, *override);
                model->appendRow(item((named ? named->displayName : *override) + unavailableSuffix, *override,
                                      false, providerIcon(*override, context, false)));
                selected = model->rowCount() - 1;
            }
        }
        popUp->setCurrentIndex(selected);
        popUp->setToolTip(popUp->currentText());
        // The box is held to the control's 220, but its open list asks for the room its entries
        // need: a widest hint of 300 plus the icon's 20 makes 320.
        popUp->view()->setMinimumWidth(popUp->view()->sizeHintForColumn(0) + popUp->iconSize().width());
        // activated comes from the user's choice and not from setCurrentIndex, so building the
        // page saves nothing.
        connect(popUp, &QComboBox::activated, this, [this, index] { providerChanged(index); });

        auto* control = new QWidget;
        control->setFixedWidth(controlWidth);
        auto* stack = new QVBoxLayout(control);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(3);
        TextLabel::Style captionStyle;
        captionStyle.points = 11;
        captionStyle.colour = &palette::secondaryLabel();
        stack->addWidget(new TextLabel("Explain using", captionStyle));
        stack->addWidget(popUp);
        QPushButton* useDefault = nullptr;
        if (override) {
            useDefault = new QPushButton("Use default");
            useDefault->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            connect(useDefault, &QPushButton::clicked, this, [this, index] { resetProvider(index); });
            stack->addWidget(useDefault, 0, Qt::AlignLeft);
        }
        std::string subtitle =
            subtitleFor(overridden, ownLabel, harness.displayName, !context.explainProviders.empty());
        auto* head = new HarnessHeadView(
            context.iconRenderer
                ? context.iconRenderer->character(harness.spriteVariant, AgentIconRenderer::Style::head,
                                                  false, std::nullopt)
                : std::nullopt,
            harness.accentHex, harness.displayName);
        group->addRow(
            settingsForm::row("Requests from " + harness.displayName, subtitle, control, head).view);
        // The subtitle is moved only now, after the row above has read it; useDefault is still
        // null if no override is stored.
        rows_.push_back({id, popUp, useDefault, std::move(subtitle)});
    }
    installContent(group);
    if (context.explainProviders.empty())
        installContent(settingsForm::note("No explanation providers are available yet."));
    measureContent();
}

// A disabled entry, which marks an unavailable provider, is not saved, and neither is anything
// when the pop-up has no current item.
void ExplainPage::providerChanged(std::size_t row) {
    if (!owner || row >= rows_.size()) return;
    const QComboBox& popUp = *rows_[row].popUp;
    const auto* model = qobject_cast<const QStandardItemModel*>(popUp.model());
    const QStandardItem* chosen = model ? model->item(popUp.currentIndex()) : nullptr;
    if (!chosen || !chosen->isEnabled()) return;
    // Copied, not referenced: if the save leads to a render, rows_ is cleared while the call is
    // still running.
    const std::string harness = rows_[row].harness;
    owner->writers().saveExplainProvider(chosen->data(providerRole).toString().toStdString(), harness);
}

void ExplainPage::resetProvider(std::size_t row) {
    if (!owner || row >= rows_.size()) return;
    const std::string harness = rows_[row].harness;
    owner->writers().resetExplainProvider(harness);
}

}  // namespace glim::app
