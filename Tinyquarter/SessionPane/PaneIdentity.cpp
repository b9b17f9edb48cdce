/*
 * Builds the lines of the identity band once, then changes just their text, colour and visibility.
 * show() fills them from a card and its labelled rows and has two shapes: an approval hides the
 * subtitle line and puts the marker and the wait beside the name, while any other card keeps the
 * subtitle line for the state pill and detail. Between such calls showWait() moves the wait text
 * alone. showNobody() strips the band down to one line of text, and the next show() sets the
 * hidden lines again.
 */
#include "Tinyquarter/SessionPane/PaneIdentity.hpp"

#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/AgentIcon/PixelImageView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Pane/PanePortraitView.hpp"
#include "Tinyquarter/SessionPane/PaneRows.hpp"
#include "Tinyquarter/SessionPane/PillView.hpp"
#include "Tinyquarter/SessionPane/PortraitOfCard.hpp"
#include "Tinyquarter/SessionPane/StatusText.hpp"
#include "Tinyquarter/SessionPane/ToneColour.hpp"
#include "Tinyquarter/Watch/WatchBudgetStatusView.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace glim::app {

namespace {

// Width of the empty spacer that leads the subtitle and harness lines while a glyph is shown;
// without a glyph the spacer shrinks to 0.
constexpr int glyphIndent = 24;

std::optional<std::string> valueOf(const RowsByLabel& rows, const std::string& label) {
    const auto found = rows.find(label);
    return found == rows.end() ? std::nullopt : std::optional(found->second.value);
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : " \u00b7 ") + part;
    return text;
}

}  // namespace

PaneIdentity::PaneIdentity(QVBoxLayout& band, const Colour& secondary) : band_(band) {
    auto* identityLine = new QWidget;
    QHBoxLayout* identity = lineLayout(identityLine, 6);
    stateGlyph_ = new PixelImageView;
    stateGlyph_->setObjectName(QStringLiteral("stateGlyph"));
    stateGlyph_->setFixedSize(16, 16);
    nameLabel_ = new TextLabel("", {.points = 13, .weight = QFont::DemiBold});
    nameLabel_->setObjectName(QStringLiteral("paneName"));
    blockedMarker_ =
        new TextLabel("BLOCKED", {.points = 9, .weight = QFont::DemiBold, .colour = &palette::warning()});
    dwellLabel_ = new TextLabel("", {.points = 11, .colour = &secondary});
    dwellLabel_->setObjectName(QStringLiteral("approval-dwell"));
    identity->addWidget(stateGlyph_, 0, Qt::AlignVCenter);
    identity->addWidget(nameLabel_, 1);
    identity->addWidget(blockedMarker_, 0, Qt::AlignVCenter);
    identity->addWidget(dwellLabel_, 0, Qt::AlignVCenter);
    identity->addStretch(0);

    subtitleLine_ = new QWidget;
    QHBoxLayout* subtitle = lineLayout(subtitleLine_, 7);
    pillBox_ = new PillView;
    pillBox_->setObjectName(QStringLiteral("pillBox"));
    QHBoxLayout* pill = lineLayout(pillBox_, 0);
    pill->setContentsMargins(6, 2, 4, 2);
    statePill_ = new TextLabel("", {.points = 9, .weight = QFont::DemiBold});
    statePill_->setObjectName(QStringLiteral("statePill"));
    pill->addWidget(statePill_);
    pillBox_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    stateDetail_ = new TextLabel("", {.points = 11});
    stateDetail_->setObjectName(QStringLiteral("stateDetail"));
    harnessLine_ = new QWidget;
    QHBoxLayout* harness = lineLayout(harnessLine_, 0);
    harnessLabel_ = new TextLabel("", {.points = 11, .colour = &secondary});
    harnessLabel_->setObjectName(QStringLiteral("harnessLabel"));
    // The spacers must go in before the pill, detail and harness label are added below, since a
    // box layout places widgets in the order they are added.
    for (QHBoxLayout* indented : {subtitle, harness}) {
        auto* indent = new QWidget;
        indent->setFixedSize(0, 1);
        lineIndents_.push_back(indent);
        indented->addWidget(indent);
    }
    subtitle->addWidget(pillBox_, 0, Qt::AlignVCenter);
    subtitle->addWidget(stateDetail_, 0, Qt::AlignVCenter);
    subtitle->addStretch(1);
    harness->addWidget(harnessLabel_, 1);
    watchLine_ = new WatchBudgetStatusView;
    watchLine_->setObjectName(QStringLiteral("watchLine"));
    routingLabel_ =
        new TextLabel("Passthrough \u00b7 answer in the original harness",
                      {.points = 10.5, .weight = QFont::Medium, .colour = &palette::secondaryLabel()});
    routingLabel_->setObjectName(QStringLiteral("routingLabel"));
    for (QWidget* each : {identityLine, subtitleLine_, harnessLine_, static_cast<QWidget*>(watchLine_),
                          static_cast<QWidget*>(routingLabel_)})
        band_.addWidget(each);
    // Both start hidden. show() sets the routing note from the card but does not touch the Watch
    // line, which is reached through watchLine().
    watchLine_->hide();
    routingLabel_->hide();
}

