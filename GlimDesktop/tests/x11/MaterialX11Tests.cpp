#include "GlimDesktop/Material/Material.hpp"
#include "GlimTesting/QtSettle.hpp"
#include "X11Session.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace glim::desktop {
namespace {

using testing::X11Session;

// A client of its own that takes the compositor's selection, as a compositing manager does.
TEST(MaterialX11, ACompositorIsTheOwnerOfTheScreensSelection) {
    X11Session::shared();
    EXPECT_FALSE(Material::compositorRunning()) << "openbox composites nothing";

    xcb_connection_t* compositor = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(compositor), 0);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(compositor)).data;
    const xcb_window_t owner = xcb_generate_id(compositor);
    xcb_create_window(compositor, XCB_COPY_FROM_PARENT, owner, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const char* name = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        compositor, xcb_intern_atom(compositor, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    ASSERT_NE(atom, nullptr);
    xcb_set_selection_owner(compositor, owner, atom->atom, XCB_CURRENT_TIME);
    std::free(atom);
    std::free(xcb_get_input_focus_reply(compositor, xcb_get_input_focus(compositor), nullptr));
    EXPECT_TRUE(Material::compositorRunning());

    xcb_disconnect(compositor);
    // The server drops the selection with its owner's connection once it notices the connection
    // closed, which on a busy machine can come after the next request of ours.
    EXPECT_TRUE(glim::testing::settle([] { return !Material::compositorRunning(); }));
}

}  // namespace
}  // namespace glim::desktop
