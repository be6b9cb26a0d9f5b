#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>

#include "app/control/oscquery/OSCQueryJSON.h"
#include "app/oscquery/KXOSCQueryServer.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"
#include "platform/net/NetAddress.h"
#include "platform/net/OSCPacket.h"
#include "platform/net/Sockets.h"
#include "platform/net/WebSocket.h"
#include "tests/support/TestEnvironment.h"

namespace {
// Calls done about every 2 ms until it holds or the time is up. Some callers pass conditions that
// act as well as test, such as refilling connections or publishing a value, so done must bear
// being called repeatedly. The last call after the loop catches a condition that came true during
// the final sleep.
bool waitFor(const std::function<bool()>& done, int ms = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// Returns what the shell command wrote to its standard output. The deleter pclose waits for the
// command to end. If popen fails, the pointer is null, the loop is skipped and the result is
// empty.
std::string run(const std::string& cmd) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    std::array<char, 4096> buf;
    while (p && fgets(buf.data(), buf.size(), p.get())) out += buf.data();
    return out;
}

// A connection from the source address (any of 127.0.0.0/8) that has sent the bytes, or -1.
int connectFromSending(const std::string& source, uint16_t port, const std::string& bytes) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{}, to{};
    // The source port stays 0, so the kernel picks a free one and many connections can share a
    // source address.
    from.sin_family = to.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    to.sin_addr.s_addr = htonl(net::kLoopback);
    to.sin_port = htons(port);
    // Binding before connecting is what fixes the source address the server sees. A short send
    // counts as a failure, while empty bytes send nothing and pass, which connectFrom() relies on
    // to get a bare connection. MSG_NOSIGNAL keeps a connection the server has already closed from
    // ending the test process with SIGPIPE.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != ssize_t(bytes.size())) {
        ::close(fd);
        return -1;
    }
    // The caller owns the descriptor and has to close it.
    return fd;
}

// Whether the peer has sent anything or closed the connection.
bool peerAnsweredOrClosed(int fd) {
    // The timeout of 0 makes this a look at the present state, and nothing is read, so the data
    // stays for a later read. Unread bytes of whatever kind count, a ping as much as a close
    // frame, and so do socket errors.
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    return ::poll(&p, 1, 0) != 0;
}

// A WebSocket client written for the tests: handshake, masked frames out, frames in.
class WSClient {
public:
    // A null result means either that no TCP connection was made, which leaves reply untouched, or
    // that the server answered something other than 101, in which case reply holds the head it
    // sent.
    static std::unique_ptr<WSClient> connect(uint16_t port, const std::string& extraHeaders, std::string* reply) {
        auto c = net::TCPConnection::connectTo({net::kLoopback, port}, 2000);
        if (!c) return nullptr;
        return handshake(std::move(*c), extraHeaders, reply);
    }
    // From a source address of 127.0.0.0/8 of the caller's choice.
    static std::unique_ptr<WSClient> connectFrom(const std::string& source, uint16_t port) {
        const int fd = connectFromSending(source, port, "");
        if (fd < 0) return nullptr;
        return handshake(net::TCPConnection(net::FileDescriptor(fd)), "", nullptr);
    }
    // Takes over an open connection and upgrades it. The key is fixed, so the accept value in the
    // reply is fixed too, and one test compares it. An empty host still sends a Host line, with
    // nothing after the colon.
    static std::unique_ptr<WSClient> handshake(net::TCPConnection c, const std::string& extraHeaders,
                                               std::string* reply, const std::string& host = "127.0.0.1") {
        const std::string req = "GET / HTTP/1.1\r\nHost: " + host +
                                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
                                extraHeaders + "\r\n";
        c.writeAll(req.data(), req.size());
        std::string head;
        // The head is read one byte at a time so that reading stops exactly at the blank line. A
        // larger read could swallow the first frame behind it, which reader_ would then miss.
        char ch;
        while (head.find("\r\n\r\n") == std::string::npos && c.read(&ch, 1, 2000) == 1) head += ch;
        if (reply) *reply = head;
        if (head.rfind("HTTP/1.1 101", 0) != 0) return nullptr;
        return std::unique_ptr<WSClient>(new WSClient(std::move(c)));
    }
    bool answeredOrClosed() const { return peerAnsweredOrClosed(socket_.fd()); }
    void send(websocket::Opcode op, const std::string& payload) {
        // The WebSocket protocol requires frames from a client to be masked. Fixed mask bytes are
        // enough here and keep the frames the same from run to run.
        const uint8_t mask[4] = {9, 8, 7, 6};
        auto f = websocket::encodeFrame(op, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), mask);
        socket_.writeAll(f.data(), f.size());
    }
    void sendRaw(const std::vector<uint8_t>& bytes) { socket_.writeAll(bytes.data(), bytes.size()); }
    // The next message, or nullopt after timeoutMs.
    std::optional<websocket::Message> next(int timeoutMs) {
        websocket::Message m;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // The reader is asked before the socket, since one read can bring several frames and the
        // later ones wait in reader_. The deadline covers the whole message, so a frame arriving
        // in pieces does not extend it. A closed or failed connection also ends in nullopt, before
        // the time is up.
        while (!reader_.next(m)) {
            const int left = int(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            if (left <= 0) return std::nullopt;
            uint8_t buf[4096];
            const long n = socket_.read(buf, sizeof buf, left);
            if (n <= 0) return std::nullopt;
            reader_.feed(buf, size_t(n));
        }
        return m;
    }
    // Shuts the socket down without a close frame, unlike closeAndWait().
    void close() { socket_.shutdown(); }
    // Sends a close and waits for the server to end the connection.
    bool closeAndWait() {
        // The payload is the status code 1000, a normal closure, high byte first: 3 * 256 + 232.
        send(websocket::Close, std::string("\x03\xe8", 2));
        // Frames still under way, such as pings, values and the server's own close, are read and
        // dropped first. After that a read result of 0 means the stream has ended, and a second
        // read at the end reports it again if next() has already met it.
        while (next(2000)) {}
        char ch;
        return socket_.read(&ch, 1, 2000) == 0;
    }
    // Resets the connection (an abortive close).
    void abort() {
        // Lingering switched on with a time of 0 makes closing the socket send a reset and discard
        // unsent data. It has to be set before socket_ is replaced, as the replacement is what
        // closes the old descriptor.
        const linger hard{1, 0};
        ::setsockopt(socket_.fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        socket_ = net::TCPConnection(net::FileDescriptor(-1));
    }

private:
    explicit WSClient(net::TCPConnection c) : socket_(std::move(c)) {}
    net::TCPConnection socket_;
    websocket::FrameReader reader_{false};
};

// Holds a manager with one slider node and a server made from that manager. SetUp() starts the
// server with the default options and the fixture's shorter head deadline; base is the URL of the
// server started last.
class OSCQueryServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        J5OSCManager::Options mo;
        mo.bindAddress = net::kLoopback;
        // The bases come from the process id, so test processes running side by side tend to start
        // at different ports. Process 1000 gets 20000 + 7000 = 27000 here and 40000 + 13000 =
        // 53000 for the web server. The two bases stay within 20000 to 39999 and 40000 to 59999,
        // so they never coincide.
        mo.oscQueryInPortBase = uint16_t(20000 + (getpid() * 7) % 20000);
        manager = J5OSCManager::make(OSCAddressSpace::make(), mo);
        auto& space = manager->oscQueryAddressSpace();
        auto slider = space->findNodeForAddress("/OSCQUERY/surface/slider", true);
        slider->setNodeType(kOSCNodeTypeNumber);
        slider->setTypeTagString("f");
        slider->setOSCDescription("Slider");
        slider->setRange(Value::array({Value::dictionary({{"MIN", Value(0.0)}, {"MAX", Value(1.0)}})}));
        // Dispatching a message gives the node its current value, the 0.5 that the GET tests read
        // back.
        auto m = OSCMessage::createWithAddress("/OSCQUERY/surface/slider");
        m->addFloat(0.5f);
        slider->dispatchMessage(m);
        startServer({});
    }
    // Starts the server with these deadlines (short ones keep the tests quick).
    void startServer(KXOSCQueryServer::Options so) {
        // SetUp() has already started a server by the time a test calls this, so the old one is
        // shut down before its successor is made.
        if (server) server->prepareToBeDeleted();
        so.bindAddress = net::kLoopback;
        so.portBase = uint16_t(40000 + (getpid() * 13) % 20000);
        // A deadline left at its default becomes one second. A test that wants a longer one sets
        // it explicitly, as those that hold unfinished requests do with 60000.
        if (so.headDeadlineMs == KXOSCQueryServer::Options{}.headDeadlineMs) so.headDeadlineMs = 1000;
        server = KXOSCQueryServer::make(manager, so);
        ASSERT_TRUE(server->start());
        // The port is asked for once the server has started, since portBase is just where it
        // begins.
        base = "http://127.0.0.1:" + std::to_string(server->webServerPort());
    }
    void TearDown() override {
        // The server was made from the manager, so it goes first.
        server->prepareToBeDeleted();
        manager->prepareToBeDeleted();
    }
    // The arguments become part of a shell command, so callers quote what the shell would split.
    // The time limit turns a server that hangs into a failed expectation.
    std::string curl(const std::string& args) { return run("curl -s --max-time 5 " + args); }
    Ref<J5OSCManager> manager;
    Ref<KXOSCQueryServer> server;
    std::string base;
};

