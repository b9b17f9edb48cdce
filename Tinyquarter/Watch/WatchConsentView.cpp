/*
 * Lays out the panel that asks before a session is watched, telling what is sent, to whom and up
 * to which limit. Everything shown is taken from the content once, in the constructor, so changed
 * terms need a new view. The two buttons are kept in members, and no press action is attached to
 * them here.
 */
#include "Tinyquarter/Watch/WatchConsentView.hpp"

#include "Tinyquarter/Handoff/AwayHandoffReader.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Watch/WatchLayout.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QVBoxLayout>

namespace glim::app {
namespace {

// One of these on each side of the flow text shares the spare width and keeps the text between the
// two heads.
QWidget* flexible() {
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return spacer;
}

}  // namespace

std::string WatchConsentView::repositoryRuleNote(const std::string& repositoryPath,
                                                 const HarnessIdentity& source) {
    return "Also applies to new " + source.displayName + " sessions in " + repositoryPath +
           ". Remove this rule in Settings › Watch.";
}

WatchConsentView::WatchConsentView(const Content& content, AgentIconRenderer* renderer, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("watch-consent"));
    auto* flow = new TextLabel("prompts · commands · diffs  →",
                               {.points = 10, .weight = QFont::DemiBold, .colour = &palette::accent()});
    // The order carries meaning: the arrow in the text points right, from the watched source to
    // the watcher.
    QWidget* path =
        makeTintedBox(makeRowStack({makeWatcherHeadView(content.source, renderer, true, 44), flexible(), flow,
                                    flexible(), makeWatcherHeadView(content.watcher, renderer, true, 44)}),
                      watchColours::pathBox(), 1, nullptr, 1, 12);

    std::string destination = content.provider.recipient;
    // A recipient R with an endpoint E reads "R · E"; without an endpoint the name stands alone.
    if (content.provider.endpoint) destination += " · " + *content.provider.endpoint;
    // The choice between the two phrases is wrapped in std::string because two plain character
    // pointers cannot be joined with +.
    const std::string sentence =
        "Prompts, commands, results and edit excerpts from " +
        std::string(content.linksSubagents ? "this session and linked subagents" : "this session") +
        " go to " + destination + " using the credentials already configured for " +
        content.watcher.displayName + ".";
    // The terms in one box: model, scope, limit and route. Without a rule note the scope line
    // falls back to the sessions the user chooses. A callsPerSession of 20 reads "Stops at 20
    // letter attempts per session."
    QWidget* details = makeTintedBox(
        makeFullWidthColumn(
            {makeWrappingLabel("Letter model · " + content.provider.model, 11, QFont::DemiBold,
                               palette::label()),
             makeWrappingLabel(content.ruleNote.value_or("Applies to sessions you choose to watch."), 11,
                               QFont::Normal, palette::label()),
             makeWrappingLabel(
                 "Stops at " + std::to_string(content.callsPerSession) +
                     " letter attempts per session. An attempt can use more than one provider request.",
                 11, QFont::Normal, palette::label()),
             makeWrappingLabel("Glimagents sends this evidence directly to the provider.", 11, QFont::Normal,
                               palette::label())},
            5),
        watchColours::white(), 0.055, nullptr, 1, 10);

    // The watcher's name is repeated on the button, so the choice names the party it admits. The
    // key signs in both labels are only text at this point.
    confirm_ = new PaneButton(QString::fromStdString("Watch with " + content.watcher.displayName + "  ↩"),
                              PaneButton::Size::regular);
    confirm_->setObjectName(QStringLiteral("watch-consent-confirm"));
    confirm_->setTone(PaneButton::Tone::watch);
    notNow_ = new PaneButton(QStringLiteral("Not now  esc"), PaneButton::Size::regular);
    notNow_->setObjectName(QStringLiteral("watch-consent-not-now"));
    QWidget* buttons = makeEqualButtonRow({confirm_, notNow_});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The list order is the order from top to bottom, with the buttons last so that the terms come
    // before the choice. Adding a part to the layout also makes this view its parent, which then
    // deletes it.
    for (QWidget* part :
         std::vector<QWidget*>{path, makeWrappingLabel(title(content), 15, QFont::DemiBold, palette::label()),
                               makeWrappingLabel(sentence, 12, QFont::Normal, palette::label()), details,
                               makeWrappingLabel("You can revoke this pair in Settings › Watch.", 11,
                                                 QFont::Normal, palette::secondaryLabel()),
                               buttons})
        layout->addWidget(part);
}

}  // namespace glim::app
