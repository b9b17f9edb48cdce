#pragma once

class QLayout;

namespace glim::app {

// Empties `layout` of the rows of the last render: each is hidden at once, so nothing measures
// or draws it again, and deleted once the event loop turns.
void removeRows(QLayout& layout);

}  // namespace glim::app
