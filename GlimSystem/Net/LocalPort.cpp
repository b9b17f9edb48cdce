/*
 * Serves one-line requests on a Unix socket from a single background thread, and holds the
 * matching client call. open takes the lock, clears a stale socket, binds, and then starts that
 * thread in serve. The loop there polls the waker, the listener and the unfinished connections
 * together, and passes finished lines to answer one after another. answer runs the handler on a
 * task of its own and waits for it under a time limit, sharing an Answer that outlives whichever
 * side finishes first.
 */
#include "GlimSystem/Net/LocalPort.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "GlimSystem/Concurrency/Task.hpp"
#include "GlimSystem/Core/SystemError.hpp"
#include "GlimSystem/Files/FileLock.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/PrivateFolder.hpp"
#include "GlimSystem/Log/Log.hpp"
#include "GlimSystem/Net/LineIntake.hpp"
#include "GlimSystem/Net/UnixAddress.hpp"
#include "GlimSystem/Net/UnixListener.hpp"
#include "GlimSystem/Net/UnixSocket.hpp"
#include "GlimSystem/Net/Waker.hpp"

namespace glim::sys {

namespace {

// An empty or relative path is refused before the file system is asked, since a relative one would
// depend on the working directory.
bool isPrivateDirectoryOfOurs(const std::string& path) {
    if (path.empty() || path.front() != '/') return false;
    const std::optional<PathInfo> status = statIfAny(path);
    return status && isOwnPrivateFolder(*status);
}

// Under a parent that everyone can write to, the name may already be someone else's: it is only
// taken when it is a real directory, ours, with exactly the mode we would have given it.
std::optional<std::string> sharedTemporaryDirectory() {
    const std::string path = fmt::format("{}/glimagents-{}", P_tmpdir, ::geteuid());
    // An existing name is not a failure here; the checks below decide whether it can be used.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    struct stat status {};
    // lstat does not follow a symbolic link, so a link planted under this name fails the directory
    // test even if it points to a folder of ours.
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    // The mask 07777 includes the set-id and sticky bits, so 0755 and 01700 are both refused.
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & 07777) != 0700)
        return std::nullopt;
    return path;
}

// Credentials that cannot be read count as another user's, so the connection is closed.
bool isOurUser(const UnixSocket& socket) {
    try {
        return socket.peerCredentials().uid == ::geteuid();
    } catch (const SystemError&) {
        return false;
    }
}

// What a handler task hands back to the serving thread.
struct Answer {
    std::mutex mutex;
    // The _any variant is needed for a wait that a stop token can end.
    std::condition_variable_any ready;
    bool done = false;
    std::optional<std::string> reply{};
};

}  // namespace

LocalPortTakenError::LocalPortTakenError(const std::string& path)
    : Error(fmt::format("another process already serves {}", path)) {}

std::optional<std::string> localPortDirectory() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && isPrivateDirectoryOfOurs(runtime))
        return std::string(runtime);
    if (const std::string user = fmt::format("/run/user/{}", ::geteuid()); isPrivateDirectoryOfOurs(user))
        return user;
    return sharedTemporaryDirectory();
}

std::optional<std::string> localPortPath(std::string_view name) {
    const std::optional<std::string> directory = localPortDirectory();
    if (!directory) return std::nullopt;
    std::string path = fmt::format("{}/{}", *directory, name);
    if (path.size() > UnixAddress::maxPathBytes) return std::nullopt;
    return path;
}

// What the serving thread works on. The lock is declared first and so destroyed last, after the
// listener. budget is initialised from limits and must stay declared after it.
struct LocalPort::Serving {
    Serving(FileLock held, UnixListener bound, Handler body, Limits chosen)
        : lock(std::move(held)),
          listener(std::move(bound)),
          waker(Waker::create()),
          handler(std::move(body)),
          limits(chosen),
          budget(limits.budget ? limits.budget : ConnectionBudget::shared()) {}

    ~Serving() {
        // The thread has to end before the socket file goes, as it still uses the listener and the
        // waker. The unlink happens while the lock is held, so it cannot remove the socket of a
        // next host.
        serving.reset();
        ::unlink(listener.path().c_str());
    }

    void serve(std::stop_token stop);
    void answer(UnixSocket& connection, std::string request, std::vector<Task>& abandoned,
                std::stop_token stop);

    FileLock lock;
    UnixListener listener;
    Waker waker;
    Handler handler;
    Limits limits;
    std::shared_ptr<ConnectionBudget> budget;
    std::optional<Task> serving{};
};

