#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <thread>

#include "platform/basics/KXCURLDL.h"
#include "platform/foundation/Log.h"

namespace {
// A tiny HTTP/1.1 server on 127.0.0.1 answering GETs from a fixed table of routes.
class LocalHttpServer {
public:
    struct Route {
        int status;
        std::string body;
        std::string extraHeaders = {};
    };
    explicit LocalHttpServer(std::map<std::string, Route> routes) : routes_(std::move(routes)) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~LocalHttpServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
    }
    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    void run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            serve(client);
            close(client);
        }
    }
    void serve(int client) {
        std::string request;
        char buf[1024];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
            pollfd p{client, POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0) return;
            ssize_t n = read(client, buf, sizeof buf);
            if (n <= 0) return;
            request.append(buf, static_cast<size_t>(n));
        }
        std::string path;
        if (request.rfind("GET ", 0) == 0) path = request.substr(4, request.find(' ', 4) - 4);
        auto it = routes_.find(path);
        Route route = it != routes_.end() ? it->second : Route{404, "not here"};
        std::string reply = "HTTP/1.1 " + std::to_string(route.status) +
                            " X\r\nContent-Length: " + std::to_string(route.body.size()) + "\r\nConnection: close\r\n" +
                            route.extraHeaders + "\r\n" + route.body;
        for (size_t sent = 0; sent < reply.size();) {
            ssize_t n = write(client, reply.data() + sent, reply.size() - sent);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    }

    std::map<std::string, Route> routes_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A loopback port nothing listens on.
int closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

class KXCURLDLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("no_proxy", "127.0.0.1,localhost", 1); }
    LocalHttpServer server{{
        {"/hello", {200, "hello, world"}},
        {"/missing", {404, "no such page"}},
        {"/moved", {302, "", "Location: /hello\r\n"}},
        {"/to-file", {302, "", "Location: file:///etc/hostname\r\n"}},
        {"/binary", {200, std::string("\xff\xfe\x00\x01", 4)}},
        {"/empty", {204, ""}},
    }};
};
}  // namespace

TEST_F(KXCURLDLTest, FetchesFromALocalServer) {
    ASSERT_NE(server.port(), 0);
    struct Case {
        std::string path;
        bool ok;
        long status;
        std::optional<size_t> dataSize;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"/hello", true, 200, 12, "hello, world"},
        {"/moved", true, 200, 12, "hello, world"},
        {"/missing", false, 404, 12, "no such page"},
        {"/binary", true, 200, 4, std::nullopt},
        {"/empty", true, 204, 0, ""},
        {"/to-file", false, 0, std::nullopt, std::nullopt},  // redirect to a refused scheme
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto dl = KXCURLDL::createWithAddress(server.url(c.path));
        EXPECT_EQ(dl->perform(), c.ok);
        EXPECT_EQ(dl->statusCode(), c.status);
        auto data = dl->responseData();
        EXPECT_EQ(data ? std::optional<size_t>(data->size()) : std::nullopt, c.dataSize);
        EXPECT_EQ(dl->responseString(), c.text);
        EXPECT_EQ(dl->errorString().empty(), c.ok);
    }
}

TEST_F(KXCURLDLTest, RefusesOtherSchemesAndReportsTransportFailures) {
    const std::string refused[] = {
        "file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "127.0.0.1/hello", "",
        "javascript:alert(1)"};
    for (const auto& address : refused) {
        SCOPED_TRACE(address);
        auto dl = KXCURLDL::createWithAddress(address);
        EXPECT_FALSE(dl->perform());
        EXPECT_EQ(dl->responseData(), std::nullopt);
        EXPECT_NE(dl->errorString().find("only http and https"), std::string::npos);
    }
    auto dl = KXCURLDL::createWithAddress("http://127.0.0.1:" + std::to_string(closedPort()) + "/hello");
    EXPECT_FALSE(dl->perform());
    EXPECT_EQ(dl->responseData(), std::nullopt);
    EXPECT_EQ(dl->statusCode(), 0);
    EXPECT_FALSE(dl->errorString().empty());
}

TEST_F(KXCURLDLTest, FailureLogsCarryNoCredentials) {
    logging::Capture capture;
    std::string address = server.url("/missing");
    address.insert(7, "user:s3cret@");
    auto dl = KXCURLDL::createWithAddress(address + "?token=abc123");
    EXPECT_FALSE(dl->perform());
    ASSERT_TRUE(capture.contains("/missing"));
    EXPECT_FALSE(capture.contains("s3cret"));
    EXPECT_FALSE(capture.contains("abc123"));
}
