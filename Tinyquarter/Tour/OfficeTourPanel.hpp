#pragma once

#include "GlimDesktop/Floating/FloatingPanel.hpp"

#include <QPointer>
#include <QString>

namespace glim::app {

// One of the tour's windows: a floating panel whose one content view fills it. A passive panel
// lets the mouse through and never takes the keyboard. A panel with a corner radius is opaque
// and rounded by its window shape, as the office bar is; any other is see-through where its
// content paints nothing, which without a compositing manager X11 can only show by cutting the
// window to the painted pixels.
class OfficeTourPanel final : public desktop::FloatingPanel {
public:
    OfficeTourPanel(const QString& title, QWidget* content, bool passive, double cornerRadius = 0);

    // The old content goes once the event loop turns: it may be the button that asked for this.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void cutToPaintedShape();

    QPointer<QWidget> content_;
    bool rounded_;
    bool cutsShape_ = false;
};

}  // namespace glim::app
