// Installs the crash writer as the application does, then dies of the signal named by its
// second argument: "segv" (a write to an unmapped address) or "abort".
#include <cstdlib>
#include <cstring>
#include <string>

#include "GlimSystem/Crash/CrashReportWriter.hpp"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    glim::sys::CrashReportWriter::install(
        {.directory = argv[1], .programName = "Glimagents", .appIdentifier = "org.glimagents.Glimagents"});
    if (std::strcmp(argv[2], "abort") == 0) std::abort();
    // An address the compiler cannot see, so the write faults rather than being judged undefined.
    volatile int* nowhere = reinterpret_cast<volatile int*>(std::strtoull("16", nullptr, 10));
    *nowhere = 1;
    return 0;
}
