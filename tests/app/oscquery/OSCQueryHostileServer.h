#pragma once
// Hostile OSCQuery servers on 127.0.0.1 for the client's tests, and a probe of the main queue
// that keeps the longest wait.

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/net/HTTPRequest.h"
#include "platform/net/NetAddress.h"
#include "platform/net/Sockets.h"
#include "platform/net/WebSocket.h"

namespace oscqtest {
// A hostile OSCQuery server's frame: a listener on 127.0.0.1 and a thread per connection, each
// running the serving function given to start(). Its owner calls finish() in its destructor,
// before the members the threads use go.
struct HostileServer {
    std::optional<net::TCPListener> listener = net::TCPListener::listen(net::kLoopback, 0);
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<std::thread> threads;
    std::thread acceptor;

    void start(std::function<void(const net::TCPConnection&)> serve) {
        if (!listener) return;
        acceptor = std::thread([this, serve = std::move(serve)] {
            while (!stop)
                if (auto c = listener->accept(50)) {
                    std::lock_guard lk(lock);
                    threads.emplace_back([serve, conn = std::move(*c)] { serve(conn); });
                }
        });
    }
    void finish() {
        stop = true;
        if (acceptor.joinable()) acceptor.join();
        for (auto& t : threads) t.join();
        threads.clear();
    }
    ~HostileServer() { finish(); }
    uint16_t port() const { return listener ? listener->localPort() : 0; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port()); }

    // Reads a request head; false when it does not come whole.
    bool readHead(const net::TCPConnection& c, std::string& head) const {
        char buf[1024];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const long n = c.read(buf, sizeof buf, 5000);
            if (n <= 0 || stop) return false;
            head.append(buf, size_t(n));
        }
        return true;
    }
    // Answers a WebSocket upgrade with 101; false for a plain request (or a failed write).
    static bool acceptWebSocket(const net::TCPConnection& c, const std::string& head) {
        const auto at = head.find("Sec-WebSocket-Key: ");
        if (at == std::string::npos) return false;
        const std::string key = head.substr(at + 19, head.find("\r\n", at) - at - 19);
        const std::string ok =
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: " +
            websocket::acceptKey(key) + "\r\n\r\n";
        return c.writeAll(ok.data(), ok.size(), 1000);
    }
};

// Every GET gets a tree whose one node has a type string of 1 MB, and the WebSocket sends
// PATH_CHANGED "/" every millisecond (what the client writes is read and dropped).
struct FloodServer : HostileServer {
    std::atomic<long> commands{0};  // PATH_CHANGED sent
    std::atomic<long> trees{0};     // GETs of the tree answered
    std::atomic<bool> flooding{true};
    const std::string tree = R"({"FULL_PATH":"/","CONTENTS":{"x":{"FULL_PATH":"/x","TYPE":")" +
                             std::string(1 << 20, 'f') + R"("},"y":{"FULL_PATH":"/y","TYPE":"f"}}})";

    FloodServer() {
        start([this](const net::TCPConnection& c) { serve(c); });
    }
    ~FloodServer() { finish(); }

    void serve(const net::TCPConnection& c) {
        std::string head;
        if (!readHead(c, head)) return;
        if (head.find("Sec-WebSocket-Key: ") == std::string::npos) {
            const bool info = head.find("HOST_INFO") != std::string::npos;
            const auto reply = http::response(200, "application/json", info ? R"({"NAME":"flood"})" : tree);
            if (!info) ++trees;
            c.writeAll(reply.data(), reply.size(), 5000);
            return;
        }
        if (!acceptWebSocket(c, head)) return;
        const std::string text = R"({"COMMAND":"PATH_CHANGED","DATA":"/"})";
        const auto frame =
            websocket::encodeFrame(websocket::Text, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        auto next = std::chrono::steady_clock::now();
        char buf[4096];
        while (!stop) {
            while (::recv(c.fd(), buf, sizeof buf, MSG_DONTWAIT) > 0) {}
            if (flooding) {
                if (!c.writeAll(frame.data(), frame.size(), 1000)) return;
                ++commands;
            }
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
    }
};

// Probes the main queue every 20 ms and keeps the longest a probe waited past its time.
struct MainQueueProbe : std::enable_shared_from_this<MainQueueProbe> {
    using Clock = std::chrono::steady_clock;
    std::atomic<long> longestMs{0};
    std::atomic<bool> on{true};
    void arm() {
        const auto due = Clock::now() + std::chrono::milliseconds(20);
        dispatch::after(0.02, dispatch::main(), [self = shared_from_this(), due] {
            const long late = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - due).count());
            if (late > self->longestMs) self->longestMs = late;
            if (self->on) self->arm();
        });
    }
};
}  // namespace oscqtest
