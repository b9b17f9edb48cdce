/*
 * Shows a session's parent link and its subagents, and hides itself when there is nothing to list.
 * The setters store their value and call rebuild, which throws the rows away and makes them anew
 * from family_ and the display flags. Presses come back through callbacks that carry a session ID.
 * Old rows are deleted late, because a press on one of them can lead to the very rebuild that
 * removes it.
 */
#include "Tinyquarter/Activity/SessionRelationshipView.hpp"

#include "GlimCore/Configuration/AppEdition.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/AgentIcon/PixelImageView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Widgets/ColourDotView.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace glim::app {

SessionRelationshipView::SessionRelationshipView(QWidget* parent) : QWidget(parent) {
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(3);
    hide();
}

void SessionRelationshipView::showCard(const std::optional<SessionCard>& card) {
    // No card leaves no family, which makes rebuild hide the view.
    family_.reset();
    if (card) family_ = Family{card->parent, card->children};
    rebuild();
}

void SessionRelationshipView::setOnDismissSession(std::function<void(const SessionID&)> onDismiss) {
    onDismissSession_ = std::move(onDismiss);
    // The dismiss buttons exist only while a callback is set, so the rows have to be made again
    // when it changes.
    rebuild();
}

// A null renderer gives dots in place of characters. A non-null one is called again at every
// rebuild that makes subagent rows, so it has to stay alive until it is replaced here.
void SessionRelationshipView::setIconRenderer(AgentIconRenderer* renderer) {
    iconRenderer_ = renderer;
    rebuild();
}

void SessionRelationshipView::setShowsParent(bool shows) {
    if (shows == showsParent_) return;
    showsParent_ = shows;
    rebuild();
}

void SessionRelationshipView::setShowsFamily(bool shows) {
    if (shows == showsFamily_) return;
    showsFamily_ = shows;
    rebuild();
}

void SessionRelationshipView::rebuild() {
    ++buildCount_;
    // takeAt hands over the layout item but not its widget, so the two are disposed of separately.
    // The widget remains a child of this view until the event loop deletes it, which is why it
    // also has to be hidden.
    while (QLayoutItem* item = stack_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // A link among them may be running the press that asked for this.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const bool parentShown = family_ && family_->parent && showsParent_;
    // A parent that showsParent_ suppresses doesn't count as content: with no children either, the
    // view hides and leaves no empty gap.
    if (!showsFamily_ || !family_ || (family_->children.empty() && !parentShown)) {
        hide();
        return;
    }
    show();
    if (parentShown) {
        QWidget* link = linkButton(*family_->parent, "Subagent of " + family_->parent->name, "parent");
        // An unavailable parent is still named, but its link can't be pressed and the tooltip says
        // why.
        link->setEnabled(family_->parent->isAvailable);
        if (!family_->parent->isAvailable) link->setToolTip("Parent session is unavailable");
        stack_->addWidget(link);
    }
    if (!family_->children.empty()) {
        stack_->addWidget(
            new TextLabel(family_->children.size() == 1 ? "Subagent" : "Subagents",
                          {.points = 10.5, .weight = QFont::Medium, .colour = &palette::tertiaryLabel()}));
        for (const auto& child : family_->children) stack_->addWidget(subagentRow(child));
    }
}

// Makes the button for a parent or child link; `kind` keeps their object names apart, as in
// "relationship-child-" followed by the native ID. The button has no parent until the caller adds
// it to a layout.
QWidget* SessionRelationshipView::linkButton(const SessionCard::RelatedSession& related,
                                             const std::string& title, const char* kind) {
    auto* button = new PaneButton(QString::fromStdString(title), PaneButton::Size::small);
    button->setPlain(true);
    button->setObjectName(
        QString::fromStdString(std::string("relationship-") + kind + "-" + related.session.native));
    button->setAccessibleName(QString::fromStdString(title));
    QPointer<SessionRelationshipView> self(this);
    // A copy, because `related` refers into family_, which showCard can replace while this button
    // still awaits deletion.
    const SessionID session = related.session;
    connect(button, &PaneButton::clicked, button, [self, session] {
        // The callback is looked up at the press and not when the button is built, so a later
        // change to it takes effect without a rebuild.
        if (self && self->onSelectSession) self->onSelectSession(session);
    });
    return button;
}

QWidget* SessionRelationshipView::subagentRow(const SessionCard::RelatedSession& child) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    const Colour& colour = palette::glyphStateColour(child.glyph);
    std::optional<PixelImage> icon;
    // Without an icon the row falls back to a dot in the colour of the child's state, the same
    // colour that the status text uses.
    if (iconRenderer_)
        icon = iconRenderer_->icon(child.variant, child.glyph, AgentIconRenderer::Style::body, child.model);
    if (icon) {
        auto* character = new PixelImageView;
        character->setFixedSize(24, 32);
        character->setImage(std::move(icon));
        character->setOpacity(child.opacity);
        character->setAccessibleName(
            QString::fromStdString(child.variant.description() + ", " + child.status));
        character->setObjectName("relationship-character");
        layout->addWidget(character);
    } else {
        auto* dot = new ColourDotView(colour);
        dot->setObjectName("relationship-dot");
        layout->addWidget(dot, 0, Qt::AlignVCenter);
    }
    QWidget* link = linkButton(child, child.name, "child");
    // Replaces the name that linkButton set, so that assistive technology reads the status along
    // with the child's name.
    link->setAccessibleName(QString::fromStdString(child.name + ", " + child.status));
    // The link takes the spare width, while the status keeps its own size and so stays whole at
    // the row's end.
    layout->addWidget(link, 1);
    auto* status = new TextLabel(child.status, {.points = 10.5, .weight = QFont::Medium, .colour = &colour});
    status->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(status);
    // Only an errored child can be dismissed, and only when someone handles it. The row isn't
    // removed here: it stays until a later showCard brings a family without this child.
    if (child.glyph == GlyphState::errored && onDismissSession_) {
        auto* dismiss = new PaneButton("Dismiss", PaneButton::Size::small);
        dismiss->setObjectName(QString::fromStdString("dismiss-subagent-" + child.session.native));
        dismiss->setToolTip(QString::fromStdString("Remove from " +
                                                   std::string(displayName(AppEdition::standard)) +
                                                   ". Reappears if the subagent reports activity."));
        dismiss->setAccessibleName(QString::fromStdString("Dismiss errored subagent " + child.name));
        QPointer<SessionRelationshipView> self(this);
        // Copied for the same reason as in linkButton: the press may come after family_ has been
        // replaced.
        const SessionID session = child.session;
        connect(dismiss, &PaneButton::clicked, dismiss, [self, session] {
            if (self && self->onDismissSession_) self->onDismissSession_(session);
        });
        layout->addWidget(dismiss);
    }
    return row;
}

}  // namespace glim::app