// Text that does not parse gives a default Value, so the expectations that follow fail instead of
// an exception ending the test.
Value parseJSON(const std::string& text) { return oscqueryjson::valueFromString(text).value_or(Value()); }
}  // namespace

TEST_F(OSCQueryServerTest, CurlGetsTheNamespaceAttributesAndHostInfo) {
    const Value root = parseJSON(curl(base + "/"));
    ASSERT_TRUE(root.isDictionary()) << curl(base + "/");
    EXPECT_EQ(root["FULL_PATH"].toString(), "/");
    const Value slider = root["CONTENTS"]["OSCQUERY"]["CONTENTS"]["surface"]["CONTENTS"]["slider"];
    EXPECT_EQ(slider["TYPE"].toString(), "f");
    EXPECT_EQ(slider["DESCRIPTION"].toString(), "Slider");
    EXPECT_DOUBLE_EQ(slider["VALUE"].at(0).toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(slider["RANGE"].at(0)["MAX"].toDouble(), 1.0);

    // Asking for one attribute returns it without the others: TYPE, present in the full reply
    // above, has to be missing here.
    const Value value = parseJSON(curl(base + "/OSCQUERY/surface/slider?VALUE"));
    EXPECT_DOUBLE_EQ(value["VALUE"].at(0).toDouble(), 0.5);
    EXPECT_FALSE(value.has("TYPE"));

    const Value info = parseJSON(curl(base + "/?HOST_INFO"));
    EXPECT_EQ(info["NAME"].toString(), "JEXO5-OSCQuery");
    EXPECT_EQ(info["OSC_TRANSPORT"].toString(), "UDP");
    ASSERT_TRUE(manager->oscQueryInPort());
    // The port told to clients is the manager's UDP input, where OSC messages go, not the port
    // this reply came from.
    EXPECT_EQ(info["OSC_PORT"].toInt(), manager->oscQueryInPort()->port());
    // An extension that is not supported is listed as false, like TAGS, so the size counts
    // supported and unsupported ones together.
    EXPECT_EQ(info["EXTENSIONS"].size(), 14u);
    EXPECT_TRUE(info["EXTENSIONS"]["LISTEN"].toBool());
    EXPECT_FALSE(info["EXTENSIONS"]["TAGS"].toBool());
}

TEST_F(OSCQueryServerTest, UnknownPathsTraversalAndHugeHeadsAreRefused) {
    // Each entry is a path, or curl options followed by a path, with the status expected for it.
    // --path-as-is stops curl from resolving the dot segments itself, which would send the server
    // a harmless path and test nothing.
    const std::pair<std::string, std::string> cases[] = {
        {"/nothing/here", "404"},
        {"/OSCQUERY/surface/slider?NOPE", "204"},
        {"--path-as-is /../../../../etc/passwd", "404"},
        {"--path-as-is /%2e%2e/%2e%2e/etc/passwd", "404"},
        {"/OSCQUERY/*", "404"},
        {"-H 'X-Big: " + std::string(20000, 'a') + "' /", "431"},
        {"-X POST /", "405"},
    };
    for (const auto& [args, code] : cases) {
        std::string a = args;
        const size_t slash = a.rfind(" /");
        a = slash == std::string::npos ? base + a : a.substr(0, slash + 1) + base + a.substr(slash + 1);
        // The body goes to a file so that the output holds the status code alone.
        const std::string out = curl("-o '" + ::testing::TempDir() + "oscq-body' -w '%{http_code}' " + a);
        EXPECT_EQ(out, code) << args.substr(0, 60);
    }
    EXPECT_EQ(curl("--path-as-is " + base + "/../../../../etc/passwd").find("root:"), std::string::npos);
}

TEST_F(OSCQueryServerTest, ListenedValuesStreamPerConnection) {
    std::string reply;
    auto a = WSClient::connect(server->webServerPort(), "", &reply);
    ASSERT_TRUE(a) << reply;
    EXPECT_NE(reply.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo="), std::string::npos);
    auto b = WSClient::connect(server->webServerPort(), "", nullptr);
    ASSERT_TRUE(b);
    const std::string path = "/OSCQUERY/surface/slider";
    // The same LISTEN is sent twice on purpose: the checks below expect one frame for a published
    // value, not two.
    a->send(websocket::Text, R"({"COMMAND":"LISTEN","DATA":"/OSCQUERY/surface/slider"})");
    a->send(websocket::Text, R"({"COMMAND":"LISTEN","DATA":"/OSCQUERY/surface/slider"})");
    b->send(websocket::Text, R"({"COMMAND":"LISTEN","DATA":"/OSCQUERY/absent"})");
    b->send(websocket::Text, R"({"COMMAND":"IGNORE","DATA":"/OSCQUERY/surface/slider"})");
    // Commands are handled some time after they are sent, and a value published before the LISTEN
    // is in place would not reach the client.
    ASSERT_TRUE(waitFor([&] { return server->wasAskedToListenToAddress(path); }));

    auto m = OSCMessage::createWithAddress(path);
    m->addFloat(0.75f);
    server->publishValue(m);
    auto got = a->next(2000);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->opcode, websocket::Binary);
    std::vector<Ref<OSCMessage>> msgs;
    oscpacket::parse(got->payload.data(), got->payload.size(), [&](const Ref<OSCMessage>& x) { msgs.push_back(x); });
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_FLOAT_EQ(msgs[0]->value()->floatValue(), 0.75f);
    EXPECT_FALSE(a->next(100));  // one record per address: one frame, not two
    EXPECT_FALSE(b->next(100));  // b never listened; its IGNORE did not stop a

    // OSC sent over the WebSocket reaches the published node.
    auto in = OSCMessage::createWithAddress(path);
    // Binary frames carry OSC packets, while text frames carry the JSON commands. The sender need
    // not listen to the address itself: b has no LISTEN for it.
    in->addFloat(0.125f);
    const auto bytes = oscpacket::encodeMessage(*in);
    b->send(websocket::Binary, std::string(bytes.begin(), bytes.end()));
    auto node = manager->oscQueryAddressSpace()->findNodeForAddress(path);
    EXPECT_TRUE(
        waitFor([&] { return node->lastReceivedValue() && node->lastReceivedValue()->floatValue() == 0.125f; }));

    a->send(websocket::Text, R"({"COMMAND":"IGNORE","DATA":"/OSCQUERY/surface/slider"})");
    EXPECT_TRUE(waitFor([&] { return !server->wasAskedToListenToAddress(path); }));
    // The client listens again so that the disconnect that follows has something to end; after the
    // IGNORE the next check would pass without it.
    a->send(websocket::Text, R"({"COMMAND":"LISTEN","DATA":"/OSCQUERY/surface/slider"})");
    ASSERT_TRUE(waitFor([&] { return server->wasAskedToListenToAddress(path); }));
    a->close();  // a disconnect ends its stream
    EXPECT_TRUE(waitFor([&] { return !server->wasAskedToListenToAddress(path); }));
    server->stop();
    EXPECT_FALSE(server->wasAskedToListenToAddress(path));
}

TEST_F(OSCQueryServerTest, ForeignOriginsAndOversizedFramesAreRefused) {
    std::string reply;
    EXPECT_FALSE(WSClient::connect(server->webServerPort(), "Origin: http://evil.example\r\n", &reply));
    EXPECT_EQ(reply.rfind("HTTP/1.1 403", 0), 0u) << reply;
    // A page served from the server's own address and port counts as the same origin, so this
    // header has to be let through.
    const std::string own = "Origin: http://127.0.0.1:" + std::to_string(server->webServerPort()) + "\r\n";
    auto c = WSClient::connect(server->webServerPort(), own, &reply);
    ASSERT_TRUE(c) << reply;
    // A frame header announcing 2 MB: the server closes with 1009 before any payload.
    c->sendRaw({0x82, 0xFF, 0, 0, 0, 0, 0, 0x20, 0, 0, 1, 2, 3, 4});
    // The 14 bytes just sent are a header without payload: 0x82 is a final binary frame, 0xFF the
    // mask bit with 127, which announces a 64-bit length, then 0x200000 = 2097152 in eight bytes,
    // then the four mask bytes. An answer now shows that the server judged the length without
    // waiting for the data.
    auto closing = c->next(2000);
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->opcode, websocket::Close);
    ASSERT_EQ(closing->payload.size(), 2u);
    // The close payload begins with the status code, high byte first: 0x03 and 0xF1 make 3 * 256 +
    // 241 = 1009.
    EXPECT_EQ((closing->payload[0] << 8) | closing->payload[1], 1009);
}

