#pragma once

#include "GlimCore/Rules/ApprovalRule.hpp"
#include "GlimSystem/Time/Date.hpp"
#include "GlimSystem/Time/DateTimeFormatter.hpp"
#include "Tinyquarter/Widgets/Accessibility.hpp"

#include <functional>

#include <QWidget>

class QAbstractButton;
class QGridLayout;

namespace glim::app {

class SymbolButton;
class TextLabel;

// One always-allow rule: its command, harness and last use on one line; a single click, Space or
// Return, or the accessible action "Show details" opens the details (what it matches, where, when
// it was saved and last used, text that can be selected and copied), and "Hide details" closes them.
class RuleRow : public QWidget, public AccessibleActions {
    Q_OBJECT

public:
    // `formatter` writes the saved and last-use times; it must outlive the row.
    RuleRow(const ApprovalRule& rule, bool expanded, Date now, const DateTimeFormatter& formatter);

    std::function<void(const UUID& rule, QAbstractButton* button)> onRemove;
    // After the row opened (true) or closed.
    std::function<void(const UUID& rule, bool expanded)> onToggle;

    // The rule's texts as of `now`.
    void configure(const ApprovalRule& rule, Date now);
    void toggleExpanded();
    void removeTapped();
    void copyCommand() const;

    const ApprovalRule& rule() const { return rule_; }
    bool isExpanded() const { return expanded_; }
    TextLabel& commandLabel() const { return *command_; }
    TextLabel& metaLabel() const { return *meta_; }
    TextLabel& detailLabel() const { return *detail_; }
    SymbolButton& removeButton() const { return *remove_; }

    // AccessibleActions
    QStringList accessibleActionNames() const override;
    void doAccessibleAction(const QString& name) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void applyExpansion();
    void fitLabels();

    ApprovalRule rule_;
    bool expanded_;
    const DateTimeFormatter& formatter_;
    QGridLayout* grid_;
    TextLabel* command_;
    TextLabel* meta_;
    TextLabel* detail_;
    SymbolButton* remove_;
};

}  // namespace glim::app
