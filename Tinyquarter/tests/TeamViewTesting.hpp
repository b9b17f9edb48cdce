#pragma once

#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/tests/ProjectArt.hpp"

#include <memory>
#include <string>

#include <QApplication>
#include <QMouseEvent>
#include <QTextDocument>
#include <QWidget>

// Driving the team views as a person and the event loop would.
namespace glim::app::teamfx {

inline std::shared_ptr<AgentIconRenderer> sharedRenderer() {
    return std::make_shared<AgentIconRenderer>(testing::projectRenderer());
}

// Runs what the views posted to the next turn, then deletes what they let go.
inline void nextTurn() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline void press(QWidget& target) {
    const QPointF at(2, 2);
    QMouseEvent event(QEvent::MouseButtonPress, at, target.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&target, &event);
}

// A tooltip as the person reads it.
inline std::string plain(const QString& tooltip) {
    QTextDocument document;
    document.setHtml(tooltip);
    return document.toPlainText().toStdString();
}

}  // namespace glim::app::teamfx