namespace {
// Reads one whole reply (the server closes after it), or what came within timeoutMs.
std::string readReply(net::TCPConnection& c, int timeoutMs) {
    // The deadline covers the whole reply, so a server sending a byte now and then cannot stretch
    // it. What has arrived is returned in every case, so an incomplete reply shows up in the
    // caller's comparison.
    std::string out;
    char buf[4096];
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int left =
            int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0) return out;
        const long n = c.read(buf, sizeof buf, left);
        if (n <= 0) return out;
        out.append(buf, size_t(n));
    }
}

// Sends the bytes as they are on a fresh connection, which closes on return. Without a connection
// the result is empty, and that fails the callers' test for a status line at the start.
std::string request(uint16_t port, const std::string& bytes, int timeoutMs = 3000) {
    auto c = net::TCPConnection::connectTo({net::kLoopback, port}, 2000);
    if (!c) return {};
    c->writeAll(bytes.data(), bytes.size());
    return readReply(*c, timeoutMs);
}
}  // namespace

TEST_F(OSCQueryServerTest, TricklingClientsDoNotKeepANewClientFromItsAnswer) {
    // Every slot taken by a client sending its head at 6 bytes a second, for as long as it likes.
    const uint16_t port = server->webServerPort();
    std::vector<net::TCPConnection> slow;
    for (int i = 0; i < KXOSCQueryServer::kMaxConnections; ++i)
        if (auto c = net::TCPConnection::connectTo({net::kLoopback, port}, 2000)) slow.push_back(std::move(*c));
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        // Each round sends one more byte, the first of head, on every held connection, so no
        // request ever reaches its blank line. One byte per 166 ms is about 6 a second.
        for (const std::string head = "GET / HTTP/1.1\r\nX-Slow: "; !done;) {
            for (auto& c : slow) c.writeAll(head.data(), 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(166));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    std::string reply;
    // The first attempts may be turned away while the slots are taken. The fixture's head deadline
    // of one second is far below the 20 seconds allowed here, so slow clients run out of time long
    // before the test does.
    while (reply.rfind("HTTP/1.1 200", 0) != 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        reply = request(port, "GET /?HOST_INFO HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        if (reply.rfind("HTTP/1.1 200", 0) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The thread runs until it sees done, and it uses slow and done by reference, so it has to be
    // joined before they go. An early return between its start and this join would destroy a
    // running std::thread, which ends the process; hence the result is checked after the join.
    done = true;
    trickle.join();
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << "no answer within 20 s; last reply: " << reply.substr(0, 80);
}

TEST_F(OSCQueryServerTest, OnlyAddressesAndThisMachinesNamesAreAnsweredAsTheHost) {
    KXOSCQueryServer::Options so;
    // The capitals and the final dot are deliberate: the case "desk.example" below has to match
    // this entry, so names are compared without regard to either.
    so.allowedHosts = {"stage.example", "Desk.Example."};
    startServer(so);
    const uint16_t port = server->webServerPort();
    const std::string p = ":" + std::to_string(port);
    // One byte is held back from gethostname(), so the name is terminated by a zero even if it is
    // cut short.
    char own[256] = {0};
    ASSERT_EQ(::gethostname(own, sizeof own - 1), 0);
    const std::string self = own;
    struct Case {
        std::string host;  // the Host line, "" for none
        const char* version;
        bool answered;
    };
    // The refused names include ones that merely begin with an accepted name or address, such as
    // "localhost.evil.example", so a comparison by prefix would fail. The last four are malformed:
    // an unclosed bracket, a port that is no number, two ports, and 123456, which is above 65535.
    const Case cases[] = {
        {"127.0.0.1" + p, "1.1", true},
        {"127.0.0.1", "1.1", true},
        {"127.0.0.1:", "1.1", true},
        {"10.1.2.3" + p, "1.1", true},  // a LAN client names the machine by its address
        {"[::1]" + p, "1.1", true},
        {"[fe80::1]", "1.1", true},
        {"LOCALHOST" + p, "1.1", true},
        {"localhost.", "1.1", true},
        {self + p, "1.1", true},
        {self + ".local" + p, "1.1", true},
        {"stage.example" + p, "1.1", true},
        {"desk.example", "1.1", true},
        {"", "1.0", true},
        {"evil.example", "1.1", false},
        {"evil.example" + p, "1.0", false},
        {"127.0.0.1.evil.example" + p, "1.1", false},
        {"localhost.evil.example", "1.1", false},
        {self + ".evil.example", "1.1", false},
        {"stage.example.evil.example", "1.1", false},
        {"[::1", "1.1", false},
        {"[::1]:x", "1.1", false},
        {"127.0.0.1:80:80", "1.1", false},
        {"127.0.0.1:123456", "1.1", false},
    };
    for (const Case& k : cases) {
        // An empty host leaves the line out altogether. That case uses HTTP/1.0, where a request
        // needs no Host.
        const std::string head = "GET /?HOST_INFO HTTP/" + std::string(k.version) + "\r\n" +
                                 (k.host.empty() ? "" : "Host: " + k.host + "\r\n") + "\r\n";
        const std::string reply = request(port, head);
        EXPECT_EQ(reply.rfind(k.answered ? "HTTP/1.1 200" : "HTTP/1.1 403", 0), 0u) << k.host << ": " << reply;
        // A refusal must not give away the server's name either.
        if (!k.answered) {
            EXPECT_EQ(reply.find("JEXO5-OSCQuery"), std::string::npos) << k.host;
        }
        // The WebSocket upgrade follows the same rule.
        std::string upgraded;
        auto c = net::TCPConnection::connectTo({net::kLoopback, port}, 2000);
        ASSERT_TRUE(c);
        auto ws = WSClient::handshake(std::move(*c), "", &upgraded, k.host);
        // The handshake speaks HTTP/1.1 and sends a Host line even for the case without a host,
        // where the line is empty. The server is expected to accept that as well.
        EXPECT_EQ(bool(ws), k.answered || k.host.empty()) << k.host << ": " << upgraded;
    }
    // curl as the client: its own Host (the address) is answered, a page's name is not.
    EXPECT_EQ(curl("-o /dev/null -w '%{http_code}' " + base + "/?HOST_INFO"), "200");
    EXPECT_EQ(curl("-o /dev/null -w '%{http_code}' -H 'Host: evil.example' " + base + "/"), "403");
    EXPECT_EQ(curl("-o /dev/null -w '%{http_code}' -H 'Host: evil.example" + p + "' " + base + "/?HOST_INFO"), "403");
    EXPECT_EQ(curl("-o /dev/null -w '%{http_code}' -H 'Host: localhost" + p + "' " + base + "/"), "200");
    EXPECT_EQ(curl("-o /dev/null -w '%{http_code}' -H 'Host: stage.example' " + base + "/"), "200");
}

TEST_F(OSCQueryServerTest, ConnectionsFromOnePeerAreBounded) {
    KXOSCQueryServer::Options so;
    so.maxConnectionsPerPeer = 3;
    // The held requests are never finished, so the head deadline has to outlast the test;
    // otherwise the server would free their slots by itself.
    so.headDeadlineMs = 60000;
    startServer(so);
    std::vector<net::TCPConnection> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(*net::TCPConnection::connectTo({net::kLoopback, server->webServerPort()}, 2000));
        held.back().writeAll("GET", 3);
    }
    // Connecting succeeds before the server has counted the connection, so the fourth request
    // waits until the three are known to it.
    ASSERT_TRUE(waitFor([&] { return server->connectionCount() == 3; }));
    // The fourth connection comes from the same address as the three held ones, so it exceeds the
    // share of 3 and gets 503.
    EXPECT_EQ(request(server->webServerPort(), "GET / HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 503", 0), 0u);
    // Dropping one held connection closes it. Once the server has noticed, the same request fits
    // the share again.
    held.pop_back();
    ASSERT_TRUE(waitFor([&] { return server->connectionCount() == 2; }));
    EXPECT_EQ(request(server->webServerPort(), "GET / HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 200", 0), 0u);
}

TEST_F(OSCQueryServerTest, TwoAddressesHoldingEverySlotKeepNoOtherAddressOut) {
    KXOSCQueryServer::Options so;
    so.headDeadlineMs = 60000;
    startServer(so);
    const uint16_t port = server->webServerPort();
    // 127.0.0.2 and 127.0.0.3 are loopback too: each takes its sixteen connections and idles.
    auto connectFrom = [&](const char* source) { return connectFromSending(source, port, "GET"); };
    std::vector<net::FileDescriptor> held;
    for (int i = 0; i < KXOSCQueryServer::kMaxConnections; ++i) {
        held.emplace_back(connectFrom(i % 2 ? "127.0.0.2" : "127.0.0.3"));
        ASSERT_TRUE(held.back().valid());
        // Waiting after each connection shows that it was admitted and kept, not merely accepted
        // and closed.
        ASSERT_TRUE(waitFor([&] { return server->connectionCount() == size_t(i + 1); }));
    }
    // A third address gets its answer and its WebSocket, and keeps the WebSocket while the
    // two come back for their slots.
    EXPECT_EQ(request(port, "GET /?HOST_INFO HTTP/1.1\r\n\r\n", 1000).rfind("HTTP/1.1 200", 0), 0u);
    auto ws = WSClient::connect(port, "", nullptr);
    ASSERT_TRUE(ws);
    // Whether these eight get in does not matter and is not checked; they press on the full server
    // while the WebSocket is open. The LISTEN after them takes effect only if that WebSocket has
    // survived.
    for (int i = 0; i < 8; ++i) held.emplace_back(connectFrom(i % 2 ? "127.0.0.2" : "127.0.0.3"));
    ws->send(websocket::Text, R"({"COMMAND":"LISTEN","DATA":"/OSCQUERY/surface/slider"})");
    EXPECT_TRUE(waitFor([&] { return server->wasAskedToListenToAddress("/OSCQUERY/surface/slider"); }));
}

TEST_F(OSCQueryServerTest, ThirtyTwoAddressesHoldingOneSlotEachKeepNoNewcomerOut) {
    KXOSCQueryServer::Options so;
    so.headDeadlineMs = 60000;
    startServer(so);
    const uint16_t port = server->webServerPort();
    const int slots = KXOSCQueryServer::kMaxConnections;
    auto source = [](int i) { return "127.0.0." + std::to_string(i + 2); };
    // Each of 127.0.0.2 .. 127.0.0.33 holds one connection, a trickler that never ends its head
    // or a WebSocket, and takes it again as soon as it is closed: every newcomer meets a full
    // server.
    struct Case {
        const char* holders;
        bool webSockets;
    };
    for (const Case& k : {Case{"tricklers", false}, Case{"WebSockets", true}}) {
        SCOPED_TRACE(k.holders);
        std::vector<net::FileDescriptor> tricklers(slots);
        std::vector<std::unique_ptr<WSClient>> sockets(slots);
        // Reopens the holders that are gone and reports whether the server counts them all, which
        // makes it a condition waitFor() can repeat. The holders read nothing after their
        // handshake, so whatever the server sends one, a ping included, gets it replaced. The new
        // connection is opened before the assignment closes the old one.
        auto refill = [&] {
            for (int i = 0; i < slots; ++i)
                if (k.webSockets) {
                    if (!sockets[i] || sockets[i]->answeredOrClosed())
                        sockets[i] = WSClient::connectFrom(source(i), port);
                } else if (!tricklers[i].valid() || peerAnsweredOrClosed(tricklers[i].get())) {
                    // The request line is complete but the blank line is missing, so the server
                    // keeps waiting for the rest of the head.
                    tricklers[i] = net::FileDescriptor(connectFromSending(source(i), port, "GET / HTTP/1.1\r\n"));
                }
            return server->connectionCount() == size_t(slots);
        };
        auto full = [&] { return waitFor(refill, 10000); };
        ASSERT_TRUE(full()) << server->connectionCount();
        int answered = 0, refused = 0;
        for (int i = 0; i < 30; ++i) {
            // The previous newcomer cost a holder its slot, so the server is filled up again
            // before the next one is tried.
            ASSERT_TRUE(full());
            if (request(port, "GET /?HOST_INFO HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 2000).rfind("HTTP/1.1 200", 0) ==
                0)
                ++answered;
        }
        for (int i = 0; i < 26; ++i) {
            ASSERT_TRUE(full());
            auto ws = WSClient::connect(port, "", nullptr);
            if (!ws)
                ++refused;
            else
                ws->closeAndWait();
        }
        // The counts go into the test report, so they can be read even when the expectations pass.
        RecordProperty(std::string(k.holders) + "_answered_of_30", answered);
        RecordProperty(std::string(k.holders) + "_websockets_refused_of_26", refused);
        EXPECT_EQ(answered, 30);
        EXPECT_EQ(refused, 0);
        // The next kind of holder has to start from an empty server, or connections of the first
        // kind would be counted among its slots.
        sockets.clear();
        tricklers.clear();
        ASSERT_TRUE(waitFor([&] { return server->connectionCount() == 0; }));
    }
}

TEST_F(OSCQueryServerTest, PingingWebSocketsThatComeBackAtOnceKeepNoNewcomerOut) {
    // 127.0.0.2 .. 127.0.0.33 each hold a WebSocket that answers pings and, once closed, opens
    // again at once, each from a thread of its own.
    KXOSCQueryServer::Options so;
    // The short interval brings many pings during the test, so these holders show themselves
    // alive, unlike the silent ones of the test before.
    so.pingIntervalMs = 100;
    so.admitGraceMs = 500;
    startServer(so);
    const uint16_t port = server->webServerPort();
    const int slots = KXOSCQueryServer::kMaxConnections;
    std::atomic<bool> done{false};
    std::atomic<int> reconnects{0};
    std::vector<std::thread> holders;
    for (int i = 0; i < slots; ++i)
        holders.emplace_back([&, source = "127.0.0." + std::to_string(i + 2)] {
            while (!done) {
                auto ws = WSClient::connectFrom(source, port);
                // A refused holder tries again at once, without a pause, to compete with the
                // newcomer as hard as it can.
                if (!ws) continue;
                ++reconnects;
                while (!done) {
                    // The short wait lets the thread notice done soon. If nothing came, the socket
                    // is looked at, because next() gives the same nullopt for a quiet connection
                    // and a closed one.
                    auto m = ws->next(50);
                    if (m && m->opcode == websocket::Ping)
                        ws->send(websocket::Pong, std::string(m->payload.begin(), m->payload.end()));
                    else if (!m && ws->answeredOrClosed())
                        break;
                    else if (m && m->opcode == websocket::Close)
                        break;
                }
            }
        });
    ASSERT_TRUE(waitFor([&] { return server->connectionCount() == size_t(slots); }, 20000));
    int answered = 0, opened = 0;
    for (int i = 0; i < 20; ++i) {
        // A 33rd address: a one-shot GET and a new WebSocket, each while every slot is held.
        ASSERT_TRUE(waitFor([&] { return server->connectionCount() == size_t(slots); }, 20000));
        if (request(port, "GET /?HOST_INFO HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 2000).rfind("HTTP/1.1 200", 0) == 0)
            ++answered;
        ASSERT_TRUE(waitFor([&] { return server->connectionCount() == size_t(slots); }, 20000));
        if (auto ws = WSClient::connect(port, "", nullptr)) {
            ++opened;
            ws->closeAndWait();
        }
    }
    // The holders leave both loops once done is set. They use server state and locals by
    // reference, so they are joined before the results are checked.
    done = true;
    for (auto& t : holders) t.join();
    RecordProperty("answered_of_20", answered);
    RecordProperty("opened_of_20", opened);
    EXPECT_EQ(answered, 20);
    EXPECT_EQ(opened, 20);
    // The first 32 connects fill the slots. At least 20 more mean that holders really lost their
    // places during the 20 rounds, so the newcomers did not just find free slots.
    EXPECT_GE(reconnects.load(), slots + 20) << "the holders were closed for the newcomer";
}

TEST_F(OSCQueryServerTest, ClientsKeepingToTheirShareAreNotClosedForTheirOwnAddresses) {
    // Four addresses hold eight WebSockets each, every slot; more from those addresses are
    // refused, and none of the 32 is closed for them.
    const uint16_t port = server->webServerPort();
    const int slots = KXOSCQueryServer::kMaxConnections;
    auto source = [](int i) { return "127.0.0." + std::to_string(i % 4 + 2); };
    std::vector<std::unique_ptr<WSClient>> held;
    for (int i = 0; i < slots; ++i) {
        held.push_back(WSClient::connectFrom(source(i), port));
        ASSERT_TRUE(held.back()) << i;
    }
    ASSERT_TRUE(waitFor([&] { return server->connectionCount() == size_t(slots); }));
    // Eight further tries make two for each address. The server is full, and an address that
    // already has its share must not push out a connection.
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(WSClient::connectFrom(source(i), port)) << i;
    int closed = 0;
    // Each socket adds 1 if the server has closed it or sent it anything since the handshake, so 0
    // means that all were left alone.
    for (auto& ws : held) closed += ws->answeredOrClosed();
    EXPECT_EQ(closed, 0);
    // A fifth address still gets its answer, in place of one of theirs.
    EXPECT_EQ(request(port, "GET /?HOST_INFO HTTP/1.1\r\n\r\n", 2000).rfind("HTTP/1.1 200", 0), 0u);
}

TEST_F(OSCQueryServerTest, ConnectionsOpenedAndAbortedAtWillGrowTheLogALittle) {
    // 16 threads upgrading until 1 000 connections in all were upgraded, each then sending one
    // unmasked frame (a protocol error the server answers with a close) and resetting the
    // connection at once. An attempt the server refuses while it still holds the share of this
    // address is tried again: on a loaded machine the server closes the aborted ones late. The
    // repeat limits' clock stands still: each kind of line from one address is said once.
    logging::RepeatedLines::setClock([start = std::chrono::steady_clock::now()] { return start; });
    // A shared_ptr calls its deleter even when it holds a null pointer, which a unique_ptr would
    // not do. The real clock therefore comes back however the test ends, a failed ASSERT included.
    const std::shared_ptr<void> clockBack(nullptr, [](void*) { logging::RepeatedLines::setClock(nullptr); });
    logging::Capture log;
    const uint16_t port = server->webServerPort();
    constexpr int kUpgrades = 1000;
    std::vector<std::thread> threads;
    std::atomic<int> upgraded{0}, attempts{0};
    testenv::finishWithin(std::chrono::seconds(90), "upgrading and aborting connections", [&] {
        for (int t = 0; t < 16; ++t)
            threads.emplace_back([&] {
                // Testing the count and raising it are separate steps, so threads already past the
                // test can go beyond the target: with 16 threads up to 1015 upgrades are possible.
                // That is why the count is checked with at least, not with equal.
                while (upgraded.load() < kUpgrades) {
                    ++attempts;
                    auto c = net::TCPConnection::connectTo({net::kLoopback, port}, 2000);
                    if (!c) continue;
                    auto ws = WSClient::handshake(std::move(*c), "", nullptr);
                    if (!ws) continue;
                    ++upgraded;
                    // The frame is encoded without a mask, which the protocol forbids to a client;
                    // send() would have masked it.
                    ws->sendRaw(websocket::encodeFrame(websocket::Text, reinterpret_cast<const uint8_t*>("x"), 1));
                    ws->abort();
                }
            });
        for (auto& t : threads) t.join();
    });
    // The server may still be closing connections and writing lines about them, so the log is
    // counted after the last one is gone.
    ASSERT_TRUE(waitFor([&] { return server->connectionCount() == 0; }, 20000));
    EXPECT_GE(upgraded.load(), kUpgrades) << "of " << attempts.load() << " attempts";
    // A thousand connections may leave at most four lines of this kind and sixteen in all, so the
    // log does not grow with the number of connections.
    EXPECT_LE(log.count("OSCQuery: closed a client"), 4u) << log.lines().size() << " lines";
    EXPECT_LE(log.lines().size(), 16u);
}

TEST_F(OSCQueryServerTest, WebSocketsArePingedAndSilentOnesClosed) {
    KXOSCQueryServer::Options so;
    so.pingIntervalMs = 200;
    so.pongDeadlineMs = 400;
    startServer(so);
    auto listener = WSClient::connect(server->webServerPort(), "", nullptr);
    auto silent = WSClient::connect(server->webServerPort(), "", nullptr);
    ASSERT_TRUE(listener && silent);
    // Both clients have to be counted first. Otherwise a count of 1 in the loop below could mean
    // that the second had not been registered yet, not that it was closed.
    ASSERT_TRUE(waitFor([&] { return server->connectionCount() == 2; }));
    // A client that only listens answers the pings and stays; the one that answers nothing goes.
    int pings = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The loop ends once three pings were answered and one client is gone, or after 20 seconds.
    // The expectations after it then tell which of the two was missing.
    while ((pings < 3 || server->connectionCount() != 1) && std::chrono::steady_clock::now() < end) {
        auto m = listener->next(100);
        if (!m || m->opcode != websocket::Ping) continue;
        ++pings;
        listener->send(websocket::Pong, std::string(m->payload.begin(), m->payload.end()));
    }
    EXPECT_GE(pings, 3) << "no pings";
    EXPECT_EQ(server->connectionCount(), 1u) << "the silent client was not closed";
    std::optional<websocket::Message> m;
    // The pings sent before the server gave up are still unread, so they are skipped to reach the
    // close frame behind them.
    while ((m = silent->next(2000)) && m->opcode == websocket::Ping) {}
    ASSERT_TRUE(m);
    EXPECT_EQ(m->opcode, websocket::Close);
}

TEST_F(OSCQueryServerTest, ListenersThatStopReadingAreDroppedAndHoldUpNoPublisher) {
    // A writer that held its queue while the socket waited would hold a publisher for the whole
    // deadline; a long deadline keeps that far above what a loaded machine's scheduling adds.
    KXOSCQueryServer::Options so;
    so.sendDeadlineMs = 2000;
    so.maxConnectionsPerPeer = KXOSCQueryServer::kMaxConnections;
    startServer(so);
    const std::string path = "/OSCQUERY/surface/slider";
    const std::string listen = R"({"COMMAND":"LISTEN","DATA":"/OSCQUERY/surface/slider"})";
    std::vector<std::unique_ptr<WSClient>> stuck;
    for (int i = 0; i < 16; ++i) {
        stuck.push_back(WSClient::connect(server->webServerPort(), "", nullptr));
        ASSERT_TRUE(stuck.back());
        stuck.back()->send(websocket::Text, listen);
    }
    // This client sends no LISTEN yet. If it did, the address would stay listened to and the
    // publishing loop below would not end when the stuck clients are dropped.
    auto reader = WSClient::connect(server->webServerPort(), "", nullptr);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(waitFor([&] { return server->connectionCount() == 17; }, 20000));
    // Each stuck client reads one value, so that its LISTEN is in place: one still on its way when
    // the others are shut out would listen again after the publishing ends.
    auto hello = OSCMessage::createWithAddress(path);
    hello->addString("hello");
    for (size_t i = 0; i < stuck.size(); ++i) {
        ASSERT_TRUE(waitFor(
            [&] {
                // The value is published again on each try, as one sent before the LISTEN took
                // effect would not arrive. Other frames are skipped until a binary one comes, and
                // waiting 100 ms for each lets the next try follow soon.
                server->publishValue(hello);
                std::optional<websocket::Message> got;
                while ((got = stuck[i]->next(100)) && got->opcode != websocket::Binary) {}
                return got.has_value();
            },
            20000))
            << "the LISTEN of stuck client " << i << " never took";
    }
    // The stuck clients read no more: once the socket buffers fill, their writers wait.
    // Publishing only queues, each client past its bound is shut out, and no publisher is held.
    auto m = OSCMessage::createWithAddress(path);
    // Large values fill the socket buffers after fewer messages.
    m->addString(std::string(4000, 'x'));
    int published = 0;
    testenv::finishWithin(std::chrono::seconds(60), "publishing to clients that read nothing", [&] {
        // The loop ends when the last stuck client has been dropped. The limit of 200000 stops it
        // if that does not happen, after some 800 MB for each client.
        while (server->wasAskedToListenToAddress(path) && published < 200000) {
            server->publishValue(m);
            ++published;
        }
    });
    EXPECT_FALSE(server->wasAskedToListenToAddress(path)) << published << " values published";
    // Half of the send deadline is 1000 ms. A publisher waiting for a blocked socket would be held
    // for about the full 2000.
    EXPECT_LT(server->longestPublisherWait(), std::chrono::milliseconds(so.sendDeadlineMs / 2));
    // The client that remains is reader, which had nothing queued for it and so was not dropped.
    EXPECT_TRUE(waitFor([&] { return server->connectionCount() == 1; }, 20000));
    // The other client is still served.
    reader->send(websocket::Text, listen);
    ASSERT_TRUE(waitFor([&] { return server->wasAskedToListenToAddress(path); }, 20000));
    server->publishValue(m);
    auto got = reader->next(2000);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->opcode, websocket::Binary);
}

TEST_F(OSCQueryServerTest, BodilessRepliesHeadAndBareLineFeeds) {
    const uint16_t port = server->webServerPort();
    const std::string get = request(port, "GET /OSCQUERY/surface/slider HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const size_t split = get.find("\r\n\r\n");
    ASSERT_NE(split, std::string::npos) << get;
    // The body is what follows the blank line, so its length is the whole reply less the head and
    // the four bytes of the separator: 300 bytes with the separator at 200 leave 96.
    const std::string length = "Content-Length: " + std::to_string(get.size() - split - 4) + "\r\n";
    const std::string head = request(port, "HEAD /OSCQUERY/surface/slider HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // HEAD has to announce the length that GET would send, yet end right after the blank line,
    // which the next check compares.
    EXPECT_NE(head.find(length), std::string::npos) << head;
    EXPECT_EQ(head.size(), head.find("\r\n\r\n") + 4) << "HEAD sent a body";

    const std::string noContent = request(port, "GET /OSCQUERY/surface/slider?NOPE HTTP/1.1\r\n\r\n");
    EXPECT_EQ(noContent.rfind("HTTP/1.1 204", 0), 0u) << noContent;
    // A 204 reply has no body, and HTTP does not allow it a Content-Length, not even one of 0.
    EXPECT_EQ(noContent.find("Content-Length"), std::string::npos) << noContent;
    EXPECT_EQ(noContent.size(), noContent.find("\r\n\r\n") + 4) << "204 sent a body";

    // Bare line feeds are taken at once, not after the head deadline.
    KXOSCQueryServer::Options so;
    // With a head deadline of a minute and a reply awaited for 5 seconds, a 200 can come only from
    // a server that took the two bare line feeds as the end of the head.
    so.headDeadlineMs = 60000;
    startServer(so);
    const std::string bare = request(server->webServerPort(), "GET /?HOST_INFO HTTP/1.1\nHost: 127.0.0.1\n\n", 5000);
    EXPECT_EQ(bare.rfind("HTTP/1.1 200", 0), 0u) << bare;
}

TEST_F(OSCQueryServerTest, CurlSeesHeadLengthsAndEmptyNoContentReplies) {
    const std::string body = curl(base + "/OSCQUERY/surface/slider");
    ASSERT_FALSE(body.empty());
    // The option -I makes curl send a HEAD request and print the head, so its length can be
    // compared with the body that GET returned.
    const std::string head = curl("-I " + base + "/OSCQUERY/surface/slider");
    EXPECT_NE(head.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos) << head;
    // The second number is the count of body bytes curl received, so both the status and the empty
    // body are checked at once.
    EXPECT_EQ(curl("-o /dev/null -w '%{http_code} %{size_download}' " + base + "/OSCQUERY/surface/slider?NOPE"),
              "204 0");
}

TEST_F(OSCQueryServerTest, PythonWebsocketsClientListensSendsAndAnswersPings) {
    // The result is 0 only if the interpreter started and the import succeeded, so a machine
    // without the package fails here with the reason.
    ASSERT_EQ(std::system("/usr/bin/python3 -c 'import websockets' > /dev/null 2>&1"), 0)
        << "Python's websockets is not installed (Debian package python3-websockets)";
    KXOSCQueryServer::Options so;
    so.pingIntervalMs = 200;  // the client sleeps through many pings, which its library answers
    so.pongDeadlineMs = 400;
    startServer(so);
    // The process id keeps test processes that run side by side from overwriting each other's
    // script.
    const std::string script = ::testing::TempDir() + "/oscq-ws-" + std::to_string(getpid()) + ".py";
    {
        // The inner block closes the file, and so writes it out, before Python is started on it.
        std::ofstream f(script);
        // The helper osc() pads with one to four zero bytes, since an OSC string needs at least
        // one and a length divisible by 4. The address has 24 characters and grows to 28, ",f"
        // grows to 4, and with the float the packet has 36 bytes.
        f << R"(import asyncio, struct, sys, websockets
def osc(address, value):
    pad = lambda b: b + b'\0' * (4 - len(b) % 4)
    return pad(address.encode()) + pad(b',f') + struct.pack('>f', value)
async def main(port):
    async with websockets.connect('ws://127.0.0.1:%d/' % port, ping_interval=None) as ws:
        await ws.send('{"COMMAND":"LISTEN","DATA":"/OSCQUERY/surface/slider"}')
        await ws.send(osc('/OSCQUERY/surface/slider', 0.125))
        await asyncio.sleep(2)
        try:
            frame = await asyncio.wait_for(ws.recv(), 10)
            print('got', frame.hex() if isinstance(frame, bytes) else frame)
        except websockets.ConnectionClosed as e:
            print('closed', e.code)
asyncio.run(main(int(sys.argv[1])))
)";
    }
    const std::string path = "/OSCQUERY/surface/slider";
    std::unique_ptr<FILE, int (*)(FILE*)> python(
        popen(("/usr/bin/python3 " + script + " " + std::to_string(server->webServerPort()) + " 2>&1").c_str(), "r"),
        pclose);
    ASSERT_TRUE(python);
    // The client sends its LISTEN first and then sleeps for two seconds, so the value published
    // below reaches it while it is not reading and waits in its library.
    ASSERT_TRUE(waitFor([&] { return server->wasAskedToListenToAddress(path); }, 10000));
    auto node = manager->oscQueryAddressSpace()->findNodeForAddress(path);
    // The client's own value has to arrive before 0.75 is published. The output compared at the
    // end starts with 0.75, so the client must not get its 0.125 sent back.
    EXPECT_TRUE(waitFor([&] { return node->lastReceivedValue() && node->lastReceivedValue()->floatValue() == 0.125f; }))
        << "the client's binary frame did not arrive";
    auto m = OSCMessage::createWithAddress(path);
    m->addFloat(0.75f);
    server->publishValue(m);
    std::string out;
    std::array<char, 4096> buf;
    while (fgets(buf.data(), buf.size(), python.get())) out += buf.data();
    // This waits for the interpreter to end, after which the script can be removed.
    python.reset();
    std::remove(script.c_str());
    const auto expected = oscpacket::encodeMessage(*m);
    std::string hex;
    // Each byte gives two digits, the high half first, as Python's hex() prints them: 0x2F, the
    // slash that starts the address, becomes "2f".
    for (uint8_t b : expected) {
        hex += "0123456789abcdef"[b >> 4];
        hex += "0123456789abcdef"[b & 15];
    }
    // The command also sends its error output here, so a Python traceback would appear in the
    // failure message.
    EXPECT_EQ(out, "got " + hex + "\n");
}

TEST_F(OSCQueryServerTest, WhileRunningTheServerIsAnnouncedAsTheProtocolNamesIt) {
    // The test keeps its own reference to the backend, so the published list can be read after the
    // server has stopped as well.
    auto zeroConf = std::make_shared<zeroconf::InProcessBackend>();
    KXOSCQueryServer::Options so;
    so.zeroConf = zeroConf;
    startServer(so);
    const std::string name = server->bonjourName();
    EXPECT_FALSE(name.empty());
    // The order counts in this comparison: first the web server's TCP port, then the manager's UDP
    // port for OSC, both under the same name.
    EXPECT_EQ(zeroConf->published(),
              (std::vector<zeroconf::Service>{{"_oscjson._tcp", name, server->webServerPort(), {}},
                                              {"_osc._udp", name, manager->oscQueryInPort()->port(), {}}}));
    server->stop();
    EXPECT_TRUE(zeroConf->published().empty());
    // The name is changed while nothing is announced, and the next start has to use it.
    server->setBonjourName("Stage Left");
    ASSERT_TRUE(server->start());
    ASSERT_EQ(zeroConf->published().size(), 2u);
    EXPECT_EQ(zeroConf->published()[0].name, "Stage Left");
    // The port is asked for again, because the restarted server need not have got the same one.
    EXPECT_EQ(zeroConf->published()[0].port, server->webServerPort());
}
