#pragma once

namespace glim::app {

// Where a session log or turn card is shown: the session pane's scrolling log, the activity
// rail, or a compact card that does not scroll. It sets the views' metrics.
enum class LogStyle { pane, rail, card };

}  // namespace glim::app
