#include "Tinyquarter/Palette/ControlPalette.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "Tinyquarter/Palette/Palette.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QToolTip>
#include <QWidget>

namespace glim::app {
namespace {

// `ink` as it shows drawn over `surface`.
QColor over(QColor ink, const QColor& surface) {
    const double coverage = ink.alphaF();
    ink.setAlphaF(1);
    return blend(surface, ink, coverage);
}

constexpr const char* followsProperty = "glimFollowsControlPalette";

bool followed(const QWidget& widget) {
    return widget.window()->property(followsProperty).toBool();
}

// A pop-up button shows its list in a window of its own, which Qt gives a menu's palette (the
// application's), not the button's; its items fill every role they inherit from that menu
// palette. Shown, the window and the list itself take the button's palette.
class PopUpListPalette final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* list = static_cast<QWidget*>(watched);
        if (!list->isWindow()) return false;
        const auto* button = qobject_cast<const QComboBox*>(list->parentWidget());
        if (!button || !followed(*button)) return false;
        // Set role by role: an inherited palette sets none, and the items would fall back again.
        const QPalette colours = controlPalette(desktop::appearanceFor(button));
        list->setPalette(colours);
        button->view()->setPalette(colours);
        return false;
    }
};

void followPopUpLists() {
    static PopUpListPalette* const filter = [] {
        auto* made = new PopUpListPalette;
        QCoreApplication::instance()->installEventFilter(made);
        return made;
    }();
    static_cast<void>(filter);
}

// The style draws a check box's edge a shade of the window colour, which in dark appearance is
// as dark as the rows the boxes stand on: an unticked box shows only its fill, at 1.3:1. Over the
// style's own edge this one draws `controlEdge`; a box the keyboard has reached keeps the style's.
class CheckBoxEdgeStyle final : public QProxyStyle {
public:
    explicit CheckBoxEdgeStyle(const QString& base) : QProxyStyle(base) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element != PE_IndicatorCheckBox || widget == nullptr || !followed(*widget)) return;
        if (option->state.testFlag(State_HasFocus) && option->state.testFlag(State_KeyboardFocusChange))
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(palette::controlEdge().in(widget), 1));
        painter->drawRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
        painter->restore();
    }
};

void followCheckBoxEdges() {
    if (dynamic_cast<const CheckBoxEdgeStyle*>(QApplication::style()) != nullptr) return;
    QApplication::setStyle(new CheckBoxEdgeStyle(QApplication::style()->name()));
}

}  // namespace

QPalette controlPalette(const desktop::AppearanceOptions& appearance) {
    const auto value = [&appearance](const Colour& colour) { return colour.resolved(appearance); };
    const QColor window = value(palette::windowBackground());
    const QColor face = value(palette::controlFace());
    const QColor field = value(palette::fieldBackground());
    // The bevels (light, mid, dark, shadow) follow the face and the window.
    QPalette colours(face, window);
    colours.setColor(QPalette::Base, field);
    colours.setColor(QPalette::AlternateBase, window);
    const std::pair<QPalette::ColorRole, QColor> surfaces[] = {
        {QPalette::WindowText, window}, {QPalette::ButtonText, face}, {QPalette::Text, field}};
    for (const auto& [role, surface] : surfaces) {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            colours.setColor(group, role, over(value(palette::label()), surface));
        colours.setColor(QPalette::Disabled, role, value(palette::disabledText()));
    }
    colours.setColor(QPalette::PlaceholderText, over(value(palette::tertiaryLabel()), field));
    colours.setColor(QPalette::Highlight, value(palette::selection()));
    colours.setColor(QPalette::HighlightedText, value(palette::selectedText()));
    colours.setColor(QPalette::Link, value(palette::linkText()));
    colours.setColor(QPalette::LinkVisited, value(palette::linkText()));
    colours.setColor(QPalette::ToolTipBase, field);
    colours.setColor(QPalette::ToolTipText, over(value(palette::label()), field));
    return colours;
}

void followToolTipPalette() {
    const auto apply = [] { QToolTip::setPalette(controlPalette(desktop::Appearance::shared().options())); };
    apply();
    // One program, one connection, however often the program is composed.
    static const QMetaObject::Connection following = QObject::connect(
        &desktop::Appearance::shared(), &desktop::Appearance::changed, QCoreApplication::instance(), apply);
    static_cast<void>(following);
}

void followControlPalette(QWidget& window) {
    followPopUpLists();
    followCheckBoxEdges();
    window.setProperty(followsProperty, true);
    const auto apply = [&window] { window.setPalette(controlPalette(desktop::appearanceFor(&window))); };
    apply();
    QObject::connect(&desktop::Appearance::shared(), &desktop::Appearance::changed, &window, apply);
}

}  // namespace glim::app
