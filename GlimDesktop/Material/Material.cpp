/*
 * Shapes and colours floating windows, and asks the X server whether see-through ones can work.
 * compositorRunning looks for an owner of the screen's compositor selection. apply then either
 * makes the window's background translucent or hangs a RoundedShape on it, which cuts the mask
 * again at each resize. apply and fill need the same translucent flag, or the colour's alpha and
 * the window's would not match.
 */
#include "GlimDesktop/Material/Material.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace glim::desktop {

namespace {

// Keeps the window's shape mask to its rounded outline as it resizes.
class RoundedShape final : public QObject {
public:
    // The window is the parent, so it deletes the shape along with itself and the reference does
    // not outlive it.
    RoundedShape(QWidget& window, double radius) : QObject(&window), window_(window), radius_(radius) {
        setObjectName(QStringLiteral("materialShape"));
        window.installEventFilter(this);
        reshape();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Resize) reshape();
        return false;
    }

private:
    void reshape() {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(window_.rect()), radius_, radius_);
        window_.setMask(QRegion(outline.toFillPolygon().toPolygon()));
    }

    QWidget& window_;
    double radius_;
};

}  // namespace

bool Material::compositorRunning() {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (connection == nullptr) return false;
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    // Null means the DISPLAY variable: ":0.1" gives screen 1 and an atom ending in S1. Text that
    // cannot be parsed counts as screen 0.
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) screen = 0;
    std::free(host);
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    const auto atomCookie =
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.c_str());
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection, atomCookie, nullptr);
    if (atom == nullptr) return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    // Only asked for when it exists: a compositor that ever ran made the atom.
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (owner == nullptr) return false;
    const bool owned = owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

void Material::apply(QWidget& window, double cornerRadius, bool translucent) {
    // The old shape goes first, or its filter would set a mask again at the next resize.
    // RoundedShape has no meta-object of its own, so the object name is what finds it.
    delete window.findChild<RoundedShape*>(QStringLiteral("materialShape"), Qt::FindDirectChildrenOnly);
    window.setAttribute(Qt::WA_TranslucentBackground, translucent);
    if (translucent)
        window.clearMask();
    else
        new RoundedShape(window, cornerRadius);
}

QColor Material::fill(bool translucent, bool dark) {
    QColor colour = dark ? QColor(38, 38, 42) : QColor(236, 236, 238);
    if (translucent) colour.setAlpha(214);
    return colour;
}

}  // namespace glim::desktop
