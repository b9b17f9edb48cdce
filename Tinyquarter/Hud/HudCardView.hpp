#pragma once

#include <QWidget>

namespace glim::app {

class HudSurfaceView;

// The card: the surface holding the queue view, with a soft shadow around it while there is a
// veil to cast it on. Without a compositing manager the card is the whole window and has none.
class HudCardView : public QWidget {
public:
    static constexpr int shadowRadius = 18;
    static constexpr int shadowDrop = 6;
    static constexpr double shadowOpacity = 0.22;

    // Puts `content` on the card's surface.
    HudCardView(QWidget& content, QWidget* parent = nullptr);

    HudSurfaceView& surface() { return *surface_; }
    void setShadowed(bool shadowed);
    bool isShadowed() const { return shadowed_; }
    // The card's size around a surface of `surfaceSize`.
    QSize sizeFor(QSize surfaceSize) const;
    // Where the surface sits inside the card.
    QRect surfaceRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int margin() const;

    HudSurfaceView* surface_;
    bool shadowed_ = false;
};

}  // namespace glim::app
