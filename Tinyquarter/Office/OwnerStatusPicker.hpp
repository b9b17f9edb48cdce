#pragma once

#include "GlimCore/Model/OwnerStatus.hpp"
#include "GlimSceneGraph/Geometry/Rect.hpp"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <vector>

namespace glim::app {

// Where the owner's status picker opens for a click at `point` in `room`, both y-up in the
// office's terms: below the point when it fits, else above, and 6 points inside the room.
sg::Rect statusPickerFrame(sg::Point point, const sg::Rect& room);

// One status of the picker: a check mark for the current one, its dot and its title. It is lit
// while the pointer rests on it or it has the keyboard, which Space and Return choose it with.
class OwnerStatusRow final : public QAbstractButton {
public:
    OwnerStatusRow(OwnerStatus status, bool current, QWidget* parent);

    OwnerStatus status() const { return status_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    OwnerStatus status_;
    bool hovering_ = false;
};

// The owner's status menu outside the office window: a small panel drawn in the office. It
// hands the chosen status on once and is closed by its owner. Once its window has the keyboard,
// the rows take it as a menu's do: Up, Down and Tab go round them, Escape asks to close.
class OwnerStatusPicker final : public QWidget {
public:
    static constexpr double width = 150;
    static constexpr double rowHeight = 24;

    OwnerStatusPicker(OwnerStatus current, std::function<void(OwnerStatus)> chosen, QWidget* parent);

    static double height() { return rowHeight * static_cast<double>(allOwnerStatuses.size()) + 32; }

    // Escape pressed while a row has the keyboard.
    std::function<void()> onEscape;
    // Gives the keyboard to the current status's row.
    void focusCurrent();
    // Moves the keyboard `step` rows on, round from the last to the first.
    void moveFocus(int step);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    std::vector<OwnerStatusRow*> rows_;
    OwnerStatus current_;
};

}  // namespace glim::app
