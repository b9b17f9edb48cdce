#pragma once

#include "GlimDesktop/Floating/FloatingPanel.hpp"

#include <QPointer>
#include <QString>

namespace glim::app {

// One of the tour's windows: a floating panel whose one content view fills it. A passive panel
// lets the mouse through and never takes the keyboard.
class OfficeTourPanel final : public desktop::FloatingPanel {
public:
    OfficeTourPanel(const QString& title, QWidget* content, bool passive);

    // The old content goes once the event loop turns: it may be the button that asked for this.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> content_;
};

}  // namespace glim::app