void LocalPort::Serving::serve(std::stop_token stop) {
    // poll may wait without a time limit; a stop request would go unnoticed until the next event
    // if it did not wake the loop.
    const std::stop_callback wakeOnStop(stop, [this] { waker.wake(); });
    LineIntake intake({.subject = fmt::format("the socket {}", listener.path()),
                       .log = Log("local-port"),
                       .limits = {.lineBytes = limits.requestBytes, .lineTime = limits.requestTime},
                       .clock = Clock::system(),
                       .budget = budget,
                       .welcome = isOurUser},
                      waker);
    // Handlers that overran their limit, asked to stop; they are joined here, never waited for
    // while a requester waits.
    std::vector<Task> abandoned;
    std::vector<pollfd> fds;
    while (!stop.stop_requested()) {
        // The set is rebuilt for each poll, with the waker at index 0. The intake appends after it
        // and remembers its own indexes into this vector, so nothing may be reordered before
        // collect.
        fds.assign(1, {waker.fd(), POLLIN, 0});
        intake.addToPollSet(fds, &listener);
        if (::poll(fds.data(), fds.size(), intake.pollTimeout()) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Drained before collect, so a wake that comes while connections are being read makes the
        // next poll return at once.
        if (fds[0].revents & POLLIN) waker.drain();
        for (LineIntake::Request& request : intake.collect(fds, &listener)) {
            // A request that ended without its line feed may be cut short, so it is not handed to
            // the handler.
            if (request.ended || stop.stop_requested()) continue;
            answer(request.socket, std::move(request.line), abandoned, stop);
        }
    }
}

void LocalPort::Serving::answer(UnixSocket& connection, std::string request, std::vector<Task>& abandoned,
                                std::stop_token stop) {
    auto answer = std::make_shared<Answer>();
    // The task may outlive this call, so it owns its copies of the handler and the text and shares
    // the Answer instead of referring to locals.
    Task task([answer, body = handler, text = std::move(request)](std::stop_token handlerStop) {
        std::optional<std::string> reply = body(text, handlerStop);
        const std::lock_guard guard(answer->mutex);
        answer->reply = std::move(reply);
        answer->done = true;
        answer->ready.notify_all();
    });
    std::unique_lock guard(answer->mutex);
    // Ends when the reply is in, the time is up or the port stops, and tells whether the reply is
    // in. With the default 45 s, a reply after 44 s is sent and one after 46 s is dropped.
    const bool done = answer->ready.wait_for(guard, stop, limits.handlerTime, [&] { return answer->done; });
    std::optional<std::string> reply = done ? std::move(answer->reply) : std::nullopt;
    guard.unlock();
    if (!done) {
        task.cancel();
        // Moved out instead of destroyed here, so that the next request does not wait for this
        // handler to finish.
        abandoned.push_back(std::move(task));
        return;
    }
    if (!reply) return;
    try {
        connection.writeAll(*reply + "\n", limits.replyTime);
    } catch (const Error&) {
        // The requester left or stopped reading: it has its own time limit and reports it.
    }
}

std::unique_ptr<LocalPort> LocalPort::open(const std::string& path, Handler handler, Limits limits) {
    // Called for its check alone, so that an unusable path fails before a lock file is made for
    // it.
    UnixAddress::forPath(path);
    FileLock lock = [&] {
        try {
            return FileLock::tryOnce(path + ".lock");
        } catch (const FileLockBusyError&) {
            throw LocalPortTakenError(path);
        }
    }();
    // Must come after the lock and before the bind: the lock shows that no live host owns the
    // file, and a leftover file would make the bind fail.
    removeStaleSocket(path);
    auto serving =
        std::make_unique<Serving>(std::move(lock), UnixListener::listen(path), std::move(handler), limits);
    // The Serving object stays at the same heap address when its unique_ptr is moved, so the
    // thread can keep this pointer. The thread starts after construction because it uses the
    // members at once.
    Serving* raw = serving.get();
    serving->serving.emplace([raw](std::stop_token stop) { raw->serve(std::move(stop)); });
    return std::unique_ptr<LocalPort>(new LocalPort(std::move(serving)));
}

LocalPort::LocalPort(std::unique_ptr<Serving> serving) : serving_(std::move(serving)) {}

LocalPort::~LocalPort() = default;

const std::string& LocalPort::path() const {
    return serving_->listener.path();
}

// line must hold no line feed, as the host takes the first one for the end of the request.
// Connecting, sending and reading are limited separately: with the defaults, 2 s, 2 s and 45 s.
LocalPort::Exchange LocalPort::request(const std::string& path, std::string_view line, ClientLimits limits) {
    using Outcome = Exchange::Outcome;
    std::optional<UnixSocket> connection;
    try {
        connection = UnixSocket::connect(path, limits.sendTime);
    } catch (const SocketTimeoutError&) {
        // A connect that times out does not prove that nobody listens, so it is kept apart from
        // the other connect failures.
        return Exchange{.outcome = Outcome::noReply};
    } catch (const Error&) {
        return Exchange{.outcome = Outcome::noListener};
    }
    // A socket of another user at our path is not our host, whatever it would answer.
    if (!isOurUser(*connection)) return Exchange{.outcome = Outcome::noListener};
    try {
        std::string bytes(line);
        bytes += '\n';
        connection->writeAll(bytes, limits.sendTime);
        LineRead reply = connection->readLine(limits.replyBytes, limits.replyTime);
        // A host that closes without replying, as it does when its handler returns none or
        // overruns, ends up here too.
        if (reply.status != LineRead::Status::line) return Exchange{.outcome = Outcome::noReply};
        return Exchange{.outcome = Outcome::replied, .reply = std::move(reply.text)};
    } catch (const Error&) {
        return Exchange{.outcome = Outcome::noReply};
    }
}

}  // namespace glim::sys
