/*
 * Reports a fatal signal in two stages. At install time the option strings are copied into static
 * memory, an alternate stack is registered and the signals are hooked; when one arrives, the
 * handler formats a report from that copy in fixed stack buffers, writes it to a new file and
 * raises the signal again. Whatever the handler reaches must stay free of allocation, locks and
 * stdio, because the interrupted code may hold any of them halfway through a change.
 */
#include "GlimSystem/Crash/CrashReportWriter.hpp"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace glim::sys {
namespace {

// A signal added here also needs a case in signalName, or its report says "unknown".
constexpr std::array<int, 5> fatalSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t textCapacity = 4096;

// Everything the handler writes that is known in advance, made at install time.
struct Prepared {
    char directory[textCapacity];
    char programName[256];
    char appIdentifier[textCapacity];
};

Prepared prepared{};
std::atomic<bool> installed{false};
// Must hold the handler's whole call chain: writeReport alone keeps three Buffers of about 9 KiB
// and a 4 KiB path, roughly 31 KiB, all of which grow with textCapacity.
alignas(16) char alternateStack[64 * 1024];

// A small fixed buffer appended to by the handler; never allocates.
struct Buffer {
    // Room for two full-length texts plus the fixed parts. Escaping can need more; whatever does
    // not fit is dropped silently.
    char bytes[2 * textCapacity + 1024];
    std::size_t length = 0;

    void add(const char* text) {
        for (; *text != '\0' && length < sizeof(bytes); ++text) bytes[length++] = *text;
    }
    // `width` is a minimum: 7 with width 2 gives "07", while 1234 with width 2 stays "1234".
    // Digits come out lowest first, so they are stored and then copied backwards.
    void addDigits(std::uint64_t value, int width) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0 && count < 24);
        for (int pad = count; pad < width; ++pad) add("0");
        while (count > 0 && length < sizeof(bytes)) bytes[length++] = digits[--count];
    }
    // A JSON string literal of `text`, escaped as the stored documents are (slashes as \/).
    void addJsonString(const char* text) {
        add("\"");
        for (; *text != '\0'; ++text) {
            const auto c = static_cast<unsigned char>(*text);
            if (c == '"' || c == '\\' || c == '/') {
                const char escaped[3] = {'\\', static_cast<char>(c), '\0'};
                add(escaped);
            } else if (c < 0x20) {
                add("\\u00");
                const char hex[3] = {"0123456789abcdef"[c >> 4], "0123456789abcdef"[c & 0xF], '\0'};
                add(hex);
            } else {
                const char plain[2] = {static_cast<char>(c), '\0'};
                add(plain);
            }
        }
        add("\"");
    }
    void addHex(std::uintptr_t value) {
        add("0x");
        char digits[2 * sizeof(value)];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value & 0xF];
            value >>= 4;
        } while (value > 0);
        while (count > 0 && length < sizeof(bytes)) bytes[length++] = digits[--count];
    }
};

struct CivilTime {
    std::int64_t year;
    unsigned month, day, hour, minute, second;
};

// Days since 1970 to a gregorian date, in plain arithmetic (the C library's gmtime may lock).
CivilTime civil(std::int64_t seconds) {
    std::int64_t days = seconds / 86'400;
    std::int64_t rest = seconds % 86'400;
    // Division truncates toward zero, so times before 1970 need a borrow: -1 second becomes day
    // -1, second 86399.
    if (rest < 0) {
        rest += 86'400;
        --days;
    }
    // Moves day 0 to 1 March of year 0, so that a leap day falls at the end of its counted year. A
    // 400-year era always has 146097 days. For second 86400, day 1 becomes 719469, which is era 4,
    // day 135081 of it.
    days += 719'468;
    const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146'097);
    // Takes out the leap days before dividing: day 1460 closes the fourth year, and (1460 - 1) /
    // 365 gives 3 where 1460 / 365 would give 4.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Five months from March span 153 days, which this line and the next use to avoid a month
    // table. Day 307 of the counted year gives month 10 and day 2, that is 2 January; January and
    // February belong to the next calendar year, hence the + 1 below.
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    return {year,
            month,
            day,
            static_cast<unsigned>(rest / 3600),
            static_cast<unsigned>(rest / 60 % 60),
            static_cast<unsigned>(rest % 60)};
}

