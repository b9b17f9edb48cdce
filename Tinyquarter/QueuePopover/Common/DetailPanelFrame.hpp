#pragma once

#include "GlimSceneGraph/Geometry/Rect.hpp"

#include <optional>

namespace glim::app {

// The detail panel's frame beside the surface `anchor`, all y-up: right of it with `gap`
// between, top-aligned with it, on the left when the right would pass the edge of `bounds`,
// and always inside `bounds`.
sg::Rect detachedPanelFrame(const sg::Rect& anchor, double width, double height, double gap,
                            const sg::Rect& bounds);
// How wide that panel is: `width` where it fits on one side of `anchor` inside `bounds`; else
// the room on the roomier side when that is at least `narrowest`, so that the panel covers none
// of the surface it belongs to; else (a surface that leaves almost nothing on either side of it)
// `width`, and the panel lies over the surface.
double detachedPanelWidth(const sg::Rect& anchor, double width, double narrowest, double gap,
                          const sg::Rect& bounds);

// How tall scrolling content may grow on a screen whose usable area is `usable`: three
// quarters of it, at least 260; 600 without a screen.
double contentCap(const std::optional<sg::Rect>& usable);

// The height of a detail's scroll view that holds `content` points: all of it when it fits in
// what `contentCap` leaves below the detail's header, else that, never under 80.
int detailScrollHeight(int content, int contentCap);

// The list's height on a card whose other parts take `rest` under a cap of `cap` for the whole
// card: all of `content` when it fits, else what the cap leaves, never under 60 (a row and a half).
int cappedListHeight(int content, int rest, int cap);

}  // namespace glim::app
