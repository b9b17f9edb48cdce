#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QPointer>
#include <QRectF>
#include <QWidget>

class QPlainTextEdit;

namespace glim::app {

class PaneButton;

// The "Automatic recovery" window: the saved recovery attempts and each harness's availability
// as read-only monospaced text. Escape, Return and keypad Enter close it unless a modifier is
// held. The settings window keeps one controller and forgets it in `onClose`. GUI thread only.
class RecoveryStatusWindowController : public QWidget {
public:
    explicit RecoveryStatusWindowController(const std::string& history);

    std::function<void()> onClose;

    // Replaces the text and shows it from its first line.
    void setHistory(const std::string& history);
    // Sizes the window to the area (Qt coordinates; the parent's screen when none), centres it
    // on the parent inside the area, and brings it to the front.
    void present(QWidget* parent, std::optional<QRectF> area = std::nullopt);
    void dismiss();

    QPlainTextEdit* history() const { return history_; }
    PaneButton* closeButton() const { return closeButton_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the key closes the window; it is then consumed.
    bool dismissesOn(const QKeyEvent& event);
    // Sizes and places the window for the frame it has now.
    void place();

    // What the last `present` asked for, kept until the window manager's frame is known.
    struct Placing {
        QPointer<QWidget> parent;
        std::optional<QRectF> area;
        QSize frameUsed;
    };
    std::optional<Placing> placing_;

    QPlainTextEdit* history_;
    PaneButton* closeButton_;
};

}  // namespace glim::app
