/*
 * Accepts connections on one background thread and gives each connection a thread of its own,
 * which reads one request, stores it, asks the handler for the answer, writes it and closes the
 * connection. The handler therefore runs off the test's thread, possibly several times at once,
 * and whatever it refers to must outlive the server. The stored requests and the release flag are
 * shared between threads under one mutex. The port is known as soon as the constructor returns,
 * and destruction waits for all the threads.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the report tests: each request gets the answer
// the test chose for it (or none at all, for a server that accepts and never replies), and
// every request is kept for the test to read.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/HTTPRequest.h"

class LocalHTTPServer {
public:
    struct Request {
        http::Request head;
        std::string body;
    };
    struct Answer {
        int status = 200;
        std::string body;
        // Extra headers only: answer() adds Content-Length and Connection itself.
        std::vector<std::pair<std::string, std::string>> headers;
        bool never = false;  // keep the connection open and never answer
    };
    using Handler = std::function<Answer(const Request&)>;

    // The port is left at 0, so the system picks a free one and getsockname reads it back. The
    // socket listens before the thread starts, so a client can connect at once.
    explicit LocalHTTPServer(Handler handler) : handler_(std::move(handler)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    // Held connections are released first, or their join would never return. The accepting thread
    // is joined before connections_ is walked, because it appends to that list.
    ~LocalHTTPServer() {
        stop_ = true;
        release();
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        for (auto& t : connections_) t.join();
        ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Returns a copy made under the lock, so a test can read it while requests are still coming
    // in.
    std::vector<Request> requests() const {
        std::lock_guard lk(lock_);
        return requests_;
    }
    // Lets connections held by a `never` answer go.
    void release() {
        std::lock_guard lk(lock_);
        // The flag stays set, so an answer held after this point returns at once.
        released_ = true;
        cv_.notify_all();
    }
    static Answer text(int status, std::string body) { return {status, std::move(body), {}, false}; }

private:
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The wait ends after 100 ms at the latest, so that stop_ is noticed without a new
            // connection.
            if (::poll(&p, 1, 100) <= 0) continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            connections_.emplace_back([this, c] { serve(c); });
        }
    }
    void serve(int c) {
        std::string buffer;
        char chunk[65536];
        Request r;
        // 0 means that the head is still incomplete; afterwards it is the offset at which the body
        // starts.
        size_t headEnd = 0;
        while (true) {
            if (!headEnd) {
                http::ParseResult parsed = http::parseRequest(buffer, r.head);
                if (parsed.status == http::ParseStatus::Error) break;
                if (parsed.status == http::ParseStatus::Done) headEnd = parsed.consumed;
            }
            if (headEnd) {
                // An empty value gives 0, so a request without a body is answered as soon as its
                // head is complete. With a head of 100 bytes and a length of 20, the buffer must
                // reach 120.
                const size_t want = size_t(std::atol(r.head.header("content-length").c_str()));
                if (buffer.size() - headEnd >= want) {
                    r.body = buffer.substr(headEnd, want);
                    answer(c, r);
                    break;
                }
            }
            pollfd p{c, POLLIN, 0};
            // A client that sends nothing for five seconds is dropped without an answer.
            if (::poll(&p, 1, 5000) <= 0) break;
            const ssize_t n = ::recv(c, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            buffer.append(chunk, size_t(n));
        }
        ::close(c);
    }
    void answer(int c, const Request& r) {
        {
            // The request is stored before the handler runs, so even one that gets no answer can
            // be read. The lock ends with this block, which lets a handler call requests() itself.
            std::lock_guard lk(lock_);
            requests_.push_back(r);
        }
        Answer a = handler_(r);
        if (a.never) {
            std::unique_lock lk(lock_);
            cv_.wait(lk, [&] { return released_; });
            return;
        }
        std::string head = "HTTP/1.1 " + std::to_string(a.status) + " " + http::statusText(a.status) + "\r\n";
        for (auto& [k, v] : a.headers) head += k + ": " + v + "\r\n";
        head += "Content-Length: " + std::to_string(a.body.size()) + "\r\nConnection: close\r\n\r\n";
        const std::string all = head + a.body;
        ::send(c, all.data(), all.size(), MSG_NOSIGNAL);
    }

    Handler handler_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<std::thread> connections_;
    mutable std::mutex lock_;
    std::condition_variable cv_;
    bool released_ = false;
    std::vector<Request> requests_;
};
