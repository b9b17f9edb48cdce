#pragma once

#include <QWidget>

#include <cstdint>

namespace glim::desktop {

// A frameless panel that floats over every window on every workspace without taking focus
// from the application the user is typing in. The client moves it; the window manager is never
// asked to keep it on screen, so a tucked bar may sit partly past an edge.
class FloatingPanel : public QWidget {
    Q_OBJECT
public:
    explicit FloatingPanel(QWidget* parent = nullptr);

    // Whether the panel may take keyboard focus, for a text field inside it. Off by default.
    bool acceptsKey() const;
    void setAcceptsKey(bool accepts);
    // Asks for focus; only meaningful while it accepts keys. Clearing `acceptsKey` while the
    // panel has the focus hands it back to `returnTo`, else to the window that had it before.
    void makeKey(const QWidget* returnTo = nullptr);
    // Where the X server has the panel. Under a reparenting window manager Qt may keep the
    // frame's origin (0, 0) for an undecorated window until the client moves it again.
    QRect placedGeometry() const;

protected:
    // Runs before the window is mapped, where the workspace a window starts on is read.
    void showEvent(QShowEvent* event) override;

private:
    void placeOnEveryWorkspace();
    void giveFocusBack();

    bool acceptsKey_ = false;
    // The X window that gets the focus back; 0 for none.
    std::uint32_t focusedBefore_ = 0;
};

}  // namespace glim::desktop
