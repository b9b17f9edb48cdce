#pragma once

#include "Tinyquarter/Widgets/PaneButton.hpp"

#include <functional>
#include <vector>

#include <QAbstractButton>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace glim::app {

struct PaneMenuItem {
    QString label;
    QString key;  // may be empty
    PaneButton::Tone tone = PaneButton::Tone::neutral;
    bool isEnabled = true;
    QString id;  // keeps the cursor on the same action when the list changes

    // The label, and two spaces and the key when there is one.
    QString title() const;
    bool operator==(const PaneMenuItem&) const = default;
};

// One action of a pane menu; draws itself (label, key, cursor mark, tints).
class PaneMenuRow : public QAbstractButton {
public:
    explicit PaneMenuRow(PaneMenuItem item, QWidget* parent = nullptr);

    std::function<void()> onPress;
    bool isCursor = false;
    const PaneMenuItem& item() const { return item_; }
    bool isHovering() const { return hovering_; }
    int preferredWidth() const;
    QSize sizeHint() const override;
    QColor textColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    PaneMenuItem item_;
    bool hovering_ = false;
};

// The small pop-up list of actions a pane opens over itself. It never takes focus: its owner
// reads the keys and drives it through moveCursor and runCurrent; rows can be clicked.
// Always drawn light.
class PaneMenuView : public QWidget {
public:
    explicit PaneMenuView(QWidget* parent = nullptr);

    std::function<void(const PaneMenuItem&)> onRun;

    const std::vector<PaneMenuItem>& items() const { return items_; }
    void setItems(std::vector<PaneMenuItem> items);
    int cursor() const { return cursor_; }
    const std::vector<PaneMenuRow*>& rows() const { return rows_; }
    void moveCursor(int step);
    void runCurrent();
    int preferredWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void run(const PaneMenuItem& item);
    void refreshCursor();

    std::vector<PaneMenuItem> items_;
    int cursor_ = 0;
    std::vector<PaneMenuRow*> rows_;
    QVBoxLayout* stack_;
};

}  // namespace glim::app
