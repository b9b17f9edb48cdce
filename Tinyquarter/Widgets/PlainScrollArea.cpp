#include "Tinyquarter/Widgets/PlainScrollArea.hpp"

#include <QScrollArea>

namespace glim::app {

QScrollArea* plainScrollArea(const char* name, QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QString::fromUtf8(name));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // Set after: a scroll area fills its content with the toolkit's window colour, whatever the
    // appearance.
    content->setAutoFillBackground(false);
    return scroll;
}

}  // namespace glim::app
