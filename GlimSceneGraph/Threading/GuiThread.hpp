#pragma once

namespace glim::sg {

// Nodes, scenes and views belong to the Qt GUI thread. Debug builds stop at the first call
// from another thread; before a QCoreApplication exists there is no GUI thread to compare with.
void assertGuiThread();

}  // namespace glim::sg