void addDate(Buffer& buffer, const CivilTime& time, const char* between, const char* dateSeparator,
             const char* timeSeparator) {
    buffer.addDigits(static_cast<std::uint64_t>(time.year), 4);
    buffer.add(dateSeparator);
    buffer.addDigits(time.month, 2);
    buffer.add(dateSeparator);
    buffer.addDigits(time.day, 2);
    buffer.add(between);
    buffer.addDigits(time.hour, 2);
    buffer.add(timeSeparator);
    buffer.addDigits(time.minute, 2);
    buffer.add(timeSeparator);
    buffer.addDigits(time.second, 2);
}

const char* signalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "unknown";
    }
}

// Reads where the interrupted thread was executing; on other architectures the report's single
// frame is 0x0.
std::uintptr_t programCounter(const void* context) {
    const auto* machine = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(machine->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(machine->uc_mcontext.pc);
#else
    (void)machine;
    return 0;
#endif
}

void writeAll(int descriptor, const Buffer& buffer) {
    std::size_t offset = 0;
    while (offset < buffer.length) {
        const ssize_t count = ::write(descriptor, buffer.bytes + offset, buffer.length - offset);
        if (count < 0 && errno == EINTR) continue;
        // The handler has nobody to report a failed write to, so the file keeps what was written
        // so far.
        if (count <= 0) return;
        offset += static_cast<std::size_t>(count);
    }
}

void writeReport(int signal, const siginfo_t* info, const void* context) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const CivilTime time = civil(now.tv_sec);

    Buffer path;
    path.add(prepared.directory);
    path.add("/");
    path.add(prepared.programName);
    path.add("-");
    addDate(path, time, "-", "-", "");
    path.add("-");
    path.addDigits(static_cast<std::uint64_t>(::getpid()), 1);
    path.add(".ips");
    // add() stops at a full buffer, so a full one may hold a cut path, and it has no room for the
    // terminator.
    if (path.length >= sizeof(path.bytes)) return;
    path.bytes[path.length] = '\0';
    // A second fatal signal in the same process and second produces the same name, so this open
    // fails and the first report stands.
    const int descriptor = ::open(path.bytes, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) return;

    Buffer stamp;
    addDate(stamp, time, " ", "-", ":");
    stamp.add(".");
    // Hundredths of a second: 987654321 ns gives 98.
    stamp.addDigits(static_cast<std::uint64_t>(now.tv_nsec / 10'000'000), 2);
    stamp.add(" +0000");
    stamp.bytes[stamp.length] = '\0';

    Buffer report;
    report.add(R"({"bug_type":"309","bundleID":)");
    report.addJsonString(prepared.appIdentifier);
    report.add(R"(,"timestamp":")");
    report.add(stamp.bytes);
    report.add("\"}\n");
    // Read now rather than at start, so a program that never crashes pays nothing for it.
    char executable[textCapacity] = {};
    const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof(executable) - 1);
    // readlink adds no terminator and returns -1 on failure, which becomes an empty procPath.
    executable[length > 0 ? length : 0] = '\0';
    report.add(R"({"procPath":)");
    report.addJsonString(executable);
    report.add(R"(,"captureTime":")");
    report.add(stamp.bytes);
    report.add(R"(","signal":")");
    report.add(signalName(signal));
    report.add(R"(","faultAddress":")");
    report.addHex(reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr));
    report.add(R"(","frames":[")");
    report.addHex(programCounter(context));
    report.add("\"]}\n");
    writeAll(descriptor, report);
    ::close(descriptor);
}

void handleFatalSignal(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    writeReport(signal, info, context);
    errno = savedErrno;
    // The disposition was reset on entry: returning re-runs a faulting instruction, and a raised
    // signal is delivered on return, either way with the default action.
    ::raise(signal);
}

// Cuts text to capacity - 1 bytes, so a 300-byte program name keeps 255. `capacity` must be at
// least 1.
void copy(char* target, std::size_t capacity, const std::string& text) {
    const std::size_t length = std::min(text.size(), capacity - 1);
    std::memcpy(target, text.data(), length);
    target[length] = '\0';
}

}  // namespace

void CrashReportWriter::install(const Options& options) {
    if (installed.exchange(true)) return;
    // Filled before any handler is registered, so a signal never sees half-copied strings.
    copy(prepared.directory, sizeof(prepared.directory), options.directory);
    copy(prepared.programName, sizeof(prepared.programName), options.programName);
    copy(prepared.appIdentifier, sizeof(prepared.appIdentifier), options.appIdentifier);

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof(alternateStack);
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = handleFatalSignal;
    // SA_ONSTACK lets the handler run even when the fault is an exhausted normal stack.
    // SA_RESETHAND restores the default action on entry, which the closing raise() relies on to
    // end the process.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : fatalSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace glim::sys
