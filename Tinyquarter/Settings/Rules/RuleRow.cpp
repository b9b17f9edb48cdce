/*
 * Builds one rule's widgets once in the constructor and afterwards only rewrites them: configure
 * sets the texts, applyExpansion the open or closed look, and both end in fitLabels because either
 * can change the widths. Click, Return, Space and the accessible action meet in toggleExpanded;
 * the remove button and the context menu meet in removeTapped. The row changes no rule itself: it
 * reports through onToggle and onRemove, and either callback may be unset.
 */
#include "Tinyquarter/Settings/Rules/RuleRow.hpp"

#include "GlimSystem/Core/Error.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "Tinyquarter/Keys/KeyStrokeFromQt.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Settings/Form/SettingsForm.hpp"
#include "Tinyquarter/Settings/Rules/ApprovalRuleListing.hpp"
#include "Tinyquarter/Settings/Rules/SymbolButton.hpp"
#include "Tinyquarter/Widgets/FocusRing.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace glim::app {
namespace {

constexpr int leading = 14;
constexpr int trailing = 12;
constexpr int removeWidth = 18;
constexpr int removeGap = 10;
constexpr int metaGap = 12;
// The detail ends where the meta label ends, before the remove button.
constexpr int detailWidth = settingsForm::blockWidth - leading - trailing - removeWidth - removeGap;

// The repository is stored as a file URL; text that does not convert to a path is shown as it
// stands.
std::string path(const ApprovalRule& rule) {
    return sys::pathFromFileURL(rule.repository).value_or(rule.repository);
}

std::string timeText(const DateTimeFormatter& formatter, Date date) {
    try {
        return formatter.format(date);
    } catch (const Error& error) {
        // A date outside the calendar, written by hand into the file.
        return error.description();
    }
}

// The style takes the colour's address, not its value, so pass a colour that lives on, as the
// palette's do.
TextLabel* label(double points, const Colour& colour, bool monospaced = false) {
    TextLabel::Style style;
    style.points = points;
    style.colour = &colour;
    style.monospaced = monospaced;
    return new TextLabel("", style);
}

}  // namespace

RuleRow::RuleRow(const ApprovalRule& rule, bool expanded, Date now, const DateTimeFormatter& formatter)
    : rule_(rule),
      expanded_(expanded),
      formatter_(formatter),
      command_(label(12, palette::label(), true)),
      meta_(label(11, palette::secondaryLabel())),
      detail_(label(11, palette::secondaryLabel())),
      remove_(new SymbolButton("minus.circle", 13, palette::secondaryLabel())) {
    setMinimumHeight(32);
    // Tab reaches it; a click, which toggles it anyway, leaves no ring behind.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleRole(*this, QAccessible::Grouping);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(leading, 8, trailing, 8);
    stack->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    line->addWidget(command_, 1, Qt::AlignTop);
    line->addSpacing(metaGap);
    // Read, change and write back, so the points and colour chosen in label() stay.
    TextLabel::Style metaStyle = meta_->style();
    metaStyle.alignment = Qt::AlignRight;
    meta_->setStyle(metaStyle);
    meta_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    line->addWidget(meta_, 0, Qt::AlignTop);
    line->addSpacing(removeGap);
    remove_->setFixedSize(removeWidth, 16);
    remove_->setSymbol("minus.circle", "Remove");
    remove_->setToolTip("Remove rule");
    remove_->setObjectName(QString::fromStdString(rule.id.uuidString()));
    remove_->setAccessibleDescription(QString::fromStdString("Remove rule " + rule.command));
    connect(remove_, &QAbstractButton::clicked, this, [this] { removeTapped(); });
    line->addWidget(remove_, 0, Qt::AlignTop);
    stack->addLayout(line);
    TextLabel::Style detailStyle = detail_->style();
    // A cap of 0 means any number of lines.
    detailStyle.lines.lineCap = 0;
    detail_->setStyle(detailStyle);
    detail_->setSelectable(true);
    auto* detailLine = new QHBoxLayout;
    // The right margin of 18 + 10 = 28 ends the text where the meta label ends; detailWidth counts
    // on the same sum.
    detailLine->setContentsMargins(0, 0, removeWidth + removeGap, 0);
    detailLine->addWidget(detail_);
    stack->addLayout(detailLine);
    // The texts go in first, so that applyExpansion fits the labels with both their final text and
    // their final style.
    configure(rule, now);
    applyExpansion();
}

