#pragma once

#include <QString>

namespace glim::desktop {

// The title of the program's own message boxes: the edition's name as people read it
// ("Glimagents"), never the lower-case program name the toolkit would take.
QString productTitle();

}  // namespace glim::desktop