// Covers the two labels built with the secondary colour; the routing note takes its colour from
// the palette and the state labels take theirs from the tone in show().
void PaneIdentity::setSecondaryColour(const Colour& secondary) {
    harnessLabel_->setColour(secondary);
    dwellLabel_->setColour(secondary);
}

void PaneIdentity::show(const SessionCard& card, const RowsByLabel& rows, AgentIconRenderer* icons,
                        const std::optional<std::string>& working, const std::optional<std::string>& waited) {
    // The glyph stays empty without a renderer or when the card has no portrait state. The image
    // is then cleared, the view hidden and the line indents closed up, so no gap is left where the
    // glyph was.
    std::optional<PixelImage> glyph;
    if (icons) {
        if (const std::optional<PortraitState> state = PanePortraitView::state(portraitCard(card))) {
            glyph = icons->stateBadge(*state);
            stateGlyph_->setAccessibleName(PanePortraitView::stateWord(*state));
        }
    }
    stateGlyph_->setImage(glyph);
    stateGlyph_->setVisible(glyph.has_value());
    for (QWidget* indent : lineIndents_) indent->setFixedWidth(glyph ? glyphIndent : 0);

    const std::string name = valueOf(rows, "title").value_or(card.harnessName);
    nameLabel_->setText(name);
    nameLabel_->setToolTipText(name);
    std::vector<std::string> harness;
    if (rows.contains("title")) harness.push_back(card.harnessName);
    if (const std::optional<std::string> repo = valueOf(rows, "repo")) harness.push_back(*repo);
    harnessLabel_->setText(joined(harness));
    harnessLabel_->setToolTipText(joined(harness));
    harnessLine_->show();
    routingLabel_->setVisible(card.isPassthrough);

    const auto state = rows.find("state");
    if (state != rows.end()) {
        auto [word, detail] = splitStatusText(state->second.value);
        // The working text replaces the detail even when the status had none, which also makes the
        // detail visible below. The pill's tool tip still carries the whole status.
        if (working) detail = working;
        const std::string pill = QString::fromStdString(word).toUpper().toStdString();
        statePill_->setText(pill);
        statePill_->setToolTipText(state->second.value);
        statePill_->setColour(toneColour(state->second.tone));
        pillBox_->setStroke(toneColour(state->second.tone));
        pillBox_->show();
        stateDetail_->setText(detail.value_or(""));
        stateDetail_->setToolTipText(detail.value_or(""));
        stateDetail_->setColour(stateDetailColour(state->second.tone));
        stateDetail_->setVisible(detail.has_value());
    } else {
        pillBox_->hide();
        stateDetail_->hide();
    }
    // A wait being present is what marks an approval, even if its text is empty. Hiding the
    // subtitle line also hides the pill and detail inside it, whatever the branch above chose for
    // them.
    const bool approval = waited.has_value();
    band_.setSpacing(approval ? 2 : 4);
    blockedMarker_->setVisible(approval);
    dwellLabel_->setVisible(approval);
    subtitleLine_->setVisible(!approval);
    if (approval) {
        dwellLabel_->setText(*waited);
        // An approval names the harness in this line even when the name above already fell back to
        // it, so the text set earlier is replaced.
        harness.clear();
        harness.push_back(card.harnessName);
        if (const std::optional<std::string> repo = valueOf(rows, "repo")) harness.push_back(*repo);
        harnessLabel_->setText(joined(harness));
        harnessLabel_->setToolTipText(joined(harness));
    }
}

void PaneIdentity::showNobody() {
    nameLabel_->setText("Nobody selected");
    nameLabel_->setToolTipText("");
    stateGlyph_->hide();
    blockedMarker_->hide();
    dwellLabel_->hide();
    for (QWidget* indent : lineIndents_) indent->setFixedWidth(0);
    subtitleLine_->hide();
    harnessLine_->hide();
    watchLine_->hide();
    routingLabel_->hide();
    harnessLabel_->setText("");
}

void PaneIdentity::showWait(bool question, const std::string& waited) {
    if (question) {
        // Qt reports a widget as not visible when a parent is hidden too, so a detail that show()
        // hid, or one inside a hidden subtitle line, keeps its text.
        if (stateDetail_->isVisible()) stateDetail_->setText("waiting " + waited);
    } else {
        dwellLabel_->setText(waited);
    }
}

}  // namespace glim::app
