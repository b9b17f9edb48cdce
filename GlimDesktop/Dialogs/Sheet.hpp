#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QDialog>
#include <QPointer>
#include <QString>

namespace glim::desktop {

// One small dark dialog whose contents and keys the caller wires, answered once with a response.
// X11 has no sheets: over a visible parent that shows no other sheet it is window-modal and
// transient for the parent; otherwise it is application-modal, on top, centred on the pointer's
// screen and activated. GUI thread only.
class Sheet : public QDialog {
    Q_OBJECT

public:
    // The response of Escape, the cancel action and a close by the window manager.
    static constexpr int cancel = 0;

    struct Request {
        QWidget* content = nullptr;  // owned by the sheet once given
        int width = 0;               // of the content area
        // Fixed content height; none: the content's own height plus the margins.
        std::optional<int> height{};
        std::string title{};
        QWidget* parent = nullptr;
    };

    // What a key press asks of a sheet, first match wins: Escape cancels; Return and keypad Enter
    // submit; a digit 1 to 9 without Ctrl, Alt or Super (Shift may be held) selects a number.
    struct KeyStroke {
        enum class Kind { cancel, submit, number, other };
        Kind kind = Kind::other;
        int number = 0;
        bool operator==(const KeyStroke&) const = default;
    };
    static KeyStroke keyStrokeFor(int key, Qt::KeyboardModifiers modifiers, const QString& text);

    // Makes, sizes and shows a sheet; `configure` runs before it shows, `done` once with the
    // response after it closed. The sheet deletes itself after `done`.
    static Sheet* present(Request request, const std::function<void(Sheet&)>& configure,
                          std::function<void(int response)> done);

    // Number keys; the key goes on to the dialog when this is unset or answers false.
    std::function<bool(int number)> selectNumber;
    // Return and keypad Enter; passed on when unset.
    std::function<void()> submit;

    // Ends the sheet with `response`; only the first call counts.
    void finish(int response);
    bool isFinished() const { return !done_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Every way out, a close by the window manager included, ends in finish.
    void done(int response) override;

private:
    Sheet(QWidget* parent, bool onParent);

    std::function<void(int)> done_;
    // The window that had the keyboard when the sheet came, which gets it back.
    QPointer<QWidget> keyWindowBefore_;
};

}  // namespace glim::desktop
