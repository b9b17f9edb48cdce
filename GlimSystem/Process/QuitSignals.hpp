#pragma once

namespace glim::sys {

// SIGTERM, SIGINT and SIGHUP turned into a readable descriptor for an event loop: the handler only
// writes a byte to a socket. One per process; while it lives the signals no longer end the
// process, and its end restores their default.
class QuitSignals {
public:
    // Throws SystemError.
    QuitSignals();
    ~QuitSignals();

    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // Readable once a signal arrived.
    int fd() const;
    // Takes what the signals wrote, so the descriptor stops being readable.
    void drain() const;
};

}  // namespace glim::sys
