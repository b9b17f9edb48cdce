#pragma once

#include <string>

namespace glim::sys {

// Writes a crash report when the process dies of SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT,
// then lets the signal end the process as it would have. The handler runs on an alternate
// stack, uses write(2) and nothing that allocates or locks, and writes only into a folder that
// already exists, so without one (crash reports off) nothing is written. A report holds the
// program's path, the time, the signal and the faulting address: never the environment, the
// arguments, the working directory or the host name.
//
// The file, "<program>-YYYY-MM-DD-HHMMSS-<pid>.ips" (mode 0600, never replacing one), is two
// JSON objects: a header line {"bug_type":"309","bundleID":…,"timestamp":…} and a body
// {"procPath":…,"captureTime":…,"signal":…,"frames":[…]}.
struct CrashReportWriter {
    CrashReportWriter() = delete;

    struct Options {
        std::string directory;      // where reports go
        std::string programName;    // "Glimagents" or "glim"
        std::string appIdentifier;  // the header's "bundleID"
    };

    // Once per process, early in main; later calls change nothing.
    static void install(const Options& options);
};

}  // namespace glim::sys
