#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <string>
#include <vector>

namespace glim::app::testing {

// Every plain window without a title shown while it lives. Each window of the program has a
// title; an untitled one is a widget shown before it was given a parent, which maps for a moment
// as a window of its own, and the window manager hands it the keyboard.
class WindowFlashes final : public QObject {
public:
    WindowFlashes() { qApp->installEventFilter(this); }
    WindowFlashes(const WindowFlashes&) = delete;
    WindowFlashes& operator=(const WindowFlashes&) = delete;
    ~WindowFlashes() override { qApp->removeEventFilter(this); }

    // The object names of the widgets that flashed, in order.
    const std::vector<std::string>& seen() const { return seen_; }
    std::string listed() const {
        std::string names;
        for (const std::string& name : seen_) names += " " + name;
        return names;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        const auto* widget = static_cast<const QWidget*>(watched);
        if (!widget->isWindow() || widget->windowType() != Qt::Window || !widget->windowTitle().isEmpty())
            return false;
        // Qt's own window that a tray embeds.
        if (widget->inherits("QSystemTrayIconSys")) return false;
        std::string name = widget->objectName().isEmpty() ? widget->metaObject()->className()
                                                          : widget->objectName().toStdString();
        for (const QObject* child : widget->children())
            if (child->isWidgetType())
                name += "/" + (child->objectName().isEmpty() ? std::string(child->metaObject()->className())
                                                             : child->objectName().toStdString());
        seen_.push_back(name);
        return false;
    }

private:
    std::vector<std::string> seen_;
};

}  // namespace glim::app::testing
