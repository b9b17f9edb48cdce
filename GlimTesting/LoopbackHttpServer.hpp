#pragma once

#include <httplib.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace glim::testing {

// An HTTP server on 127.0.0.1 at a free port, serving on its own thread from construction until
// destruction. A test server holds one as its last member, so serving stops before the members its
// handlers use are gone.
class LoopbackHttpServer {
public:
    // `routes` adds the handlers before serving starts; `name` says which server failed to start.
    LoopbackHttpServer(const std::string& name, const std::function<void(httplib::Server&)>& routes) {
        routes(server_);
        server_.Get("/ready", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("ready", "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Answered only once the accept loop runs, after which stop() is sure to end it.
        httplib::Client client("127.0.0.1", port_);
        client.set_connection_timeout(60);
        client.set_read_timeout(60);
        if (!client.Get("/ready")) {
            stop();
            throw std::runtime_error("the test " + name + " server did not start");
        }
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;
    ~LoopbackHttpServer() { stop(); }

    int port() const { return port_; }

    // "http://127.0.0.1:<port>".
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    void stop() {
        server_.stop();
        thread_.join();
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace glim::testing