// Also called on a row already on show, to refresh its texts without a rebuild; it leaves
// expanded_ alone.
void RuleRow::configure(const ApprovalRule& rule, Date now) {
    rule_ = rule;
    const bool prefix = rule.match == ApprovalRuleMatch::prefix;
    // A prefix rule for "git log" reads "git log …" here; rule_.command stays bare, so copying
    // never picks up the ellipsis.
    command_->setText(prefix ? rule.command + " \u2026" : rule.command);
    // A rule that was never used is dimmed.
    command_->setColour(rule.lastUsedAt ? palette::label() : palette::secondaryLabel());
    const std::string meta =
        rule.harnessName + " \u00b7 " + ApprovalRuleListing::lastUsedText(rule.lastUsedAt, now);
    meta_->setText(meta);
    const std::string use =
        rule.lastUsedAt ? "Last used " + timeText(formatter_, *rule.lastUsedAt) : "Never used";
    detail_->setText(
        std::string(prefix ? "Starts with \u2014 matches this command followed by any further arguments."
                           : "Exactly \u2014 matches this command with these arguments and no others.") +
        "\n" + rule.command + " in " + path(rule) + "\nSaved " + timeText(formatter_, rule.createdAt) +
        " \u00b7 " + use);
    setToolTip(expanded_ ? QString() : QStringLiteral("Click for details"));
    setAccessibleName(QString::fromStdString(std::string(prefix ? "Starts with" : "Exactly") + " " +
                                             rule.command + ", " + meta));
    // A new last-use text can be wider or narrower, which changes the room left for the command.
    fitLabels();
}

// Closed, the command is cut to one line and its tool tip holds the whole; open, it wraps without
// a cap and needs no tip.
void RuleRow::applyExpansion() {
    detail_->setVisible(expanded_);
    TextLabel::Style style = command_->style();
    style.lines.lineCap = expanded_ ? 0 : 1;
    // Breaking at any character lets a long path or argument without spaces wrap inside the row.
    style.lines.wrap = expanded_ ? TextLabel::Wrap::character : TextLabel::Wrap::word;
    style.lines.truncation = TextLabel::Truncation::tail;
    command_->setStyle(style);
    command_->setToolTipText(expanded_ ? "" : rule_.command);
    layout()->setContentsMargins(leading, 8, trailing, expanded_ ? 10 : 8);
    fitLabels();
}

// Wrapping labels get their height for the width they have: the row's width is the page's.
void RuleRow::fitLabels() {
    // The meta label takes exactly the width it asks for, and the command gets the rest: with a
    // meta text 100 wide that is detailWidth - 112.
    const int metaWidth = meta_->sizeHint().width();
    meta_->setFixedWidth(metaWidth);
    if (!expanded_) {
        // Drops the height fitted while open, which would otherwise keep the closed row tall.
        command_->setMinimumHeight(0);
        return;
    }
    // Clamped at 0, since a long harness name could leave less than nothing.
    settingsForm::fitted(command_, std::max(0, detailWidth - metaWidth - metaGap));
    settingsForm::fitted(detail_, detailWidth);
}

// The callback comes last because its receiver may measure the row, which must already have its
// new layout.
void RuleRow::toggleExpanded() {
    expanded_ = !expanded_;
    applyExpansion();
    setToolTip(expanded_ ? QString() : QStringLiteral("Click for details"));
    if (onToggle) onToggle(rule_.id, expanded_);
}

void RuleRow::removeTapped() {
    // The button goes along so that the receiver can disable it while the removal runs.
    if (onRemove) onRemove(rule_.id, remove_);
}

void RuleRow::copyCommand() const {
    QGuiApplication::clipboard()->setText(QString::fromStdString(rule_.command));
}

// A press on the details selects their text there; it never reaches the row.
void RuleRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    toggleExpanded();
}

void RuleRow::keyPressEvent(QKeyEvent* event) {
    const KeyStroke stroke = keyStrokeFor(*event);
    // Space with a modifier held is not taken and goes on to QWidget.
    if (isPlainReturn(stroke) ||
        (stroke.named == KeyStroke::Named::space && stroke.modifiers == KeyStroke::Modifiers{})) {
        toggleExpanded();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RuleRow::paintEvent(QPaintEvent*) {
    if (!showsFocusRing(*this)) return;
    QPainter painter(this);
    drawFocusRing(painter, QRectF(rect()).adjusted(2, 2, -2, -2), 6, palette::accent().in(this));
}

QStringList RuleRow::accessibleActionNames() const {
    return {expanded_ ? QStringLiteral("Hide details") : QStringLiteral("Show details")};
}

// The name must fit the present state: "Show details" sent to an open row does nothing instead of
// closing it.
void RuleRow::doAccessibleAction(const QString& name) {
    if (accessibleActionNames().contains(name)) toggleExpanded();
}

// Only the first click of a sequence toggles.
void RuleRow::mouseDoubleClickEvent(QMouseEvent* event) {
    // QWidget's own handler would call mousePressEvent, and a double click would open the row and
    // close it again.
    event->accept();
}

void RuleRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction("Copy Command", this, [this] { copyCommand(); });
    menu.addAction("Remove Rule", this, [this] { removeTapped(); });
    menu.exec(event->globalPos());
}

}  // namespace glim::app
